// The computing core as the search sees it, over the core's call interface.
#pragma once

#include "app/search/patterncore.hpp"

#include <QByteArray>
#include <QString>

/// The process-wide core access, or null when this build has no core
/// bridge (pattern reading and peak search are then not available).
PatternCore* bridgePatternCore();

/// The line that tells the user that a file stating no wavelength is read
/// with the default radiation (no line feed).
QString defaultWavelengthNote();

/// Loads the chemical tables from the data folder; false when they cannot
/// be loaded or the build has no core bridge.
bool initChemicalTables(const QString& dataFolder);

/// The core's listing file of a pattern, both as the file system's bytes:
/// beside it, named after it (its file name up to the first "." after the
/// dots that start a hidden file's name), with the extension ".out"; a
/// listing that is a regular file that cannot be written gives way to a
/// free name beside it ("NAME(1).out").
QByteArray listingPathFor(const QByteArray& patternPath);
/// Names that file as the core's listing of the pattern (opened at its
/// first write, appended to); false when it is already known that it
/// cannot be written: the listing output then stays off.
bool nameListingFor(const QByteArray& patternPath);
