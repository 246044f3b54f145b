// Neighbour lists (one container per atom holding the 1-based numbers of the
// atoms bonded to it), the walks over them, and the angle list of a bond
// list.  Container i (0-based in the vector) belongs to atom i + 1.  Walks
// mark entries by negating them and restore them before they return.
// Atom numbers outside the lists are passed over; no write goes outside a
// list.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/util/container.hpp"
#include "core/util/smallmath.hpp"

namespace connect_mod {

using arrayutil::CONTAINER_TYPE;
using NeighbourLists = std::vector<CONTAINER_TYPE>;
using smallmath::Mat3;

// ---- neighbour lists ---------------------------------------------------------
void neighbour_lists_from_bonds(int n, const BondList& bonds, NeighbourLists& lists);
// As neighbour_lists_from_bonds, dropping a neighbour that lies within 0.01
// (stored coordinates) of an earlier partially occupied neighbour.
void neighbour_lists_disorder(int n, const BondList& bonds, NeighbourLists& lists, const atom_basic::AtomList& atoms);
// Adds the bonds to existing lists (grown to the highest atom named).
void neighbour_lists_add_bonds(NeighbourLists& lists, const BondList& bonds);
void atom_neighbours(const BondList& bonds, int i, std::vector<int>& list, int& m);
void atom_neighbours_with_value(const BondList& bonds, int i, const std::vector<int>& values, int v,
                                std::vector<int>& list, int& m);
// Leaves list untouched when the atom has no bond.
void bond_indices_of_atom(const BondList& bonds, int i, std::vector<int>& list, int& m);
// One bond per bonded pair (tolerance 0.03), length through the metric of
// fractional coordinates; with sort, atoms ordered by label within a bond and
// bonds by the label pair.
void bonds_from_neighbour_lists(const NeighbourLists& lists, const atom_basic::AtomList& atoms, const Mat3& metric,
                                BondList& bonds, int& m, bool sort = false, int hint = -1);

// ---- walks -------------------------------------------------------------------
// Depth-first from a, not through excluded; visited holds the start (and is
// extended with every atom met, in walking order).
void reachable_atoms(NeighbourLists& lists, int a, int excluded, std::vector<int>& visited);
bool atoms_connected(int i, int j, NeighbourLists& lists);
// Smallest ring (at most 12 atoms) through a, starting with a; a alone when
// there is none.
std::vector<int> smallest_ring(int a, NeighbourLists& lists);
bool bond_in_ring(const BOND_TYPE& bond, NeighbourLists& lists);
bool path_on_bond_kinds(const CONTAINER_TYPE& sequence, const BondList& bonds);

// ---- angles ------------------------------------------------------------------
struct angle_record {
    int atom1 = 0;  // end
    int atom2 = 0;  // vertex
    int atom3 = 0;  // end
    float angle = 0.0f;  // degrees
    float tolerance = 3.0f;
};
using AngleList = std::vector<angle_record>;

int angle_count(const AngleList& angles);
int torsion_count(const TorsionList& torsions);
// Angles at the shared atom of every two bonds i < k kept when
// window_min < angle < window_max; positions fractional through metric, or
// Cartesian.  An empty bond list leaves angles as it was.
void build_angle_list(const BondList& bonds, const atom_basic::AtomList& atoms, const Mat3& metric,
                      AngleList& angles, float window_min = -1.0f, float window_max = 1000.0f,
                      bool cartesian = false);
void angles_resize(AngleList& angles, int n, bool keep = true);
void torsions_resize(TorsionList& torsions, int n, bool keep = true);
void torsions_allocate(TorsionList& torsions, int n);
// One angle per pair of neighbours of every atom with two or more; with sort,
// end atoms ordered by label and angles by their label triple.
void angles_from_neighbour_lists(const NeighbourLists& lists, const atom_basic::AtomList& atoms, const Mat3& metric,
                                 AngleList& angles, int& m, bool sort = false);
void update_angles_at_atom(int k, const atom_basic::AtomList& atoms, AngleList& angles, const Mat3& metric);
void angles_orient_by_element(const atom_basic::AtomList& atoms, AngleList& angles);
void torsions_orient_by_element(const atom_basic::AtomList& atoms, TorsionList& torsions);
// Angles repeating an earlier one by reference numbers (source_atom) and
// within 0.1 degree go to the end; m receives the number of the others.
void angles_split_duplicates(const atom_basic::AtomList& atoms, AngleList& angles, int& m);
std::vector<int> angles_of_bond(const AngleList& angles, int i, int j);  // 1-based angle numbers
int angle_arm_of_bond(const angle_record& angle, int i, int j);
bool torsion_bonded(int a, int b, int c, int d, const BondList& bonds);

}  // namespace connect_mod
