// Completion of a planar six-membered ring of which three, four or five
// atoms are present: the missing ring atoms are placed at the given bond
// length with 120 degree ring angles, appended to the structure with new
// labels, and bonded.
#pragma once

#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/unitcell.hpp"

namespace connect_mod {

/// selection: 1-based numbers of the present ring atoms.  Returns the
/// number of atoms added (0 for an arrangement that is not recognised or
/// degenerate geometry: atoms and bonds are then unchanged).
int complete_six_ring(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                      const elements::ElementList& species, const std::vector<int>& selection, float d,
                      BondList& bonds);

/// Relabels the listed atoms (1-based; all when empty) with their species
/// symbol (Q for species 0) and the next number free for that species among
/// the labels of the other atoms.
void label_new_atoms(atom_basic::AtomList& atoms, const elements::ElementList& species, const std::vector<int>& numbers);

}  // namespace connect_mod
