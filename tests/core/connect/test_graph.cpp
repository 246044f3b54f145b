/*
 * Checks the neighbour lists, graph walks and angle lists built from bonds between atoms numbered
 * from 1. Small hand-made bond lists are turned into neighbour lists, which the walks then search
 * for reachable atoms, connections and rings. Several walks reuse one list object, so its entries
 * are checked again after a search. Angles come either straight from bonds or from neighbour
 * lists, and an identity metric makes the coordinates Cartesian, so that expected lengths and
 * angles can be read off the positions.
 */
#include <gtest/gtest.h>

#include "core/connect/graph.hpp"
#include "core/crystal/unitcell.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::bonds_of;
using connect_test::labelled_atom;

namespace {
// Gives one list for each of n atoms. Atom k sits at index k - 1, while the items inside are atom
// numbers counted from 1.
NeighbourLists lists_of(int n, const BondList& bonds) {
    NeighbourLists l;
    neighbour_lists_from_bonds(n, bonds, l);
    return l;
}

// Atom numbers start at 1, so a zero or negative item within the count is no atom. Run after a
// search, this shows that the lists still hold usable numbers for the next one.
bool all_positive(const NeighbourLists& l) {
    for (const auto& c : l)
        for (int k = 0; k < c.count; ++k)
            if (c.items[static_cast<std::size_t>(k)] <= 0) return false;
    return true;
}

Mat3 identity_metric() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
}  // namespace

TEST(NeighbourLists, BuildQueryAndBackToBonds) {
    const NeighbourLists l = lists_of(6, bonds_of({{3, 1}, {1, 5}}));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0].count, 2);
    // Neighbours stand in the order of the bonds, whichever end the atom is on: 3 comes from bond
    // 3-1, then 5 from 1-5.
    EXPECT_EQ(l[0].items, (std::vector<int>{3, 5}));
    EXPECT_EQ(l[5].count, 0);

    std::vector<int> list, idx{42};
    int m = -1;
    // Atom 1 has neighbours 2, 3 and 4, but the value of atom 3 is 0, not 7, so only 2 and 4 stay.
    atom_neighbours_with_value(bonds_of({{1, 2}, {3, 1}, {1, 4}}), 1, {0, 7, 0, 7}, 7, list, m);
    EXPECT_EQ(list, (std::vector<int>{2, 4}));
    EXPECT_EQ(m, 2);
    // Atom 6 is in no bond: the count becomes 0 and the old content of idx stays, so callers must
    // go by the count.
    bond_indices_of_atom(bonds_of({{1, 2}}), 6, idx, m);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(idx, (std::vector<int>{42}));
    // Bond indices count from 1: atom 3 is in the second and third bonds.
    bond_indices_of_atom(bonds_of({{1, 2}, {3, 4}, {2, 3}}), 3, idx, m);
    EXPECT_EQ(idx, (std::vector<int>{2, 3}));

    const atom_basic::AtomList atoms{labelled_atom("O1", 0, 0, 0), labelled_atom("C1", 1, 0, 0),
                                     labelled_atom("H1", 0, 2, 0)};
    NeighbourLists sym(3);
    // Each contact is entered from both sides, as 1-2 and 2-1, yet must give one bond. Four
    // entries therefore make two bonds.
    sym[0] = {{2, 3}, 2};
    sym[1] = {{1}, 1};
    sym[2] = {{1}, 1};
    BondList bonds;
    bonds_from_neighbour_lists(sym, atoms, identity_metric(), bonds, m);
    ASSERT_EQ(m, 2);
    EXPECT_EQ(bonds[0].atom1, 1);
    EXPECT_EQ(bonds[0].atom2, 2);
    // O1 to H1 is 2 along y, so the length is computed from the positions.
    EXPECT_FLOAT_EQ(bonds[1].length, 2.0f);
    EXPECT_FLOAT_EQ(bonds[1].tolerance, 0.03f);
    // With the last argument true the same two bonds are written from their other end, 2-1 instead
    // of 1-2.
    bonds_from_neighbour_lists(sym, atoms, identity_metric(), bonds, m, true);
    EXPECT_EQ(bonds[0].atom1, 2);
    EXPECT_EQ(bonds[0].atom2, 1);
    EXPECT_EQ(bonds[1].atom1, 3);
}

TEST(GraphWalks, ReachableAndConnected) {
    NeighbourLists chain = lists_of(4, bonds_of({{1, 2}, {2, 3}, {3, 4}}));
    std::vector<int> v{2};
    // The walk starts at 2 and may not enter 1. The vector already holds the start atom, and the
    // atoms found are appended to it.
    reachable_atoms(chain, 2, 1, v);
    EXPECT_EQ(v, (std::vector<int>{2, 3, 4}));
    v = {2};
    reachable_atoms(chain, 2, 3, v);
    EXPECT_EQ(v, (std::vector<int>{2, 1}));

    NeighbourLists tree = lists_of(5, bonds_of({{1, 2}, {1, 3}, {2, 4}, {3, 5}}));
    v = {1};
    // No atom has number 0, so nothing is barred. The order is depth first: the branch 2-4 is
    // finished before 3 is visited, where a breadth-first walk would give 1, 2, 3, 4, 5.
    reachable_atoms(tree, 1, 0, v);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 4, 3, 5}));

    // A six-ring 1 to 6 and a separate chain 7-8-9.
    NeighbourLists two = lists_of(9, bonds_of({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {7, 8}, {8, 9}}));
    EXPECT_FALSE(atoms_connected(1, 8, two));
    EXPECT_TRUE(all_positive(two));
    EXPECT_TRUE(atoms_connected(1, 4, two));
    // An atom counts as connected to itself only through a ring: true for 3 in the six-ring, false
    // for 8 in the middle of the chain.
    EXPECT_TRUE(atoms_connected(3, 3, two));
    EXPECT_FALSE(atoms_connected(8, 8, two));
    EXPECT_TRUE(all_positive(two));
}

TEST(GraphWalks, ChainsOfAnyLengthInConstantCallDepth) {
    // A polymer chain of a million atoms, 1-2-3-...: one frame a level would
    // overflow the stack long before its end.
    const int n = 1000000;
    NeighbourLists chain(static_cast<std::size_t>(n));
    for (int a = 1; a <= n; ++a) {
        CONTAINER_TYPE& c = chain[static_cast<std::size_t>(a - 1)];
        if (a > 1) c.items.push_back(a - 1);
        if (a < n) c.items.push_back(a + 1);
        c.count = static_cast<int>(c.items.size());
    }
    EXPECT_TRUE(atoms_connected(1, n, chain));
    EXPECT_FALSE(atoms_connected(n, n, chain));  // no ring
    EXPECT_TRUE(all_positive(chain));
    chain.resize(20000);  // reachable_atoms compares each atom with those found
    // After the cut the last atom still lists 20001, which no longer has a list. It was pushed
    // last, so pop_back removes it, and the count must follow by hand.
    chain.back().items.pop_back();
    chain.back().count = 1;
    std::vector<int> v{1};
    reachable_atoms(chain, 1, 0, v);
    ASSERT_EQ(v.size(), 20000u);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v.back(), 20000);
}

TEST(GraphWalks, SmallestRing) {
    NeighbourLists six = lists_of(7, bonds_of({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {6, 7}}));
    EXPECT_EQ(smallest_ring(1, six), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Atom 7 hangs on the ring without being part of it, so the result is the atom alone.
    EXPECT_EQ(smallest_ring(7, six), (std::vector<int>{7}));
    EXPECT_TRUE(all_positive(six));

    // 1 has a long branch listed before the short ring: the 4-ring
    // 1-5-6-7 must still be found behind the branch that ends too deep
    BondList b = bonds_of({{1, 2}});
    for (int k = 2; k < 14; ++k) b.push_back({k, k + 1, 1.5f, 0.3f, 1});
    b.push_back({14, 1, 1.5f, 0.3f, 1});  // ring of 14
    // The ring 1-15-16-17 is added last, so atom 1 lists 2 and 14, both on the ring of 14, ahead
    // of 15 and 17.
    for (auto [x, y] : {std::pair{1, 15}, {15, 16}, {16, 17}, {17, 1}}) b.push_back({x, y, 1.5f, 0.3f, 1});
    NeighbourLists l = lists_of(17, b);
    EXPECT_EQ(smallest_ring(1, l).size(), 4u);

    // the twelfth atom has a dead-end neighbour before the closing step
    BondList r12 = bonds_of({});
    for (int k = 1; k < 12; ++k) r12.push_back({k, k + 1, 1.5f, 0.3f, 1});
    // Added before the closing bond, so atom 12 lists 11, 13, 1 and the search meets the dead end
    // 13 first.
    r12.push_back({12, 13, 1.5f, 0.3f, 1});
    r12.push_back({12, 1, 1.5f, 0.3f, 1});
    NeighbourLists l12 = lists_of(13, r12);
    EXPECT_EQ(smallest_ring(1, l12).size(), 12u);
    BondList r13 = bonds_of({});
    for (int k = 1; k < 13; ++k) r13.push_back({k, k + 1, 1.5f, 0.3f, 1});
    r13.push_back({13, 1, 1.5f, 0.3f, 1});
    NeighbourLists l13 = lists_of(13, r13);
    // A ring of 13 is not reported and the start atom comes back alone, while the ring of 12 above
    // is found: twelve atoms is the limit.
    EXPECT_EQ(smallest_ring(1, l13).size(), 1u);
}

TEST(GraphWalks, BondInRingAndBondKinds) {
    // Two triangles, 1-2-3 and 4-5-6, joined by the bond 3-4. That bond, b[3], is the one outside
    // a ring.
    const BondList b = bonds_of({{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 5}, {5, 6}, {6, 4}});
    NeighbourLists l = lists_of(6, b);
    EXPECT_TRUE(bond_in_ring(b[0], l));
    EXPECT_FALSE(bond_in_ring(b[3], l));

    BondList k = bonds_of({{1, 2}, {2, 3}});
    k[0].kind = 4;
    k[1].kind = 5;
    EXPECT_TRUE(path_on_bond_kinds({{1, 2, 3}, 3}, k));
    // A path of one atom has no step to check and passes, even for an atom in no bond, but an
    // empty bond list fails it below.
    EXPECT_TRUE(path_on_bond_kinds({{7}, 1}, k));
    EXPECT_FALSE(path_on_bond_kinds({{1, 3}, 2}, k));
    EXPECT_FALSE(path_on_bond_kinds({{1}, 1}, {}));
    // Kinds 4 and 5 passed above; one bond of kind 1 is enough to fail the whole path.
    k[1].kind = 1;
    EXPECT_FALSE(path_on_bond_kinds({{1, 2, 3}, 3}, k));
}

TEST(AngleLists, BuildAndQuery) {
    const atom_basic::AtomList atoms{labelled_atom("A", 1, 0, 0), labelled_atom("B", 0, 0, 0),
                                     labelled_atom("C", 0, 1, 0), labelled_atom("D", 0, 0, 1)};
    AngleList a;
    // The bonds share atom 2, which becomes the middle atom although it stands first in one bond
    // and last in the other.
    build_angle_list(bonds_of({{2, 1}, {3, 2}}), atoms, identity_metric(), a);
    ASSERT_EQ(angle_count(a), 1);
    EXPECT_EQ(a[0].atom1, 1);
    EXPECT_EQ(a[0].atom2, 2);
    EXPECT_EQ(a[0].atom3, 3);
    EXPECT_NEAR(a[0].angle, 90.0f, 1e-4);
    build_angle_list(bonds_of({{1, 2}, {3, 4}}), atoms, identity_metric(), a);
    EXPECT_EQ(angle_count(a), 0);
    // Three bonds at atom 2 give three pairs of arms, in the order 1-2-3, 1-2-4, 3-2-4.
    build_angle_list(bonds_of({{2, 1}, {2, 3}, {2, 4}}), atoms, identity_metric(), a);
    ASSERT_EQ(angle_count(a), 3);
    EXPECT_EQ(a[1].atom3, 4);
    EXPECT_EQ(a[2].atom1, 3);
    build_angle_list(bonds_of({{2, 1}, {2, 3}}), atoms, identity_metric(), a, -1.0f, 90.0f, true);
    EXPECT_EQ(angle_count(a), 0);  // the maximum itself is left out

    const AngleList q{{1, 2, 3, 90.0f, 3.0f}, {3, 2, 1, 90.0f, 3.0f}, {4, 5, 6, 90.0f, 3.0f}};
    EXPECT_EQ(angles_of_bond(q, 2, 1), (std::vector<int>{1, 2}));
    EXPECT_EQ(angle_arm_of_bond(q[1], 2, 1), 2);
    // Both arms of 1-2-1 are the bond 1-2; the first arm wins.
    EXPECT_EQ(angle_arm_of_bond({1, 2, 1, 0.0f, 3.0f}, 1, 2), 1);
    // All three bonds along the torsion are needed, and 2-3 is missing here. In the next call the
    // bonds are written backwards, which makes no difference.
    EXPECT_FALSE(torsion_bonded(1, 2, 3, 4, bonds_of({{1, 2}, {3, 4}})));
    EXPECT_TRUE(torsion_bonded(1, 2, 3, 4, bonds_of({{2, 1}, {3, 2}, {4, 3}})));
}

TEST(NeighbourLists, DisorderAndAdding) {
    atom_basic::AtomList atoms{labelled_atom("X", 0, 0, 0), labelled_atom("A", 1, 0, 0),
                               labelled_atom("B", 1.005f, 0, 0)};
    atoms[1].occupancy = 0.5f;
    NeighbourLists l;
    // A and B lie 0.005 apart and A is half occupied, so X keeps only the first of them. With A at
    // full occupancy both stay, however close they are.
    neighbour_lists_disorder(3, bonds_of({{1, 2}, {1, 3}}), l, atoms);
    EXPECT_EQ(l[0].count, 1);
    EXPECT_EQ(l[0].items[0], 2);
    EXPECT_EQ(l[2].count, 1);  // a single neighbour is always kept
    atoms[1].occupancy = 1.0f;
    neighbour_lists_disorder(3, bonds_of({{1, 2}, {1, 3}}), l, atoms);
    EXPECT_EQ(l[0].count, 2);

    NeighbourLists grow = lists_of(2, bonds_of({{1, 2}}));
    // Atom 4 lies beyond the two lists, so they grow to four. New neighbours go behind those
    // already there.
    neighbour_lists_add_bonds(grow, bonds_of({{2, 4}}));
    ASSERT_EQ(grow.size(), 4u);
    EXPECT_EQ(grow[1].items, (std::vector<int>{1, 4}));
    EXPECT_EQ(grow[3].items, (std::vector<int>{2}));
}

TEST(AngleLists, FromNeighboursOrderedAndDuplicates) {
    const atom_basic::AtomList atoms{labelled_atom("O1", 0, 0, 0), labelled_atom("C1", 1, 0, 0),
                                     labelled_atom("H1", 0, 1, 0)};
    NeighbourLists l(3);
    // Only the middle atom needs a list: its two neighbours form the angle 2-1-3.
    l[0] = {{2, 3}, 2};
    AngleList a;
    int m = 0;
    angles_from_neighbour_lists(l, atoms, identity_metric(), a, m);
    ASSERT_EQ(m, 1);
    EXPECT_EQ(a[0].atom1, 2);
    EXPECT_EQ(a[0].atom2, 1);
    EXPECT_NEAR(a[0].angle, 90.0f, 1e-4);

    // images: atoms 4..6 of 1..3 repeat the angle of 1..3
    atom_basic::AtomList refs;
    for (int k = 0; k < 6; ++k) {
        auto x = labelled_atom("X", float(k % 3 == 1), float(k % 3 == 2), 0);
        x.source_atom = k % 3 + 1;
        refs.push_back(x);
    }
    // By source atoms 5-4-6 is 2-1-3 again, and the angles differ by only 0.05 degrees, so it is a
    // duplicate.
    AngleList d{{2, 1, 3, 90.0f, 3.0f}, {5, 4, 6, 90.05f, 3.0f}, {1, 2, 3, 45.0f, 3.0f}};
    angles_split_duplicates(refs, d, m);
    EXPECT_EQ(m, 2);
    // The distinct angles move to the front, 1-2-3 to second place, and the duplicate goes behind
    // them. The list is not shortened; m tells where the distinct part ends.
    EXPECT_EQ(d[1].atom2, 2);
    EXPECT_EQ(d[2].atom1, 5);

    TorsionList t;
    torsions_allocate(t, 3);
    EXPECT_EQ(torsion_count(t), 3);
    torsions_resize(t, 0);
    EXPECT_EQ(torsion_count(t), 0);
}
