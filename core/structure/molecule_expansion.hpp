// Molecules completed across symmetry: the atoms of the asymmetric unit
// followed by the symmetry images that are bonded to them, shell after
// shell, until every molecule is whole.
//
// The given atoms keep their numbers (1 .. n) and become their own parents;
// each generated atom follows them with its parent (source_atom) and the
// symmetry reference (operator, lattice translation) that made it, so
// geom_symmetry_text names it.  Positions are fractional.
#pragma once

#include <string>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace atomlist {

// Each shell adds the images bonded to the atoms the last shell added (the
// bond-distance table decides, as in the bond search).  A finite molecule
// holds no two images of one atom that differ by a lattice translation
// only, and no more than n x operators atoms: a shell that meets either (or
// the kMaxExpansionShells-th shell) marks a network, whose completion stops
// after that shell with a note in `note`.  `bonds` receives the bonds of the
// completed atoms (table windows, no periodic images).  Returns the number
// of generated atoms.
inline constexpr int kMaxExpansionShells = 64;
int expand_molecules(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                     const spginfom::SPACEG_TYPE& group, atom_basic::AtomList& expanded,
                     connect_mod::BondList& bonds, std::string* note = nullptr);

// The bond search on a completed atom list: Cartesian copy, table windows,
// then the angle check with `angle_limit` degrees.  Bond ends are ordered
// by element.
void determine_bonds(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                     connect_mod::BondList& bonds, float angle_limit);

}  // namespace atomlist
