// Built-in per-element tables (element_data_tables.cpp).
#pragma once

namespace elements::tables {

struct OxidationRow {
    int count;          // number of states
    int common;         // number of common states (stored first)
    int states[11];
};

extern const OxidationRow kOxidationStates[108];  // Z = 1..108 at [Z - 1]
extern const int kMaxValence[108];
extern const float kElectronegativity[103];
extern const float kAtomicVolume[100];

}  // namespace elements::tables
