// Small helpers the benchmark programs share: wall-clock milliseconds, the
// median of a series, fixed-decimal numbers for the tables and the
// program's identity with a settings store of the run's own.
#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace benchutil {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline std::string num(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

/// Names the program for the settings store and keeps its settings in
/// settingsFolder, so a run never reads or changes the user's; search logs
/// are off.
inline void useOwnSettings(const char* applicationName, const QString& settingsFolder) {
    QCoreApplication::setOrganizationName("WqBench");
    QCoreApplication::setApplicationName(applicationName);
    QLoggingCategory::setFilterRules("velmo.search=false");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
}

}  // namespace benchutil
