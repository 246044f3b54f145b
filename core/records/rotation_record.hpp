// The rotation record: one torsional degree of freedom of a structure model
// (the atoms on one side of a bond turning about it).  The record is one of
// the plain records so that a crystal phase can hold its rotation list;
// the operations on rotations are in core/fragments/rotations.hpp.
//
// Atom numbers are 1-based (positions in the atom list + 1); 0 means none.
// Angles are in degrees.
#pragma once

#include <array>
#include <vector>

namespace rotationmod {

struct ROTATION_TYPE {
    int axis_atom1 = 0;
    int axis_atom2 = 0;
    int natoms = 0;                   // entries of `atoms`
    std::vector<int> atoms;           // the atoms that turn; the axis atoms are not among them
    int refine = 0;                   // > 0 refined
    std::array<int, 4> torsion_atoms{};  // t1, t2, t3, t4; t2 and t3 are the axis atoms
    float angle = 0.0f;               // current value of the defining torsion
    float window_lower = 0.0f, window_upper = 0.0f;
    float window2_lower = 0.0f, window2_upper = 0.0f;  // two- and three-fold rotors
    float window3_lower = 0.0f, window3_upper = 0.0f;  // three-fold rotors
    int kind = 1;                     // 1 plain, 2 two-fold, 3 three-fold, 4 two-fold near 0 or 180
};

using RotationList = std::vector<ROTATION_TYPE>;

}  // namespace rotationmod
