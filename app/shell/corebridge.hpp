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

/// The core's listing file of a pattern: beside it, named after it (its file
/// name up to the first "."), with the extension ".out"; a listing that
/// exists but cannot be written gives way to a free name beside it.
QString listingPathFor(const QString& patternPath);
/// Names that file as the core's listing (appended to); false when it
/// cannot be written, and the listing output then stays off.
bool nameListingFor(const QString& patternPath);
