// Bonds of an atom list by distance: pair distance limits from the
// bond-distance table, the bond search with its angle check, bonds between
// two lists and bonds of a given length.
//
// Positions are Cartesian (A) except in bonds_of_length (fractional, through
// the cell's metric tensor).  Atom numbers in bonds and lists are 1-based.
// Bonds made here are (atom1, atom2, distance, 0.3, 1): the matched order is
// not recorded.
//
// The bond-distance table belongs to the connectivity module; the search
// reads it through bond_windows(), whose source is set with
// set_bond_table_reader (until one is set no pair has a window and only the
// radius rule can bond).
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ THE BOND-DISTANCE TABLE
struct BondWindow {
    float dmin = 0.0f, dmax = 0.0f;  // order k has a window only when dmax > 0
};
using BondWindows = std::array<BondWindow, 3>;  // orders 1, 2, 3
using BondTableReader = BondWindows (*)(int z1, int z2);
void set_bond_table_reader(BondTableReader reader);  // nullptr: no windows
BondWindows bond_windows(int z1, int z2);

// One angle a-c-b (1-based atoms; a = 0 marks a consumed record).
struct ANGLE_RECORD {
    int a = 0, c = 0, b = 0;
    float angle = 0.0f;  // degrees
    float extra = 3.0f;
};
// Angles at the shared atom of every two bonds i < j; kept when lower < angle < upper.
std::vector<ANGLE_RECORD> build_angle_list(const BondList& bonds, const AtomList& atoms, float lower = -1.0f,
                                           float upper = 1000.0f);

// ------------------------------------------------------------ PAIR DISTANCE LIMITS
struct PairDistance {
    float distance = 0.0f;
    int order = 0;          // 0 when no window holds the distance
    float ideal = 0.0f;     // ideal length of the order, else the radius sum
    float deviation = 0.0f; // |ideal - distance| of the order, else 0
};
PairDistance pair_distance_info(const ATOM_TYPE& atom1, const ATOM_TYPE& atom2);
float typical_bond_length_z(int z1, int z2);
float typical_bond_length(const ATOM_TYPE& atom1, const ATOM_TYPE& atom2);
float max_bond_distance_z(int z1, int z2);
float min_bond_distance_z(int z1, int z2);
// Pairs i < j (optionally of one element pair) whose metric distance is
// within tolerance of length; tolerance 0.03 and kind 0 in the bonds.
void bonds_of_length(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, float length, BondList& bonds,
                     float tolerance = 0.3f, std::optional<int> z1 = std::nullopt,
                     std::optional<int> z2 = std::nullopt);

// ------------------------------------------------------------ BOND SEARCH
// Bond of atoms i and j (1-based numbers stored in the bond) when their
// distance lies in a table window (offsets added) or, with use_radii, within
// 0.82..1.18 of the radius sum; otherwise atom1 = 0.
BOND_TYPE bond_between(int i, int j, const ATOM_TYPE& atom_i, const ATOM_TYPE& atom_j, int z_i, int z_j,
                       float lower_offset, float upper_offset, bool use_radii);

// How the search finds the pairs it tests.  Both give the same bonds in the
// same order; the box grid only passes over pairs farther apart than any
// window of the atoms' elements reaches, and pairs at one position when no
// window reaches down to a distance of 0.
enum class PairSearch {
    automatic,   // the box grid, except for a few atoms
    every_pair,  // every pair of atoms (the reference)
    box_grid,    // boxes at least the widest bond long laid over the atoms, one entry a position
};

struct BondSearchOptions {
    bool angle_check = false;
    float lower_offset = 0.0f, upper_offset = 0.0f;
    float angle_limit = 38.0f;
    std::ostream* report = nullptr;      // deletion report; nullptr silent
    const std::vector<int>* subset = nullptr;
    int mode = 1;                        // with a subset: 1, 2 or 3 (group numbers)
    bool use_radii = false;
    PairSearch pairs = PairSearch::automatic;
};
// Pairs are tested in the order of the first atom, then of the second
// (with a subset in mode 1 or 2: in subset order, then of the other atom).
// With fewer than two atoms the bond list is left as it was.
void search_bonds_by_table(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds,
                           const BondSearchOptions& options = {});
void search_bonds_between_lists(const AtomList& a, const AtomList& b, BondList& bonds, bool use_radii);
// Deletes bonds that make angles below the limit with each other.
void remove_bonds_by_angle(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds,
                           float angle_limit = 55.0f, std::ostream* report = nullptr);
void report_deleted_bond(const AtomList& atoms, int i, int j, const ANGLE_RECORD& angle, std::ostream& out);
int count_irregular_angles(int centre, const std::vector<int>& neighbours, const AtomList& atoms,
                           const unit_cell::CELL_TYPE& cell);

}  // namespace atomlist
