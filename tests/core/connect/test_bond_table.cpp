/*
 * Checks the table of bond length windows, which is looked up by bond order and two atomic
 * numbers, and the functions that derive a bond order from a distance. A window has a minimum and
 * a maximum, and the table's value is the midpoint between them. The fixture fills the table once
 * for the whole suite, so a test that writes to it must leave the same values behind. The later
 * tests also cover lists taken from the table, its printed source form and the comparison of bonds
 * by element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "core/connect/bond_table.hpp"
#include "core/crystal/chemtables.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;

namespace {
using BondTable = connect_test::BondTablesTest;
}  // namespace

TEST_F(BondTable, StartUpFillGivesListedWindowsSymmetrically) {
    // The single C-O window runs from 1.195 to 1.594, and half their sum is 1.3945.
    EXPECT_FLOAT_EQ(bond_table_value(1, 6, 8), 1.3945f);
    EXPECT_FLOAT_EQ(bond_table_value(1, 8, 6), 1.3945f);
    EXPECT_FLOAT_EQ(bond_table_value(1, 6, 6), 1.46f);
    EXPECT_FLOAT_EQ(bond_table_value(2, 6, 6), 1.335f);
    EXPECT_FLOAT_EQ(bond_table_value(3, 6, 6), 1.15f);
    EXPECT_FLOAT_EQ(bond_table_min(1, 14, 8), 1.345f);
    EXPECT_FLOAT_EQ(bond_table_max(1, 8, 14), 1.945f);
    EXPECT_FLOAT_EQ(bond_table_max(1, 82, 82), 4.101f);
    // 1.30 A lies in both the single and double C-O windows
    EXPECT_LE(bond_table_min(1, 6, 8), 1.30f);
    EXPECT_GE(bond_table_max(2, 6, 8), 1.30f);
}

TEST_F(BondTable, UnlistedWindowsComeFromCovalentRadii) {
    // Na-Cl: 1.66 + 1.02 A, +-0.3
    EXPECT_NEAR(bond_table_min(1, 11, 17), 2.38f, 1e-5);
    EXPECT_NEAR(bond_table_max(1, 11, 17), 2.98f, 1e-5);
    // The radii supply a window for single bonds only, so a double Na-Cl bond stays undefined with
    // a maximum of 0.
    EXPECT_EQ(bond_table_max(2, 11, 17), 0.0f);
}

TEST_F(BondTable, UndefinedPairsAndOutOfRange) {
    struct Case { int k, z1, z2; };
    // Undefined pairs, orders outside 1 to 3 and atomic numbers outside the table all give 0.0, so
    // callers can test for that one value.
    for (Case c : {Case{1, 1, 1}, Case{1, 11, 11}, Case{2, 6, 17}, Case{0, 6, 8}, Case{4, 6, 8}, Case{1, 0, 8},
                   Case{1, 112, 8}}) {
        EXPECT_EQ(bond_table_value(c.k, c.z1, c.z2), 0.0f) << c.k << ' ' << c.z1 << ' ' << c.z2;
    }
    float v = -1.0f;
    int undefined = 0;
    bond_table_lookup(1, 1, 1, v, undefined);
    EXPECT_EQ(undefined, 1);
    v = -1.0f;
    // The order comes last here but first in bond_table_value. When the flag reports an undefined
    // window, v keeps what it held before.
    bond_table_lookup(6, 8, 0, v, undefined);
    EXPECT_EQ(undefined, 1);
    EXPECT_EQ(v, -1.0f);
    bond_table_lookup(6, 8, 1, v, undefined);
    EXPECT_EQ(undefined, 0);
    EXPECT_FLOAT_EQ(v, 1.3945f);
}

TEST_F(BondTable, ExtractAndStoreList) {
    std::vector<bond_pair_entry> list;
    int count = -1;
    // Repeated elements count once, and pairs run from the heavier element down: 8-8, 8-1, 1-1.
    // The undefined H-H pair is still listed, with a maximum of 0.
    bond_table_extract_list({1, 8, 8, 1}, list, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0].z1, 8);
    EXPECT_EQ(list[0].z2, 8);
    EXPECT_FLOAT_EQ(list[0].max, 1.782f);
    EXPECT_EQ(list[1].z1, 8);
    EXPECT_EQ(list[1].z2, 1);
    EXPECT_FLOAT_EQ(list[1].min, 0.667f);
    EXPECT_EQ(list[2].z1, 1);
    EXPECT_EQ(list[2].max, 0.0f);

    bond_table_extract_list({6}, list, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[2].order, 3);
    // An empty result also has to clear the list, which still holds the entries of the call
    // before.
    for (const std::vector<int>& none : {std::vector<int>{}, std::vector<int>{0, -3, 103}}) {
        bond_table_extract_list(none, list, count);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(list.empty());
    }

    bond_table_extract_list({6, 7, 8, 1}, list, count);
    const float before = bond_table_value(2, 7, 8);
    // Storing an extracted list unchanged must not alter the table.
    bond_table_store_list(list);
    EXPECT_EQ(bond_table_value(2, 7, 8), before);
    EXPECT_FLOAT_EQ(bond_table_value(1, 6, 8), 1.3945f);
}

TEST_F(BondTable, OrderWord) {
    // The word is padded to ten characters; the single bonds tried here and an order outside the
    // table give ten blanks.
    EXPECT_EQ(bond_order_word(2, 6, 6), "double    ");
    EXPECT_EQ(bond_order_word(1, 8, 8), std::string(10, ' '));
    EXPECT_EQ(bond_order_word(1, 6, 8), std::string(10, ' '));
    EXPECT_EQ(bond_order_word(7, 6, 6), std::string(10, ' '));
}

TEST_F(BondTable, SourceGeneratorWritesOneLinePerWindowInOrder) {
    std::ostringstream out;
    write_bond_table_source(out);
    std::istringstream in(out.str());
    std::string line, first, last, co;
    int n = 0;
    while (std::getline(in, line)) {
        if (n == 0) first = line;
        last = line;
        // Only the first C-O line is kept, because further orders of the same pair would match as
        // well.
        if (line.find("C_at,  O_at,") != std::string::npos && co.empty()) co = line;
        ++n;
    }
    EXPECT_EQ(n, static_cast<int>(builtin_bond_entries().size()));
    EXPECT_EQ(first.substr(0, 21), "   nb=nb+1; bond(nb) ");
    EXPECT_EQ(first.find("= bond_tab_type(H_at,"), 21u);
    EXPECT_NE(first.find("B_at,"), std::string::npos);
    EXPECT_NE(last.find("Pb_at, Pb_at,"), std::string::npos);
    EXPECT_EQ(co, "   nb=nb+1; bond(nb) = bond_tab_type(C_at,  O_at,   1.1950,  1.5940,  1)");

    std::ostringstream undefined;
    print_undefined_bond_pairs(undefined);
    EXPECT_NE(undefined.str().find(" Undefined distance: H-H\n"), std::string::npos);
    EXPECT_EQ(undefined.str().find(" Undefined distance: C-O\n"), std::string::npos);
}

#include "core/connect/bond_order.hpp"

TEST_F(BondTable, OrderFromDistance) {
    struct Case { int z1, z2; float d; int order; float ideal; float deviation; };
    // At 1.30 the double midpoint is 0.0785 away and the single one 0.0945, so the order is 2. At
    // 2.50 no window fits, and order, ideal length and deviation are all 0.
    const Case cases[] = {
        {6, 8, 1.30f, 2, 1.2215f, 0.0785f},   // in both windows, double midpoint closer
        {6, 8, 1.40f, 1, 1.3945f, 0.0055f},
        {6, 8, 1.594f, 1, 1.3945f, 0.1995f},  // the maximum counts as inside
        {6, 8, 2.50f, 0, 0.0f, 0.0f},
        {0, 8, 1.40f, 0, 0.0f, 0.0f},
        {6, 17, 1.75f, 1, bond_table_value(1, 6, 17), std::fabs(bond_table_value(1, 6, 17) - 1.75f)},
    };
    for (const Case& c : cases) {
        int order = -1;
        float ideal = -1.0f, deviation = -1.0f;
        connect_mod::bond_order_from_distance(c.z1, c.z2, c.d, order, ideal, &deviation);
        EXPECT_EQ(order, c.order) << c.z1 << '-' << c.z2 << ' ' << c.d;
        EXPECT_NEAR(ideal, c.ideal, 1e-5);
        EXPECT_NEAR(deviation, c.deviation, 1e-5);
    }
    connect_mod::BOND_TYPE b{1, 2, 2.5f, 0.3f, 1};
    // A length outside every window gives 1 here, where bond_order_from_distance answers 0.
    EXPECT_EQ(connect_mod::bond_order_by_length(b, 6, 8), 1);
    b.length = 1.30f;
    EXPECT_EQ(connect_mod::bond_order_by_length(b, 6, 8), 2);
    // The deviation of 0.0785 is within 0.1. The next two fail in spite of the wide tolerance,
    // since there is no window for that order or pair.
    EXPECT_TRUE(connect_mod::bond_matches_order(b, 2, 6, 8, 0.1f));
    EXPECT_FALSE(connect_mod::bond_matches_order(b, 4, 6, 8, 10.0f));
    EXPECT_FALSE(connect_mod::bond_matches_order(b, 2, 6, 17, 10.0f));
    EXPECT_FLOAT_EQ(connect_mod::ideal_bond_length(6, 8), 1.3945f);
    // Without a single-bond window the ideal length is the sum of the covalent radii.
    EXPECT_NEAR(connect_mod::ideal_bond_length(11, 11), 2 * 1.66f, 1e-5);
    EXPECT_EQ(connect_mod::ideal_bond_length(0, 8), 0.0f);
    EXPECT_EQ(connect_mod::ideal_bond_length(500, 8), 0.0f);

    // Gives the element of each atom, so bond 1-2 is C-O. The second bond of same_bond_kind holds
    // elements instead of atom numbers, in either order, and its last field must agree too. Atom 3
    // has no entry here, and its bond is refused.
    const std::vector<int> kinds{6, 8};
    EXPECT_TRUE(connect_mod::same_bond_kind({1, 2, 1.0f, 0.3f, 1}, {8, 6, 0.0f, 0.3f, 1}, kinds));
    EXPECT_FALSE(connect_mod::same_bond_kind({1, 2, 1.0f, 0.3f, 1}, {8, 6, 0.0f, 0.3f, 2}, kinds));
    EXPECT_TRUE(connect_mod::bond_within_list({1, 2, 1.0f, 0.3f, 1}, {8, 6}, kinds));
    EXPECT_FALSE(connect_mod::bond_within_list({1, 2, 1.0f, 0.3f, 1}, {}, kinds));
    EXPECT_FALSE(connect_mod::bond_within_list({1, 3, 1.0f, 0.3f, 1}, {8, 6}, kinds));
}
