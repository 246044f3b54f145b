// The computing core as the search sees it, over the core's call interface.
#pragma once

#include "app/search/patterncore.hpp"

#include <QString>

/// The process-wide core access, or null when this build has no core
/// bridge (pattern reading and peak search are then not available).
PatternCore* bridgePatternCore();

/// Loads the chemical tables from the data folder; false when they cannot
/// be loaded or the build has no core bridge.
bool initChemicalTables(const QString& dataFolder);
