// Anti-bump limits by element pair: a table with one entry per unordered
// pair of the elements of a structure, each holding a minimum contact
// distance and an active mark, that can be expanded into atom-pair
// anti-bump restraints.
//
// The table is a restraint list: kind 4 for an active entry, -4 for an
// inactive one; the two "atoms" are element-table entries (not atom
// numbers), the first not after the second in the order the elements
// first occur among the atoms; the target is the minimum distance (A).
#pragma once

#include <optional>

#include "core/restraint_model/antibump.hpp"

namespace rrestr {

/// Replaces the table by one inactive entry per pair of the atoms'
/// elements, each element with itself included, with the pair's contact
/// radius (not scaled by the radius factor) as its target.
void build_bump_pair_table(const atom_basic::AtomList& atoms, RestraintList& table);
/// Activates the entries of the pair (element-table entries, either order)
/// and, when a distance is given, sets their target.
void set_bump_pair(RestraintList& table, int element1, int element2, std::optional<float> distance = std::nullopt);
/// Anti-bump restraints between the atoms of the two elements of every
/// active entry, in table order, with the entry's target as their distance.
void expand_bump_pair_table(const RestraintList& table, RestraintList& restraints, const atom_basic::AtomList& atoms,
                            const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                            const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                            const BumpSettings& settings);
/// Takes limits over from distance restraints (kind 1): an entry becomes
/// active, with target t / radius factor, when every pair of two atoms of
/// its two elements has a distance restraint and all of them have the
/// target t (an atom is not paired with itself).
/// Then the settings' state becomes 1 when some C/N/O/S pair present in the
/// structure has an inactive entry, else 2.
void derive_bump_pair_table(RestraintList& table, const RestraintList& distance_restraints,
                            const atom_basic::AtomList& atoms, BumpSettings& settings);

}  // namespace rrestr
