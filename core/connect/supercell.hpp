// All atoms of the unit cell (one per distinct symmetry-equivalent site)
// and of a block of translated cells, each labelled with the atom of the
// asymmetric unit it comes from (1-based source_atom), the operator and the
// cell.
#pragma once

#include <array>

#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace connect_mod {

/// The unit-cell atoms (input atoms first, brought into the cell), then
/// copies of them in every other cell of the block of m1 x m2 x m3 cells
/// (per axis -(m/2) .. m/2 for odd m, 1 - m/2 .. m/2 for even m; a count
/// below 1 counts as 1), a outermost.
void build_supercell_atoms(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                           const spginfom::SPACEG_TYPE& group, const std::array<int, 3>& cells,
                           atom_basic::AtomList& out);
/// 1-based position among the first `count` atoms of the list of the first
/// atom with the same parent closer than 0.3 A (no lattice reduction); 0 none.
int find_atom_at_site(const atom_basic::ATOM_TYPE& atom, const atom_basic::AtomList& list, int count,
                      const unit_cell::CELL_TYPE& cell);

}  // namespace connect_mod
