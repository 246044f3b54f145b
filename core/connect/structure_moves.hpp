// Structure-building moves: atoms moved by a symmetry operator with a
// lattice translation, and a ring made regular and planar.  Both search the
// bonds of the moved atoms again (pairs inside the bond-distance windows,
// Cartesian distances without lattice images); other bonds stay.  Atom
// numbers are 1-based.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace connect_mod {

/// Without a count every atom moves by x <- R x + t + L and the bonds stay.
/// With a count the first `count` atoms of the group move; then every bond
/// joining a listed atom to an unlisted one is replaced by the bonds found
/// between them at the new positions.
void move_atoms_by_symop(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         const spginfom::symmetry_operator& op, const std::array<int, 3>& lattice,
                         std::optional<int> count, const std::vector<int>& group, BondList& bonds);

/// Puts the selected atoms on a regular polygon of side d (Angstrom) in
/// their least-squares plane around their centroid, each atom on the free
/// vertex nearest to it, and searches their bonds again.  Status 0 done,
/// 1 fewer than three atoms, 2 degenerate geometry (atoms on one line or an
/// atom at the centre, a selection outside the structure, d not positive):
/// nothing is changed then.
int regularise_ring(atom_basic::AtomList& atoms, const std::vector<int>& selection, float d, BondList& bonds,
                    const unit_cell::CELL_TYPE& cell);

/// Appends the bonds of the listed atoms: mode 1 with every other atom
/// (pairs of listed atoms once), mode 2 only with unlisted atoms.
void append_group_bonds(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds,
                        const std::vector<int>& group, int mode);

}  // namespace connect_mod
