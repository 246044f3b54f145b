// The flat card record that the computing core fills from one structure
// file, and the seam through which the database builder asks for it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct CifCrystalInfo {
    std::int32_t atomCount = 0;
    std::int32_t z = 0;
    std::int32_t reflectionCount = 0;
    std::int32_t lineCount = 0;
    float cell[6] = {};
    std::int32_t cellFree[6] = {};
    float volume = 0;
    float density = 0;
    float mu = 0;
    float rir = 0;
    float wavelength = 0;
    char formula[256] = {};
    char compoundClass[32] = {};
    char spaceGroup[64] = {};
    char crystalSystem[64] = {};
    std::int32_t h[500] = {};
    std::int32_t k[500] = {};
    std::int32_t l[500] = {};
    std::int32_t multiplicity[500] = {};
    float twoTheta[500] = {};
    float d[500] = {};
    float angleFactor[500] = {};
    float f2[500] = {};
    float intensity[500] = {};
    float intensityScaled[500] = {};
    std::int32_t elementCount = 0;
    char elements[100][3] = {};
    char name[256] = {};
    char mineralName[256] = {};
};

/// Status of the card computation: 0 card made, -1 file unreadable,
/// 1 not inorganic (or empty cell content) under the inorganic-only filter,
/// 2 no reflections, other values: no card for another reason.
using CifCardFunction = std::function<int(const QString& path, bool inorganicOnly, CifCrystalInfo& info)>;

/// Installs the card computation used by the builds (the core's, or a fake
/// in tests).  Without one, CIF builds refuse to start.
void setCifCardFunction(CifCardFunction function);
bool haveCifCardFunction();

/// Fills `info` from the structure file; true exactly when a card was made.
/// The status of the computation is written through `status` when given.
bool readCifCrystalInfo(const QString& path, CifCrystalInfo& info, bool inorganicOnly, int* status = nullptr);

/// Text of a fixed byte buffer up to its first NUL, trimmed; UTF-8 when the
/// bytes are valid UTF-8, Latin-1 otherwise.
QString cardText(const char* buffer, int capacity);

/// Installs the computing core's card computation; false when this build
/// has none (CIF builds then refuse to start).  The core's chemical tables
/// must be loaded before the first card.
bool installCoreCardFunction();
