// Small helpers the benchmark programs share: those of benchtime.hpp, the
// program's identity with a settings store of the run's own, and the reading
// of a pattern that leaves nothing beside it.
#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench/benchtime.hpp"
#include "bridge/velmo_core.h"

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

/// Reads a pattern as the console does (tables from dataFolder, no window),
/// without naming its listing: the console writes NAME.out beside the
/// pattern, and a benchmark never writes beside the files it reads.
/// Returns the core's status, 0 when the pattern was read.
inline int loadPatternWithoutListing(const std::string& path, const char* dataFolder) {
    const RunFlags flags{1, 0, 0, -1.0f};
    std::int32_t status = 0;
    startup_load(&flags, path.data(), std::int32_t(path.size()), dataFolder, std::int32_t(std::strlen(dataFolder)),
                 &status);
    return status;
}

}  // namespace benchutil
