// The bond and torsion records of the connectivity module.
//
// atom1 and atom2 are 1-based atom numbers (positions in the atom list + 1),
// as bond lists, save files and listings number atoms; 0 means none and
// atom1 = -999 marks a bond for removal.  A bond joins its two atoms in
// either order.
#pragma once

#include <vector>

namespace connect_mod {

struct BOND_TYPE {
    int atom1 = 0;
    int atom2 = 0;
    float length = 0.0f;      // Angstrom
    float tolerance = 0.3f;   // carried with the bond, read by no operation here
    int kind = 1;             // 1 by default; 0 not yet classified; bond orders
};

using BondList = std::vector<BOND_TYPE>;

// One torsion: four 1-based atom numbers and the angle in degrees.
struct TORSION_TYPE {
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    float angle = 0.0f;
};

using TorsionList = std::vector<TORSION_TYPE>;

inline constexpr int kBondMarkedForRemoval = -999;

}  // namespace connect_mod
