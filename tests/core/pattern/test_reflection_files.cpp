// Reflection-list readers: free format, fixed columns and CIF loops.
#include "core/pattern/reflection_files.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

namespace {

using reflection_type_util::ReflectionList;

// Gathers everything one reader call hands back through its reference arguments, so a test can
// check list, count, flags and error together. The count starts at -1, a value no read returns
// here, so the checks for 0 and 1 prove that the reader set it even when it failed.
struct Read {
    ReflectionList list;
    int count = -1;
    bool sigma = false, phase = false;
    errormod::ERROR_TYPE err;
};

// Passes a path, so the reader opens the file itself; the tests use it for files written by the
// fixture and for paths that do not exist.
Read read(const std::string& file, const std::string& kind) {
    Read r;
    reflfile::read_reflection_file(file, r.list, r.count, kind, r.sigma, r.phase, r.err);
    return r;
}

// A list in memory, named like a file.
struct Text {
    std::string name, body;
};

// Runs the same reader on text in memory. The name travels with the body because the error
// messages quote it, as in "reflection file bad.hkl".
Read read(const Text& t, const std::string& kind) {
    Read r;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(t.body, t.name);
    reflfile::read_reflection_file(source, r.list, r.count, kind, r.sigma, r.phase, r.err);
    return r;
}

TEST(ReflectionFiles, FreeFormatSkipsCommentsAndTakesOptionalSigma) {
    // Only two of the six lines are data. In the second one the fifth word is the uncertainty and
    // the words after it are ignored, even though they are not numbers.
    const auto f = fixture::write("free.hkl",
                                  "# header\n"
                                  "  1 0 0  120.5\n"
                                  "\n"
                                  "! note\n"
                                  "-2 1\t3 7.25 0.5 extra words\n"
                                  ">end\n");
    const Read r = read(f, "hkl");
    ASSERT_FALSE(r.err.error) << r.err.message;
    ASSERT_EQ(r.count, 2);
    ASSERT_EQ(r.list.size(), 2u);
    EXPECT_EQ(r.list[0].h, 1);
    EXPECT_FLOAT_EQ(r.list[0].fo, 120.5f);
    EXPECT_FLOAT_EQ(r.list[0].fc, 0.0f);  // four words: no uncertainty
    EXPECT_EQ(r.list[1].h, -2);
    EXPECT_EQ(r.list[1].k, 1);           // a tab separates like a blank
    EXPECT_EQ(r.list[1].l, 3);
    EXPECT_FLOAT_EQ(r.list[1].fo, 7.25f);
    EXPECT_FLOAT_EQ(r.list[1].fc, 0.5f);
    EXPECT_EQ(r.list[1].mult, 1);        // untouched fields keep their defaults
    EXPECT_FLOAT_EQ(r.list[1].stl2, 0.0f);
}

TEST(ReflectionFiles, BadRowsNameTheLineAndKeepEarlierRecords) {
    struct Case { const char* bad; };
    // In turn: too few words, an index that is not whole, a value that is not a number, and a
    // fifth word that is not a number. The uncertainty may be left out, but once present it must
    // be readable.
    for (const Case c : {Case{"1 2 3"}, Case{"1 2.5 3 10"}, Case{"1 2 3 ten"}, Case{"1 2 3 10 x"}}) {
        // The comment line counts towards the row number: the bad row is the second data row but
        // is reported as row 3.
        const Text f{"bad.hkl", std::string("# c\n1 1 1 50\n") + c.bad + "\n2 2 2 9\n"};
        const Read r = read(f, "hkl");
        SCOPED_TRACE(c.bad);
        ASSERT_TRUE(r.err.error);
        EXPECT_EQ(r.err.message, "Error reading row 3 in reflection file " + f.name + "\n" + c.bad);
        // Reading stops at the bad row, so the good row 2 2 2 after it is not taken.
        EXPECT_EQ(r.count, 1);
        ASSERT_EQ(r.list.size(), 1u);
        EXPECT_FLOAT_EQ(r.list[0].fo, 50.0f);
    }
}

TEST(ReflectionFiles, FixedColumnsWithImpliedDecimalsAndRoundedCode) {
    // 3I4 then F8.2 fields; "   12345" has no point and reads as 123.45.
    const std::string line1 = "   1  -2  10  1234.5     2.1";
    const std::string line2 = "  11   0   0   12345       5   179.6";
    const Text f{"list.fc", line1 + "\n" + line2 + "\n"};
    const Read fc = read(f, "fc");
    ASSERT_FALSE(fc.err.error) << fc.err.message;
    ASSERT_EQ(fc.count, 2);
    EXPECT_EQ(fc.list[0].h, 1);
    EXPECT_EQ(fc.list[0].k, -2);
    EXPECT_EQ(fc.list[0].l, 10);
    EXPECT_FLOAT_EQ(fc.list[0].fo, 1234.5f);
    EXPECT_FLOAT_EQ(fc.list[0].fc, 2.1f);
    EXPECT_EQ(fc.list[0].ph, 0);  // blank third field
    EXPECT_EQ(fc.list[1].h, 11);
    EXPECT_FLOAT_EQ(fc.list[1].fo, 123.45f);
    // The implied decimals apply to the second real as well: a bare 5 in the field becomes 5/100 =
    // 0.05.
    EXPECT_FLOAT_EQ(fc.list[1].fc, 0.05f);
    // 179.6 has its own point, so no decimals are implied; the code is rounded to the nearest
    // whole number, not cut to 179.
    EXPECT_EQ(fc.list[1].ph, 180);

    const Read shelx = read(f, "shelx");
    ASSERT_FALSE(shelx.err.error) << shelx.err.message;
    EXPECT_EQ(shelx.list[1].ph, 0);  // shelx ignores the third real

    // The kind is compared exactly: capitals select the free format, where
    // 12345 is read as it stands.
    const Read upper = read(f, "SHELX");
    ASSERT_FALSE(upper.err.error) << upper.err.message;
    // Split at blanks, the row gives the indices 11 0 0, then 12345 and 5; the sixth word, 179.6,
    // is ignored as extra text.
    EXPECT_FLOAT_EQ(upper.list[1].fo, 12345.0f);
    EXPECT_FLOAT_EQ(upper.list[1].fc, 5.0f);
}

TEST(ReflectionFiles, FixedColumnFieldThatCannotBeReadIsARowError) {
    // The x stands in the column field of k in the second row; the first row stays in the list.
    const Text f{"bad.shelx", "   1   2   3   10.00    1.00\n   1   x   3   10.00    1.00\n"};
    const Read r = read(f, "shelx");
    ASSERT_TRUE(r.err.error);
    EXPECT_NE(r.err.message.find("Error reading row 2"), std::string::npos);
    EXPECT_EQ(r.count, 1);
}

TEST(ReflectionFiles, MissingAndEmptyFiles) {
    const Read missing = read((fixture::dir() / "no_such.hkl").string(), "hkl");
    EXPECT_TRUE(missing.err.error);
    EXPECT_FALSE(missing.err.message.empty());
    // The count is set to 0 on a failed open and does not keep its starting -1.
    EXPECT_EQ(missing.count, 0);

    // A file without any record is an error too. No row failed, so the message names only the
    // file.
    const Text empty{"empty.hkl", ""};
    const Read r = read(empty, "hkl");
    EXPECT_TRUE(r.err.error);
    EXPECT_EQ(r.err.message, "Error reading from reflection file " + empty.name);

    const Read cif = read((fixture::dir() / "no_such.cif").string(), "cif");
    EXPECT_TRUE(cif.err.error);
    EXPECT_FALSE(cif.err.message.empty());
}

TEST(ReflectionFiles, CifFromFAndSigmaF) {
    // The list holds squared values, so F is converted on reading: 10 gives 100 and 4 gives 16.
    // The uncertainties follow as 2·10·0.5 = 10 and 2·4·0.25 = 2. The cell item before the loop
    // must not disturb the search for the columns.
    const auto f = fixture::write("f.cif",
                                  "data_x\n_cell_length_a 5.0\nloop_\n"
                                  "_refln_index_h\n_refln_index_k\n_refln_index_l\n"
                                  "_refln_F_meas\n_refln_F_sigma\n_refln_phase_calc\n"
                                  "1 0 0 10 0.5 90.7\n"
                                  "-1 2 3 4 0.25 180\n");
    const Read r = read(f, "cif");
    ASSERT_FALSE(r.err.error) << r.err.message;
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.list[1].h, -1);
    EXPECT_EQ(r.list[1].l, 3);
    EXPECT_FLOAT_EQ(r.list[0].fo, 100.0f);
    EXPECT_FLOAT_EQ(r.list[0].fc, 10.0f);  // σ(F²) = 2F·σ(F)
    EXPECT_FLOAT_EQ(r.list[1].fo, 16.0f);
    EXPECT_FLOAT_EQ(r.list[1].fc, 2.0f);
    // The CIF phase is cut to a whole number, 90.7 to 90, whereas the fc format rounds.
    EXPECT_EQ(r.list[0].ph, 90);
    EXPECT_TRUE(r.sigma);
    EXPECT_TRUE(r.phase);
}

TEST(ReflectionFiles, CifIntensityWithUndefinedSigmaColumn) {
    // A column holding "?" anywhere is ignored; the measured phase wins.
    const Text f{"i.cif",
                                  "data_x\nloop_\n"
                                  "_refln_index_h\n_refln_index_k\n_refln_index_l\n"
                                  "_refln_intensity_meas\n_refln_intensity_sigma\n"
                                  "_refln_phase_meas\n_refln_phase_calc\n"
                                  "1 1 1 250.5 ? 45 10\n"
                                  "2 0 0 80 3.0 270 10\n"};
    const Read r = read(f, "cif");
    ASSERT_FALSE(r.err.error) << r.err.message;
    ASSERT_EQ(r.count, 2);
    EXPECT_FLOAT_EQ(r.list[0].fo, 250.5f);
    // The second row has a readable 3.0, but the "?" in the first row discards the whole column,
    // so the uncertainty stays at its default and the sigma flag stays false.
    EXPECT_FLOAT_EQ(r.list[1].fc, 0.0f);
    EXPECT_FALSE(r.sigma);
    EXPECT_TRUE(r.phase);
    EXPECT_EQ(r.list[1].ph, 270);
}

TEST(ReflectionFiles, CifWithoutObservedValueFailsAndKeepsTheList) {
    const Text f{"calc.cif",
                                  "data_x\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
                                  "_refln_F_squared_calc\n1 0 0 5\n"};
    // The list is filled beforehand so that the test can tell a list left alone from one that was
    // cleared. A calculated value alone does not count as an observation, so the read fails.
    Read r;
    r.list.resize(3);
    r.count = 3;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(f.body, f.name);
    reflfile::read_reflection_file(source, r.list, r.count, "cif", r.sigma, r.phase, r.err);
    ASSERT_TRUE(r.err.error);
    EXPECT_EQ(r.err.message, "Error reading from reflection file " + f.name);
    EXPECT_EQ(r.list.size(), 3u);
}

}  // namespace
