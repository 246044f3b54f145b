// Torsional rotations: the window rules of the rotor kinds, the rotations
// built from a bond graph (ring, straight-line and equal-side rules), the
// group order of nested rotations, the rigid groups and the listing.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/fragments/rotations.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/fragment_listing.hpp"
#include "fixture.hpp"

namespace {

using namespace rotationmod;
using atom_basic::AtomList;
using connect_mod::BondList;

unit_cell::CELL_TYPE cube(float a = 10.0f) { return testcells::cubic(a); }

// Atoms at Cartesian positions (A) in a 10 A cube.
AtomList atoms_at(const std::vector<std::array<float, 3>>& cartesian) {
    AtomList atoms;
    for (std::size_t i = 0; i < cartesian.size(); ++i) {
        atom_basic::ATOM_TYPE a;
        a.x = cartesian[i][0] / 10.0f;
        a.y = cartesian[i][1] / 10.0f;
        a.z = cartesian[i][2] / 10.0f;
        a.label = "A" + std::to_string(i + 1);
        atoms.push_back(a);
    }
    return atoms;
}

using fragment_tests::bonds_of;
using fragment_tests::neighbours_of;

// C1(H5,H6,H7)-C2-C3-C4(H8,H9,H10), a zig-zag chain with tetrahedral angles.
struct Butane {
    AtomList atoms = atoms_at({{0.0f, 0.0f, 0.0f},      {1.26f, 0.89f, 0.0f},   {2.52f, 0.0f, 0.0f},
                               {3.78f, 0.89f, 0.0f},    {-0.9f, 0.6f, 0.1f},    {0.0f, -0.6f, 0.9f},
                               {0.0f, -0.6f, -0.9f},    {4.68f, 0.3f, 0.1f},    {3.78f, 1.5f, 0.9f},
                               {3.78f, 1.5f, -0.9f}});
    BondList bonds = bonds_of({{1, 2}, {2, 3}, {3, 4}, {1, 5}, {1, 6}, {1, 7}, {4, 8}, {4, 9}, {4, 10}});
    Neighbours lists = neighbours_of(10, bonds);
};

TEST(RotationWindows, RotorKindsSetTheirWindows) {
    struct Case {
        int kind;
        float angle, w;
        int kind_after;
        std::array<float, 6> windows;  // lower/upper of the three windows
    };
    const Case cases[] = {
        {2, 175.0f, 10.0f, 4, {165, 185, -15, 5, 0, 0}},
        {2, 90.0f, 10.0f, 2, {80, 100, -80, -100, 0, 0}},
        {2, -10.0f, 5.0f, 4, {-15, -5, 165, 175, 0, 0}},
        {3, 60.0f, 10.0f, 3, {50, 70, 170, 190, -70, -50}},
        {1, 30.0f, 10.0f, 1, {20, 40, 0, 0, 0, 0}},
        {3, 60.0f, 0.0f, 3, {-180, 180, 0, 0, 0, 0}},
        {2, 60.0f, std::nanf(""), 2, {-180, 180, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ROTATION_TYPE r;
        r.kind = c.kind;
        r.angle = c.angle;
        rotation_set_window(r, c.w);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " angle " << c.angle << " w " << c.w);
        EXPECT_EQ(r.kind, c.kind_after);
        const std::array<float, 6> got{r.window_lower,  r.window_upper,  r.window2_lower,
                                       r.window2_upper, r.window3_lower, r.window3_upper};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], c.windows[k], 1e-4f) << "value " << k;
    }
}

TEST(RotationList, AddLookupAndResize) {
    Butane m;
    RotationList list;
    int count = 0;
    rotation_add(m.lists, count, list, {1, 2}, {}, m.atoms, cube(), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(list.empty());

    rotation_add(m.lists, count, list, {2, 3}, {4, 8, 9, 10}, m.atoms, cube(), 1);
    ASSERT_EQ(count, 1);
    const ROTATION_TYPE& r = list[0];
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.window_lower, -180.0f);
    EXPECT_EQ(r.window_upper, 180.0f);
    // t1 is the first neighbour of C2 other than C3 (C1, not turning), t4
    // the first neighbour of C3 that turns (C4): the anti conformation.
    EXPECT_EQ(r.torsion_atoms, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_NEAR(std::fabs(r.angle), 180.0f, 0.5f);

    EXPECT_EQ(find_rotation(list, {3, 2}), 1);
    EXPECT_EQ(find_rotation(list, {2, 3}), 1);
    EXPECT_EQ(find_rotation(list, {1, 2}), 0);

    rotations_resize(list, 1);
    EXPECT_EQ(list[0].atoms.size(), 4u);
    rotations_resize(list, 3);
    EXPECT_EQ(list[0].natoms, 4);
    EXPECT_EQ(list[2].kind, 1);
    rotations_resize(list, 0);
    EXPECT_EQ(rotation_count(list), 0);
}

TEST(RotationList, LoneAxisAtomUsesTheFirstTurningAtom) {
    // A1-A2-A3 with A3 turning: A1 has no neighbour besides A2.
    const AtomList atoms = atoms_at({{0, 0, 0}, {1.5f, 0, 0}, {2.0f, 1.4f, 0}});
    const BondList bonds = bonds_of({{1, 2}, {2, 3}});
    RotationList list;
    int count = 0;
    rotation_add(neighbours_of(3, bonds), count, list, {1, 2}, {3}, atoms, cube(), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].torsion_atoms, (std::array<int, 4>{3, 1, 2, 3}));
    EXPECT_EQ(list[0].angle, 0.0f);
}

TEST(RotationList, TorsionTakenFromEitherDirection) {
    Butane m;
    ROTATION_TYPE r;
    r.axis_atom1 = 3;
    r.axis_atom2 = 2;
    r.kind = 3;
    rotation_from_torsion({1, 2, 3, 4}, m.atoms, cube(), r);
    EXPECT_EQ(r.torsion_atoms, (std::array<int, 4>{4, 3, 2, 1}));
    EXPECT_EQ(r.kind, 1);
    EXPECT_NEAR(std::fabs(r.angle), 180.0f, 0.5f);
}

TEST(BuildRotations, ChainGivesNestedGroupsInOrder) {
    Butane m;
    RotationList list;
    int count = 0;
    build_rotations(m.atoms, m.lists, m.bonds, cube(), count, list, false);
    // C1-C2 turns the three C1 hydrogens, C2-C3 (equal sides) the side of C3,
    // C3-C4 the C4 hydrogens; C-H bonds have a one-atom side.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0].atoms, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(list[0].axis_atom1, 1);
    EXPECT_EQ(list[1].atoms, (std::vector<int>{4, 8, 9, 10}));
    EXPECT_EQ(list[2].atoms, (std::vector<int>{8, 9, 10}));
    for (const auto& r : list) EXPECT_EQ(r.refine, 1);
    EXPECT_EQ(nested_rotations(list, 2), (std::vector<int>{3}));
    EXPECT_EQ(nested_rotation_pairs(list), 1);

    build_rotations(m.atoms, m.lists, m.bonds, cube(), count, list, true);
    ASSERT_EQ(count, 3);
    // The group C2-C3 > C3-C4 (two members) comes before the lone C1-C2.
    EXPECT_EQ(find_rotation({list[0]}, {2, 3}), 1);
    EXPECT_EQ(find_rotation({list[1]}, {3, 4}), 1);
    EXPECT_EQ(find_rotation({list[2]}, {1, 2}), 1);
}

TEST(BuildRotations, GroupOrderFollowsAxisPositions) {
    // X contains Y contains Z, stored Z, Y, X.
    RotationList list(3);
    list[0].axis_atom1 = 5, list[0].axis_atom2 = 6, list[0].atoms = {6, 7};
    list[1].axis_atom1 = 3, list[1].axis_atom2 = 4, list[1].atoms = {4, 5, 6, 7};
    list[2].axis_atom1 = 1, list[2].axis_atom2 = 2, list[2].atoms = {2, 3, 4, 5, 6, 7};
    for (auto& r : list) r.natoms = static_cast<int>(r.atoms.size());
    rotations_order_groups(list);
    EXPECT_EQ(list[0].axis_atom1, 1);
    EXPECT_EQ(list[1].axis_atom1, 3);
    EXPECT_EQ(list[2].axis_atom1, 5);

    // Sets that overlap without nesting still give every rotation once.
    RotationList odd(2);
    odd[0].atoms = {1, 2};
    odd[1].atoms = {2, 3};
    rotations_order_groups(odd);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_NE(odd[0].atoms, odd[1].atoms);

    rotations_sort_by_size(list);
    EXPECT_EQ(list[0].natoms, 6);
    EXPECT_EQ(list[2].natoms, 2);
}

TEST(BuildRotations, StraightPivotRules) {
    // P(H1,H2,H3)-Q-R(H4,H5): for bond P-Q the sides are equal, so the side
    // of Q turns and Q (two neighbours) is the pivot with angle P-Q-R.
    struct Case {
        float deviation;  // degrees from a straight line at Q
        int rotations;
        int refine_pq;    // -1: no rotation about P-Q
    };
    for (const Case c : {Case{1.0f, 1, -1}, Case{5.0f, 2, 0}, Case{10.0f, 2, 1}}) {
        const float t = c.deviation * 3.14159265f / 180.0f;
        const std::array<float, 3> q{1.5f, 0, 0};
        const std::array<float, 3> r{q[0] + 1.5f * std::cos(t), 1.5f * std::sin(t), 0};
        const AtomList atoms = atoms_at({{0, 0, 0}, q, r, {-0.5f, 0.9f, 0.2f}, {-0.5f, -0.6f, 0.8f},
                                         {-0.5f, -0.4f, -0.9f}, {r[0] + 0.4f, r[1] + 0.9f, 0.3f},
                                         {r[0] + 0.4f, r[1] - 0.5f, -0.8f}});
        const BondList bonds = bonds_of({{1, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}, {3, 7}, {3, 8}});
        RotationList list;
        int count = 0;
        build_rotations(atoms, neighbours_of(8, bonds), bonds, cube(), count, list, false);
        SCOPED_TRACE(testing::Message() << "deviation " << c.deviation);
        EXPECT_EQ(count, c.rotations);
        const int k = find_rotation(list, {1, 2});
        if (c.refine_pq < 0) {
            EXPECT_EQ(k, 0);
        } else {
            ASSERT_GT(k, 0);
            EXPECT_EQ(list[k - 1].refine, c.refine_pq);
            EXPECT_EQ(list[k - 1].atoms, (std::vector<int>{3, 7, 8}));
        }
    }
}

// A hexagon of side 1.4 A in the xy plane; atoms 1..6.
std::vector<std::array<float, 3>> hexagon() {
    std::vector<std::array<float, 3>> p;
    for (int k = 0; k < 6; ++k) {
        const float t = 1.0471976f * k;
        p.push_back({5.0f + 1.4f * std::cos(t), 5.0f + 1.4f * std::sin(t), 5.0f});
    }
    return p;
}

TEST(BuildRotations, RingBondsGiveNoneButASubstituentDoes) {
    auto p = hexagon();
    p.push_back({8.0f, 5.0f, 5.0f});   // 7 on atom 1
    p.push_back({8.8f, 6.2f, 5.0f});   // 8 on 7
    p.push_back({8.8f, 3.8f, 5.0f});   // 9 on 7
    const AtomList atoms = atoms_at(p);
    const BondList bonds = bonds_of({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {1, 7}, {7, 8}, {7, 9}});
    RotationList list;
    int count = 0;
    build_rotations(atoms, neighbours_of(9, bonds), bonds, cube(), count, list, true);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].axis_atom1, 1);
    EXPECT_EQ(list[0].atoms, (std::vector<int>{8, 9}));

    int groups_count = 0;
    std::vector<arrayutil::CONTAINER_TYPE> groups;
    const BondList ring(bonds.begin(), bonds.begin() + 6);
    const AtomList ring_atoms(atoms.begin(), atoms.begin() + 6);
    rigid_groups_from_bonds(ring_atoms, cube(), neighbours_of(6, ring), ring, groups_count, groups);
    ASSERT_EQ(groups_count, 1);
    EXPECT_EQ(std::vector<int>(groups[0].items.begin(), groups[0].items.begin() + groups[0].count),
              (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(RigidGroups, ChainAndNoBonds) {
    const AtomList atoms = atoms_at({{0, 0, 0}, {1.5f, 0, 0}, {2.0f, 1.4f, 0}});
    const BondList bonds = bonds_of({{1, 2}, {2, 3}});
    int count = 0;
    std::vector<arrayutil::CONTAINER_TYPE> groups;
    rigid_groups_from_bonds(atoms, cube(), neighbours_of(3, bonds), bonds, count, groups);
    ASSERT_EQ(count, 4);
    std::vector<std::vector<int>> got;
    for (const auto& g : groups) got.emplace_back(g.items.begin(), g.items.begin() + g.count);
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{1}, {2, 3}, {2, 1}, {3}}));

    rigid_groups_from_bonds(atoms, cube(), neighbours_of(3, {}), {}, count, groups);
    EXPECT_EQ(count, 0);
}

TEST(RotationListing, ColumnsAndLongAtomTexts) {
    Butane m;
    RotationList list;
    int count = 0;
    build_rotations(m.atoms, m.lists, m.bonds, cube(), count, list, false);
    list[0].refine = 0;
    std::vector<std::string> labels;
    for (const auto& a : m.atoms) labels.push_back(a.label);

    std::ostringstream none;
    print_rotation_axes(labels, {}, none, 1);
    EXPECT_TRUE(none.str().empty());

    std::ostringstream out;
    print_rotation_axes(labels, list, out, 1);
    std::istringstream lines(out.str());
    std::vector<std::string> text;
    for (std::string l; std::getline(lines, l);) text.push_back(l);
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[2], std::string(15, ' ') + "List of Internal DOFs");
    EXPECT_EQ(text[1], "  " + std::string(80, '-'));
    // Number in columns 2-6, refined flag in column 13, axis from 20, atoms from 52.
    EXPECT_EQ(text[6].substr(0, 13), "     1      N");
    EXPECT_EQ(text[7].substr(0, 13), "     2      Y");
    EXPECT_EQ(text[7].substr(19, 32), "A1(1):A2(2)-A3(3):A4(4)         ");
    EXPECT_EQ(text[7].substr(51), "A4,A8,A9,A10");

    std::ostringstream bare;
    print_rotation_axes(labels, list, bare, 0);
    EXPECT_EQ(bare.str().substr(0, 13), "     1      N");

    // Forty three-character labels: 159 characters, cut after the last comma
    // within the first 100.
    ROTATION_TYPE wide;
    std::vector<std::string> many;
    for (int k = 1; k <= 40; ++k) {
        many.push_back("C" + std::string(k < 10 ? "0" : "") + std::to_string(k));
        wide.atoms.push_back(k);
    }
    wide.torsion_atoms = {1, 2, 3, 4};
    std::ostringstream cut;
    print_rotation_axes(many, {wide}, cut, 0);
    const std::string line = cut.str().substr(0, cut.str().size() - 1);
    EXPECT_EQ(line.substr(51), "C01,C02,C03,C04,C05,C06,C07,C08,C09,C10,C11,C12,C13,C14,C15,C16,C17,C18,C19,C20,"
                               "C21,C22,C23,C24,C25,...");
}

}  // namespace
