// Ring perception against RDKit's smallest set of smallest rings, bond
// orders against RDKit's Kekule forms, the geometric tests and template
// match the assignment uses, and walks over long chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/connect/bonds.hpp"
#include "core/structure/atom_geometry.hpp"
#include "core/structure/bond_orders.hpp"
#include "core/structure/ring_set.hpp"
#include "molecule_fixtures.hpp"

using namespace atomlist;
using connect_mod::BOND_TYPE;
using connect_mod::BondList;
using structure_test::molecule;

namespace {

class RingsAndBondOrders : public ::testing::Test {
protected:
    void SetUp() override { structure_test::load_bond_table(); }
    void TearDown() override { set_bond_table_reader(nullptr); }
    unit_cell::CELL_TYPE cell = structure_test::molecule_cell();
};

std::set<std::set<int>> ring_sets(const std::vector<arrayutil::CONTAINER_TYPE>& rings, int count) {
    std::set<std::set<int>> out;
    for (int r = 0; r < count; ++r)
        out.insert(std::set<int>(rings[std::size_t(r)].items.begin(),
                                 rings[std::size_t(r)].items.begin() + rings[std::size_t(r)].count));
    return out;
}

// Consecutive ring atoms, and the last with the first, are bonded.
bool closed_path(const arrayutil::CONTAINER_TYPE& ring, const BondList& bonds) {
    for (int k = 0; k < ring.count; ++k)
        if (connect_mod::find_bond(bonds, ring.items[std::size_t(k)], ring.items[std::size_t((k + 1) % ring.count)]) == 0)
            return false;
    return true;
}

// A zigzag chain of n carbons in the xy plane, 1.34 Å bonds at 120 degrees
// (a polyene without hydrogens), fractional in a long cell.
struct Chain {
    AtomList atoms;
    BondList bonds;
    unit_cell::CELL_TYPE cell;
};
Chain polyene(int n) {
    Chain c;
    const float edge = 1.2f * float(n) + 10.0f;
    c.cell = structure_test::cell_of({edge, 20, 20, 90, 90, 90});
    for (int i = 0; i < n; ++i) {
        const float x = 1.0f + 1.34f * 0.8660254f * float(i), y = (i % 2) ? 10.67f : 10.0f;
        c.atoms.push_back(structure_test::atom_of("C" + std::to_string(i + 1), "C", x / edge, y / 20.0f, 0.5f));
        if (i + 1 < n) c.bonds.push_back({i + 1, i + 2, 1.34f, 0.3f, 1});
    }
    return c;
}

}  // namespace

TEST_F(RingsAndBondOrders, RingsMatchTheSmallestSetOfSmallestRings) {
    for (const char* name : {"benzene", "naphthalene", "joined_rings", "pyrrole", "benzoquinone"}) {
        SCOPED_TRACE(name);
        const auto& m = molecule(name);
        std::vector<arrayutil::CONTAINER_TYPE> rings;
        int count = -1;
        find_ring_set(m.atoms, m.bonds, rings, count);
        std::set<std::set<int>> expected;
        for (const auto& r : m.rings) expected.insert(std::set<int>(r.begin(), r.end()));
        EXPECT_EQ(ring_sets(rings, count), expected);
        for (int r = 0; r < count; ++r) EXPECT_TRUE(closed_path(rings[std::size_t(r)], m.bonds));
    }
    // The estimate of independent rings sizes the output: two for
    // naphthalene, one per system for the joined rings.
    std::vector<arrayutil::CONTAINER_TYPE> rings;
    int count = 0;
    find_ring_set(molecule("naphthalene").atoms, molecule("naphthalene").bonds, rings, count);
    EXPECT_EQ(rings.size(), 2u);
    find_ring_set(molecule("joined_rings").atoms, molecule("joined_rings").bonds, rings, count);
    EXPECT_EQ(rings.size(), 2u);
    // Benzene: the ring starts with its lowest-numbered atom.
    find_ring_set(molecule("benzene").atoms, molecule("benzene").bonds, rings, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rings[0].items[0], 1);
}

TEST_F(RingsAndBondOrders, StructuresWithoutCyclesHaveNoRings) {
    std::vector<arrayutil::CONTAINER_TYPE> rings(3);
    int count = 7;
    find_ring_set(molecule("acetonitrile").atoms, molecule("acetonitrile").bonds, rings, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(rings.empty());
    find_ring_set({}, {}, rings, count);
    EXPECT_EQ(count, 0);
}

TEST_F(RingsAndBondOrders, BondOrdersAreTheKekuleForms) {
    // RDKit's Kekule form is the reference; pyrrole's and benzoquinone's
    // forms are unique, benzene's up to the choice of alternation.
    for (const char* name : {"benzene", "pyrrole", "acetonitrile", "benzoquinone", "naphthalene"}) {
        SCOPED_TRACE(name);
        const auto& m = molecule(name);
        BondList bonds = m.bonds;
        assign_bond_orders(m.atoms, bonds, cell);
        // Every atom has the valence of the Kekule form.
        std::vector<int> mine(m.atoms.size() + 1, 0), theirs(m.atoms.size() + 1, 0);
        for (std::size_t k = 0; k < bonds.size(); ++k) {
            ASSERT_TRUE(bonds[k].kind >= 1 && bonds[k].kind <= 3);
            for (int a : {bonds[k].atom1, bonds[k].atom2}) {
                mine[std::size_t(a)] += bonds[k].kind;
                theirs[std::size_t(a)] += m.orders[k];
            }
        }
        EXPECT_EQ(mine, theirs);
        if (std::string(name) != "benzene" && std::string(name) != "naphthalene") {
            for (std::size_t k = 0; k < bonds.size(); ++k)
                EXPECT_EQ(bonds[k].kind, m.orders[k]) << "bond " << bonds[k].atom1 << "-" << bonds[k].atom2;
        }
    }
}

TEST_F(RingsAndBondOrders, NitroGroupHasTwoDoubleBonds) {
    // The neutral pentavalent form: C-N single, both N=O double (RDKit
    // writes the charge-separated form instead).
    const auto& m = molecule("nitromethane");
    BondList bonds = m.bonds;
    assign_bond_orders(m.atoms, bonds, cell);
    for (const BOND_TYPE& b : bonds) {
        const int z1 = atom_basic::atom_element_number(m.atoms[std::size_t(b.atom1 - 1)]);
        const int z2 = atom_basic::atom_element_number(m.atoms[std::size_t(b.atom2 - 1)]);
        EXPECT_EQ(b.kind, (z1 == 8 || z2 == 8) ? 2 : 1) << b.atom1 << "-" << b.atom2;
    }
}

TEST_F(RingsAndBondOrders, NitrileNeedsALinearGroupAndOnlyCnpsAllowMultipleBonds) {
    // H3C-C#N at 175 and 150 degrees (Cartesian Å / 30 in the cell).
    for (float angle : {175.0f, 150.0f}) {
        const float t = angle * 3.1415927f / 180.0f, s = 1.0f / 30.0f;
        auto at = [&](const char* label, const char* symbol, float x, float y, float z) {
            return structure_test::atom_of(label, symbol, (3 + x) * s, (3 + y) * s, (3 + z) * s);
        };
        AtomList atoms{at("C1", "C", 0, 0, 0), at("C2", "C", 1.46f, 0, 0),
                       at("N1", "N", 1.46f - 1.16f * std::cos(t), 1.16f * std::sin(t), 0),
                       at("H1", "H", -0.36f, 1.03f, 0), at("H2", "H", -0.36f, -0.51f, 0.89f),
                       at("H3", "H", -0.36f, -0.51f, -0.89f)};
        BondList bonds{{1, 2, 1.46f, 0.3f, 1}, {2, 3, 1.16f, 0.3f, 1}, {1, 4, 1.09f, 0.3f, 1},
                       {1, 5, 1.09f, 0.3f, 1}, {1, 6, 1.09f, 0.3f, 1}};
        assign_bond_orders(atoms, bonds, cell);
        EXPECT_EQ(bonds[0].kind, 1);
        EXPECT_EQ(bonds[1].kind, angle > 155 ? 3 : 1) << angle;
        EXPECT_EQ(bonds[2].kind, 1);
    }
    AtomList salt{structure_test::atom_of("Na1", "Na", 0, 0, 0), structure_test::atom_of("Cl1", "Cl", 0.09f, 0, 0)};
    BondList bonds{{1, 2, 2.8f, 0.3f, 0}};
    assign_bond_orders(salt, bonds, cell);
    EXPECT_EQ(bonds[0].kind, 1);
}

TEST_F(RingsAndBondOrders, GeometricTests) {
    EXPECT_TRUE(points_coplanar({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0, 0}));  // d on the line a-c
    const float e = 1.5f;                                                       // regular tetrahedron
    const Vec3 a{0, 0, 0}, b{e, 0, 0}, c{e / 2, e * 0.8660254f, 0}, d{e / 2, e * 0.28867513f, e * 0.81649658f};
    EXPECT_FALSE(points_coplanar(a, b, c, d));
    const float nan = std::nanf("");
    EXPECT_FALSE(points_coplanar(a, {nan, 0, 0}, c, d));
    auto at_angle = [](float deg) {
        const float t = deg * 3.14159265f / 180.0f;
        return Vec3{std::cos(t), std::sin(t), 0};
    };
    EXPECT_TRUE(angle_is_linear({1, 0, 0}, {0, 0, 0}, at_angle(155.01f)));
    EXPECT_FALSE(angle_is_linear({1, 0, 0}, {0, 0, 0}, at_angle(154.9f)));
    // A puckered ring with mean |torsion| about 12 degrees: planar with six
    // atoms, not with five.
    auto puckered = [](int m, float h) {
        AtomList atoms;
        for (int k = 0; k < m; ++k) {
            const float t = 2 * 3.1415927f * float(k) / float(m);
            atom_basic::ATOM_TYPE at;
            at.x = 1.4f * std::cos(t);
            at.y = 1.4f * std::sin(t);
            at.z = (k % 2) ? h : -h;
            atoms.push_back(at);
        }
        arrayutil::CONTAINER_TYPE ring;
        for (int k = 1; k <= m; ++k) arrayutil::container_push(ring, k);
        return std::pair{atoms, ring};
    };
    auto [six, ring6] = puckered(6, 0.0434f);
    EXPECT_NEAR(ring_mean_torsion(six, ring6), 12.0f, 1.0f);
    EXPECT_TRUE(ring_is_planar(six, ring6));
    auto [five, ring5] = puckered(5, 0.0f);
    EXPECT_TRUE(ring_is_planar(five, ring5));
    for (auto& at : five) at.z = (&at - &five[0]) % 2 ? 0.1f : -0.1f;
    EXPECT_GT(ring_mean_torsion(five, ring5), 10.0f);
    EXPECT_FALSE(ring_is_planar(five, ring5));
    EXPECT_FALSE(ring_is_planar(five, arrayutil::CONTAINER_TYPE{}));
}

TEST_F(RingsAndBondOrders, TemplateMatchSettlesAlternativesAndRestoresOnFailure) {
    // P with terminal O at 1.52, 1.48, 1.50 Å and a bridging O (two neighbours).
    AtomList cart{structure_test::atom_of("P1", "P", 0, 0, 0), structure_test::atom_of("O1", "O", 1.52f, 0, 0),
                  structure_test::atom_of("O2", "O", 0, 1.48f, 0), structure_test::atom_of("O3", "O", 0, 0, 1.50f),
                  structure_test::atom_of("O4", "O", -1.6f, 0, 0), structure_test::atom_of("C1", "C", -2.6f, 0, 0)};
    BondList bonds{{1, 2, 1.52f, 0.3f, 0}, {1, 3, 1.48f, 0.3f, 0}, {1, 4, 1.50f, 0.3f, 0},
                   {1, 5, 1.60f, 0.3f, 0}, {5, 6, 1.43f, 0.3f, 7}};
    std::vector<int> z{15, 8, 8, 8, 8, 6};
    Neighbours lists;
    neighbour_lists(6, bonds, lists);
    const BondIndex index(bonds);
    ASSERT_TRUE(match_group_template(cart, z, bonds, lists, index, 1, group_template(kPhosphate)));
    EXPECT_EQ(bonds[0].kind, 1);
    EXPECT_EQ(bonds[1].kind, 2);
    EXPECT_EQ(bonds[2].kind, 1);
    EXPECT_EQ(bonds[3].kind, 1);
    EXPECT_EQ(bonds[4].kind, 7);
    // Wrong centre element: nothing changes.
    for (auto& b : bonds) b.kind = 0;
    EXPECT_FALSE(match_group_template(cart, z, bonds, lists, index, 1, group_template(kSulfonylAmide)));
    // A carbonyl 0.2 Å longer than the tabulated double bond fails the amide
    // match after its other bonds were set, and every kind returns.
    AtomList amide{structure_test::atom_of("C1", "C", 0, 0, 0), structure_test::atom_of("N1", "N", 1.33f, 0, 0),
                   structure_test::atom_of("C2", "C", -0.75f, 1.3f, 0), structure_test::atom_of("O1", "O", -0.7f, -1.2f, 0)};
    const float double_co = connect_mod::bond_table_value(2, 6, 8);
    ASSERT_GT(double_co, 0.0f);
    BondList ab{{1, 4, double_co + 0.2f, 0.3f, 0}, {1, 2, 1.33f, 0.3f, 5}, {1, 3, 1.5f, 0.3f, 0}};
    std::vector<int> za{6, 7, 6, 8};
    neighbour_lists(4, ab, lists);
    const BondIndex ai(ab);
    EXPECT_FALSE(match_group_template(amide, za, ab, lists, ai, 1, group_template(kAmide)));
    EXPECT_EQ(ab[0].kind, 0);
    EXPECT_EQ(ab[1].kind, 5);
    EXPECT_EQ(ab[2].kind, 0);
    ab[0].length = double_co;
    EXPECT_TRUE(match_group_template(amide, za, ab, lists, ai, 1, group_template(kAmide)));
    EXPECT_EQ(ab[0].kind, 2);
    EXPECT_EQ(ab[1].kind, 1);
}

TEST_F(RingsAndBondOrders, ConjugationAlternatesAndKeepsTheBestScore) {
    // A-B, B-C, C-D, D-E walked from A-B.
    BondList chain{{1, 2, 1.4f, 0.3f, kBondFixedSingle},
                   {2, 3, 1.4f, 0.3f, kBondCandidate},
                   {3, 4, 1.4f, 0.3f, kBondCandidate},
                   {4, 5, 1.4f, 0.3f, kBondCandidate}};
    Neighbours lists;
    neighbour_lists(5, chain, lists);
    std::vector<int> state(5, 1), visited(4, 0);
    assign_alternating_bonds(chain, lists, 1, state, visited, false);
    EXPECT_EQ(chain[0].kind, 10);
    EXPECT_EQ(chain[1].kind, 20);
    EXPECT_EQ(chain[2].kind, 10);
    EXPECT_EQ(chain[3].kind, 20);
    EXPECT_EQ(state, (std::vector<int>{1, 2, 2, 2, 2}));
    // Benzene's six candidates: three C=C, the first bond single.
    BondList ring;
    for (int k = 1; k <= 6; ++k) ring.push_back({k, k % 6 + 1, 1.39f, 0.3f, kBondCandidate});
    const std::vector<int> carbons(6, 6);
    resolve_conjugated_bonds(ring, carbons, 6);
    EXPECT_EQ(double_bond_score(ring, carbons), 24.0f);
    std::vector<int> kinds;
    for (const auto& b : ring) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, (std::vector<int>{10, 20, 10, 20, 10, 20}));
    // A lone candidate becomes a double bond.
    BondList lone{{1, 2, 1.2f, 0.3f, kBondCandidate}, {2, 3, 1.5f, 0.3f, 1}};
    resolve_conjugated_bonds(lone, {6, 8, 6}, 3);
    EXPECT_EQ(lone[0].kind, 2);
    EXPECT_EQ(lone[1].kind, 1);
}

TEST_F(RingsAndBondOrders, LongChainsNeedNoDeepCallStack) {
    Chain c = polyene(5000);
    std::vector<arrayutil::CONTAINER_TYPE> rings;
    int count = 0;
    find_ring_set(c.atoms, c.bonds, rings, count);
    EXPECT_EQ(count, 0);
    BondList bonds = c.bonds;
    assign_bond_orders(c.atoms, bonds, c.cell);
    // Alternating double and single bonds along the whole chain.
    int doubles = 0;
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        ASSERT_TRUE(bonds[k].kind == 1 || bonds[k].kind == 2) << k;
        if (k > 0) { ASSERT_FALSE(bonds[k].kind == 2 && bonds[k - 1].kind == 2) << k; }
        doubles += bonds[k].kind == 2;
    }
    EXPECT_EQ(doubles, 2500);
    // The sides of the middle bond hold the two halves.
    Neighbours lists;
    neighbour_lists(5000, c.bonds, lists);
    std::vector<int> s1, s2;
    EXPECT_FALSE(bond_sides(c.bonds[2499], lists, s1, s2));
    EXPECT_EQ(s1.size(), 2500u);
    EXPECT_EQ(s2.size(), 2500u);
    EXPECT_TRUE(set_bond_length(c.atoms, c.bonds, 2500, 1.60f, unit_cell::cell_metric_tensor(c.cell)));
    EXPECT_NEAR(c.bonds[2499].length, 1.60f, 1e-3f);
}
