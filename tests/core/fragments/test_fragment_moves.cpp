// Fragments from neighbour lists, rigid moves of fragments (to a point, into
// the cell, turned and shifted, randomly placed), origins for rotation,
// copies and removal, and the fragment listing.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/fragments/fragment_moves.hpp"
#include "core/fragments/fragments.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/fragment_listing.hpp"
#include "core/util/randoms.hpp"
#include "fixture.hpp"

namespace {

using namespace fragmentmod;
using atom_basic::AtomList;
using connect_mod::BondList;
using testcells::cell_of;

// Labels count from 1, so X4 is the atom that bonds and fragments call 4. The element is left at
// its default; these tests take their bonds from given lists and do not search for them.
AtomList atoms_at(const std::vector<std::array<float, 3>>& fractional) {
    AtomList atoms;
    for (std::size_t i = 0; i < fractional.size(); ++i) {
        atom_basic::ATOM_TYPE a;
        a.x = fractional[i][0];
        a.y = fractional[i][1];
        a.z = fractional[i][2];
        a.label = "X" + std::to_string(i + 1);
        atoms.push_back(a);
    }
    return atoms;
}

using fragment_tests::bonds_of;
using fragment_tests::neighbours_of;

// Keeps the atom numbers and the order of the fragments and drops the rest of each record, so a
// result can be compared with nested lists in braces.
std::vector<std::vector<int>> members(const FragmentList& list) {
    std::vector<std::vector<int>> out;
    for (const auto& f : list) out.push_back(f.atom_numbers);
    return out;
}

// A tolerance of 0 demands equal values, which the random placement test uses for atoms that must
// not move at all.
void expect_position(const atom_basic::ATOM_TYPE& a, const Vec3& p, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, p[0], tol);
    EXPECT_NEAR(a.y, p[1], tol);
    EXPECT_NEAR(a.z, p[2], tol);
}

TEST(FragmentsFromNeighbours, GroupsInBondOrderAfterIsolatedAtoms) {
    // All six atoms share one position: the grouping under test depends on the bonds, not on
    // distances.
    const AtomList atoms = atoms_at(std::vector<std::array<float, 3>>(6, {0.1f, 0.1f, 0.1f}));
    struct Case {
        std::vector<std::pair<int, int>> bonds;
        std::vector<std::vector<int>> fragments;
        std::vector<std::vector<int>> without_bond_list;  // bonds taken from the lists in atom order
    };
    // The second case shows the difference between the two columns. With the bond list, 5-6 comes
    // first and its fragment leads; from the neighbour lists, atom 1 is met first and {1, 2, 3}
    // leads. In the fourth case the last bond, 3-4, joins two groups that had already begun, and
    // the numbers still come out ascending.
    const Case cases[] = {
        {{{1, 2}, {2, 3}, {5, 6}}, {{4}, {1, 2, 3}, {5, 6}}, {{4}, {1, 2, 3}, {5, 6}}},
        {{{5, 6}, {1, 2}, {2, 3}}, {{4}, {5, 6}, {1, 2, 3}}, {{4}, {1, 2, 3}, {5, 6}}},
        {{{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}}, {{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}},
        {{{4, 5}, {5, 6}, {1, 2}, {2, 3}, {3, 4}}, {{1, 2, 3, 4, 5, 6}}, {{1, 2, 3, 4, 5, 6}}},
        {{}, {{1}, {2}, {3}, {4}, {5}, {6}}, {{1}, {2}, {3}, {4}, {5}, {6}}},
    };
    const auto cell = cell_of(10, 10, 10);
    for (const Case& c : cases) {
        const BondList bonds = bonds_of(c.bonds);
        const Neighbours lists = neighbours_of(6, bonds);
        FragmentList list;
        // Starts at a value that no count can have, so the comparison below fails if the function
        // does not set it.
        int count = -1;
        fragments_from_neighbours(atoms, cell, &bonds, lists, count, list);
        EXPECT_EQ(members(list), c.fragments);
        EXPECT_EQ(count, fragment_count(list));
        // Without a bond list the bonds come from the neighbour lists.
        FragmentList again;
        fragments_from_neighbours(atoms, cell, nullptr, lists, count, again);
        EXPECT_EQ(members(again), c.without_bond_list);
    }
}

TEST(FragmentsFromNeighbours, FlagsOfOneAtomAndLargerFragments) {
    const AtomList atoms = atoms_at({{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}});
    const BondList bonds = bonds_of({{1, 2}});
    FragmentList list;
    int count = 0;
    fragments_from_neighbours(atoms, cell_of(10, 10, 10), &bonds, neighbours_of(3, bonds), count, list);
    ASSERT_EQ(count, 2);
    // The lone atom 3 is the first record. Turning a single atom about itself changes nothing, so
    // its rotation flags are 0 and its three translations stay free.
    EXPECT_EQ(list[0].refine_rotation, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(list[0].refine_translation, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(list[1].refine_rotation, (std::array<int, 3>{1, 1, 1}));
    list[1].refine_rotation = {0, 0, 0};
    // The list still holds two records here. The call must replace them, so flags set by hand are
    // lost and a caller who wants to keep them has to save them first.
    fragments_from_neighbours(atoms, cell_of(10, 10, 10), &bonds, neighbours_of(3, bonds), count, list);
    EXPECT_EQ(list[1].refine_rotation, (std::array<int, 3>{1, 1, 1}));  // rebuilt afresh
}

TEST(FragmentMoves, MoveToPointByCentroidOrAtom) {
    // In centre_atom, 0 stands for the centroid and another value for an atom number counted from
    // 1. The centroid (0.2, 0.1, 0.1) needs a shift of 0.3 in x, which gives 0.4 and 0.6; atom 1
    // needs 0.4, which gives 0.5 and 0.7.
    struct Case {
        int centre_atom;
        bool update;
        Vec3 first, second;
    };
    for (const Case c : {Case{0, true, {0.4f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}},
                         Case{1, true, {0.5f, 0.5f, 0.5f}, {0.7f, 0.5f, 0.5f}},
                         Case{0, false, {0.4f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}}}) {
        // Built anew for each case, because the move changes the atoms.
        AtomList atoms = atoms_at({{0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}});
        FragmentList list;
        fragment_add(list, atoms, {1, 2});
        const FRAGMENT_TYPE before = list[0];
        fragment_move_to(list[0], {0.5f, 0.5f, 0.5f}, atoms, c.centre_atom, c.update);
        expect_position(atoms[0], c.first);
        expect_position(atoms[1], c.second);
        if (c.update) {
            // The record takes the target as its centre even when atom 1 was put there and the
            // centroid lies at 0.6.
            EXPECT_EQ(list[0].centre, (Vec3{0.5f, 0.5f, 0.5f}));
            expect_position(list[0].atom_copies[1], c.second);
        } else {
            // Without update the atoms move but the record keeps its old centre and copies, so it
            // no longer agrees with the atom list.
            EXPECT_EQ(list[0].centre, before.centre);
            expect_position(list[0].atom_copies[0], {0.1f, 0.1f, 0.1f});
        }
    }
}

TEST(FragmentMoves, IntoCellByWholeCellVectors) {
    AtomList atoms = atoms_at({{1.1f, -0.4f, 0.5f}, {1.3f, -0.2f, 0.5f}, {0.9f, 0.5f, 0.5f}, {1.05f, 0.5f, 0.5f}});
    FragmentList list;
    fragment_add(list, atoms, {1, 2});  // centre (1.2, -0.3, 0.5)
    fragment_add(list, atoms, {3, 4});  // centre inside, one atom outside
    // The centre decides, not the single atoms. The first fragment moves by (-1, +1, 0); the
    // second has its centre at x = 0.975 and stays, although one of its atoms is at 1.05. The
    // copies in the record move along with the atoms.
    fragments_into_cell(list, &atoms);
    expect_position(atoms[0], {0.1f, 0.6f, 0.5f});
    expect_position(atoms[1], {0.3f, 0.8f, 0.5f});
    expect_position(atoms[3], {1.05f, 0.5f, 0.5f});
    expect_position(list[0].atom_copies[0], {0.1f, 0.6f, 0.5f});
}

TEST(FragmentMoves, PlaceAtomGroupTurnsThenShifts) {
    const auto cell = cell_of(10, 10, 10);
    const AtomList start = atoms_at({{0.2f, 0.3f, 0.4f}, {0.4f, 0.3f, 0.6f}, {0.6f, 0.9f, 0.5f}});
    AtomList atoms = start;
    // Shift and orientation are both given, but the two flags after them are 0 and switch them
    // off. The last call of this test sets the second flag alone and still turns the atom, so that
    // one governs the turn.
    place_atom_group(atoms, {1, 2}, {0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 0.7f}, 0, 0, cell, 0);
    for (int k = 0; k < 3; ++k) expect_position(atoms[k], {start[k].x, start[k].y, start[k].z});

    // Orientation (0, 0, 0) is a half turn about z through the centroid
    // (0.3, 0.3, 0.5) of atoms 1 and 2; then the shift.
    place_atom_group(atoms, {1, 2}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1, 1, cell, 0);
    // The half turn takes x to 0.6 - x, so 0.2 becomes 0.4, and leaves z alone; the shift adds 0.1
    // afterwards. Atom 3 is not in the group and keeps its place.
    expect_position(atoms[0], {0.4f + 0.1f, 0.3f, 0.4f});
    expect_position(atoms[1], {0.2f + 0.1f, 0.3f, 0.6f});
    expect_position(atoms[2], {0.6f, 0.9f, 0.5f});

    // About an origin atom: the third atom's position.
    atoms = start;
    // The origin is given as an atom number, and that atom need not belong to the group. About
    // (0.6, 0.9) the half turn gives x = 1.2 - 0.2 and y = 1.8 - 0.3; the result is not brought
    // back into the cell.
    place_atom_group(atoms, {1}, {}, {0.0f, 0.0f, 0.0f}, 0, 1, cell, 3);
    expect_position(atoms[0], {1.0f, 1.5f, 0.4f});
}

TEST(FragmentMoves, RefreshAndAlignToModel) {
    const auto cell = cell_of(10, 10, 10);
    // A group with the identity as its one operator, so a whole cell vector is all that the
    // alignment can use.
    const auto group = [] {
        spginfom::SPACEG_TYPE g;
        g.n_operators = 1;
        g.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return g;
    }();
    const AtomList a = atoms_at({{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}});
    // The same two atoms as in A, one cell further along c.
    AtomList b = atoms_at({{0.1f, 0.1f, 1.1f}, {0.2f, 0.1f, 1.1f}});
    FragmentList fa, fb;
    fragment_add(fa, a, {1, 2});
    fragment_add(fb, b, {1, 2});
    fragments_align_to_model(fa, fb, a, b, cell, group);
    expect_position(b[0], {0.1f, 0.1f, 0.1f});
    expect_position(b[1], {0.2f, 0.1f, 0.1f});
    // The records of B keep their old copies until refreshed.
    EXPECT_NEAR(fb[0].centre[2], 1.1f, 1e-6f);
    fragments_refresh(fb, b);
    EXPECT_NEAR(fb[0].centre[2], 0.1f, 1e-6f);

    AtomList same = a;
    // The same records serve as model and as the fragments to align; atoms that already match must
    // stay where they are.
    fragments_align_to_model(fa, fa, a, same, cell, group);
    expect_position(same[0], {0.1f, 0.1f, 0.1f});
}

TEST(RandomPlacement, ReproducibleFromASeedAndRespectsFlags) {
    // Three different lengths, so that mixing up the axes when converting between fractional and
    // Cartesian coordinates would change the bond lengths checked below.
    const auto cell = cell_of(10, 12, 14);
    // A four-atom chain (one torsion, refined) and a lone atom.
    const AtomList start = atoms_at({{0.10f, 0.10f, 0.10f},
                                     {0.25f, 0.10f, 0.10f},
                                     {0.30f, 0.22f, 0.10f},
                                     {0.45f, 0.22f, 0.18f},
                                     {0.50f, 0.10f, 0.90f},
                                     {0.05f, 0.05f, 0.05f}});
    const BondList bonds = bonds_of({{1, 2}, {2, 3}, {3, 4}, {1, 6}});
    // Seeds the generator and starts from a fresh copy, so a result depends on the seed alone and
    // not on the runs before it.
    auto run = [&](int seed) {
        randoms::random_seed_init(seed);
        AtomList atoms = start;
        random_fragment_placement(atoms, bonds, cell);
        return atoms;
    };
    const AtomList first = run(17), second = run(17), other = run(18);
    for (std::size_t k = 0; k < start.size(); ++k) expect_position(second[k], {first[k].x, first[k].y, first[k].z}, 0);
    EXPECT_NE(first[0].x, other[0].x);

    // Bond lengths survive the rigid moves and the torsion.
    auto length = [&](const AtomList& atoms, int i, int j) {
        // Multiplying by the cell lengths is enough because all angles of this cell are 90
        // degrees.
        const Vec3 d{(atoms[i].x - atoms[j].x) * 10, (atoms[i].y - atoms[j].y) * 12, (atoms[i].z - atoms[j].z) * 14};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    for (auto [i, j] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 5}}) EXPECT_NEAR(length(first, i, j), length(start, i, j), 1e-4f);

    // Given lists: a fixed fragment uses no draw, a point box puts the
    // centre on the point, a rotation with refine 0 is not turned.
    FragmentList fixed;
    const Neighbours lists = neighbours_of(6, bonds);
    int count = 0;
    fragments_from_neighbours(start, cell, &bonds, lists, count, fixed);
    ASSERT_EQ(count, 2);  // atom 5 alone, then the chain with atom 6
    fixed[1].refine_translation = {0, 0, 0};
    fixed[1].refine_rotation = {0, 0, 0};
    // Equal limits shrink the box to one point, so the target is known whatever numbers are drawn.
    fixed[0].box_min = fixed[0].box_max = {0.5f, 0.5f, 0.5f};
    rotationmod::RotationList none;
    randoms::random_seed_init(5);
    // Works out the fourth number of seed 5. The lone atom takes three numbers for its target,
    // though its box is a point, and none for an orientation; the fixed chain takes none.
    const float expected_next = [] {
        randoms::random_seed_init(5);
        for (int k = 0; k < 3; ++k) randoms::random_draw();  // the lone atom's target point
        return randoms::random_draw();
    }();
    // The lambda above has moved the generator on, so it is seeded again before the call under
    // test.
    randoms::random_seed_init(5);
    AtomList atoms = start;
    // The empty rotation list keeps torsions from being drawn or turned. Leaving out the last two
    // arguments, as run does, lets the function use fragments and torsions of its own.
    random_fragment_placement(atoms, bonds, cell, &fixed, &none);
    EXPECT_EQ(randoms::random_draw(), expected_next);
    expect_position(atoms[4], {0.5f, 0.5f, 0.5f});
    for (int k : {0, 1, 2, 3, 5}) expect_position(atoms[k], {start[k].x, start[k].y, start[k].z}, 0);
}

TEST(RotationOrigins, StarShapedGroupsTurnAboutTheirCentre) {
    // S with four O, O with two H, a two-atom group, a chain of four.
    const AtomList atoms = atoms_at(std::vector<std::array<float, 3>>(15, {0.1f, 0.1f, 0.1f}));
    const BondList bonds =
        bonds_of({{1, 2}, {1, 3}, {1, 4}, {1, 5}, {6, 7}, {6, 8}, {9, 10}, {11, 12}, {12, 13}, {13, 14}});
    const Neighbours lists = neighbours_of(15, bonds);
    FragmentList list;
    int count = 0;
    fragments_from_neighbours(atoms, cell_of(10, 10, 10), &bonds, lists, count, list);
    // An origin is set when one atom is bonded to all others of its fragment: atom 1 with four
    // neighbours, atom 6 with two. The pair 9-10 has no single centre and gets 0, the centre of
    // mass, as do the chain and the lone atom.
    fragment_origins_update(list, lists);
    std::vector<int> origins;
    for (const auto& f : list) origins.push_back(f.rotation_origin_atom);
    EXPECT_EQ(origins, (std::vector<int>{0, 1, 6, 0, 0}));  // atom 15 alone first
}

TEST(RotationOrigins, CentreOfRotationDirective) {
    AtomList atoms = atoms_at(std::vector<std::array<float, 3>>(5, {0.1f, 0.1f, 0.1f}));
    const char* labels[] = {"S1", "O1", "O2", "C5", "N1"};
    for (int k = 0; k < 5; ++k) atoms[k].label = labels[k];
    FragmentList base;
    fragment_add(base, atoms, {1, 2, 3});
    fragment_add(base, atoms, {4, 5});
    // The directive's text, the origins expected for the two fragments and the message. An origin
    // of 9, which is no atom number here, means that the record was left alone.
    struct Case {
        const char* text;
        std::array<int, 2> origins;
        const char* error;  // empty: none
    };
    // One label makes that atom the origin of its own fragment. With two words the first is the
    // origin and the second picks the fragment: "o1 C5" gives atom 2 to the second one, though O1
    // belongs to the first. Upper and lower case are the same. "@com" alone names no fragment and
    // is an error, while a blank text changes nothing.
    const Case cases[] = {
        {"S1", {1, 9}, ""},
        {"o1 C5", {9, 2}, ""},
        {"@com C5", {9, 0}, ""},
        {"@COM s1", {0, 9}, ""},
        {"@com", {9, 9}, "Error in directive centre_of_rotation"},
        {"S1 O1 O2", {9, 9}, "Error in directive centre_of_rotation"},
        {"X9 Y9", {9, 9}, "Undefined atom(s) X9, Y9"},
        {"X9", {9, 9}, "Undefined atom(s) X9"},
        {"   ", {9, 9}, ""},
    };
    for (const Case& c : cases) {
        FragmentList list = base;
        list[0].rotation_origin_atom = 9;
        list[1].rotation_origin_atom = 9;
        errormod::ERROR_TYPE error;
        error.error = true;  // cleared on entry
        parse_centre_of_rotation(c.text, list, atoms, error);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error.error, *c.error != '\0');
        // The message is compared for failing cases alone; for the others a cleared error flag is
        // enough.
        if (*c.error) {
            EXPECT_EQ(error.message, c.error);
        }
        EXPECT_EQ(list[0].rotation_origin_atom, c.origins[0]);
        EXPECT_EQ(list[1].rotation_origin_atom, c.origins[1]);
    }
}

TEST(FragmentCopies, ReplicateAndRemove) {
    const auto cell = cell_of(10, 10, 10);
    AtomList atoms = atoms_at({{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f},
                               {0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, {0.7f, 0.5f, 0.5f},
                               {0.8f, 0.8f, 0.8f}, {0.9f, 0.8f, 0.8f}, {0.95f, 0.8f, 0.8f}});
    BondList bonds = bonds_of({{1, 2}, {2, 3}, {4, 5}, {5, 6}, {7, 8}, {8, 9}});
    FragmentList list;
    int count = 0;
    fragment_list_build(atoms, cell, bonds, count, list);
    ASSERT_EQ(count, 3);

    // The copying works on duplicates, since the removals further down need the three original
    // fragments.
    AtomList a = atoms;
    BondList b = bonds;
    FragmentList l = list;
    // The last two arguments are the fragment's number, counted from 1, and how many copies to
    // add; 0 copies must change nothing.
    replicate_fragment(a, b, cell, l, 2, 0);
    EXPECT_EQ(a.size(), 9u);
    EXPECT_EQ(l.size(), 3u);
    // Two copies of a fragment with three atoms and two bonds add six atoms, four bonds and two
    // records. A new record still names the source's atoms, so whoever needs a copy's own numbers
    // has to build the list again.
    replicate_fragment(a, b, cell, l, 2, 2);
    EXPECT_EQ(a.size(), 15u);
    EXPECT_EQ(b.size(), 10u);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[4].atom_numbers, (std::vector<int>{4, 5, 6}));  // a copy of the record as it stood
    // There are five records, so number 6 does not exist and the call leaves the lists as they
    // are.
    replicate_fragment(a, b, cell, l, 6, 1);
    EXPECT_EQ(a.size(), 15u);

    // What follows the removed fragment moves up: atoms 4 to 9 become 1 to 6, and bonds and
    // records are renumbered to match, so bond 4-5 is now 1-2.
    remove_fragment(atoms, bonds, list, 1);
    EXPECT_EQ(atoms.size(), 6u);
    EXPECT_EQ(atoms[0].label, "X4");
    EXPECT_EQ(members(list), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[0].atom1, 1);
    EXPECT_EQ(bonds[0].atom2, 2);
    // Number 1 again, because the next fragment has moved to the front. After the last removal all
    // three lists must be empty.
    remove_fragment(atoms, bonds, list, 1);
    remove_fragment(atoms, bonds, list, 1);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(atoms.empty());
    EXPECT_TRUE(bonds.empty());
}

TEST(FragmentListing, ColumnsOriginsAndCut) {
    std::ostringstream none;
    // Without fragments not even the heading is printed.
    print_fragment_dofs({}, {}, none);
    EXPECT_TRUE(none.str().empty());

    AtomList atoms;
    for (int k = 1; k <= 42; ++k) {
        atom_basic::ATOM_TYPE a;
        a.label = "C" + std::to_string(k);
        atoms.push_back(a);
    }
    atoms[41].label = "Ow1";
    FragmentList list;
    fragment_add(list, atoms, {1});
    std::vector<int> forty;
    for (int k = 1; k <= 40; ++k) forty.push_back(k);
    // Atom 1 is in this fragment as well as in the first; fragment_add takes the numbers as given.
    fragment_add(list, atoms, forty);
    fragment_add(list, atoms, {41, 42});
    // Turning off the translations leaves three rotations, hence the 3 in the last row. The origin
    // is set by number and printed by label, here the renamed atom 42.
    list[2].refine_translation = {0, 0, 0};
    list[2].rotation_origin_atom = 42;
    std::ostringstream out;
    print_fragment_dofs(list, atoms, out);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Six lines of heading, then one for each of the three fragments.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], std::string(15, ' ') + "List of fragments");
    EXPECT_EQ(lines[4], "     n.  Refined DOFs     Origin for rotation    Atoms");
    EXPECT_EQ(lines[6], "     1       3                     -             C1");
    EXPECT_EQ(lines[7].substr(0, 36), "     2       6        centre of mass");
    // C1..C9 and C10..C27 fill 99 characters; the cut falls after C27's comma.
    const std::string text = lines[7].substr(49);
    EXPECT_EQ(text.size(), 102u);
    EXPECT_EQ(text.substr(text.size() - 7), "C27,...");
    EXPECT_EQ(lines[8], "     3       3                   Ow1             C41,Ow1");
}

}  // namespace
