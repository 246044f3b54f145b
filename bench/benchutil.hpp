// Small helpers the benchmark programs share: those of benchtime.hpp and the
// program's identity with a settings store of the run's own.
#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QString>

#include "bench/benchtime.hpp"

namespace benchutil {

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
