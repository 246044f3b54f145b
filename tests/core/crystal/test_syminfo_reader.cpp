#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"
#include "tests/core/crystal/spacegroup_record_text.hpp"
#include "tests/core/temp_folder.hpp"

using namespace spginfom;
namespace fs = std::filesystem;

namespace {

const char* kP21c =
    "begin_spacegroup\n"
    "number  14\n"
    "symbol Hall '-P 2ybc'\n"
    "symbol xHM  'P 1 21/c 1'\n"
    "symbol old  'p 1 21/c 1' 'P 21/c'\n"
    "symbol laue '-P 2y' '2/m'\n"
    "symbol patt '-P 2y' '2/m'\n"
    "symbol pgrp ' P 2y' '2/m'\n"
    "mapasu zero 0<=x<1; 0<=y<=1/4; 0<=z<1\n"
    "cheshire 0<=x<=1/2; 0<=y<=1/2; 0<=z<=1/2\n"
    "NUMBER 99\n"
    "symop x,y,z\n"
    "symop -x,y+1/2,-z+1/2\n"
    "symop -x,-y,-z\n"
    "symop x,-y+1/2,z+1/2\n"
    "cenop x,y,z\n"
    "end_spacegroup\n";

// Settings that share work with others: P 2/c has the rotations and the
// centring of P 21/c but other translations (other operator texts); C -1
// and A -1 have the same operators and as many centring vectors, but not
// the same ones (other origin shifts).
const char* kP2c =
    "begin_spacegroup\n"
    "number  13\n"
    "symbol xHM  'P 1 2/c 1'\n"
    "symop x,y,z\n"
    "symop -x,y,-z+1/2\n"
    "symop -x,-y,-z\n"
    "symop x,-y,z+1/2\n"
    "cenop x,y,z\n"
    "end_spacegroup\n";
const char* kC1bar =
    "begin_spacegroup\n"
    "number  2\n"
    "symbol xHM  'C -1'\n"
    "symop x,y,z\n"
    "symop -x,-y,-z\n"
    "cenop x,y,z\n"
    "cenop x+1/2,y+1/2,z\n"
    "end_spacegroup\n";
const char* kA1bar =
    "begin_spacegroup\n"
    "number  2\n"
    "symbol xHM  'A -1'\n"
    "symop x,y,z\n"
    "symop -x,-y,-z\n"
    "cenop x,y,z\n"
    "cenop x,y+1/2,z+1/2\n"
    "end_spacegroup\n";

class LibraryFile : public ::testing::Test {
protected:
    testfiles::TempFolder folder{"syminfo"};
    fs::path dir = folder.path();
    void SetUp() override { load_spacegroup_library(); }
    void TearDown() override {
        // the other tests use the real table
        errormod::ERROR_TYPE err;
        open_syminfo(kSyminfoPath, err);
        read_syminfo_library(err);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Reads `text` as a library; returns the error message ("" on success).
    std::string read(const std::string& text) {
        errormod::ERROR_TYPE err;
        open_syminfo(write("syminfo.lib", text), err);
        EXPECT_FALSE(err.error);
        read_syminfo_library(err);
        return err.error ? err.message : std::string();
    }
};

}  // namespace

TEST_F(LibraryFile, OneRecordIsCompletedFromItsLines) {
    ASSERT_EQ(read("# begin_spacegroup in a comment\n\n" + std::string(kP21c)), "");
    ASSERT_EQ(spacegroup_table.size(), 1u);
    const SPACEG_TYPE& g = spacegroup_table[0];
    EXPECT_EQ(g.n_operators, 4);
    EXPECT_EQ(g.centrosymmetry, 1);
    EXPECT_EQ(g.n_independent, 2);
    EXPECT_EQ(g.old_symbols[0], "P 21/c");  // the other name equals the xHM symbol but for case
    EXPECT_EQ(g.old_symbols[1], "");
    EXPECT_EQ(g.number, 14);  // "NUMBER" is not a keyword
    EXPECT_EQ(g.setting_code, "b1");
    EXPECT_EQ(g.hall_symbol, "-P 2ybc");
    EXPECT_EQ(g.patterson_symbol, "P2/m");
    EXPECT_EQ(g.schoenflies, "C2h^5");
    EXPECT_EQ(g.asu_text, "0<=x<1; 0<=y<=1/4; 0<=z<1");
    EXPECT_EQ(g.asu_upper, (Vec3{1, 0.25f, 1}));
    EXPECT_EQ(g.asu_upper_inclusive, (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(g.cheshire_upper, (Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(g.lattice_letter, 'P');
    EXPECT_EQ(g.operator_texts[1], "-x, y+1/2, -z+1/2");
    EXPECT_TRUE(g.is_standard);
    EXPECT_EQ(g.standard_index, 1);
    EXPECT_EQ(settings_by_number[13], std::vector<int>{1});
    EXPECT_EQ(g.csd_count, 279041);
    EXPECT_EQ(g.csd_rank, 1);
    EXPECT_NEAR(g.csd_percentage, 34.569f, 1e-3f);
}

// A record is the same read alone as beside settings that share its
// rotations, centring or operators, and it holds the operators its group
// has and no more.
TEST_F(LibraryFile, RecordsBesideTheirRelativesAsAlone) {
    const std::string records[] = {kP21c, kP2c, kC1bar, kA1bar};
    std::vector<std::string> alone;
    std::string all;
    for (const std::string& r : records) {
        ASSERT_EQ(read(r), "");
        alone.push_back(crystal_test::record_text(spacegroup_table[0]));
        all += r;
    }
    ASSERT_EQ(read(all + records[0]), "");
    ASSERT_EQ(spacegroup_table.size(), 5u);
    for (std::size_t k = 0; k < spacegroup_table.size(); ++k) {
        SPACEG_TYPE g = spacegroup_table[k];
        EXPECT_EQ(g.operators.held(), std::size_t(g.n_operators)) << k;
        EXPECT_EQ(g.operator_texts.held(), std::size_t(g.n_operators)) << k;
        // As read alone: record 1, the standard of its number.
        g.table_position = 0;
        g.standard_index = 1;
        g.is_standard = true;
        EXPECT_EQ(crystal_test::record_text(g), alone[k % 4]) << "record " << k + 1;
    }
    EXPECT_EQ(spacegroup_table[1].operator_texts[1], "-x, y, -z+1/2");
    EXPECT_NE(spacegroup_table[2].alternate_origins, spacegroup_table[3].alternate_origins);
}

// A symbol is looked up in the table as it was last read: a row found in an
// earlier table is not taken for it.
TEST_F(LibraryFile, SymbolsAreLookedUpInTheTableAsLastRead) {
    const auto row_of = [](const char* symbol) {
        SPACEG_TYPE g;
        bool found = false;
        get_spacegroup(g, found, std::nullopt, symbol);
        return found ? g.table_position : -1;
    };
    ASSERT_GT(row_of("P 1 21/c 1"), 0);  // the whole table: not its first row
    const int a1bar = row_of("A -1");    // a row of its own, or none
    ASSERT_EQ(read(std::string(kC1bar) + kP21c), "");
    EXPECT_EQ(row_of("P 1 21/c 1"), 1);
    EXPECT_EQ(row_of("-P 2ybc"), 1);
    ASSERT_EQ(read(kA1bar), "");
    EXPECT_EQ(row_of("P 1 21/c 1"), -1);
    EXPECT_EQ(row_of("A -1"), 0) << "row " << a1bar << " of the whole table";
}

TEST_F(LibraryFile, FaultyFilesAreRefusedAndTheTableKept) {
    ASSERT_EQ(read(std::string(kP21c) + kP21c), "");
    ASSERT_EQ(spacegroup_table.size(), 2u);
    std::string truncated(kP21c);
    truncated.resize(truncated.find("cenop"));
    struct Case {
        std::string text;
        std::string message_part;
    } cases[] = {
        {"# nothing here\n", "No space group found"},
        {std::string(kP21c) + truncated, "unexpected end of file in record 2"},
        {"begin_spacegroup\nsymop x,y,z\ncenop x,y,z\nend_spacegroup\n", "record 1 has no space-group number"},
        {"begin_spacegroup\nnumber 231\nsymop x,y,z\ncenop x,y,z\nend_spacegroup\n", "Bad space-group number '231'"},
        {"begin_spacegroup\nnumber 2\nsymop x,y,z\nsymop -x,-y;-z\ncenop x,y,z\nend_spacegroup\n",
         "Bad symmetry operator '-x,-y;-z' on line 4"},
        {"begin_spacegroup\nnumber 1\nsymop x,y,z\nend_spacegroup\n", "No centring operator"},
    };
    for (const Case& c : cases) {
        std::string message = read(c.text);
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_EQ(spacegroup_table.size(), 2u) << c.message_part;  // the loaded table stays
    }
    errormod::ERROR_TYPE err;
    open_syminfo((dir / "absent.lib").string(), err);
    EXPECT_EQ(err.message, "File " + (dir / "absent.lib").string() + " does not exist.");
}

TEST_F(LibraryFile, SearchInTheFileItself) {
    errormod::ERROR_TYPE err;
    open_syminfo(kSyminfoPath, err);
    SPACEG_TYPE g;
    bool found = false;
    int occurrence = 2;
    find_syminfo_group(g, found, 14, &occurrence);
    ASSERT_TRUE(found);
    EXPECT_EQ(occurrence, 3);
    EXPECT_EQ(g.hm_symbol, spacegroup_table[std::size_t(settings_by_number[13][1] - 1)].hm_symbol);
    find_syminfo_group(g, found, std::nullopt, nullptr, std::string_view("Fm3m"));
    ASSERT_TRUE(found);
    EXPECT_EQ(g.number, 225);
    find_syminfo_group(g, found, std::nullopt, nullptr, std::string_view("Pnnn"));
    ASSERT_TRUE(found);
    EXPECT_EQ(g.hm_symbol, "P n n n :2");
    std::vector<symmetry_operator> ops = g.operators.leading(std::size_t(g.n_operators));
    SPACEG_TYPE h;
    find_syminfo_group(h, found, std::nullopt, nullptr, std::nullopt, std::nullopt, &ops);
    ASSERT_TRUE(found);
    EXPECT_EQ(h.hm_symbol, "P n n n :2");
}

// Every field of every record of the library, and the lists of settings by
// number, as recorded from a reader that builds each record apart, with
// room for 192 operators, and works out every operator text and origin
// shift anew: records that hold only their operators and share that work
// change nothing in them.
TEST(SpaceGroupTable, EveryRecordOfTheLibraryAsRecorded) {
    errormod::ERROR_TYPE err;
    open_syminfo(kSyminfoPath, err);
    read_syminfo_library(err);
    ASSERT_FALSE(err.error) << err.message;
    std::ifstream recorded(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal/syminfo_table_digests.txt");
    ASSERT_TRUE(recorded) << "no recorded digests";
    std::vector<std::string> expected;
    for (std::string line; std::getline(recorded, line);)
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    std::vector<std::string> got;
    std::istringstream lines(crystal_test::table_digest_lines());
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), expected.size());
    int shown = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k], expected[k]);
        if (got[k] != expected[k] && k < spacegroup_table.size() && shown++ < 3)
            ADD_FAILURE() << "record " << k + 1 << " as read:\n" << crystal_test::record_text(spacegroup_table[k]);
    }
}

TEST(ChemicalTables, LoaderReadsBothFilesAndReportsTheFirstFailure) {
    errormod::ERROR_TYPE err;
    const std::string folder = std::string(VELMO_DATA_DIR) + "/";
    chemtables::load_chemical_tables(folder, err);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_EQ(spacegroup_table.size(), 540u);
    EXPECT_GT(elements::element_count, 90);
    const int count = elements::element_count;
    chemtables::load_chemical_tables(folder, err);  // a second load gives the same tables
    EXPECT_EQ(elements::element_count, count);
    EXPECT_EQ(spacegroup_table.size(), 540u);

    chemtables::load_chemical_tables(VELMO_DATA_DIR, err);  // no trailing separator
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("Message: ", 0), 0u) << err.message;

    const testfiles::TempFolder elements_folder("elements");
    const fs::path only_elements = elements_folder.path();
    fs::copy_file(folder + "AtomProperties.xen", only_elements / "AtomProperties.xen",
                  fs::copy_options::overwrite_existing);
    static int bond_calls = 0;
    chemtables::set_bond_table_init([] { ++bond_calls; });
    chemtables::load_chemical_tables(only_elements.string() + "/", err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "File " + only_elements.string() + "/syminfo.lib does not exist.");
    EXPECT_EQ(bond_calls, 0);
    chemtables::load_chemical_tables(folder, err);
    EXPECT_EQ(bond_calls, 1);
    chemtables::set_bond_table_init(nullptr);
}
