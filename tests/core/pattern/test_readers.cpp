/*
 * Checks the pattern readers from the outside: a file or a text goes in through the fixture, and
 * the pattern (`r`) and the outcome (`err`) that come back are compared with known values. The
 * extension of the name picks the format, unless a test hands over a code of its own. The tests
 * begin with the format table, go on to measured files and to small texts for the single formats,
 * and end with the stream entry and its building blocks. An outcome with `error` set means a
 * refused file, while `warning` goes with a pattern that was loaded, though cut or shorter than
 * its header says. Messages are compared as text, so rewording one in a reader breaks tests here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/util/fileutil.hpp"
#include "fixture.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readFile;
using fixture::readText;

namespace {

// Builds n counts from 100 upwards, with a line break after every per_line-th one: counts(12)
// gives "100 ... 109" on one line and "110 111" on the next. The closing line break comes on top,
// so an n that is a multiple of per_line, such as 990, ends in an empty line which the reader has
// to bear.
std::string counts(int n, int per_line = 10) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(100 + i) + ((i + 1) % per_line == 0 ? "\n" : " ");
    return s + "\n";
}

}  // namespace

TEST(PatternFormat, FromExtension) {
    // Upper and lower case mix in the extensions because case must not matter. The rows with code
    // 0 are the edge cases: no dot at all, nothing after the dot, an extension outside the table,
    // and a dot that belongs to the directory and not to the file name.
    struct Case { const char* name; int code; };
    const Case cases[] = {{"a.Xy", 3},   {"a.xye", 6},   {"a.gda", 4}, {"a.cif", 5},   {"a.RTV", 5},
                          {"a.pow", 14}, {"a.DAT", 14},  {"a.txt", 14}, {"a.uxd", 7},  {"a.cpi", 8},
                          {"a.xdd", 9},  {"a.dbw", 10},  {"a.xda", 11}, {"a.udf", 12}, {"a.XRDML", 13},
                          {"noext", 0},  {"ends.", 0},   {"a.raw", 0},  {"dir.v2/scan", 0}};
    for (const auto& c : cases) EXPECT_EQ(pattern_format_from_extension(c.name), c.code) << c.name;
    // Five of the rows' names are format names; the others name their row only.
    EXPECT_EQ(pattern_format_from_name("double "), 15);
    // Names are matched without regard to case, and the blank at the end of "double " above does
    // not count either.
    EXPECT_EQ(pattern_format_from_name("Counts"), 2);
    EXPECT_EQ(pattern_format_from_name("GSAS"), 4);
    // XRDML is the name of a row, but one that does not answer to its name; its extension still
    // leads to 13.
    EXPECT_EQ(pattern_format_from_name("XRDML"), 0);
    EXPECT_EQ(pattern_format_from_name("unknown"), 0);
}

// The format table: each row stands at its code, has a name of its own,
// its extensions and a format name lead back to it, and the dispatcher
// reads a text by the row's reader (a text of columns, one of counts after
// a range header, every other row of counts); a code with no row or no
// reader is no format.
TEST(PatternFormat, OneTableOfFormats) {
    std::set<std::string_view> names;
    for (const PatternFormatInfo& f : pattern_formats()) {
        // Compares addresses, not contents: the lookup by code has to return the row of the table
        // itself, so a copy would fail.
        EXPECT_EQ(pattern_format_info(f.code), &f);
        // Empty entries are passed over, since "scan." has no extension and would lead to 0
        // instead of the row's code.
        for (std::string_view ext : f.extensions)
            if (!ext.empty()) {
                EXPECT_EQ(pattern_format_from_extension("scan." + std::string(ext)), f.code) << ext;
            }
        EXPECT_FALSE(f.name.empty()) << f.code;
        // insert gives false in `second` when the name is already in the set, so a name used twice
        // fails here and is printed.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_EQ(pattern_format_from_name(f.name), f.by_name ? f.code : kFormatUnknown) << f.name;
        // The rows below kFormatCounts hold a place in the table and have no reader; from that
        // code on a reader is required.
        EXPECT_EQ(f.read == nullptr, f.code < kFormatCounts) << f.code;
    }
    EXPECT_EQ(names,
              (std::set<std::string_view>{"UNKNOWN", "UNUSED", "COUNTS", "XY", "GSAS", "CIF", "XYE", "UXD", "CPI",
                                          "XDD", "DBW", "XDA", "UDF", "XRDML", "COLUMNS OR COUNTS", "DOUBLE"}));
    EXPECT_EQ(pattern_formats().size(), 16u);
    const std::string columns = "10.00 5\n10.02 7\n10.04 9\n";
    // From 10 to 10.06 in steps of 0.02 there are 0.06 / 0.02 + 1 = 4 points, one for each of the
    // four counts.
    const std::string rangeCounts = "10 0.02 10.06\n1 2\n3 4\n";
    // The rows refer to the two strings above instead of copying them, so the strings must outlive
    // the array. kFormatDouble gets 2 points from the text that gives 4 elsewhere: it reads "1 2",
    // passes over "3 4", and so ends at 10.02.
    const struct {
        int code;
        const std::string& text;
        std::size_t points;
        float last;
    } cases[] = {{kFormatXY, columns, 3, 10.04f},          {kFormatXYE, columns, 3, 10.04f},
                 {kFormatColumnsOrCounts, columns, 3, 10.04f}, {kFormatCounts, rangeCounts, 4, 10.06f},
                 {kFormatDBW, rangeCounts, 4, 10.06f},     {kFormatDouble, rangeCounts, 2, 10.02f},
                 {kFormatColumnsOrCounts, rangeCounts, 4, 10.06f}};
    for (const auto& c : cases) {
        // The extension "none" stands for no format, so only the code handed over can have picked
        // the reader.
        const Read read = readText("scan.none", c.text, c.code);
        ASSERT_FALSE(read.err.error) << c.code << ": " << read.err.message;
        EXPECT_EQ(read.r.points.size(), c.points) << c.code;
        EXPECT_FLOAT_EQ(read.r.last, c.last) << c.code;
    }
    // Both ways to have no reader: -1 and 16 lie outside the table of codes 0 to 15, while 0 and 1
    // have a row but nothing to read with. The text itself is good, so the refusal can come only
    // from the code.
    for (int code : {-1, 0, 1, 16}) {
        const Read read = readText("scan.none", columns, code);
        EXPECT_TRUE(read.err.error) << code;
        // "Unknown File Type." is 18 characters long; what follows it in the message is not
        // compared here.
        EXPECT_EQ(read.err.message.substr(0, 18), "Unknown File Type.") << code;
    }
}

// Real measured files: the points, range and radiation each should give.
TEST(PatternReaders, RealFiles) {
    // A zero in y0 or ylast means that the value is not checked, not that a count of zero is
    // expected. In the same way lambda counts only when nwave is above zero.
    struct Case {
        const char* file;
        std::size_t n;
        float first, last, step;
        int nwave;
        float lambda;
        float y0, ylast;
    };
    // Where a file gives only the ends of its range, the expected step is the range over the
    // number of intervals, one less than the points: (79.9739 - 5.0263) / 1427 = 0.05252. Where
    // start and step are given, the end is worked out the other way: 20 + 0.016455 * 3944 =
    // 84.8985.
    const Case cases[] = {
        {"7059.xrdml", 1428, 5.02626056f, 79.97390916f, (79.97390916f - 5.02626056f) / 1427, 1, 1.540598f, 3383, 571},
        {"TiO2-ZnO-2min.xrdml", 2071, 10.02173288f, 99.99585608f, (99.99585608f - 10.02173288f) / 2070, 1, 1.540598f,
         1946, 236},
        {"empyrean.xrdml", 196, 30.05f, 41.75f, 0.06f, 1, 1.540598f, 8, 6},
        {"7059.udf", 1428, 5.02626f, 5.02626f + 0.05252112726f * 1427, 0.05252112726f, 1, 1.540598f, 3383, 571},
        {"7059.xy", 1428, 5.02626056f, 79.97390916f, (79.97390916f - 5.02626056f) / 1427, 0, 0, 3383, 571},
        {"PD-01-02-2.UXD", 3945, 20.0f, 20.0f + 0.016455f * 3944, 0.016455f, 3, 1.5406f, 2782, 2800},
        {"PBSO4.XRA.gda", 6001, 10.0f, 160.0f, 0.025f, 0, 0, 0, 0},
        {"A_SI3N4.XRA.gda", 5500, 10.0f, 119.98f, 0.02f, 0, 0, 0, 0},
        {"pbso4-x.dat", 6001, 10.0f, 160.0f, 0.025f, 0, 0, 179, 0},
        {"xy_text.txt", 4001, 20.0f, 100.0f, 0.02f, 0, 0, 49, 0},
        {"La2O3junio3_xy.XY", 3046, 10.0234f, 89.9868f, 0.0262606f, 0, 0, 0, 0},
        {"with_sigma.txt", 3, 20.0f, 20.04f, 0.02f, 0, 0, 49, 31},
    };
    for (const auto& c : cases) {
        const Read rd = readFile(fixture::real(c.file));
        ASSERT_FALSE(rd.err.error) << c.file << ": " << rd.err.message;
        // Stops the whole test on a wrong count. The comparisons further down rely on this,
        // because they index several patterns with the size of one.
        ASSERT_EQ(rd.r.points.size(), c.n) << c.file;
        EXPECT_NEAR(rd.r.first, c.first, 1e-4f) << c.file;
        // The end gets a wider margin than the start, since a small rounding error in the step is
        // multiplied by the number of steps: 1e-6 over 1427 steps already makes 1.4e-3.
        EXPECT_NEAR(rd.r.last, c.last, 2e-3f) << c.file;
        EXPECT_NEAR(rd.r.step, c.step, 1e-5f) << c.file;
        // Exact on purpose: `last` has to be the x of the last point loaded, not a value taken
        // over from a header.
        EXPECT_EQ(rd.r.last, rd.r.points.back().x) << c.file;
        EXPECT_EQ(rd.r.nwave, c.nwave) << c.file;
        if (c.nwave > 0) { EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.lambda) << c.file; }
        if (c.y0 > 0) { EXPECT_EQ(rd.r.points.front().y, c.y0) << c.file; }
        if (c.ylast > 0) { EXPECT_EQ(rd.r.points.back().y, c.ylast) << c.file; }
        // Equal neighbours pass; only a step backwards fails.
        for (std::size_t i = 1; i < rd.r.points.size(); ++i)
            ASSERT_GE(rd.r.points[i].x, rd.r.points[i - 1].x) << c.file << " point " << i;
    }
    // One scan in three formats gives the same intensities.
    const Read a = readFile(fixture::real("7059.xrdml")), b = readFile(fixture::real("7059.udf")),
               c = readFile(fixture::real("7059.xy"));
    // The size of one pattern serves for all three, as the table above has already held each of
    // them to 1428 points.
    for (std::size_t i = 0; i < a.r.points.size(); ++i) {
        ASSERT_EQ(a.r.points[i].y, b.r.points[i].y) << i;
        ASSERT_EQ(a.r.points[i].y, c.r.points[i].y) << i;
    }
    // The GSAS and the counts form of the PbSO4 round robin agree point by
    // point, but for two counts that differ in the files themselves.
    const Read g = readFile(fixture::real("PBSO4.XRA.gda")), d = readFile(fixture::real("pbso4-x.dat"));
    for (std::size_t i = 0; i < g.r.points.size(); ++i) {
        // These two points lie at 10 + 5335 * 0.025 = 143.375 and 10 + 5749 * 0.025 = 153.725
        // degrees. The first is pinned below with both its values, so that the exception stays
        // tied to the data and does not hide a shift of the points.
        if (i == 5335 || i == 5749) continue;
        ASSERT_EQ(g.r.points[i].y, d.r.points[i].y) << i;
        ASSERT_NEAR(g.r.points[i].x, d.r.points[i].x, 1e-4f) << i;
    }
    EXPECT_EQ(g.r.points[5335].y, 275.0f);
    EXPECT_EQ(d.r.points[5335].y, 278.0f);
    // UXD wavelengths with their fixed ratios; _WLRATIO gives the second.
    const Read u = readFile(fixture::real("PD-01-02-2.UXD"));
    EXPECT_FLOAT_EQ(u.r.wavelengths[1], 1.54439f);
    EXPECT_FLOAT_EQ(u.r.ratios[1], 0.5f);
    EXPECT_FLOAT_EQ(u.r.ratios[2], 0.2f);
}

TEST(PatternReaders, RealFilesRefusedWithReason) {
    // Only the start of the message is given, because the rest may depend on where the file lies.
    struct Case { const char* file; const char* start; };
    const Case cases[] = {
        {"BT86_.UXD", "Error reading file: \n"},  // data after _2THETACOUNTS, not _COUNTS
        {"PD-01-02-1.dat", "It expects 2theta min., 2theta step, 2theta max. before the countings"},
        {"pesa.txt", "The lines of this file end with carriage returns alone"},
    };
    for (const auto& c : cases) {
        const Read rd = readFile(fixture::real(c.file));
        ASSERT_TRUE(rd.err.error) << c.file;
        // rfind with position 0 tries the match at the very beginning only, so 0 means "starts
        // with" and anything else gives npos. The later tests use the same idiom.
        EXPECT_EQ(rd.err.message.rfind(c.start, 0), 0u) << c.file << ": " << rd.err.message;
    }
}

TEST(PatternReaders, DispatchErrors) {
    const std::string missing = (fixture::dir() / "missing.xy").string();
    Read rd = readFile(missing);
    EXPECT_EQ(rd.err.message, "Cannot open " + missing + "\n Message: No such file or directory");
    // At any length of the path: the file named once, the reason whole.
    for (const auto& [path, reason] : {std::pair{(fixture::dir() / (std::string(200, 'a') + "/x.xy")).string(),
                                                 "No such file or directory"},
                                       std::pair{(fixture::dir() / (std::string(40000, 'a') + ".xy")).string(),
                                                 "File name too long"}}) {
        // The first path fails because its directory does not exist, although its name of 200
        // characters is allowed. The second has a single name of 40000 characters, beyond what the
        // file system takes, so the system gives another reason.
        rd = readFile(path);
        EXPECT_EQ(errormod::error_text(rd.err), "Cannot open " + path + "\n Message: " + reason) << path.size();
    }
    // The content is a plain row of two columns, yet the file is refused: without an extension no
    // reader is chosen, and the content is not tried.
    const std::string noext = fixture::write("noext", "10 20\n");
    rd = readFile(noext);
    EXPECT_EQ(rd.err.message, "Unknown File Type.\nFile: " + noext);
}

TEST(ColumnReader, Messages) {
    // Row numbers count the lines of the file, not the data rows: in short.xy the blank line and
    // the comment count too, so the lone "11" is row 4 though it is only the second row of data.
    // In indented.xy the mark does not stand in the first column, and after the data have begun
    // such a line is taken for a row and refused.
    fixture::expectRefused({
        {"empty.xy", "", "The file is empty\nFile: empty.xy"},
        {"comments.xy", "# a\n! b\n> c\n\n", "Error reading from file comments.xy"},
        {"header.xy", "2theta counts\n10 1\n",
         "Error reading row 1\n2theta counts\nThe row is a text header (column names), not 2theta and intensity"},
        {"short.xy", "10 1\n\n# c\n11\n", "Error reading row 4\n11"},
        {"indented.xy", "10 1\n #c\n", "Error reading row 2\n#c"},
        {"down.xy", "10 1\n11 2\n10.5 3\n",
         "Error reading column of 2theta\nLine 3: the 2theta 10.5 is below the 11 of line 2\nFile: down.xy"},
        // Not columns and not counts: only the counts reader's outcome is reported.
        {"header.dat", "2theta counts\n10 1\n",
         "Line 1: '2theta counts' is a text header (column names), not 2theta min., 2theta step, 2theta max. "
         "before the countings\nFile: header.dat"},
    });
}

TEST(ColumnReader, WavelengthCommentsAndSpacing) {
    // The lone number before the first data row is the wavelength, not a broken row. An indented
    // comment is accepted here because it stands before the data, while the one between the rows
    // begins in the first column.
    const Read rd = readText("wl.xye", "  # indented comment\n! x\n1.5406\n10 5 1\n\n# inside\n10.25 6\n10.5 7 2 3\n11.5 8\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    ASSERT_EQ(rd.r.points.size(), 4u);
    EXPECT_EQ(rd.r.nwave, 1);
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.5406f);
    // This row has four columns; the intensity is still the second.
    EXPECT_EQ(rd.r.points[2].y, 7.0f);
    // The steps are 0.25, 0.25 and 1, so the mean is (11.5 - 10) / 3 = 0.5, which is equal to none
    // of them.
    EXPECT_FLOAT_EQ(rd.r.step, 0.5f);  // mean spacing of unequal steps
    EXPECT_EQ(rd.r.first, 10.0f);
    EXPECT_EQ(rd.r.last, 11.5f);
    // Column text in a counts file with its range header: DAT falls back.
    const Read dat = readText("fall.dat", "Title line\n10.0 0.5 11.0\n5 6 7\n");
    ASSERT_FALSE(dat.err.error) << dat.err.message;
    // Read as a range, "10.0 0.5 11.0" gives (11 - 10) / 0.5 + 1 = 3 points, which matches the
    // three counts.
    EXPECT_EQ(dat.r.points.size(), 3u);
}

TEST(CountsReader, HeaderAndCounts) {
    // The header asks for (30 - 10) / 0.02 + 1 = 1001 points, so 1005 counts leave four over. The
    // word after the three numbers does not disturb the header.
    Read rd = readText("a.dbw", "10.0 0.02 30.0 title\n" + counts(1005));
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 1001u);  // surplus counts dropped, with a warning
    EXPECT_TRUE(rd.err.warning);
    rd = readText("b.dbw", "10.0 0.02 30.0\n" + counts(990));
    EXPECT_EQ(rd.r.points.size(), 990u);
    // With 990 counts the scan ends at 10 + 0.02 * 989 = 29.78 and not at the 30 of the header.
    // The comparison is exact, so the reader has to reach the same float as this product and sum.
    EXPECT_EQ(rd.r.last, 10.0f + 0.02f * 989.0f);
    EXPECT_TRUE(rd.err.warning);
    // Exactly 1001 counts: neither a surplus nor a gap, and so no warning. This holds the rounding
    // of the range to the right whole number, since 20 / 0.02 is not exact in float.
    rd = readText("e.dbw", "10.0 0.02 30.0\n" + counts(1001));
    EXPECT_FALSE(rd.err.warning) << rd.err.message;
    // A word among the counts refuses the file with its line.
    rd = readText("c.dbw", "10.0 1.0 20.0\n1 2 3\n4 5 x\n6 7\n");
    EXPECT_TRUE(rd.err.error);
    EXPECT_EQ(rd.err.message.rfind("Line 3: 'x' is not a count", 0), 0u) << rd.err.message;
    // Alternate lines: every other line is passed over.
    rd = readText("d.dat", "10.0 1.0 13.0\n1 2\nskip me\n3 4\n", kFormatDouble);
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    // The range needs (13 - 10) / 1 + 1 = 4 points, two from the second line and two from the
    // fourth. The code passed in overrides the .dat extension.
    EXPECT_EQ(rd.r.points.size(), 4u);
    EXPECT_EQ(rd.r.points[2].y, 3.0f);
}

TEST(CountsReader, Messages) {
    // The common end of the messages that quote the range back to the user.
    const std::string bad = "\nPlease insert correct 2theta min., 2theta step, 2theta max. before the countings or "
                            "select the correct format of file";
    struct Case { const char* name; const char* text; std::string message; };
    // In n3 the range of 0.01 is shorter than one step of 0.02, so it holds no second point; in n4
    // a step of 0 would give no finite number of points. The quoted values show how numbers are
    // printed: whole ones bare, others with six decimals.
    const Case cases[] = {
        {"n1.dbw", "title\n", "Unexpected end-of-file: file\nn1.dbw"},
        {"n2.dbw", "10 0.02\n1 2 3\n", "It expects 2theta min., 2theta step, 2theta max. before the countings"},
        {"n3.dbw", "10 0.02 10.01\n1 2 3\n", "2theta min =10\n2theta max. =10.010000\n2theta step =0.020000" + bad},
        {"n4.dbw", "10 0 20\n1 2 3\n", "2theta min =10\n2theta max. =20\n2theta step =0" + bad},
        // A scan that runs downwards is refused rather than loaded backwards.
        {"n5.dbw", "30 -0.5 20\n1 2 3\n", "2theta min =30\n2theta max. =20\n2theta step =-0.500000" + bad},
        {"n6.dbw", "10 0.5 20\nnone\n", "Error reading file: \nn6.dbw\nLine 2: 'none' is not a count"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message, c.message) << c.name;
    }
}

TEST(GsasReader, LayoutsAndMessages) {
    // STD: ten 8-character fields, the first two characters of each skipped.
    std::string std10 = "title\nBANK 1 12 2 CONST 500.00 2.00 0 0 STD\n";
    std::string line;
    // Each field is two characters to skip, a number set right in five, and a blank: " 1    3 "
    // for i = 3. The leading 1 must not reach the value, or the 3 would become a much larger
    // number. Ten fields make exactly 80 characters.
    for (int i = 0; i < 10; ++i) line += " 1" + std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i) + " ";
    std::string l2;
    for (int i = 0; i < 10; ++i) l2 += " 1    77";
    Read rd = readText("s.gda", std10 + line.substr(0, 80) + "\n" + l2 + "\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    ASSERT_EQ(rd.r.points.size(), 12u);
    // The BANK line gives start and step in hundredths of a degree: 500.00 becomes 5.0, and 2.00
    // becomes 0.02.
    EXPECT_FLOAT_EQ(rd.r.first, 5.0f);
    EXPECT_FLOAT_EQ(rd.r.step, 0.02f);
    EXPECT_EQ(rd.r.points[3].y, 3.0f);
    // Twelve channels take all ten fields of the first line and two of the second, so index 11 is
    // the second field there.
    EXPECT_EQ(rd.r.points[11].y, 77.0f);
    // ESD: five value/uncertainty pairs of 16 characters.
    rd = readText("e.gda",
                  "BANK 1 5 1 CONST 1000 2.5 0 0 ESD\n    10.0     1.0    20.0     2.0    30.0     3.0"
                  "    40.0     4.0    50.0     5.0\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    // The fifth value and not its uncertainty, which would be 5; mixing up the columns of the
    // pairs shows here.
    EXPECT_EQ(rd.r.points[4].y, 50.0f);
    EXPECT_FLOAT_EQ(rd.r.first, 10.0f);
    // A bank that ends early loads shorter, with a warning.
    rd = readText("t.gda", "BANK 1 30 3 CONST 1000 2 0 0 STD\n" + l2 + "\n");
    EXPECT_FALSE(rd.err.error);
    EXPECT_TRUE(rd.err.warning);
    // One line of ten fields stands where the BANK line promises 30 channels, and the ten are
    // kept.
    EXPECT_EQ(rd.r.points.size(), 10u);

    struct Case { const char* name; const char* text; std::string message; };
    // The last row has a good BANK line with no data after it. Unlike a bank that ends early this
    // is an error, since there is nothing to load.
    const Case cases[] = {
        {"m1.gda", "no bank here\n", "It doesn't seem GSAS file"},
        {"m2.gda", "BANK 1 10 1 RALF 500 2 0 0 STD\n", "Cannot read GSAS file with BINTYP=RALF"},
        {"m3.gda", "BANK 1 10 1 CONST 500 2 0 0 FXYE\n", "Cannot read GSAS file with keyword TYPE=FXYE"},
        {"m4.gda", "BANK 1 0 0 CONST 500 2 0 0 STD\n",
         "Line 1 (BANK): the number of channels '0' is not a positive whole number\nFile: m4.gda"},
        {"m5.gda", "BANK 1 10 1 CONST 500 2 0 0 STD\n", "Error reading file: \nm5.gda"},
    };
    for (const auto& c : cases) {
        rd = readText(c.name, c.text);
        ASSERT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message, c.message) << c.name;
    }
}

TEST(InstrumentReaders, SmallFiles) {
    // UXD with lower-case keys.
    Read rd = readText("a.uxd", "_wl1 = 1.5406\n_WL2=1.5444\n_start=10\n_STEPSIZE=0.5\n_COUNTS\n 1 2 3\n 4\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.nwave, 2);
    // The text gives no ratio for the second wavelength, so the reader supplies 0.5.
    EXPECT_EQ(rd.r.ratios[1], 0.5f);
    EXPECT_EQ(rd.r.points.size(), 4u);
    // Four counts from 10 in steps of 0.5 end at 10 + 3 * 0.5 = 11.5, counted over both lines.
    EXPECT_EQ(rd.r.last, 11.5f);
    // CPI: start, step and wavelength on lines 2, 4 and 6.
    rd = readText("a.cpi", "SIETRONICS XRD SCAN\n10.00\nanything\n0.02\nx\n1.5406\nCu\nSCANDATA\n5\n6\n7\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 3u);
    // Three counts after the SCANDATA marker: 10 + 2 * 0.02 = 10.04.
    EXPECT_FLOAT_EQ(rd.r.last, 10.04f);
    EXPECT_EQ(rd.r.wavelengths[0], 1.5406f);
    // XDD: a comment block, then start step end; every count is a point.
    rd = readText("a.xdd", "/* a comment\nsecond line */\n10 0.5 12\n1 2 3 4 5\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 5u);
    // XDA: two title lines, then start end step.
    rd = readText("a.xda", "t1\nt2\n10 80 0.02\n1 2 3\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 3u);  // fewer counts than the header's 3501: shorter, with a warning
    EXPECT_TRUE(rd.err.warning);
    // Holds the order of the header: here the step is the third number, whereas the .xdd text
    // above has it second. Taken in that order, 80 would be the step.
    EXPECT_FLOAT_EQ(rd.r.step, 0.02f);
    // UDF: the counts on the line with the closing slash are kept.
    rd = readText("a.udf", "LabdaAlpha1, 1.54060,/\nDataAngleRange, 5.0000, 5.0800,/\nScanStepSize, 0.020,/\n"
                           "RawScan\n 1, 2, 3,\n 4, 5,/\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    // The range of 0.08 at a step of 0.02 asks for 5 points, so losing the "4, 5,/" line would
    // leave 3.
    EXPECT_EQ(rd.r.points.size(), 5u);
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.5406f);
    EXPECT_EQ(rd.r.first, 5.0f);
    EXPECT_FLOAT_EQ(rd.r.step, 0.02f);

    struct Case { const char* name; const char* text; const char* lead; };
    const Case failing[] = {
        {"b.uxd", "_WL1 1.5406\n_COUNTS\n1 2\n", "Line 1: _WL1 has no value"},  // key without "="
        {"c.uxd", "_START=10\n_STEPSIZE=0.5\n", "Error reading file: \nc.uxd"},  // no _COUNTS
        {"b.cpi", "t\n10\nx\nstep?\nx\n1.54\nSCANDATA\n1\n", "Line 4: the step 'step?' is not a number\nFile: b.cpi"},
        {"c.cpi", "t\n10\nx\n0.02\nx\n1.54\n SCANDATA\n1\n", "Error reading file: \nc.cpi"},  // indented marker
        {"b.udf", "ScanStepSize,/\nRawScan\n1,2,/\n", "Line 1: ScanStepSize gives 0 values"},
        {"b.xdd", "title\n10 0.5 11\nnone\n", "Error reading file: \nb.xdd"},
    };
    for (const auto& c : failing) {
        rd = readText(c.name, c.text);
        ASSERT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message.rfind(c.lead, 0), 0u) << rd.err.message;
        // The lead of some rows does not hold the file name, so it is looked for in the whole
        // message.
        EXPECT_NE(rd.err.message.find(c.name), std::string::npos) << rd.err.message;
    }
}

TEST(XrdmlReader, FirstTwoThetaScan) {
    // The Omega range stands first on purpose: a reader that took the first positions element
    // would run from 1 to 2 instead of from 10 to 80.
    const std::string head =
        "<?xml version=\"1.0\"?>\n<xrdMeasurements>\n<usedWavelength intended=\"K-Alpha 1\">\n"
        "<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n</usedWavelength>\n<dataPoints>\n"
        "<positions axis=\"Omega\" unit=\"deg\">\n<startPosition>1</startPosition>\n<endPosition>2</endPosition>\n"
        "</positions>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
        "<endPosition>80</endPosition>\n</positions>\n";
    std::string values;
    // All 3501 values go on a single line of about 9800 characters, so a reader with a short line
    // buffer would lose points.
    for (int i = 0; i < 3501; ++i) values += std::to_string(i % 50) + " ";
    Read rd = readText("a.xrdml", head + "<intensities unit=\"counts\">" + values + "</intensities>\n</dataPoints>\n"
                                 "<dataPoints>\n<counts>1 2</counts>\n</dataPoints>\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    // The two counts of the second dataPoints block must neither be added nor replace the first
    // scan.
    ASSERT_EQ(rd.r.points.size(), 3501u);
    EXPECT_FLOAT_EQ(rd.r.step, 0.02f);
    // The step comes from the range, 70 / 3500 = 0.02, and the end is built from it again. The
    // exact comparison holds the reader to this float arithmetic, not to the 80 of the file.
    EXPECT_EQ(rd.r.last, 10.0f + 3500.0f * ((80.0f - 10.0f) / 3500.0f));
    EXPECT_EQ(rd.r.nwave, 1);
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.540598f);
    EXPECT_EQ(rd.r.ratios[0], 1.0f);

    // No quoted attribute on usedWavelength: no wavelength.
    rd = readText("b.xrdml", "<usedWavelength>\n<kAlpha1>1.54</kAlpha1>\n<dataPoints>\n<positions axis=\"2Theta\">\n"
                             "<startPosition>10</startPosition>\n<endPosition>11</endPosition>\n<counts>1 2 3</counts>\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    // The kAlpha1 value is there but is not used. The same text also shows that a counts element
    // serves as well as an intensities one.
    EXPECT_EQ(rd.r.nwave, 0);

    const std::string name = "c.xrdml";
    rd = readText("c.xrdml", head + "<intensities>1 2\n3 4</intensities>\n");  // list broken over lines
    // The list has to open and close on one line; a broken one is refused as a whole rather than
    // loaded with its first part.
    EXPECT_EQ(rd.err.message, "Error reading file: \n" + name);
    // Without a 2Theta range the abscissae cannot be built.
    rd = readText("d.xrdml", "<dataPoints>\n<intensities>1 2 3</intensities>\n");
    EXPECT_TRUE(rd.err.error);
    EXPECT_EQ(rd.err.message.rfind("No 2Theta scan range", 0), 0u);
    rd = readText("e.xrdml", head + "<intensities>7</intensities>\n");
    // The step is the range over one less than the number of values, which for a single value
    // would be a division by zero.
    EXPECT_TRUE(rd.err.error);
}

// Every measured file in the shared collection either loads as an ascending
// scan or is refused with a message.
TEST(PatternReaders, SharedCollectionSweep) {
    const std::filesystem::path root = std::string(VELMO_SHARED_DATA_DIR) + "/patterns";
    // The collection need not be present, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no shared data on this machine";
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        // Directories and the notes and tables lying among the scans are not patterns, so they are
        // left out before the count.
        if (!e.is_regular_file() || ext == ".md" || ext == ".csv") continue;
        ++files;
        const Read rd = readFile(e.path().string());
        if (rd.err.error) {
            EXPECT_FALSE(rd.err.message.empty()) << e.path();
            continue;
        }
        // A pattern that loads needs two points at least, as a single one defines no step.
        ASSERT_GE(rd.r.points.size(), 2u) << e.path();
        for (std::size_t i = 1; i < rd.r.points.size(); ++i)
            ASSERT_GE(rd.r.points[i].x, rd.r.points[i - 1].x) << e.path();
    }
    // Without this an empty folder would pass, as the loop would check nothing.
    EXPECT_GT(files, 0);
}

// The file entry and the text entry give the same pattern for the same
// bytes, and the building blocks leave the text where they stopped.
TEST(PatternReaders, FileAndTextEntriesAgree) {
    const char* const files[] = {"7059.xrdml", "7059.udf", "PD-01-02-2.UXD", "PBSO4.XRA.gda", "7059.xy", "pbso4-x.dat"};
    for (const char* file : files) {
        const std::string path = fixture::real(file);
        const Read fromFile = readFile(path);
        ASSERT_FALSE(fromFile.err.error) << file << ": " << fromFile.err.message;
        // Opened as binary so that the line ends reach the reader as they stand in the file,
        // without translation on any platform.
        std::ifstream in(path, std::ios::binary);
        fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::from_stream(in, path);
        Read fromText;
        // This entry is told the format by its caller, so the test works it out from the extension
        // first.
        read_observed_pattern(source, pattern_format_from_extension(path), fromText.r, fromText.err);
        ASSERT_FALSE(fromText.err.error) << file;
        ASSERT_EQ(fromText.r.points.size(), fromFile.r.points.size()) << file;
        for (std::size_t i = 0; i < fromFile.r.points.size(); ++i) {
            // No tolerance: both ways read the same bytes, so even the last bit of a float has to
            // agree.
            ASSERT_EQ(fromText.r.points[i].x, fromFile.r.points[i].x) << file << " " << i;
            ASSERT_EQ(fromText.r.points[i].y, fromFile.r.points[i].y) << file << " " << i;
        }
        EXPECT_EQ(fromText.r.step, fromFile.r.step) << file;
        EXPECT_EQ(fromText.r.last, fromFile.r.last) << file;
        EXPECT_EQ(fromText.r.nwave, fromFile.r.nwave) << file;
        EXPECT_EQ(fromText.r.wavelengths, fromFile.r.wavelengths) << file;
    }

    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::own("title\n10 1 12\n5 6 7\nrest\n", "header.dbw");
    std::string line;
    // read_record returns 0 for a line read. The title is taken off by hand here, so that the
    // source stands at "10 1 12" for the header.
    ASSERT_EQ(source.read_record(line), 0);
    errormod::ERROR_TYPE err;
    float min = 0, step = 0, max = 0;
    int n = 0;
    read_range_header(err, source, 1, min, step, max, n);
    EXPECT_FALSE(err.error) << err.message;
    // From 10 to 12 in steps of 1 gives (12 - 10) / 1 + 1 = 3 points.
    EXPECT_EQ(n, 3);
    std::vector<float> counts;
    read_numbers_block(source, counts);
    EXPECT_EQ(counts, (std::vector<float>{5, 6, 7}));
    EXPECT_NE(source.read_record(line), 0);  // the block read "rest" and stopped there
}

TEST(PatternReaders, TextEntryRefusesCarriageReturnLines) {
    // There is no line feed in this text, so split at line feeds it would be one long line. It has
    // to be refused with the name of the file and not read as a single row.
    const Read rd = readText("mac.xy", "10 1\r11 2\r12 3\r");
    ASSERT_TRUE(rd.err.error);
    EXPECT_EQ(rd.err.message.rfind("The lines of this file end with carriage returns alone", 0), 0u);
    EXPECT_NE(rd.err.message.find("File: mac.xy"), std::string::npos);
}

TEST(PatternReaders, PowderCifThroughTheTextEntry) {
    const std::string cif = "data_scan\n_diffrn_radiation_wavelength 1.540560\n_pd_meas_2theta_range_inc 0.02\n"
                            "loop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n10.00 5\n10.02 7\n10.04 6\n";
    Read rd = readText("scan.cif", cif);
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    ASSERT_EQ(rd.r.points.size(), 3u);
    EXPECT_EQ(rd.r.points[1].y, 7.0f);
    // The exact comparison fits the increment declared in the text; the differences of x values
    // rounded to float need not come to exactly 0.02f.
    EXPECT_EQ(rd.r.step, 0.02f);
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.54056f);
    // An .rtv name leads to the same reader as .cif, and this text is a valid data block that
    // simply holds no intensities.
    rd = readText("none.rtv", "data_x\n_cell_length_a 4\n");
    EXPECT_EQ(rd.err.message, "Cannot find intensity measurements in pdCIF file");
}
