/*
 * These tests check how a cell's content list is built, changed, searched, saved and printed.
 * Table indices with optional weights are summed into one record per table entry, and the later
 * steps work on that list: merging, adding, sorting, switching between X-ray and neutron
 * coefficients, and writing it as a binary record or a text listing. Each test loads the shared
 * element table first, because records are filled from it and expected positions follow its order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/crystal/cell_content.hpp"
#include "test_helpers.hpp"

using namespace elements;

namespace {

// Each weight belongs to the index at the same position, so the tests pass vectors of equal
// length.
ElementList content_of(const std::vector<int>& indices, const std::vector<float>& weights) {
    ElementList list;
    cell_content_from_indices(list, indices, &weights);
    return list;
}

TEST(CellContent, SumsKeepFractionalCounts) {
    crystal_test::load_element_table();
    // Four Fe at 0.5, a dopant of 0.4 Mn, 2.5 O on a partial site, one unresolved atom.
    const auto list = content_of({26, 26, 26, 26, 25, 8, 8, 0}, {0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 2.0f, 0.5f, 1.0f});
    // Eight indices collapse to three records: iron is 4 x 0.5 = 2.0 and oxygen 2.0 + 0.5 = 2.5,
    // while index 0 is dropped together with its weight of 1.0.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].symbol, "O");    // table order
    EXPECT_FLOAT_EQ(list[0].number_in_cell, 2.5f);
    EXPECT_EQ(list[1].symbol, "Mn");
    EXPECT_FLOAT_EQ(list[1].number_in_cell, 0.4f);
    EXPECT_FLOAT_EQ(list[2].number_in_cell, 2.0f);
    EXPECT_EQ(list[2].table_index, 26);
    // Indices outside the table are ignored rather than read.
    EXPECT_TRUE(content_of({element_count + 5, -3}, {1.0f, 1.0f}).empty());
}

TEST(CellContent, MergeFillsSortsAndAppends) {
    crystal_test::load_element_table();
    ElementList target;
    // The last argument multiplies the counts: three O times 2 gives 6. Iron comes first in the
    // input but second in the result, because the filled list is sorted.
    cell_content_merge(target, {26, 8, 8, 8}, 1.5406f, kXray, false, 2);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0].atomic_number, 8);
    EXPECT_FLOAT_EQ(target[0].number_in_cell, 6.0f);
    EXPECT_NEAR(target[1].f_double_prime, 3.175f, 1e-3f);
    // With true the call only brings in elements that are not yet present. Silicon goes to the
    // end, behind iron, so the list is no longer in order of atomic number afterwards.
    cell_content_merge(target, {8, 14}, 1.5406f, kXray, true, 1);
    ASSERT_EQ(target.size(), 3u);  // O was there already
    EXPECT_EQ(target[2].atomic_number, 14);
    cell_content_merge(target, {}, 1.5406f, kXray, false, 1);  // empty result: target unchanged
    EXPECT_EQ(target.size(), 3u);
}

TEST(CellContent, AddCountsOrAppends) {
    crystal_test::load_element_table();
    ElementList list;
    bool added = false;
    // The count added is the product of the two numbers, 2 x 3 = 6. The next call adds 2 x 1,
    // which gives 8, and clears the flag because the record already existed.
    cell_content_add(list, 26, 1.5406f, kXray, 2, 3, &added);
    EXPECT_TRUE(added);
    EXPECT_FLOAT_EQ(list[0].number_in_cell, 6.0f);
    cell_content_add(list, 26, 1.5406f, kXray, 2, 0, &added);  // k = 0 counts as 1
    EXPECT_FALSE(added);
    EXPECT_FLOAT_EQ(list[0].number_in_cell, 8.0f);
    cell_content_add(list, 112, 1.5406f, kXray, 1, std::nullopt, &added);
    // The zero record holds atomic number 0, so a second search for 112 cannot match it and
    // another record is appended: 1 + 2 = 3.
    cell_content_add(list, 112, 1.5406f, kXray, 1, std::nullopt, &added);
    ASSERT_EQ(list.size(), 3u);  // no table entry: a zero record each time
    EXPECT_EQ(list[1].atomic_number, 0);
    // Set beforehand so that a call which wrote false would be noticed.
    added = true;
    cell_content_add(list, 0, 1.5406f, kXray, 1, std::nullopt, &added);
    EXPECT_TRUE(added);  // Z < 1: nothing happens, not even to the flag
    EXPECT_EQ(list.size(), 3u);
}

TEST(CellContent, SortSelectAndNeutralise) {
    crystal_test::load_element_table();
    ElementList list;
    // Fe and Fe3+ are separate table entries and therefore stay separate records, which makes
    // four.
    cell_content_from_indices(list, {1, 26, 8, element_entry_of_symbol("Fe3+")});
    std::vector<int> perm;
    cell_content_by_mode(list, 1, -1, &perm);   // |b| descending: H (-0.374) sorts by magnitude
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().atomic_number, 1);
    // Hydrogen stood at position 0 before the sort and is now last, hence the 0 at the end of the
    // permutation.
    EXPECT_EQ(perm.back(), 0);
    cell_content_by_mode(list, 0);
    EXPECT_EQ(list[0].atomic_number, 1);

    // For neutrons the scattering is a constant, so the length goes into active_c and the
    // angle-dependent terms become zero. The X-ray values stay in their own fields, which is why
    // switching back can restore them.
    cell_content_set_flag(list, kNeutron);
    EXPECT_FLOAT_EQ(list[0].active_c, -0.374f);
    EXPECT_FLOAT_EQ(list[0].active_a[0], 0.0f);
    cell_content_set_flag(list, kXray);
    EXPECT_FLOAT_EQ(list[0].active_c, list[0].xray_c);
    EXPECT_FLOAT_EQ(list[0].active_a[0], list[0].xray_a[0]);

    cell_content_neutralise(list);
    // Fe3+ turns into plain iron in place and is not merged with the iron record already there, so
    // index 3 still exists.
    EXPECT_EQ(list[3].symbol, "Fe");
    EXPECT_EQ(list[3].table_index, 26);
    EXPECT_EQ(list[3].charge, 0);
}

TEST(CellContent, SearchesAndSums) {
    crystal_test::load_element_table();
    // The list becomes H 2, O 1, Fe 2 at positions 0, 1 and 2. The searches below return these
    // positions, not table indices.
    ElementList list = content_of({1, 1, 8, 26}, {1, 1, 1, 2});
    EXPECT_EQ(cell_content_find(list, 8), 1);
    EXPECT_EQ(cell_content_find(list, 7), -1);
    EXPECT_EQ(cell_content_find_symbol(list, "fe"), 2);
    // With true hydrogen is passed over and oxygen is found, but a list holding nothing else still
    // yields its hydrogen.
    EXPECT_EQ(lightest_entry(list, true), 1);
    EXPECT_EQ(lightest_entry(content_of({1}, {2}), true), 0);
    EXPECT_EQ(heaviest_entry(list), 2);
    EXPECT_EQ(heaviest_entry({}), -1);
    // Mode 0 leaves hydrogen out, 1 + 2 = 3, and mode 1 counts it, 2 + 1 + 2 = 5.
    EXPECT_FLOAT_EQ(atoms_per_unit(list, 1.0f, 0), 3.0f);
    EXPECT_FLOAT_EQ(atoms_per_unit(list, 1.0f, 1), 5.0f);
    EXPECT_FLOAT_EQ(atoms_per_unit({}, 1.0f, 1), 0.0f);
    EXPECT_NEAR(scattering_power_ratio(content_of({26}, {4}), 0), 0.5f, 1e-6f);  // 1/sqrt(c)
    EXPECT_NEAR(sum_element_property({26, 8, 0}, {2, 3, 7}), 2 * 55.845f + 3 * 15.999f, 1e-3f);
    const auto h = element_index_histogram({8, 26, 8, 0});
    EXPECT_EQ(h.distinct, 2);
    EXPECT_EQ(h.entries, (std::vector<int>{8, 26}));
    EXPECT_EQ(h.counts, (std::vector<int>{2, 1}));
    EXPECT_TRUE(cell_content_equal(list, content_of({26, 8, 1}, {2, 1, 2})));
    // Two empty lists do not count as equal, so a caller must handle that case itself.
    EXPECT_FALSE(cell_content_equal({}, {}));
}

TEST(CellContentRecord, RoundTripsByteForByte) {
    crystal_test::load_element_table();
    ElementList list;
    cell_content_merge(list, {26, 26, 8, 8, 8}, 1.5406f, kXray, false, 1);
    std::stringstream first;
    write_cell_content(first, list, "Fe2 O3");
    const std::string bytes = first.str();
    // The sum is 654 bytes, with 304 for each of the two entries and 6 for the text. It is
    // asserted because the offsets below would otherwise reach past the end.
    ASSERT_EQ(bytes.size(), 4 + 4 + 4 + 4 + 2 * 304 + 4 + 4 + 4 + 4 + 4 + 6 + 4);
    // Layout spot checks: Fe is the second entry; its electron_coeffs start at 144.
    const std::size_t fe = 12 + 4 + 304;
    EXPECT_EQ(bytes.substr(fe + 24, 8), "Fe      ");
    double c0;
    std::memcpy(&c0, bytes.data() + fe + 144, 8);
    EXPECT_EQ(c0, list[1].electron_coeffs[0]);

    ElementList back;
    std::string text;
    errormod::ERROR_TYPE err;
    read_cell_content(first, back, text, err);
    ASSERT_FALSE(err.error);
    EXPECT_EQ(text, "Fe2 O3");
    std::stringstream second;
    write_cell_content(second, back, text);
    // Comparing the second output with the first covers every stored field at once.
    EXPECT_EQ(second.str(), bytes);

    std::stringstream empty;
    write_cell_content(empty, {}, "");
    // The list still holds the two entries read earlier, so this also shows that reading an empty
    // record clears it.
    read_cell_content(empty, back, text, err);
    EXPECT_FALSE(err.error);
    EXPECT_TRUE(back.empty());
}

TEST(CellContentRecord, ReadingTiesEntriesToTheLoadedTable) {
    crystal_test::load_element_table();
    ElementList list;
    cell_content_from_indices(list, {26, element_entry_of_symbol("Fe3+")});
    // One index lies outside the table and the other is valid but names the wrong element. Both
    // must be corrected on reading, so a range check alone would not be enough.
    list[0].table_index = 9999;         // saved under another element file
    list[1].table_index = 8;            // points at oxygen now
    std::stringstream s;
    write_cell_content(s, list, "x");
    ElementList back;
    std::string text;
    errormod::ERROR_TYPE err;
    read_cell_content(s, back, text, err);
    ASSERT_FALSE(err.error);
    EXPECT_EQ(back[0].table_index, 26);
    EXPECT_EQ(back[1].table_index, element_entry_of_symbol("Fe3+"));

    // The entries start at byte 16, so 20 bytes end inside the first one. The list read before
    // must not survive the failure.
    std::stringstream cut(s.str().substr(0, 20));
    read_cell_content(cut, back, text, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Error on reading cell content");
    EXPECT_TRUE(back.empty());
}

TEST(CellContentListing, XrayAndNeutronBlocks) {
    crystal_test::load_element_table();
    ElementList list;
    cell_content_merge(list, {26}, 1.5406f, kXray, false, 1, nullptr);
    // A half shows how the listing rounds: the row below prints 3 for 2.5.
    list[0].number_in_cell = 2.5f;
    std::ostringstream out;
    print_cell_content(list, out, kXray, 1.5406f);
    const std::string text = out.str();
    EXPECT_NE(text.find("          Iron          Fe              3              26      55.845    1.320\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\nX-ray dispersion coefficients for lambda = 1.540600 ang => 8.047990 kev\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find(" Fe    -1.22950   3.17501 298.93967\n"), std::string::npos) << text;

    std::ostringstream neutron;
    // The same list is switched over before printing; the neutron listing then ends its row with
    // the scattering length and omits the form factor formula.
    cell_content_set_flag(list, kNeutron);
    print_cell_content(list, neutron, kNeutron, 1.5406f);
    EXPECT_NE(neutron.str().find("55.845    1.320      0.94500\n"), std::string::npos) << neutron.str();
    EXPECT_EQ(neutron.str().find("f = sum"), std::string::npos);
}

}  // namespace
