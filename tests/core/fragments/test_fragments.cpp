/*
 * Checks how atoms are grouped into fragments from a bond list, and how those fragments are
 * merged, placed beside each other and bonded. The cases use cubic cells of 10 or 20 A, so a
 * fractional difference becomes a distance by one factor. A FragmentList is filled by
 * fragment_list_build or fragment_add and refers to its atoms by number, so it has to be passed on
 * with the atom list it was made from. Atom, fragment and operator numbers in the results count
 * from 1, while the containers holding them are indexed from 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/connect/bonds.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/symop.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace fragmentmod;
using connect_mod::BOND_TYPE;

namespace {

class Fragments : public fragment_tests::ChemicalTables {};

using fragment_tests::atom;
using testcells::cubic;

spginfom::SPACEG_TYPE group_of(std::initializer_list<const char*> ops) {
    spginfom::SPACEG_TYPE g;
    // The count doubles as the write position, so operators are stored in the order given; a
    // result of op 2 means operators[1].
    for (const char* t : ops) spginfom::parse_symop(t, g.operators[static_cast<std::size_t>(g.n_operators++)]);
    return g;
}

connect_mod::BondList bonds_of(std::initializer_list<std::pair<int, int>> p) {
    connect_mod::BondList l;
    // Only the atom pairs differ between cases; the remaining bond values are the same for every
    // bond.
    for (auto [a, b] : p) l.push_back({a, b, 1.5f, 0.3f, 1});
    return l;
}

// Reduces a list to its atom numbers, so one comparison covers membership, the order within a
// fragment and the order of the fragments.
std::vector<std::vector<int>> members(const FragmentList& l) {
    std::vector<std::vector<int>> out;
    for (const auto& f : l) out.push_back(f.atom_numbers);
    return out;
}

}  // namespace

TEST_F(Fragments, RecordOperations) {
    AtomList atoms(5, atom("C", 0.1f, 0.2f, 0.3f));
    // Moving atom 2 alone makes the centre of {1, 2, 3} differ from its first atom: (0.1 + 0.3 +
    // 0.1) / 3 = 0.1667.
    atoms[1].x = 0.3f;
    FragmentList l;
    EXPECT_EQ(fragment_count(l), 0);
    // An empty atom set adds no record, so the next fragment still takes index 0.
    fragment_add(l, atoms, {});
    EXPECT_EQ(fragment_count(l), 0);
    fragment_add(l, atoms, {3});
    // A single atom may be translated but has no orientation to refine, hence ones for translation
    // and zeros for rotation.
    EXPECT_EQ(l[0].refine_translation, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(l[0].refine_rotation, (std::array<int, 3>{0, 0, 0}));
    fragment_add(l, atoms, {1, 2, 3});
    EXPECT_EQ(l[1].refine_rotation, (std::array<int, 3>{1, 1, 1}));
    EXPECT_NEAR(l[1].centre[0], (0.1f + 0.3f + 0.1f) / 3, 1e-6);
    fragment_add(l, atoms, {4, 5, 9});  // 9 lies outside the atom list
    EXPECT_EQ(l[2].atom_numbers, (std::vector<int>{4, 5}));

    // Atom 3 belongs to fragments 1 and 2, and the lower number is returned. Zero means no
    // fragment: atom 7 is in none, and {1, 4} are both listed but never together in one fragment.
    EXPECT_EQ(fragment_of_atom(l, 3), 1);
    EXPECT_EQ(fragment_of_atom(l, 7), 0);
    EXPECT_EQ(fragment_of_atoms(l, {1, 2}), 2);
    EXPECT_EQ(fragment_of_atoms(l, {1, 4}), 0);
    EXPECT_EQ(fragment_of_atoms(l, {}), 0);
    EXPECT_EQ(fragment_size_of_atom(l, 5), 2);

    FRAGMENT_TYPE dst = l[1];
    // The source's atoms go in front of those already in the destination, and the destination
    // keeps its old centre although it now has five atoms.
    fragment_merge(l[2], dst);
    EXPECT_EQ(dst.atom_numbers, (std::vector<int>{4, 5, 1, 2, 3}));
    EXPECT_EQ(dst.natoms, 5);
    EXPECT_EQ(dst.centre, l[1].centre);

    fragment_swap(l[0], l[1]);
    // Writing to one record after the swap must not show up in the other, which would happen if
    // the two shared storage.
    l[0].atom_numbers.push_back(99);
    EXPECT_EQ(l[1].atom_numbers, (std::vector<int>{3}));

    // Growing from three to five keeps the old records and adds empty ones. Allocating at the same
    // size keeps them too, whereas passing false clears them even though the size is unchanged.
    fragments_resize(l, 5);
    EXPECT_EQ(l[3].natoms, 0);
    EXPECT_EQ(l[2].atom_numbers, (std::vector<int>{4, 5}));
    fragments_allocate(l, 5);
    EXPECT_EQ(l[2].natoms, 2);
    fragments_resize(l, 5, false);
    EXPECT_EQ(l[2].natoms, 0);
    fragments_resize(l, 0);
    EXPECT_EQ(fragment_count(l), 0);
}

TEST_F(Fragments, ListFromBonds) {
    const AtomList atoms(6, atom("C", 0, 0, 0));
    const unit_cell::CELL_TYPE cell = cubic(10);
    struct Case {
        connect_mod::BondList bonds;
        std::vector<std::vector<int>> expected;
    };
    // Unbonded atoms come first, then bonded groups in the order the bonds introduce them: with
    // 5-6 listed ahead of 1-2, {5, 6} precedes {1, 2, 3}. Within a group the numbers ascend, so
    // 5-6 followed by 4-5 gives {4, 5, 6}.
    const Case cases[] = {
        {bonds_of({{1, 2}, {2, 3}, {5, 6}}), {{4}, {1, 2, 3}, {5, 6}}},
        {bonds_of({{5, 6}, {1, 2}, {2, 3}}), {{4}, {5, 6}, {1, 2, 3}}},
        {bonds_of({{1, 2}, {2, 3}, {3, 1}, {5, 6}, {4, 5}}), {{1, 2, 3}, {4, 5, 6}}},
        {bonds_of({{1, 2}, {2, 3}, {5, 6}, {4, 17}}), {{4}, {1, 2, 3}, {5, 6}}},  // bond beyond the list ignored
        {{}, {{1}, {2}, {3}, {4}, {5}, {6}}},
    };
    for (const Case& c : cases) {
        FragmentList l;
        // Starts at an impossible value, so the check fails if the builder leaves the count
        // unwritten.
        int count = -1;
        fragment_list_build(atoms, cell, c.bonds, count, l);
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(members(l), c.expected);
    }
}

TEST_F(Fragments, NearestImage) {
    const unit_cell::CELL_TYPE cell = cubic(10);
    AtomList a{atom("O", 0.1f, 0.1f, 0.1f)}, b{atom("O", 0.9f, 0.1f, 0.1f)};
    FragmentList l;
    fragment_add(l, a, {1});
    fragment_add(l, b, {1});

    // The atoms are 8 A apart directly, but B moved by -1 along x lies at -0.1, which is 0.2 of
    // the 10 A edge, or 2 A, from A.
    NearestImage r = fragment_nearest_image(l[0], l[1], a, b, false, cell, group_of({"x,y,z"}));
    EXPECT_NEAR(r.score, 2.0f, 1e-5);
    EXPECT_EQ(r.op, 1);
    EXPECT_EQ(r.translation, (Vec3{-1, 0, 0}));

    // second operator maps B to (0.2, 0.1, 0.1), 1 A from A
    r = fragment_nearest_image(l[0], l[1], a, b, false, cell, group_of({"x,y,z", "-x+1.1,y,z"}));
    EXPECT_NEAR(r.score, 1.0f, 1e-5);
    EXPECT_EQ(r.op, 2);

    // equal scores: the earlier operator
    r = fragment_nearest_image(l[0], l[1], a, b, false, cell, group_of({"x,y,z", "x,y,z"}));
    EXPECT_EQ(r.op, 1);

    // no operator: B stays where it is
    r = fragment_nearest_image(l[0], l[1], a, b, false, cell, spginfom::SPACEG_TYPE{});
    // The score stays at the largest float because no image was tried, while operator and
    // translation keep neutral values.
    EXPECT_EQ(r.score, 3.4028235e38f);
    EXPECT_EQ(r.op, 1);
    EXPECT_EQ(r.translation, (Vec3{0, 0, 0}));

    // bond check: an O-H pair at 1.0 A under operator 2 scores 1.0 - 0.2
    AtomList h{atom("H", 0.0f, 0.1f, 0.1f)};
    // The operators put H at 0.5, 0.2 and 0.3, which is 4, 1 and 2 A from O. The identity is left
    // out on purpose of the list, since H where it stands is also 1 A away.
    r = fragment_nearest_image(l[0], l[1], a, h, true, cell, group_of({"x+0.5,y,z", "x+0.2,y,z", "x+0.3,y,z"}));
    EXPECT_NEAR(r.score, 0.8f, 1e-5);
    EXPECT_EQ(r.op, 2);
}

TEST_F(Fragments, NearestImageConsensusOfLargeGroups) {
    const unit_cell::CELL_TYPE cell = cubic(20);
    AtomList a, b;
    for (int i = 0; i < 12; ++i) {
        // Neighbours along x are 0.2 A apart, so the partner at 2 A is only just nearer than the
        // next atom at about 2.01 A; all twelve agree on a zero translation.
        a.push_back(atom("C", 0.1f + 0.01f * i, 0.5f, 0.5f));
        b.push_back(atom("C", 0.1f + 0.01f * i, 0.6f, 0.5f));  // every atom 2 A from its partner
    }
    FragmentList l;
    fragment_add(l, a, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    fragment_add(l, b, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const NearestImage r = fragment_nearest_image(l[0], l[1], a, b, false, cell, group_of({"x,y,z"}));
    EXPECT_NEAR(r.score, 2.0f, 1e-4);
    EXPECT_EQ(r.translation, (Vec3{0, 0, 0}));
}

// Twelve atoms of a whose nearest images of b split into two groups of
// one score, their atoms interleaved: the group of a's first atom (through
// the next cell, the larger translation) is the one taken.
TEST_F(Fragments, NearestImageTieGoesToTheGroupOfTheFirstAtom) {
    const unit_cell::CELL_TYPE cell = cubic(20);
    AtomList a, b;
    for (int i = 0; i < 12; ++i) {
        // Eighths and sixteenths are exact in binary, so both groups score exactly 2.5 A and the
        // tie is real. With decimal fractions, rounding could decide the winner instead.
        const float y = 0.0625f * float(i + 1);
        a.push_back(atom("C", i % 2 == 0 ? 0.875f : 0.125f, y, 0.5f));  // 2.5 A from b's atom of its row
        b.push_back(atom("C", 0.0f, y, 0.5f));
    }
    FragmentList l;
    fragment_add(l, a, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    fragment_add(l, b, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const NearestImage r = fragment_nearest_image(l[0], l[1], a, b, false, cell, group_of({"x,y,z"}));
    EXPECT_FLOAT_EQ(r.score, 2.5f);
    EXPECT_EQ(r.translation, (Vec3{1, 0, 0}));
}

// A C-C molecule at x = 0.02 and an Na ion at x = 0.95 of a 10 A cube,
// listed as fragments.
struct MoleculeAndIon {
    unit_cell::CELL_TYPE cell = cubic(10);
    // Na is 9.3 A from the first carbon directly but 0.7 A through the cell face, at x = -0.05.
    AtomList atoms{atom("C", 0.02f, 0.5f, 0.5f), atom("C", 0.02f, 0.64f, 0.5f), atom("Na", 0.95f, 0.5f, 0.5f)};
    FragmentList l;
    int count = 0;
    // Runs after the members above are initialised. Atom 3 has no bond and is therefore listed
    // first: l[0] is the ion and l[1] the molecule.
    MoleculeAndIon() { fragment_list_build(atoms, cell, bonds_of({{1, 2}}), count, l); }
};

TEST_F(Fragments, ArrangeMovesTheIonNextToTheMolecule) {
    MoleculeAndIon m;
    // Names bind by position, so reordering the members of MoleculeAndIon would silently change or
    // break what each name refers to.
    auto& [cell, atoms, l, count] = m;
    ASSERT_EQ(count, 2);
    const FragmentList before = l;
    arrange_fragments(l, atoms, cell, group_of({"x,y,z"}));
    EXPECT_NEAR(atoms[2].x, -0.05f, 1e-6);
    EXPECT_FLOAT_EQ(atoms[0].x, 0.02f);
    EXPECT_EQ(members(l), members(before));
    // Arranging changes the atom list only; the copies held in the fragment keep the coordinates
    // from before the move.
    EXPECT_EQ(l[0].atom_copies[0].x, before[0].atom_copies[0].x);
}

TEST_F(Fragments, ArrangeKeepsAFixedFragmentInPlace) {
    MoleculeAndIon m;
    auto& [cell, atoms, l, count] = m;
    l[0].refine_translation = {0, 0, 0};  // the ion
    arrange_fragments(l, atoms, cell, group_of({"x,y,z"}));
    EXPECT_FLOAT_EQ(atoms[2].x, 0.95f);
    // With the ion pinned, the molecule crosses the cell face instead, and both carbons take the
    // same translation of +1 so that their bond stays intact.
    EXPECT_NEAR(atoms[0].x, 1.02f, 1e-6);
    EXPECT_NEAR(atoms[1].x, 1.02f, 1e-6);
}

// Na joins the C-C molecule first (2 A); Cl, 4.5 A from the molecule at
// x = 0.05, then has its nearest image beside the Na, through the next cell.
TEST_F(Fragments, ArrangeTakesTheImageBesideTheFragmentJoinedLast) {
    const unit_cell::CELL_TYPE cell = cubic(10);
    // Seen from Na at 0.7, Cl is 6.5 A away at 0.05 but 3.5 A away at 1.05. The second image is
    // chosen although it is 5.5 A from the molecule instead of 4.5 A.
    AtomList atoms{atom("C", 0.5f, 0.5f, 0.5f), atom("C", 0.5f, 0.64f, 0.5f), atom("Na", 0.7f, 0.5f, 0.5f),
                   atom("Cl", 0.05f, 0.5f, 0.5f)};
    FragmentList l;
    int count = 0;
    fragment_list_build(atoms, cell, bonds_of({{1, 2}}), count, l);
    ASSERT_EQ(count, 3);
    arrange_fragments(l, atoms, cell, group_of({"x,y,z"}));
    EXPECT_FLOAT_EQ(atoms[2].x, 0.7f);
    EXPECT_NEAR(atoms[3].x, 1.05f, 1e-6);
}

TEST_F(Fragments, SymmetryMoveCarriesTheDisplacementTensor) {
    AtomList atoms{atom("O", 0.1f, 0.2f, 0.3f)};
    atoms[0].beta = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    spginfom::SPACEG_TYPE g = group_of({"y,x,-z"});
    // The translation is added after the operator, giving x = 0.2 + 1. It has no effect on the
    // tensor, which follows the rotation part alone.
    atoms_move_by_symop(atoms, g.operators[0], {1, 0, 0});
    EXPECT_FLOAT_EQ(atoms[0].x, 1.2f);
    EXPECT_FLOAT_EQ(atoms[0].y, 0.1f);
    EXPECT_FLOAT_EQ(atoms[0].z, -0.3f);
    // swap of a and b, c reversed: b11<->b22, b13<->-b23 ...
    const std::array<float, 6> expected{0.02f, 0.01f, 0.03f, 0.004f, -0.006f, -0.005f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(atoms[0].beta[k], expected[k]) << k;
}

TEST_F(Fragments, FragmentBondsRenumbered) {
    FRAGMENT_TYPE f;
    // Atom 3 is listed twice, at positions 2 and 4; renumbering has to settle on the first of
    // them.
    f.atom_numbers = {7, 3, 9, 3};
    f.natoms = 4;
    connect_mod::BondList out = bonds_of({{1, 1}});
    fragment_bonds(f, {}, out);
    EXPECT_EQ(out.size(), 1u);  // untouched
    // The earlier content of the output is replaced. Bond 1-7 is dropped because atom 1 is outside
    // the fragment, and 9-7 becomes 3-1, keeping its direction.
    fragment_bonds(f, bonds_of({{3, 9}, {1, 7}, {9, 7}}), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].atom1, 2);
    EXPECT_EQ(out[0].atom2, 3);
    EXPECT_EQ(out[1].atom1, 3);
    EXPECT_EQ(out[1].atom2, 1);
}

TEST_F(Fragments, BondsBetweenFragmentsKeepAngleLimits) {
    // C1-C2 bonded; X at 1.5 A from C2 making a 50 degree angle C1-C2-X
    const float rad = 50.0f / 57.295776f;
    // Puts X 1.5 A from the second atom, turned 50 degrees away from the direction back to C1.
    const float c2x = 0.5f + 0.15f, xx = c2x - 0.15f * std::cos(rad), xy = 0.5f + 0.15f * std::sin(rad);
    for (const char* partner : {"C", "Fe"}) {
        AtomList atoms{atom("C", 0.5f, 0.5f, 0.5f), atom(partner, c2x, 0.5f, 0.5f), atom("C", xx, xy, 0.5f)};
        // partner Fe: C-Fe 1.5 A lies in no window; use radii only for it
        FragmentList l;
        int count = 0;
        fragment_list_build(atoms, cubic(10), bonds_of({{1, 2}}), count, l);
        connect_mod::BondList bonds = bonds_of({{1, 2}});
        AtomList cart = atoms;
        for (auto& a : cart) {
            a.x *= 10;
            a.y *= 10;
            a.z *= 10;
        }
        const bool ok = bond_angles_acceptable(2, 3, bonds, 1, cart, 55.0f);
        // 50 degrees is below the 55 degree limit, so a carbon in the middle refuses the new bond,
        // while iron in the same place accepts it.
        EXPECT_EQ(ok, std::string(partner) == "Fe") << partner;
    }
    // Without existing bonds there is no angle to test, so the pair passes even though the two
    // atoms coincide.
    EXPECT_TRUE(bond_angles_acceptable(1, 2, {}, 0, AtomList(2, atom("C", 0, 0, 0)), 55.0f));

    FragmentList one;
    AtomList atoms{atom("C", 0.5f, 0.5f, 0.5f), atom("C", 0.65f, 0.5f, 0.5f)};
    fragment_add(one, atoms, {1, 2});
    connect_mod::BondList bonds;
    // The same 1.5 A contact yields no bond while both atoms share a fragment, and exactly one
    // once each has its own.
    bonds_between_fragments(one, atoms, bonds, cubic(10), false);
    EXPECT_TRUE(bonds.empty());
    FragmentList two;
    fragment_add(two, atoms, {1});
    fragment_add(two, atoms, {2});
    bonds_between_fragments(two, atoms, bonds, cubic(10), false);
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_NEAR(bonds[0].length, 1.5f, 1e-4);
}
