/*
 * Tests the reader of the atom-properties file, first on the full table and then on small files
 * written to a temporary folder. A successful read replaces the global element_table,
 * element_count and z_index, which all the tests share, so those that need the full table call
 * load_element_table() first. A failed read must leave these globals as they were and report the
 * number of the offending line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/elements.hpp"
#include "test_helpers.hpp"
#include "tests/core/temp_folder.hpp"

using namespace elements;

namespace {

// One complete element block of nine lines, a count on which the expected line numbers below
// depend. XA and XB hold pairs of a and b followed by c: the third number of XA is xray_a[1], and
// the second of XB is xray_b[3].
const char* kIronBlock =
    "fe 26 55.845 1.32 1.26\n"
    "XA 11.7695 4.7611 7.3573 0.3072 3.5222 15.3535\n"
    "XB 2.3045 76.8805 1.0369\n"
    "L4 -1.179 3.204 0.0\n"
    "L5 0.346 0.844 0.0\n"
    "EA 0.1 0.2 0.3 0.4 0.5 0.6\n"
    "EB 0.7 0.8 0.0\n"
    "NB 0.945\n"
    "NM Iron\n";

// A test writes its text to path and load() reads it back. line_error() builds the message
// expected for a fault on line n.
class AtomPropsFile : public ::testing::Test {
protected:
    testfiles::TempFolder folder{"atomprops"};
    std::filesystem::path path = folder.path() / "atomprops.xen";
    void write(const std::string& text) { std::ofstream(path) << text; }
    errormod::ERROR_TYPE load() {
        errormod::ERROR_TYPE err;
        read_atom_properties(path.string(), err);
        return err;
    }
    std::string line_error(int n) {
        return "Error on reading line " + std::to_string(n) + " in configuration file " + path.string();
    }
};

TEST(AtomPropertiesData, GeneratedFileHasTheTableLayout) {
    crystal_test::load_element_table();
    EXPECT_EQ(atom_properties_tag(), "XEN01");
    ASSERT_GE(element_count, 200);
    EXPECT_EQ(element_table[0].symbol, "Q");
    EXPECT_EQ(element_table[0].atomic_number, 0);
    // Up to 103 the table index is the atomic number itself, and these entries are neutral.
    for (int z = 1; z <= 103; ++z) {
        EXPECT_EQ(element_table[z].atomic_number, z);
        EXPECT_EQ(element_table[z].charge, 0);
        EXPECT_EQ(z_index[z], z);
    }
    // The entries after 103 are ions, and D is the one neutral entry allowed among them.
    for (int i = 104; i <= element_count; ++i) {
        EXPECT_TRUE(element_table[i].charge != 0 || element_table[i].symbol == "D") << element_table[i].symbol;
        EXPECT_EQ(element_table[i].table_index, i);
    }
    const ELEMENT_TYPE& fe = element_table[26];
    EXPECT_EQ(fe.symbol, "Fe");
    EXPECT_EQ(fe.element_name, "Iron");
    EXPECT_FLOAT_EQ(fe.atomic_weight, 55.845f);
    EXPECT_FLOAT_EQ(fe.neutron_b, 0.945f);
    EXPECT_NEAR(fe.f_prime, -1.23f, 0.01f);   // filled at 1.54056 Å on loading
    EXPECT_NEAR(fe.f_double_prime, 3.18f, 0.01f);
    EXPECT_EQ(fe.active_c, fe.xray_c);
}

TEST(AtomPropertiesData, ResolvesIonsAndLabels) {
    crystal_test::load_element_table();
    const int fe3 = element_index_of_symbol_text("Fe3+");
    ASSERT_GT(fe3, 103);
    EXPECT_EQ(element_table[fe3].symbol, "Fe3+");
    EXPECT_EQ(element_table[fe3].charge, 3);
    // A bare number after the symbol is an atom number, so "Fe1" gives neutral iron. With a sign,
    // as in "Cl1-", it is a charge.
    EXPECT_EQ(element_lookup_partial("Fe1"), 26);
    const int cl = element_lookup_partial("Cl1-");
    EXPECT_EQ(element_table[cl].symbol, "Cl1-");
    EXPECT_EQ(element_table[cl].charge, -1);
    EXPECT_EQ(element_index_of_symbol_text("Fe+3"), fe3);
}

TEST_F(AtomPropsFile, BlocksAfterHeaderAndComments) {
    write(std::string("XEN01 test\ntitle\n# one\n# two\n") + kIronBlock + kIronBlock);
    const auto err = load();
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_EQ(element_count, 2);
    EXPECT_EQ(element_table[1].symbol, "Fe");  // written "fe"
    EXPECT_EQ(z_index[26], 1);                 // the first of two entries of Z = 26
    EXPECT_FLOAT_EQ(element_table[1].xray_a[1], 7.3573f);
    EXPECT_FLOAT_EQ(element_table[1].xray_b[3], 76.8805f);
    EXPECT_FLOAT_EQ(element_table[1].electron_b[3], 0.8f);
    EXPECT_FLOAT_EQ(element_table[1].pair_line4[1], 3.204f);
    EXPECT_FLOAT_EQ(element_table[1].z_real, 26.0f);
}

TEST_F(AtomPropsFile, MoreThanTheInitialRoomLoads) {
    std::string text = "XEN01\ntitle\n";
    for (int i = 0; i < 235; ++i) text += kIronBlock;
    write(text);
    ASSERT_FALSE(load().error);
    EXPECT_EQ(element_count, 235);
    // 235 elements plus the placeholder at index 0.
    EXPECT_EQ(array_count(element_table), 236);
}

TEST_F(AtomPropsFile, BadLinesAreReportedWithTheirNumber) {
    struct Case { std::string text; int line; };
    std::string two_numbers_on_l4 = kIronBlock;
    // The 19 characters replaced are the whole L4 line, which loses its third number.
    two_numbers_on_l4.replace(two_numbers_on_l4.find("L4 -1.179 3.204 0.0"), 19, "L4 -1.179 3.204");
    const Case cases[] = {
        {std::string("XEN01\ntitle\nFe 26 55.8\n"), 3},                      // no comments: block at line 3
        {std::string("XEN01\ntitle\n# c\n# c\n") + two_numbers_on_l4, 8},   // first block at line 5
        {std::string("XEN01\ntitle\n") + kIronBlock + "Fe 26 1 2 x\n", 12},
    };
    for (const auto& c : cases) {
        write(c.text);
        const auto err = load();
        EXPECT_TRUE(err.error);
        EXPECT_EQ(err.message, line_error(c.line));
    }
}

TEST_F(AtomPropsFile, FailedReloadKeepsTheLoadedTable) {
    crystal_test::load_element_table();
    const int count = element_count;
    const std::string fe_name = element_table[26].element_name;

    // A file cut after line 5 of its second block: an error, not a short table.
    std::string cut = std::string("XEN01\ntitle\n") + kIronBlock;
    // Everything before "EA" is the first five lines of the block.
    std::string block = kIronBlock;
    cut += block.substr(0, block.find("EA"));
    write(cut);
    const auto err = load();
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, line_error(3 + 9 + 5));
    EXPECT_EQ(element_count, count);
    EXPECT_EQ(element_table[26].element_name, fe_name);
    EXPECT_EQ(z_index[26], 26);
    EXPECT_EQ(element_entry_of_symbol("Cl1-") > 103, true);
}

TEST_F(AtomPropsFile, MissingFileKeepsTheTable) {
    crystal_test::load_element_table();
    const int count = element_count;
    errormod::ERROR_TYPE err;
    read_atom_properties(path.string() + ".missing", err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("Message: ", 0), 0u);
    EXPECT_EQ(element_count, count);
    // Folder without its trailing separator: the name is appended as it is.
    EXPECT_EQ(atom_properties_file_name("/data/velmo  "), "/data/velmoAtomProperties.xen");
}

}  // namespace
