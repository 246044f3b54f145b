// One byte policy for every text reader: a NUL, SUB or other control code
// against a number, or a row of them where a row was, is damage; padding
// passes after the last row of data; a DOS end mark as the file's last byte
// passes.  Rows that name the radiation, the columns or a layout read as
// what they are.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

// The length is passed because a string built from the bare literal would end at its first NUL and
// come out empty.
std::string bytes(const char* text, std::size_t n) { return std::string(text, n); }
const std::string kNul = bytes("\0", 1);

// A reader's file with `rows` as its rows of counts.
struct Layout {
    // A test file is head + rows + tail, so one set of rows can be put through every counts
    // format. The extension in the name tells the reader which format it gets.
    const char* name;
    std::string head, tail;
};
// Where the head gives an end angle, the range 10 to 14 in steps of 0.5 calls for nine counts.
// Rows meant to read cleanly must therefore hold nine values.
const Layout kLayouts[] = {
    {"counts.dat", "10 0.5 14\n", ""},
    {"counts.dbw", "10 0.5 14\n", ""},
    {"scan.cpi", "Sietronics\n10\n14\n0.5\nCu\n1.5406\nSCANDATA\n", ""},
    {"scan.xdd", "title\n10 0.5 14\n", ""},
    {"scan.xda", "title\ntitle\n10 14 0.5\n", ""},
    {"scan.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n", ""},
    {"scan.udf", "DataAngleRange,10,14,/\nScanStepSize,0.5,/\nRawScan\n", "/\n"},
};

// Builds a powder CIF with one loop of angle and count. The wavelength is a parameter so that a
// test can also damage a value outside the loop.
std::string pdcif(const std::string& rows, const std::string& wavelength = "1.540598") {
    return "data_p\n_diffrn_radiation_wavelength " + wavelength +
           "\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n" + rows;
}

// Opens usedWavelength but leaves the closing tag to the caller, which lets a test place a kAlpha1
// after the end of the element. The scan itself is fixed: three counts from 10 to 12.
std::string xrdml(const std::string& wavelengths) {
    return "<xrdMeasurements>\n<usedWavelength intended=\"K-Alpha 1\">\n" + wavelengths +
           "<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
           "<endPosition>12</endPosition>\n</positions>\n<counts>1 2 3</counts>\n</dataPoints>\n";
}

}  // namespace

// A lost digit leaves a shorter number that still looks valid, 1083 read as 108, so the reader has
// to refuse the byte instead of ending the number there. Both sets of rows have the nine values
// the heads call for, so a wrong count cannot be what causes the error.
TEST(RowPolicy, ControlCodeInPlaceOfADigitIsDamageInEveryCountsReader) {
    for (const Layout& l : kLayouts)
        for (const std::string& mark : {kNul, std::string("\x1A")}) {
            // The middle row and the last one, "1083" become "108".
            for (const std::string& rows : {"100 200\n300 108" + mark + "\n400 500 600\n700 800\n",
                                            "100 200 300\n400 500 600\n700 800 9" + mark + "\n"}) {
                std::string text = l.head + rows + l.tail;
                // The udf rows are separated by commas. Its head holds no blanks, so swapping them
                // in the whole text changes the rows only.
                if (std::string(l.name) == "scan.udf")
                    for (char& c : text)
                        if (c == ' ') c = ',';
                const Read rd = readText(l.name, text);
                EXPECT_TRUE(rd.err.error) << l.name << ": " << rows;
                EXPECT_NE(rd.err.message.find("The file is damaged: the byte 0x"), std::string::npos)
                    << l.name << ": " << rd.err.message;
            }
        }
}

TEST(RowPolicy, RowOfAControlCodeWhereARowWasIsDamage) {
    for (const Layout& l : kLayouts)
        for (const std::string& mark : {kNul, std::string("\x1A"), std::string("\x01"), std::string("\x1B\x07")}) {
            // Data follows the row of control codes, so it cannot pass as padding at the end of
            // the file.
            std::string rows = "100 200 300\n" + mark + "\n400 500 600\n";
            if (std::string(l.name) == "scan.udf") rows = "100,200,300,\n" + mark + "\n400,500,600\n";
            const Read rd = readText(l.name, l.head + rows + l.tail);
            // The code is printed as a number because the byte itself would not show in the test
            // output.
            EXPECT_TRUE(rd.err.error) << l.name << ": " << int(mark[0]);
            EXPECT_NE(rd.err.message.find("damaged"), std::string::npos) << l.name << ": " << rd.err.message;
        }
    // The same rule for two-column files: a row of its own, a code against the number, a code
    // after a blank, and a stray high byte behind or inside a number. The literal is split before
    // the 3 because a hex escape would otherwise take that digit in as well.
    const std::string columns[] = {"10 5\n" + kNul + "\n10.5 6\n11 7\n", "10 5\n10.5 6\n\x01\n11 7\n",
                                   "10 5\n10.5 6" + kNul + "\n11 7\n", "10 5\n10.5 6 " + kNul + "\n11 7\n",
                                   "10 5\n10.5 6\xB5\n11 7\n", "10 5\n10.5 6\xB5" "3\n11 7\n"};
    for (const std::string& text : columns) {
        const Read rd = readText("cols.xy", text);
        EXPECT_NE(rd.err.message.find("damaged"), std::string::npos) << text;
    }
    // The last text has a form feed inside the wavelength, so the check covers header values and
    // not just the rows of the loop.
    const std::string pd[] = {pdcif("10.0 100\n10.5 20" + kNul + "\n11.0 300\n"),
                              pdcif("10.0 100\n10.5 200\n11.0 30\x1A\n11.5 12\n"),
                              pdcif("10.0 100\n" + kNul + kNul + "\n10.5 200\n11.0 300\n"),
                              pdcif("10.0 100\n\x01\n10.5 200\n11.0 300\n"),
                              pdcif("10.0 100\n10.5 200\n11.0 300\n", "1.5\f40598")};
    for (const std::string& text : pd) {
        const Read rd = readText("p.cif", text);
        EXPECT_NE(rd.err.message.find("damaged"), std::string::npos) << rd.err.message;
    }
}

TEST(RowPolicy, PaddingAfterTheLastRowAndAFinalEndMarkPass) {
    // All rows end with a line feed, so each padding starts on a line of its own, after the udf
    // end mark where there is one. It covers single codes, long runs of NUL and a mixture of both.
    const std::string padding[] = {"\x1A", std::string(4096, '\0'), "\n" + std::string(100, '\0'), "\f\n",
                                   "\x1A" + std::string(300, '\0')};
    for (const Layout& l : kLayouts)
        for (const std::string& pad : padding) {
            std::string rows = "100 200 300\n400 500 600\n700 800 900\n";
            if (std::string(l.name) == "scan.udf") rows = "100,200,300\n400,500,600\n700,800,900\n";
            const Read rd = readText(l.name, l.head + rows + l.tail + pad);
            EXPECT_FALSE(rd.err.error) << l.name << ": " << rd.err.message;
            // Nine points means that no padding byte was taken as a count and no real count was
            // dropped with it.
            EXPECT_EQ(rd.r.points.size(), 9u) << l.name;
        }
    // The DOS end mark against the last digit, as the file's last byte.
    for (const std::string& text : {std::string("10 5\n10.5 6\n11 7\x1A"), std::string("10 0.5 11\n1 2 3\x1A")}) {
        const Read rd = readText("end.dat", text);
        EXPECT_FALSE(rd.err.error) << rd.err.message;
        // Only the second text has a range line, recognised by " 0.5 "; its last count is 3, while
        // the last pair of the first text ends in 7.
        EXPECT_EQ(rd.r.points.back().y, text.find(" 0.5 ") != std::string::npos ? 3.0f : 7.0f);
    }
    const Read pd = readText("p.cif", pdcif("10.0 100\n10.5 200\n11.0 300\n") + std::string(4096, '\0'));
    EXPECT_FALSE(pd.err.error) << pd.err.message;
    EXPECT_EQ(pd.r.points.size(), 3u);
}

TEST(RowPolicy, CommentLinePassesTheSameWayInEveryReader) {
    // Holds accented letters, a control code, a NUL and a form feed between digits. In a row of
    // data such codes are damage; behind the comment sign they must not matter.
    const std::string comment = "# r\xC3\xA9sum\xC3\xA9 \x01 " + kNul + " 12\f3\n";
    const Read xy = readText("c.xy", comment + "10 5\n10.5 6\n");
    EXPECT_FALSE(xy.err.error) << xy.err.message;
    const Read dat = readText("c.dat", comment + "10 0.5 11\n1 2 3\n");
    EXPECT_FALSE(dat.err.error) << dat.err.message;
    const Read cif = readText("c.cif", comment + pdcif("10.0 100\n10.5 200\n"));
    EXPECT_FALSE(cif.err.error) << cif.err.message;
    // As a title or among the header lines of the instrument formats.
    const struct {
        // The comment goes between head and tail. With an empty head it becomes the first line,
        // where a title stands; for uxd and udf it falls between two header lines.
        const char* name;
        std::string head, tail;
    } instruments[] = {
        {"c.cpi", "", "10\n11\n0.5\nCu\n1.5406\nSCANDATA\n5\n6\n7\n"},
        {"c.xdd", "", "10 0.5 11\n5 6 7\n"},
        {"c.xda", "", "title\n10 11 0.5\n5 6 7\n"},
        {"c.uxd", "_START=10\n", "_STEPSIZE=0.5\n_COUNTS\n5 6 7\n"},
        {"c.udf", "DataAngleRange,10,11,/\n", "ScanStepSize,0.5,/\nRawScan\n5,6,7/\n"},
        {"c.gda", "", "BANK 1 3 1 CONST 1000 50 0 0 STD\n       5       6       7\n"},
    };
    for (const auto& f : instruments) {
        const Read rd = readText(f.name, f.head + comment + f.tail);
        EXPECT_FALSE(rd.err.error) << f.name << ": " << rd.err.message;
        // Every instrument file describes three counts, so a comment line taken for data, or a
        // header line lost with it, would change the number of points.
        EXPECT_EQ(rd.r.points.size(), 3u) << f.name;
    }
}

// A number alone on the first line may be a wavelength or a point that lost its count. The cases
// fix where the reader draws the line and what it tells the user in either case.
TEST(RowPolicy, FirstRowsBeforeTheData) {
    struct Case {
        std::string first;
        float wavelength;  // 0: refused
        const char* said;  // in the message, or a note
    };
    // The scan starts at 10 with a step of 0.02. A lone 9.98 is therefore 10 - 0.02, one step
    // before the first point, and 9.96 and 9.94 are two and three steps before; they are refused
    // as likely points and not taken as wavelengths.
    const std::string scan = "10 5\n10.02 6\n10.04 7\n10.06 8\n";
    const Case cases[] = {
        {"1.5406 Cu", 1.5406f, "taken from line 1"},
        {"1.5406 CuKa1", 1.5406f, "taken from line 1"},
        {"0.70930 Mo K\xCE\xB1" "1", 0.7093f, "taken from line 1"},
        {"+1.5406", 1.5406f, "taken from line 1"},
        {"1.5406 A  # Cu", 1.5406f, "taken from line 1"},
        {"20 x12", 0.0f, "Error reading row 1"},
        {"9.98", 0.0f, "one step before"},
        {"9.96", 0.0f, "two steps before"},
        {"9.94", 0.0f, "three steps before"},
        {"2\xCE\xB8 Intensity", 0.0f, "text header (column names)"},
    };
    for (const Case& c : cases) {
        const Read rd = readText("first.xy", c.first + "\n" + scan);
        if (c.wavelength > 0.0f) {
            ASSERT_FALSE(rd.err.error) << c.first << ": " << rd.err.message;
            EXPECT_EQ(rd.r.nwave, 1) << c.first;
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.first;
            // The wavelength is not taken silently: exactly one note names the line it came from.
            ASSERT_EQ(rd.r.notes.size(), 1u);
            EXPECT_NE(rd.r.notes[0].find(c.said), std::string::npos) << rd.r.notes[0];
        } else {
            EXPECT_TRUE(rd.err.error) << c.first;
            EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << c.first << ": " << rd.err.message;
        }
    }
    // Two wavelengths on the first row: a point, far below the scan, said.
    const Read two = readText("two.xy", "0.70930 0.71359\n" + scan);
    EXPECT_FALSE(two.err.error);
    EXPECT_TRUE(two.err.warning);
    EXPECT_NE(two.err.message.find("Line 1: the first point's 2theta 0.7093 lies"), std::string::npos)
        << two.err.message;
    // The first row is kept as a point, 0.7093 with count 0.71359, which makes five with the four
    // of the scan. The reader only warns, because a pair of numbers is a valid row.
    EXPECT_EQ(two.r.points.size(), 5u);
}

TEST(RowPolicy, ColumnHeadersAreTextHeaders) {
    // The degree sign comes both as the single byte B0 and as the UTF-8 pair C2 B0, and theta as a
    // word or a Greek letter. The header begins with a digit, so it must not be mistaken for a
    // number with a damaged byte behind it.
    for (const std::string& header : {std::string("2\xB0Theta cps"), std::string("2\xC2\xB0Theta cps"),
                                      std::string("\xC2\xB0" "2\xCE\xB8 counts"), std::string("2\xCE\xB8 Intensity")})
        for (const char* name : {"h.dat", "h.xy"}) {
            const Read rd = readText(name, header + "\n10 5\n10.5 6\n11 7\n");
            EXPECT_TRUE(rd.err.error) << name << header;
            EXPECT_NE(rd.err.message.find("text header (column names)"), std::string::npos)
                << name << ": " << rd.err.message;
            // The user should hear about the column names, not about damage, so the second message
            // must be absent as well.
            EXPECT_EQ(rd.err.message.find("damaged"), std::string::npos) << rd.err.message;
        }
}

// The third line normally gives the end angle. When it is not a single number it serves for no
// check, and the points follow from the start, the step and the counts alone, without a warning.
TEST(RowPolicy, CpiLineThreeMayHoldText) {
    const std::string head = "Sietronics\n10\n";
    const std::string tail = "0.5\nCu\n1.5406\nSCANDATA\n1\n2\n3\n4\n";
    for (const char* end : {"80.00 deg", "12/03/2024", "x"}) {
        const Read rd = readText("t.cpi", head + end + "\n" + tail);
        EXPECT_FALSE(rd.err.error) << end << ": " << rd.err.message;
        EXPECT_FALSE(rd.err.warning) << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), 4u);
    }
    // One number: the count is checked against it, and every count is kept.
    const Read rd = readText("t.cpi", head + "11\n" + tail);
    // From 10 to 11 in steps of 0.5 there are 3 points, but 4 counts follow. The mismatch is a
    // warning and the fourth count is kept.
    EXPECT_FALSE(rd.err.error);
    EXPECT_TRUE(rd.err.warning);
    EXPECT_NE(rd.err.message.find("gives 3 points, the file holds 4 counts: all are read"), std::string::npos)
        << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 4u);
}

TEST(RowPolicy, RepeatedKeysAreComparedAsNumbers) {
    const std::string uxdTail = "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n";
    // Four spellings of one value; 15.406E-1 is 1.5406. Compared as text they would differ from
    // 1.540600 and be reported as a conflict.
    for (const char* again : {"1.5406", "1.540600", "1.5406e0", "15.406E-1"}) {
        const Read rd = readText("k.uxd", "_WL1=1.540600\n_WL1=" + std::string(again) + "\n" + uxdTail);
        EXPECT_FALSE(rd.err.error) << again << ": " << rd.err.message;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.5406f);
        const Read udf = readText("k.udf", "LabdaAlpha1,1.540600,/\nLabdaAlpha1," + std::string(again) +
                                               ",/\nDataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,2,3/\n");
        EXPECT_FALSE(udf.err.error) << again << ": " << udf.err.message;
    }
    // 1.5406 and 1.5444 really differ, so this repeat is reported, with the key named.
    const Read other = readText("k.uxd", "_WL1=1.5406\n_WL1=1.5444\n" + uxdTail);
    EXPECT_NE(other.err.message.find("_WL1 is given twice"), std::string::npos) << other.err.message;
    // Two ranges of 2theta and count pairs: the layout is named.
    const Read pairs = readText("p.uxd", "_START=10\n_STEPSIZE=0.5\n_2THETACOUNTS\n10 1\n10.5 2\n"
                                         "_START=20\n_STEPSIZE=0.5\n_2THETACOUNTS\n20 1\n20.5 2\n");
    EXPECT_TRUE(pairs.err.error);
    EXPECT_NE(pairs.err.message.find("_2THETACOUNTS"), std::string::npos) << pairs.err.message;
    // _START occurs with 10 and again with 20, but these belong to two ranges. The message must
    // name the layout as the reason and not call the key a conflicting repeat.
    EXPECT_EQ(pairs.err.message.find("given twice"), std::string::npos) << pairs.err.message;
}

TEST(RowPolicy, XrdmlWavelengths) {
    // A positive read is the wavelength expected, in Angstrom; 0 expects a refusal containing
    // said; a negative value expects a file that reads well but yields no wavelength. A repeated
    // kAlpha1 passes if its value is the same and is refused if it differs. In the nm case that
    // passes, 0.15405980 nm becomes 1.540598 A and is then shorter than the kAlpha2.
    const struct {
        std::string wavelengths;
        float read;        // 0: refused
        const char* said;  // in the refusal
    } cases[] = {
        {"<kAlpha1 unit=\"Angstroms\">1.5405980</kAlpha1>\n</usedWavelength>\n", 1.540598f, ""},
        {"<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n"
         "</usedWavelength>\n", 1.540598f, ""},
        {"<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n<kAlpha1 unit=\"Angstrom\">1.5443900</kAlpha1>\n"
         "</usedWavelength>\n", 0.0f, "kAlpha1 twice"},
        {"<kAlpha1 unit=\"Angstrom\">1.5906</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.5443900</kAlpha2>\n"
         "</usedWavelength>\n", 0.0f, "longer than its kAlpha2"},
        {"</usedWavelength><kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n", -1.0f, ""},  // not read
        // Compared in one unit: 1.5405980 nm is 15.4 A, longer than the kAlpha2.
        {"<kAlpha1 unit=\"nm\">1.5405980</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.5443900</kAlpha2>\n"
         "</usedWavelength>\n", 0.0f, "The kAlpha1 1.540598 nm (15.40598 A) under usedWavelength is longer than its kAlpha2 1.54439"},
        {"<kAlpha1 unit=\"nm\">0.15405980</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.5443900</kAlpha2>\n"
         "</usedWavelength>\n", 1.540598f, ""},
        // A second kAlpha1 on the same line.
        {"<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1><kAlpha1 unit=\"Angstrom\">1.7890</kAlpha1>\n"
         "</usedWavelength>\n", 0.0f, "kAlpha1 twice: 1.540598 and 1.7890"},
    };
    for (const auto& c : cases) {
        const Read rd = readText("w.xrdml", xrdml(c.wavelengths));
        if (c.read > 0.0f) {
            EXPECT_FALSE(rd.err.error) << rd.err.message;
            // One wavelength is counted even where the element also holds a kAlpha2.
            EXPECT_EQ(rd.r.nwave, 1);
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.read);
        } else if (c.read < 0.0f) {
            EXPECT_FALSE(rd.err.error) << rd.err.message;
            // A kAlpha1 outside usedWavelength is ignored without an error, so the scan is read
            // with no wavelength.
            EXPECT_EQ(rd.r.nwave, 0);
        } else {
            EXPECT_TRUE(rd.err.error);
            EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << rd.err.message;
        }
    }
}

// Each field of the record is eight columns wide: two for the counter and six for the count. The
// replacements overwrite the second field, at offset 8.
TEST(RowPolicy, GsasCounterColumnsHoldDigitsOnly) {
    const std::string bank = "BANK 1 10 1 CONST 1000 2 0 0 STD\n";
    const std::string record = "   11111   22222   33333   44444   55555   66666   77777   88888   99999  100000\n";
    std::string punct = record, digits = record;
    // Splits into the counter "1." and the count "2.3131". The count alone would read as a number,
    // so the point in the counter columns is what must cause the refusal.
    punct.replace(8, 8, "1.2.3131");
    // Splits into the counter 12 and the count 3131; the counter must not become part of the
    // count.
    digits.replace(8, 8, "12  3131");
    const Read bad = readText("g.gda", bank + punct);
    EXPECT_TRUE(bad.err.error);
    EXPECT_NE(bad.err.message.find("counter columns"), std::string::npos) << bad.err.message;
    const Read good = readText("g.gda", bank + digits);
    EXPECT_FALSE(good.err.error) << good.err.message;
    ASSERT_EQ(good.r.points.size(), 10u);
    EXPECT_EQ(good.r.points[1].y, 3131.0f);
}

namespace {

// A plain file as people also write it.
std::string crlf(std::string t) {
    // The search resumes two characters on, behind the new pair. One character on it would find
    // the same line feed again and never finish.
    for (std::size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at + 2)) t.replace(at, 1, "\r\n");
    return t;
}
// Writes the little-endian byte order mark and a zero byte after each character. This is right for
// ASCII only, so it is applied to the plain texts and not to the titled ones.
std::string utf16(const std::string& t) {
    std::string out = "\xFF\xFE";
    for (char c : t) out += std::string{c, '\0'};
    return out;
}
std::string tabs(std::string t) {
    for (char& c : t)
        if (c == ' ') c = '\t';
    return t;
}
// A page break (a line of one form feed) before the last line, as a printed listing has.
std::string paged(std::string t) {
    // Starting the search at size - 2 steps over the final line feed and finds the one before the
    // last line: "a\nb\n" becomes "a\n\f\nb\n". The text must end with a line feed.
    return t.insert(t.rfind('\n', t.size() - 2) + 1, "\f\n");
}

}  // namespace

// Each plain file is read once as the reference, then every variant has to give the same points.
// The variants change line ends, encoding, separators, titles and padding, none of which carries
// data.
TEST(RowPolicy, RealisticVariantsReadAsThePlainFile) {
    const struct {
        const char* name;
        std::string plain;
        std::string titled;  // with a non-ASCII title or comment
    } files[] = {
        {"v.xy", "10 5\n10.5 6\n11 7\n",
         "# Probe \xC3\x96lwanne, 25 \xC2\xB0" "C, \xE6\xB8\xAC\xE5\xAE\x9A\n10 5\n10.5 6  \xE2\x86\x90 \xE6\x9C\x80\xE5\xA4\xA7\n11 7\n"},
        {"v.dat", "10 0.5 11\n5 6 7\n", "\xC3\x89" "chantillon 5 \xC2\xB5m\n10 0.5 11\n5 6 7\n"},
        {"v.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n5 6 7\n", "; Probe \xC3\x96l\n_START=10\n_STEPSIZE=0.5\n_COUNTS\n5 6 7\n"},
        {"v.cpi", "Sietronics\n10\n11\n0.5\nCu\n1.5406\nSCANDATA\n5\n6\n7\n",
         "Sietronics \x1B[1m\xC3\x85ngstr\xC3\xB6m\x1B[0m\n10\n11\n0.5\nCu K\xCE\xB1\n1.5406\nSCANDATA\n5\n6\n7\n"},
        {"v.xdd", "title\n10 0.5 11\n5 6 7\n", "\xC3\x9c" "bersicht 25\xC2\xB0" "C\n10 0.5 11\n5 6 7\n"},
        {"v.udf", "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n5,6,7/\n",
         "SampleIdent,Probe \xC3\x96l,/\nDataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n5,6,7/\n"},
    };
    for (const auto& f : files) {
        // The reference is checked first, since comparing the variants with a failed or short read
        // would prove nothing.
        const Read plain = readText(f.name, f.plain);
        ASSERT_FALSE(plain.err.error) << f.name << ": " << plain.err.message;
        ASSERT_EQ(plain.r.points.size(), 3u) << f.name;
        // The plain cpi text has no blanks, so there is nothing to turn into tabs. The paged
        // variants put a lone form feed between two rows of data, which passes, whereas a row of
        // NUL or SUB in that place is damage. Some variants combine changes, such as DOS line ends
        // with an end mark and NUL padding.
        const std::string variants[] = {crlf(f.plain), "\xEF\xBB\xBF" + f.plain, utf16(f.plain),
                                        std::string(f.name) == "v.cpi" ? f.plain : tabs(f.plain), f.titled,
                                        crlf(f.titled), f.plain + "\x1A", crlf(f.plain) + "\x1A",
                                        f.plain + std::string(512, '\0'), crlf(f.titled) + "\x1A" + std::string(64, '\0'),
                                        paged(f.plain), crlf(paged(f.titled))};
        for (const std::string& v : variants) {
            const Read rd = readText(f.name, v);
            ASSERT_FALSE(rd.err.error) << f.name << ": " << rd.err.message;
            // This check must stop the test on a mismatch, because the loop below indexes both
            // lists with one counter.
            ASSERT_EQ(rd.r.points.size(), plain.r.points.size()) << f.name;
            for (std::size_t i = 0; i < rd.r.points.size(); ++i) {
                // The values are compared exactly: the same digits must give the same float
                // whatever surrounds them.
                EXPECT_EQ(rd.r.points[i].x, plain.r.points[i].x) << f.name;
                EXPECT_EQ(rd.r.points[i].y, plain.r.points[i].y) << f.name;
            }
            // The titles contain numbers such as 25 and 5, and the titled cpi file names its
            // radiation differently; neither may change how many wavelengths are found.
            EXPECT_EQ(rd.r.nwave, plain.r.nwave) << f.name;
        }
    }
}
