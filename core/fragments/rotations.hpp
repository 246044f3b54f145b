// Torsional rotations of a structure model (ROTATION_TYPE of
// core/records/rotation_record.hpp): the rotation list with its editing
// operations, the rotations built from the bonds, their group order, and the
// rigid groups that the bonds outside rings cut a model into.
//
// Atom numbers are 1-based positions in the atom list; rotation indices are
// 1-based positions in the list; 0 means none.  Angles are in degrees.
// Neighbour lists hold one container per atom (container i for atom i + 1)
// with the numbers of the atoms bonded to it, in bond-list order.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/records/rotation_record.hpp"
#include "core/util/container.hpp"

namespace rotationmod {

using atom_basic::AtomList;
using connect_mod::BondList;
using Neighbours = std::vector<arrayutil::CONTAINER_TYPE>;

// ------------------------------------------------------------ THE LIST
int rotation_count(const RotationList& list);
// n = 0 frees the list; with keep the first records survive a change of size.
void rotations_resize(RotationList& list, int n, bool keep = true);

// Appends one rotation about axis (in the given order) turning the listed
// atoms, with its defining torsion and current angle; without a half-width
// the window is (-180, 180).  count is the caller's rotation count; nothing
// happens for an empty atom list.
void rotation_add(const Neighbours& neighbours, int& count, RotationList& list, const std::array<int, 2>& axis,
                  const std::vector<int>& turning, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                  int refine, std::optional<float> half_width = std::nullopt);
// t1 - a1 - a2 - t4 with t1 and t4 on different sides of the axis; t4 = 0
// when axis atom 2 has no neighbour on the far side.
void rotation_torsion_atoms(const Neighbours& neighbours, ROTATION_TYPE& rotation);
// The torsion t1-t2-t3-t4 of the current positions; 0 when a torsion atom is
// missing or either plane is degenerate.
float rotation_torsion_angle(const ROTATION_TYPE& rotation, const AtomList& atoms, const unit_cell::CELL_TYPE& cell);
// Windows around the current angle for the rotor kind (a two-fold rotor
// within 30 degrees of 0 or 180 becomes kind 4); w <= 0 or NaN opens the
// first window to (-180, 180).
void rotation_set_window(ROTATION_TYPE& rotation, float w);
// Takes a torsion (four atom numbers) whose middle bond is the axis as the
// defining torsion; kind 1 and the window (-180, 180).
void rotation_from_torsion(const std::array<int, 4>& torsion, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                           ROTATION_TYPE& rotation);
// The first rotation about the pair, in either order; 0 when none.
int find_rotation(const RotationList& list, const std::array<int, 2>& pair);
// The rotations (1-based, list order) all of whose atoms turn with rotation
// index.
std::vector<int> nested_rotations(const RotationList& list, int index);
// Pairs of refined rotations of which the first turns every atom of the second.
int nested_rotation_pairs(const RotationList& list);

// ------------------------------------------------------------ BUILDING
// One rotation for every bond outside rings with more than one atom on each
// side, turning the smaller side (the second atom's side on a tie).  A pivot
// with two neighbours within 2 degrees of a straight line gives none, within
// 7 degrees a fixed one.  With order the list is put in group order.
void build_rotations(const AtomList& atoms, const Neighbours& neighbours, const BondList& bonds,
                     const unit_cell::CELL_TYPE& cell, int& count, RotationList& rotations, bool order);
// Groups of nested rotations: each group starts with a rotation that no
// other contains, followed by those nested in it (axis earliest in its atom
// list first); larger groups first.  Every rotation stays in the list once.
void rotations_order_groups(RotationList& rotations);
// Most turning atoms first.
void rotations_sort_by_size(RotationList& rotations);
// Every rotation without turning atoms gets the smaller side of its axis.
void rotations_fill_atoms(const Neighbours& neighbours, RotationList& rotations, int n);

// ------------------------------------------------------------ RIGID GROUPS
// The two sides (each axis atom first) of every bond outside rings, then
// every molecule of three or more atoms that none of these groups touches.
void rigid_groups_from_bonds(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const Neighbours& neighbours,
                             const BondList& bonds, int& count, std::vector<arrayutil::CONTAINER_TYPE>& groups);

}  // namespace rotationmod
