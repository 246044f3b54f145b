// Z-matrices: each atom described by a bond length to a first reference
// atom, the angle with a second (vertex at the first) and the dihedral with
// a third.  Conversion to Cartesian positions, and the choice of references
// and internal coordinates from the bond list of a structure.
//
// Column i of the tables belongs to atom i + 1; references are 1-based atom
// numbers, 0 for none.  Lengths in Å, angles in degrees.  Placing an atom
// with a dihedral phi makes the measured torsion of atom, reference 1, 2, 3
// equal -phi; reading internal coordinates back measures +phi, so a round
// trip keeps the Cartesian positions.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/connect/bond_record.hpp"

namespace atomlist {

using InternalTable = std::vector<std::array<float, 3>>;  // r, theta, phi (or x, y, z)
using ReferenceTable = std::vector<std::array<int, 3>>;

// Replaces the internal coordinates of atoms 1..n by Cartesian positions
// (atom 1 at the origin, atom 2 on x, atom 3 in the xy plane) and normalises
// the references of atoms 1 to 3.  An atom from the fourth on with a zero
// reference keeps its values.  Returns 0, or the number of the first atom
// that could not be placed (a reference outside 1..n, which is left as it
// is, or references that coincide, which give no direction).
int zmatrix_to_cartesian(int n, InternalTable& table, ReferenceTable& refs);
// References from the bonds (nearest bonded earlier atoms first) and the
// internal coordinates of the Cartesian atoms.  Bonds naming atoms outside
// the list are passed over.
void cartesian_to_zmatrix(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                          InternalTable& table, ReferenceTable& refs);

}  // namespace atomlist
