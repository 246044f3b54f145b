// The bond and torsion records of the atom lists.  The connectivity module owns BOND_TYPE
// (core/connect/bond_record.hpp); until that header is in the tree this one
// declares the same records with the same fields.
//
// atom1 and atom2 are 1-based atom numbers (positions in the atom list + 1),
// as bond lists, save files and listings number atoms; 0 means none.
#pragma once

#if __has_include("core/connect/bond_record.hpp")
#include "core/connect/bond_record.hpp"
#else
#include <vector>

namespace connect_mod {

struct BOND_TYPE {
    int atom1 = 0;
    int atom2 = 0;
    float length = 0.0f;      // Angstrom
    float tolerance = 0.3f;
    int kind = 1;             // 1 single, 2 double, 3 triple
};

using BondList = std::vector<BOND_TYPE>;

// One torsion: four 1-based atom numbers and the angle in degrees.
struct TORSION_TYPE {
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    float angle = 0.0f;
};

using TorsionList = std::vector<TORSION_TYPE>;

}  // namespace connect_mod
#endif
