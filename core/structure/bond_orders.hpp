// Bond orders of a molecular structure: single, double and triple bonds from
// the elements, the coordination of each atom, bond lengths, angles and
// torsions, a table of functional-group templates, ring planarity and, last,
// alternating single and double bonds over the conjugated candidates that
// remain.  The geometric tests and template match it uses are here too.
//
// Atom numbers are 1-based; positions passed to the tests are Cartesian (Å).
// Bond kinds: 1 single, 2 double, 3 triple.  While the assignment runs, 0 is
// undecided, -20 a conjugation candidate, 10 a fixed single and 20 a double
// bond set by the conjugation step.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/util/container.hpp"

namespace atomlist {

using unit_cell::Vec3;

inline constexpr int kBondUndecided = 0;
inline constexpr int kBondCandidate = -20;
inline constexpr int kBondFixedSingle = 10;
inline constexpr int kBondConjugatedDouble = 20;

// ------------------------------------------------------------ GEOMETRIC TESTS
// |(b - a) . ((c - a) x (d - a))| <= 0.9 Å^3; false for a NaN product.
bool points_coplanar(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// The angle a-b-c at b is at least 155 degrees.
bool angle_is_linear(const Vec3& a, const Vec3& b, const Vec3& c);
bool angles_are_linear(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// Mean absolute torsion of the ring's cyclic quadruples (degrees).
float ring_mean_torsion(const atom_basic::AtomList& cartesian, const arrayutil::CONTAINER_TYPE& ring);
// Mean torsion at most 10 degrees (rings of fewer than 6 atoms) or 15.
bool ring_is_planar(const atom_basic::AtomList& cartesian, const arrayutil::CONTAINER_TYPE& ring);

// ------------------------------------------------------------ GROUP TEMPLATES
// A centre atom with k neighbour positions: the element, the bond code
// (1 single, 2 double, 3 triple, 20 one of a group of alternatives of which
// the shortest bond is double) and the most neighbours each may have.
struct GroupTemplate {
    int k = 0;
    int centre = 0;
    std::array<int, 4> element{};
    std::array<int, 4> code{};
    std::array<int, 4> limit{};
};
enum TemplateId {
    kPhosphate, kPhosphonate, kSulfonylAmide, kAmide, kKetone, kCarboxyl,
    kAmidine, kGuanidine, kUrea, kImine, kCarbamate, kNitro
};
const GroupTemplate& group_template(TemplateId id);

// Matches the template on centre atom c (greedy, in position order) and on
// success writes its orders into the bonds of c.  A double bond whose length
// is more than 0.15 Å from the tabulated one fails the match; a failed match
// leaves every kind as it was.
bool match_group_template(const atom_basic::AtomList& cartesian, const std::vector<int>& z,
                          connect_mod::BondList& bonds, const Neighbours& lists, const BondIndex& index, int c,
                          const GroupTemplate& t);

// ------------------------------------------------------------ CONJUGATION
// From bond s (1-based), every reached conjugated bond that shares an atom
// with the bond it is reached from becomes 20 when neither atom has a double
// bond yet (state 2), else 10; bonds visited in list order, or reversed.
void assign_alternating_bonds(connect_mod::BondList& bonds, const Neighbours& lists, int s, std::vector<int>& state,
                              std::vector<int>& visited, bool reverse);
// 8 for every kind-20 C=C bond, 6 for every kind-20 C=N bond.
float double_bond_score(const connect_mod::BondList& bonds, const std::vector<int>& z);
// Gives every candidate (-20) kind 10, 20 or, without candidate neighbours, 2,
// keeping per connected group the alternation with most C=C and C=N bonds.
void resolve_conjugated_bonds(connect_mod::BondList& bonds, const std::vector<int>& z, int n);

// ------------------------------------------------------------ THE ASSIGNMENT
// Code 1, 2, 3 or 0 (an isolated pair of non-organic atoms) for a bond whose
// length allows a multiple bond.
int multiple_bond_order(const atom_basic::AtomList& cartesian, const connect_mod::BOND_TYPE& bond,
                        const Neighbours& lists);
// Writes kind 1, 2 or 3 into every bond.  Atoms fractional in `cell`; with
// both ring outputs given they receive the rings found.
void assign_bond_orders(const atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                        const unit_cell::CELL_TYPE& cell, std::vector<arrayutil::CONTAINER_TYPE>* rings = nullptr,
                        int* ring_count = nullptr);

}  // namespace atomlist
