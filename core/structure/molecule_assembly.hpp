// Molecule assembly before a molecular format is written: the bonded atoms
// grouped into molecules, each molecule made whole by lattice translations,
// and the bond orders of every bond from lengths, angles and torsions.
//
// Atom numbers are 1-based; positions fractional.
#pragma once

#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/container.hpp"

namespace atomlist {

struct MoleculeAssembly {
    // The atoms of each molecule, ascending; molecules in the order of their
    // first atom.  An atom without a bond is a molecule of its own.
    std::vector<std::vector<int>> molecules;
    std::vector<int> molecule_of;  // per atom: its 1-based molecule number
    std::vector<arrayutil::CONTAINER_TYPE> rings;
    int ring_count = 0;
};

// Walks every molecule from its first atom and moves each bonded neighbour
// by the lattice translation that brings it nearest the atom it is reached
// from; then gives every bond its order (kind 1, 2 or 3) and its length in
// the moved atoms.  Bonds naming atoms outside the list take no part and
// keep their records.
MoleculeAssembly assemble_molecule_c(atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                                     const unit_cell::CELL_TYPE& cell);

}  // namespace atomlist
