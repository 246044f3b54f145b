/*
 * Checks the built-in bond valence table, the lookup that picks a row for a pair of atoms, the
 * text output, and two generators that build the rows from a parameter file. The fixture installs
 * the table once, and the tests then only read it. Rows are numbered from 1 in the expected values
 * and in bval_entry_oriented, while bval_table itself is indexed from 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/restraints/bond_valence.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/temp_folder.hpp"

using namespace bond_valence;

namespace {
class BondValence : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the tables are shared and need no reset
    // between tests.
    static void SetUpTestSuite() {
        install_bval_table();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }
};

struct Row { int n, z1, z2, v1, v2; float r0, b; };
}  // namespace

TEST_F(BondValence, TellingRowsOfTheBuiltInTable) {
    // Rows 37 and 41 share the same elements and valences but differ in r0, so the order of the
    // table matters to a lookup.
    const Row rows[] = {
        {1, 89, 8, 3, -2, 2.24f, 0.37f},     {11, 47, 35, 9, -1, 2.22f, 0.37f},
        {37, 95, 8, 5, -2, 2.07f, 0.35f},    {41, 95, 8, 5, -2, 2.12f, 0.37f},
        {376, 26, 8, 2, -2, 1.734f, 0.37f},  {383, 26, 8, 3, -2, 1.759f, 0.37f},
        {391, 26, 8, 6, -2, 1.76f, 0.35f},   {392, 26, 8, 9, -2, 1.795f, 0.3f},
        {450, 1, 8, 1, -2, 0.569f, 0.94f},   {720, 0, 8, 1, -2, 2.226f, 0.37f},
        {721, 0, 9, 1, -1, 2.129f, 0.37f},   {722, 0, 17, 1, -1, 2.619f, 0.37f},
        {758, 8, 8, -2, -2, 1.406f, 0.37f},  {1047, 14, 8, 4, -2, 1.624f, 0.37f},
        {1370, 40, 1, 4, -1, 1.79f, 0.37f},
    };
    for (const Row& r : rows) {
        const BOND_VALENCE_T& t = bval_table[r.n - 1];
        EXPECT_EQ(t.z1, r.z1) << r.n;
        EXPECT_EQ(t.z2, r.z2) << r.n;
        EXPECT_EQ(t.val1, r.v1) << r.n;
        EXPECT_EQ(t.val2, r.v2) << r.n;
        EXPECT_FLOAT_EQ(t.r0, r.r0) << r.n;
        EXPECT_FLOAT_EQ(t.b, r.b) << r.n;
        // Stored rows all carry code 1 and the range 1 to 3; a lookup that finds a row puts its
        // own code in the result.
        EXPECT_EQ(t.match_code, 1);
        EXPECT_FLOAT_EQ(t.rmin, 1.0f);
        EXPECT_FLOAT_EQ(t.rmax, 3.0f);
    }
}

TEST_F(BondValence, LookupWorkedExamples) {
    struct Case { int a, b, va, vb, row, code; bool reversed; };
    // Code 2 means that both valences match. Code 3 is the same pair with another valence: iron
    // asked for with 5 gets row 391, listed for 6, ahead of row 392 with 9. Code 4 is a match
    // through a row with valence 9, as row 11 for 47 and 35. Of the equal rows 37 and 41, the
    // first wins.
    const Case cases[] = {
        {26, 8, 3, -2, 383, 2, false}, {26, 8, 5, -2, 391, 3, false}, {47, 35, 1, -1, 11, 4, false},
        {8, 26, -2, 3, 383, 2, true},  {95, 8, 5, -2, 37, 2, false},  {0, 8, 1, -2, 720, 2, false},
        {26, 8, 2, -2, 376, 2, false},
    };
    for (const Case& c : cases) {
        BOND_VALENCE_T r;
        bval_lookup(r, c.a, c.b, c.va, c.vb);
        const BOND_VALENCE_T& row = bval_table[c.row - 1];
        EXPECT_EQ(r.match_code, c.code) << c.a << '-' << c.b << ' ' << c.va;
        // The result follows the order of the request, not of the table. Asking for 8, 26 finds
        // row 383, stored as 26, 8, and the valences come back swapped as -2, 3.
        EXPECT_EQ(r.z1, c.a);
        EXPECT_EQ(r.z2, c.b);
        EXPECT_EQ(r.val1, c.reversed ? row.val2 : row.val1);
        EXPECT_EQ(r.val2, c.reversed ? row.val1 : row.val2);
        EXPECT_FLOAT_EQ(r.r0, row.r0) << c.row;
        EXPECT_FLOAT_EQ(r.b, row.b);
    }
    BOND_VALENCE_T pm;
    bval_lookup(pm, 61, 17, 3, -1);
    EXPECT_FLOAT_EQ(pm.r0, 2.45f);  // first of the two (Pm, Cl, 3, -1) rows
}

TEST_F(BondValence, AbsentPairIsNeverBonded) {
    BOND_VALENCE_T r;
    bval_lookup(r, 11, 19, 1, 1);
    EXPECT_EQ(r.match_code, 1);
    EXPECT_EQ(r.z1, 11);
    EXPECT_EQ(r.z2, 19);
    EXPECT_EQ(r.val1, 0);
    EXPECT_EQ(r.val2, 0);
    EXPECT_EQ(r.r0, 0.0f);
    EXPECT_EQ(r.b, 0.0f);
    // With rmin 1 above rmax 0, no distance can fall inside the range, so a range test rejects the
    // pair without looking at the code.
    EXPECT_EQ(r.rmin, 1.0f);
    EXPECT_EQ(r.rmax, 0.0f);
}

TEST_F(BondValence, OrientedEntryAndPrinting) {
    BOND_VALENCE_T r;
    // The last argument is the atomic number to put first. Row 383 is stored as iron, oxygen, so
    // asking for 8 turns it round and moves the 3 to val2.
    bval_entry_oriented(r, 383, 8);
    EXPECT_EQ(r.z1, 8);
    EXPECT_EQ(r.val2, 3);
    // Numbers outside 1 to 1370 give a blank entry instead of reading beyond the table.
    bval_entry_oriented(r, 0, 8);
    EXPECT_EQ(r.z1, 0);
    bval_entry_oriented(r, 1371, 8);
    EXPECT_EQ(r.match_code, 1);

    // Labels are padded to six characters, which keeps the printed columns aligned.
    EXPECT_EQ(bval_label(11, 1), "Na    ");
    EXPECT_EQ(bval_label(26, 3), "Fe3+  ");
    EXPECT_EQ(bval_label(8, -2), "O2-   ");
    EXPECT_EQ(bval_label(17, -1), "Cl1-  ");
    EXPECT_EQ(bval_label(47, 9), "Ag9+  ");
    EXPECT_EQ(bval_label(53, 0), "I     ");

    std::ostringstream out;
    print_bval_entry(bval_table[382], out, true);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_NE(text.find("  Atom1           Atom2                  Ro        B       rmin      rmax\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Fe3+" + std::string(12, ' ') + "O2-" + std::string(18, ' ') + "1.759     0.370     1.000     3.000\n"),
              std::string::npos);
}

TEST(BondValenceGenerator, CommittedRowsMatchTheParameterFile) {
    const testfiles::TempFolder folder("bval");
    const std::string out = folder / "bval_rows_regenerated.cpp";
    const std::string cmd = "python3 " VELMO_SOURCE_DIR "/scripts/gen_bval_table.py " VELMO_SOURCE_DIR
                            "/tests/data/connect/bvparm2016.cif " VELMO_SOURCE_DIR "/data/AtomProperties.xen " +
                            out + " > /dev/null";
    // A trial run comes first, so a machine without python3 skips the test while an error in the
    // script itself still fails it.
    if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "python3 not available";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream a(out), b(VELMO_SOURCE_DIR "/core/restraints/bval_table_data.cpp");
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    // The whole text is compared, so a hand edit of the committed rows fails until the generator
    // produces the same.
    EXPECT_EQ(sa.str(), sb.str());
}

TEST_F(BondValence, CoreGeneratorWritesTheBuiltInRows) {
    const testfiles::TempFolder folder("bval");
    const std::string out = folder / "bval_rows_core.txt";
    // The return value is the number of rows written, which has to equal the size of the built-in
    // table.
    ASSERT_EQ(write_bval_table_source(VELMO_SOURCE_DIR "/tests/data/connect/bvparm2016.cif", out), kBvalTableSize);
    std::ifstream in(out);
    std::string line, first;
    std::getline(in, first);
    EXPECT_EQ(first, "   bval_table(1) = bond_valence_t(89, 8, 3, -2, 2.24, 0.37)");
    int n = 1;
    std::string last = first;
    while (std::getline(in, line)) {
        ++n;
        last = line;
        if (n == 720) { EXPECT_EQ(line, "   bval_table(720) = bond_valence_t(0, 8, 1, -2, 2.226, 0.37)"); }
    }
    EXPECT_EQ(last, "   bval_table(1370) = bond_valence_t(40, 1, 4, -1, 1.79, 0.37)");

    const std::string small = folder / "bval_small.cif";
    {
        std::ofstream f(small);
        f << "loop_\n _valence_param_details\nNa 1 O -2 1.80 0.37\nNa 1 O -2 1.803 0.37\nNa 1 O -2 1.9 0.37\n"
             "K 1 O -2 2.13 0.37\nNa 1 O -2 1.81 0.37\n# end\nLi 1 O -2 1.46 0.37\n";
    }
    EXPECT_EQ(write_bval_table_source(small, out), 3);  // line after the keyword skipped; repeats once
    // An input that cannot be opened is reported as 0 rows.
    EXPECT_EQ(write_bval_table_source(folder / "no/such/file.cif", out), 0);
}
