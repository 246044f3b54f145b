/*
 * Checks the functions that store, grow, shrink and query a list of bond records. Each test builds
 * small lists from atom pairs, changes them in sequence and reads back counts and atom numbers, so
 * expectations within a block depend on the calls before them. Bond numbers passed to or returned
 * by these functions count from 1, while direct indexing counts from 0.
 */
#include <gtest/gtest.h>

#include "core/connect/bonds.hpp"

using namespace connect_mod;

namespace {
BondList pairs(std::initializer_list<std::pair<int, int>> p) {
    BondList l;
    for (auto [a, b] : p) l.push_back({a, b, 1.5f, 0.3f, 1});
    return l;
}
}  // namespace

TEST(BondListStorage, AllocResizeAndDefaults) {
    BondList l = pairs({{1, 2}, {2, 3}});
    bonds_alloc(l, 2);  // same count keeps contents
    EXPECT_EQ(l[1].atom2, 3);
    // A different count discards the old records: all three come back as defaults, with atom
    // numbers 0.
    bonds_alloc(l, 3);
    ASSERT_EQ(bond_count(l), 3);
    EXPECT_EQ(l[0].atom1, 0);
    EXPECT_FLOAT_EQ(l[0].tolerance, 0.3f);
    EXPECT_EQ(l[0].kind, 1);

    l = pairs({{1, 2}, {2, 3}});
    bonds_resize(l, 4);
    EXPECT_EQ(l[1].atom2, 3);
    EXPECT_EQ(l[3].atom1, 0);
    bonds_resize(l, 1);
    EXPECT_EQ(bond_count(l), 1);
    EXPECT_EQ(l[0].atom2, 2);
    bonds_resize(l, 1, false);
    EXPECT_EQ(l[0].atom2, 2);  // equal size: unchanged
    // With the third argument false, a change of size drops the old records, so atom2 of the first
    // falls from 2 to 0.
    bonds_resize(l, 2, false);
    EXPECT_EQ(l[0].atom2, 0);
    bonds_resize(l, 0);
    EXPECT_EQ(bond_count(l), 0);
}

TEST(BondListGrowth, AppendWithOffsetAndUnique) {
    BondList dst = pairs({{1, 2}});
    // A negative offset is ignored, so 3 stays 3; the offset 5 below turns (3,4) into (8,9).
    bonds_append(dst, pairs({{3, 4}}), -5);
    EXPECT_EQ(dst.back().atom1, 3);
    bonds_append(dst, pairs({{3, 4}}), 5);
    EXPECT_EQ(dst.back().atom1, 8);
    EXPECT_EQ(dst.back().atom2, 9);

    BondList u = pairs({{1, 2}});
    bonds_append(u, pairs({{2, 1}, {4, 5}, {4, 5}}), std::nullopt, true);
    ASSERT_EQ(bond_count(u), 3);  // (2,1) skipped, both (4,5) appended
    EXPECT_EQ(u[1].atom1, 4);
    EXPECT_EQ(u[2].atom1, 4);

    BondList self = pairs({{1, 2}, {2, 3}});
    // Source and destination are the same list, so growing it must not disturb the records still
    // to be copied.
    bonds_append(self, self);
    EXPECT_EQ(bond_count(self), 4);
    EXPECT_EQ(self[3].atom2, 3);

    BondList limited = pairs({{1, 2}});
    bonds_append(limited, pairs({{3, 4}, {5, 6}}), std::nullopt, std::nullopt, 1);
    EXPECT_EQ(bond_count(limited), 2);
}

TEST(BondListDeletion, ByNumberPairAndMark) {
    BondList one = pairs({{1, 2}});
    bonds_delete(one, 1);
    EXPECT_EQ(bond_count(one), 0);
    bonds_delete(one, 1);  // out of range: nothing
    BondList l = pairs({{1, 2}, {2, 3}, {3, 4}});
    bonds_delete(l, 0);
    bonds_delete(l, 4);
    EXPECT_EQ(bond_count(l), 3);
    delete_bond_between(l, 3, 2);
    ASSERT_EQ(bond_count(l), 2);
    EXPECT_EQ(l[1].atom1, 3);

    BondList m = pairs({{1, 2}, {2, 3}, {3, 4}});
    const BOND_TYPE* storage = m.data();
    // No mark equals 7, so nothing is removed and the list must keep its buffer.
    bonds_remove_by_mark(m, {0, 0, 0}, 7);
    EXPECT_EQ(m.data(), storage);
    bonds_remove_by_mark(m, {7, 0, 7}, 7);
    ASSERT_EQ(bond_count(m), 1);
    EXPECT_EQ(m[0].atom1, 2);
    bonds_remove_by_mark(m, {7}, 7);
    EXPECT_EQ(bond_count(m), 0);

    BondList marked = pairs({{1, 2}, {2, 3}, {3, 4}});
    bond_set_undefined(marked[0]);
    bond_set_undefined(marked[2]);
    bonds_remove_marked(marked);
    ASSERT_EQ(bond_count(marked), 1);
    EXPECT_EQ(marked[0].atom2, 3);
}

TEST(BondListDeletion, ShortMarkArrayKeepsUnmarkedTail) {
    BondList m = pairs({{1, 2}, {2, 3}, {3, 4}});
    bonds_remove_by_mark(m, {7}, 7);
    ASSERT_EQ(bond_count(m), 2);
    EXPECT_EQ(m[0].atom1, 2);
}

TEST(BondListQueries, FindCountCompare) {
    BondList l = pairs({{4, 5}, {1, 2}, {2, 1}, {3, 3}});
    // Records 2 and 3 both join atoms 1 and 2; the first match wins in either atom order, and 0
    // means none.
    EXPECT_EQ(find_bond(l, 2, 1), 2);
    EXPECT_EQ(find_bond(l, 1, 3), 0);
    EXPECT_EQ(find_bond({}, 1, 2), 0);
    // The record (3,3) names atom 3 twice but counts once.
    EXPECT_EQ(atom_bond_count(l, 3), 1);
    EXPECT_EQ(atom_bond_count(l, 2), 2);
    EXPECT_TRUE(atom_is_bonded(l, 5));
    EXPECT_FALSE(atom_is_bonded(l, 6));
    EXPECT_TRUE(same_atom_pair(l[1], l[2]));

    EXPECT_EQ(bond_lists_differ(pairs({{1, 2}, {2, 3}, {3, 4}}), pairs({{4, 3}, {2, 1}, {3, 2}})), 0);
    EXPECT_EQ(bond_lists_differ(pairs({{1, 2}, {2, 3}, {3, 4}}), pairs({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}})), 2);
    // A replaced bond counts once: (2,3) against (2,4) gives 1, not 2.
    EXPECT_EQ(bond_lists_differ(pairs({{1, 2}, {2, 3}}), pairs({{1, 2}, {2, 4}})), 1);
}
