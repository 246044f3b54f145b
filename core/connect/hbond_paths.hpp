// Hydrogen bonds decided with the help of bond paths: those inside one
// structure (no symmetry images) between donor and acceptor atoms that the
// bond graph does not join within a few bonds, and the nearest
// hydrogen-bond partners of one atom among all symmetry images.
//
// Both use the module-level shortest-path matrices and the donor and
// acceptor tables; calls must not overlap with other contact operations.
// Atom numbers are 1-based.
#pragma once

#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace connect_mod {

inline constexpr int kMaxHbondPartners = 4;

/// Appends every donor-acceptor pair of the structure at a hydrogen-bond
/// distance that is not joined by a path of 1 .. hbond_min_path bonds, as
/// (donor, acceptor, distance, 0.3, 0); pairs already in the list (either
/// order) are not appended again.  At most 2 n pairs are taken.
void intramolecular_hbonds(const atom_basic::AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                           BondList& hbonds);

/// The hydrogen-bond partners of atom k among all symmetry images of the
/// acceptor atoms, at most kMaxHbondPartners, nearest first: the records
/// (k, l, d, 0.3, 0) and the partner images in Cartesian coordinates.  The
/// shortest paths are built when paths_ready is false (which it then
/// becomes); the caller frees them when done with the structure.
void atom_hbond_partners(const atom_basic::AtomList& atoms, const BondList& bonds, int k,
                         const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group, BondList& hbonds,
                         atom_basic::AtomList& partners, bool& paths_ready);

/// The first atom of the list with the given parent atom number that is the
/// image named by ref, or that is partially occupied by site (occupancy
/// factor below 1) and lies within 0.6 A of the position; 0 when none.
/// Returns a 1-based position.
int find_equivalent_atom(const atom_basic::AtomList& atoms, const unit_cell::Vec3& x, int parent,
                         const atom_basic::symop_ref& ref, const unit_cell::Mat3& metric, int first = 1,
                         int last = -1);

}  // namespace connect_mod
