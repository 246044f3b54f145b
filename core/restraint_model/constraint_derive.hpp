// Constraints that follow from the structure itself (origin 2, registered
// with state 0 on the atoms' refinement codes):
// - coordinate ties of atoms on special positions (x, x, z; x, -x, z;
//   x, 2x, z; 0, y, y ...),
// - the relations of atoms sharing one site: occupancies summing to the
//   present total, coordinates and B moving together,
// - riding hydrogen atoms: each hydrogen's coordinate shifts equal those of
//   the atom carrying it, its B shift is that atom's times a factor.
// Atom numbers are 1-based.  Every generator appends: records already in
// the list are not looked at.
#pragma once

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/constraint_record.hpp"

namespace constraints {

/// One kind-2 record per group of coordinates that the site symmetry ties
/// together: the coordinates tied to x (coefficient 1, -1 or 2 for the
/// codes 1, -1 and 21), then those tied to y, then to z, when that
/// coordinate is free itself; the unit coefficient last.  Atoms on general
/// positions get none.
void constraints_special_positions(ConstraintList& list, atom_basic::AtomList& atoms,
                                   const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell);

/// Atoms less than 0.001 A apart (as given, no symmetry) share a site; per
/// site, in the order of its first atom: one occupancy record (kind 3,
/// known term the present sum), one kind-2 record per coordinate unless a
/// member holds that coordinate fixed (then every member does), one B
/// record (kind 1).
void constraints_shared_sites(atom_basic::AtomList& atoms, ConstraintList& list, const unit_cell::CELL_TYPE& cell);

/// Per atom carrying hydrogens, in atom order: for each of its hydrogens
/// the x, y, z ties (kind 2) of the coordinates its site symmetry leaves
/// free (a fixed one is held fixed on the hydrogens, code -1; on atom 1 of
/// a polar group the polar axes count as fixed), then one B
/// tie (kind 1) of its hydrogens with coefficient `factor` and itself with
/// 1; the hydrogens' B become factor times its B.
void constraint_riding_hydrogens(ConstraintList& list, atom_basic::AtomList& atoms,
                                 const connect_mod::BondList& bonds, const spginfom::SPACEG_TYPE& group,
                                 const unit_cell::CELL_TYPE& cell, float factor);

}  // namespace constraints
