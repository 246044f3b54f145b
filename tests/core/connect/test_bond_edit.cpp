/*
 * Checks the editing of bond lists and the conversions between bond lists, flat pair lists,
 * connection matrices and neighbour lists. Atoms are numbered from 1 in the lists, while matrices
 * and neighbour lists are indexed from 0. Small hand-made lists go through one function at a time,
 * and mostly only the atom pairs and their order are compared. Lengths are checked where atoms at
 * known places make them easy to work out.
 */
#include <gtest/gtest.h>

#include "core/connect/bond_edit.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::bonds_of;

namespace {
std::vector<std::pair<int, int>> pairs(const BondList& l) {
    std::vector<std::pair<int, int>> out;
    for (const auto& b : l) out.emplace_back(b.atom1, b.atom2);
    return out;
}
using P = std::vector<std::pair<int, int>>;

// Atom n lies at x = n - 1, so with a cell edge of 1 or the unit matrix the bond 1-3 is 2.0 long.
atom_basic::AtomList atoms_with_refs(std::initializer_list<int> refs) {
    atom_basic::AtomList atoms;
    float x = 0.0f;
    for (int r : refs) {
        atom_basic::ATOM_TYPE a;
        a.source_atom = r;
        a.x = x;
        x += 1.0f;
        atoms.push_back(a);
    }
    return atoms;
}
const Mat3 kUnit{1, 0, 0, 0, 1, 0, 0, 0, 1};
}  // namespace

TEST(BondEditing, DropRenumberShiftCut) {
    BondList b = bonds_of({{1, 2}, {1, 3}, {3, 4}});
    bonds_drop_atoms(b, {2});
    EXPECT_EQ(pairs(b), (P{{1, 3}, {3, 4}}));
    b = bonds_of({{1, 2}, {1, 3}, {3, 4}});
    // With the last argument true the remaining atoms close up: 3 becomes 2 and 4 becomes 3.
    bonds_drop_atoms(b, {2}, true);
    EXPECT_EQ(pairs(b), (P{{1, 2}, {2, 3}}));
    bonds_drop_atoms(b, {});
    EXPECT_EQ(pairs(b), (P{{1, 2}, {2, 3}}));

    b = bonds_of({{1, 2}, {1, 3}, {1, 9}});
    // Entry i is the new number of atom i + 1. Atom 2 maps to 0 and loses its bond, 3 becomes 2,
    // and atom 9 lies beyond the map, so its bond goes too.
    bonds_renumber_by_map(b, {1, 0, 2});
    EXPECT_EQ(pairs(b), (P{{1, 2}}));

    b = bonds_of({{3, 4}});
    // Atoms numbered above 3 move up by 2; atom 3 itself stays.
    bonds_shift_atoms(b, 2, 3);
    EXPECT_EQ(pairs(b), (P{{3, 6}}));

    const atom_basic::AtomList four(4);
    b = bonds_of({{1, 2}, {2, 3}, {3, 4}});
    // Only the bond 2-3 crosses the border of the group. A group of all atoms has no border and
    // loses nothing.
    bonds_cut_group(four, b, {1, 2});
    EXPECT_EQ(pairs(b), (P{{1, 2}, {3, 4}}));
    b = bonds_of({{1, 2}, {2, 3}, {3, 4}});
    bonds_cut_group(four, b, {1, 2, 3, 4});
    EXPECT_EQ(b.size(), 3u);

    b = bonds_of({{1, 2}, {2, 3}, {3, 4}});
    // Bond numbers count from 1, and 17, past the end, is ignored.
    const std::vector<int> listed{2, 17};
    bonds_delete_listed(b, &listed);
    EXPECT_EQ(pairs(b), (P{{1, 2}, {3, 4}}));
}

TEST(BondEditing, AddSubsetSortSplit) {
    const atom_basic::AtomList atoms = atoms_with_refs({0, 0, 0});
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {1, 1, 1, 90, 90, 90});
    BondList b = bonds_of({{1, 2}});
    // The pair 2-1 is already there as 1-2 and is not added twice.
    bonds_add_pairs(b, atoms, {2, 1}, {1, 3}, cell);
    ASSERT_EQ(pairs(b), (P{{1, 2}, {1, 3}}));
    EXPECT_FLOAT_EQ(b[1].length, 2.0f);
    EXPECT_FLOAT_EQ(b[1].tolerance, 0.3f);

    BondList local;
    int m = -1;
    subset_bond_list(bonds_of({{7, 5}, {9, 7}}), {5, 7, 9}, local, m);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(pairs(local), (P{{1, 2}, {2, 3}}));
    EXPECT_EQ(local[0].length, 0.0f);

    BondList s = bonds_of({{2, 3}, {2, 1}, {1, 5}});
    bonds_sort_by_atoms(atoms_with_refs({0, 0, 0, 0, 0}), s);
    EXPECT_EQ(pairs(s), (P{{1, 5}, {2, 1}, {2, 3}}));

    // atoms 1..4 images of 1, 2, 1, 2
    const atom_basic::AtomList refs = atoms_with_refs({1, 2, 1, 2});
    // Bonds 1-2 and 3-4 both join images of atoms 1 and 2, so one is a duplicate, even at 1.505
    // against 1.5. The m distinct bonds come first and duplicates go behind them.
    BondList d = bonds_of({{1, 2}, {1, 3}, {3, 4}});
    d[2].length = 1.505f;
    bonds_split_duplicates(1, refs, d, m);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(pairs(d), (P{{1, 2}, {1, 3}, {3, 4}}));
    d = bonds_of({{1, 2}, {3, 4}, {1, 3}});
    bonds_split_duplicates(1, refs, d, m);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(pairs(d), (P{{1, 2}, {1, 3}, {3, 4}}));

    BondList u = bonds_of({{1, 2}, {1, 3}});
    bonds_update_lengths(atoms, u, kUnit);
    EXPECT_FLOAT_EQ(u[1].length, 2.0f);
}

TEST(PairLists, ConversionsBothWays) {
    // A count, then three numbers per pair: two atoms and a flag. The negative flag disables 2-3.
    const PairList iconn{2, 1, 2, 0, 2, 3, -1};
    NeighbourLists l;
    neighbour_lists_from_pairs(3, iconn, l);
    EXPECT_EQ(l[0].count, 1);
    EXPECT_EQ(l[1].items, (std::vector<int>{1}));
    EXPECT_EQ(l[2].count, 0);
    BondList b;
    bonds_from_pairs(iconn, b, atoms_with_refs({0, 0, 0}), kUnit);
    ASSERT_EQ(pairs(b), (P{{1, 2}}));
    EXPECT_FLOAT_EQ(b[0].tolerance, 0.3f);
    EXPECT_EQ(b[0].kind, 0);

    // Seven places hold the count and two pairs, so the third bond is left out.
    PairList room(7, -9);
    pair_list_from_bonds(bonds_of({{1, 2}, {2, 3}, {3, 4}}), room);
    EXPECT_EQ(room, (PairList{2, 1, 2, 0, 2, 3, 0}));

    PairList drop{3, 1, 3, 0, 2, 3, 0, 3, 4, 5};
    pair_list_drop_atoms({2}, drop);
    EXPECT_EQ(PairList(drop.begin(), drop.begin() + 7), (PairList{2, 1, 2, 0, 2, 3, 5}));

    ConnectionMatrix m(3, 3, 0);
    m(0, 1) = m(1, 0) = 1;
    m(1, 2) = m(2, 1) = 1;
    PairList fromm;
    pair_list_from_matrix(m, fromm);
    EXPECT_EQ(fromm, (PairList{2, 2, 1, 1, 3, 2, 1}));
    // Only the entry below the diagonal is changed, and its pair is no longer listed.
    ConnectionMatrix two = m;
    two(2, 1) = 2;
    PairList fromtwo;
    pair_list_from_matrix(two, fromtwo);
    EXPECT_EQ(fromtwo[0], 1);

    BondList mb;
    bonds_from_matrix(m, atoms_with_refs({0, 0, 0}), kUnit, 0.5f, mb);
    EXPECT_EQ(pairs(mb), (P{{1, 2}, {2, 3}}));
    EXPECT_FLOAT_EQ(mb[0].tolerance, 0.03f);

    ConnectionMatrix back(3, 3, 7);
    matrix_from_pair_list(back, iconn);
    EXPECT_EQ(back(2, 1), 1);  // disabled pairs too
    EXPECT_EQ(back(0, 2), 0);

    ConnectionMatrix idx(3, 3, 0);
    // Entries are bond numbers from 1, with 0 for none; atom 5 does not fit and is skipped.
    bond_index_matrix(bonds_of({{1, 2}, {2, 3}, {5, 1}}), idx);
    EXPECT_EQ(idx(2, 1), 2);
    EXPECT_EQ(idx(0, 2), 0);

    NeighbourLists nm;
    neighbour_lists_from_matrix(m, nm);
    EXPECT_EQ(nm[1].items, (std::vector<int>{1, 3}));
}
