// A byte can damage only a value that is read: what a reader passes over
// (titles, header lines it does not read, comments, text after a row's
// numbers, page breaks) refuses no file, while every value it reads is
// whole or the file is refused, and what it does not read among its data
// is said.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

// Holds the byte 0x1B twice, as terminal colour codes leave it. The tests put it only into titles
// and header lines whose content gives no value.
const std::string kEsc = "Sample \x1B[1mA\x1B[0m";

// A GSAS STD record of ten counts from `from` on, counters blank.
std::string gsasRecord(int from) {
    // Each count is padded on the left to 8 columns, so ten of them fill exactly 80: from 1 gives
    // seven blanks and "1", and so on to "10" in columns 79 and 80. A count may have 8 digits at
    // most; with more, the unsigned subtraction wraps and the string constructor throws.
    std::string line;
    for (int i = 0; i < 10; ++i) line += std::string(8 - std::to_string(from + i).size(), ' ') + std::to_string(from + i);
    return line;
}

std::string cpi(const std::string& l1, const std::string& l3, const std::string& l5) {
    return l1 + "\n10\n" + l3 + "\n0.5\n" + l5 + "\n1.5406\nSCANDATA\n5\n6\n7\n";
}

// Passes when rd was read and holds the points of plain, bit for bit: both come from the same
// digits, so no tolerance is given. Warnings are not compared. The caller checks that plain itself
// was read. A failed ASSERT leaves only this helper, and the caller's loop goes on to its next
// case.
void expectSamePoints(const Read& rd, const Read& plain, const std::string& what) {
    ASSERT_FALSE(rd.err.error) << what << ": " << rd.err.message;
    // Must stop here on a difference, since the loop below indexes both vectors by the size of the
    // first.
    ASSERT_EQ(rd.r.points.size(), plain.r.points.size()) << what;
    for (std::size_t i = 0; i < rd.r.points.size(); ++i) {
        EXPECT_EQ(rd.r.points[i].x, plain.r.points[i].x) << what;
        EXPECT_EQ(rd.r.points[i].y, plain.r.points[i].y) << what;
    }
    EXPECT_EQ(rd.r.nwave, plain.r.nwave) << what;
}

}  // namespace

TEST(ValuesRead, LinesPassedOverHoldAnyBytes) {
    const struct {
        const char* name;
        // The variant has the plain file's values, with odd bytes only where no value is read. A
        // literal such as "\xC3" "2" is split because a hex escape takes every hex digit that
        // follows, and would swallow the 2.
        std::string plain, variant;
    } cases[] = {
        {"l1.cpi", cpi("Sietronics", "11", "Cu"), cpi(kEsc, "11", "Cu")},
        {"l3.cpi", cpi("Sietronics", "end", "Cu"), cpi("Sietronics", "end\x07", "Cu \x1B[1m")},
        {"t.xdd", "title\n10 0.5 11\n5 6 7\n", kEsc + "\n10 0.5 11\n5 6 7\n"},
        {"t.xda", "t\nt\n10 11 0.5\n5 6 7\n", "t\n" + kEsc + "\n10 11 0.5\n5 6 7\n"},
        {"s.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n5 6 7\n",
         "_SAMPLE=" + kEsc + "\n_COMMENT=\xB0\n_START=10\n_STEPSIZE=0.5\n_COUNTS\n5 6 7\n"},
        {"s.udf", "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n5,6,7/\n",
         "SampleIdent," + kEsc + ",/\nTitle1,1\xC3" "2,/\nDataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n5,6,7/\n"},
        {"t.gda", "title\nBANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1) + "\n",
         kEsc + "\n\xB0\nBANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1) + "\n"},
        {"t.dat", "10 0.5 11\n5 6 7\n", kEsc + "\n10 0.5 11\n5 6 7\n"},
        // The unread columns after 2theta and intensity.
        {"c.xye", "10 5 1\n10.5 6 1\n11 7 1\n", "10 5 1\n10.5 6 1\xC3" "2\n11 7 1\n"},
    };
    for (const auto& c : cases) {
        // Plain and variant are read under the same name, so only their text can make a
        // difference.
        const Read plain = readText(c.name, c.plain);
        ASSERT_FALSE(plain.err.error) << c.name << ": " << plain.err.message;
        expectSamePoints(readText(c.name, c.variant), plain, c.name);
    }
}

TEST(ValuesRead, PageBreaksAndNotesAreNoDamage) {
    const std::string rows = "10 5\n10.5 6\n11 7\n11.5 8\n";
    const Read plain = readText("p.xy", rows);
    // The page break inside a row has a blank on both sides and so splits no value; ValidLayouts
    // has "10.5 \f6", where it touches the digit, refused. In the last variant the control bytes
    // come after the word "note", once both values of the row are complete.
    const std::string variants[] = {
        "10 5\n10.5 6\n\f\n11 7\n11.5 8\n",  // a printed listing's pages
        "10 5\n10.5 6\n \v \f\n11 7\n11.5 8\n", "10 5\n10.5 \f 6\n11 7\n11.5 8\n",
        "10 5\n10.5 6  \xE5\xBC\x80\xE5\xA7\x8B\n11 7\n11.5 8\n",
        "10 5  \xE2\x86\x90 first point (25 \xC2\xB0" "C)\n10.5 6\n11 7\n11.5 8\n",
        "10 5 \xE2\x80\x94 first\n10.5 6\n11 7\n11.5 8\n", "10 5\n10.5 6 note \x1B[1m\x07\n11 7\n11.5 8\n",
    };
    for (const std::string& v : variants) expectSamePoints(readText("p.xy", v), plain, v);
    // A page break between rows of counts in every reader of a counts block.
    const struct {
        const char* name;
        // The head runs up to the first count and the tail closes the block; only the UDF needs
        // one, its final slash.
        std::string head, tail;
    } blocks[] = {
        {"b.dat", "10 0.5 12\n", ""}, {"b.xdd", "t\n10 0.5 12\n", ""}, {"b.xda", "t\nt\n10 12 0.5\n", ""},
        {"b.cpi", "S\n10\n12\n0.5\nCu\n1.5406\nSCANDATA\n", ""}, {"b.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n", ""},
        {"b.udf", "DataAngleRange,10,12,/\nScanStepSize,0.5,/\nRawScan\n", "/\n"},
        {"b.gda", "BANK 1 20 2 CONST 1000 2 0 0 STD\n", ""},
    };
    for (const auto& b : blocks) {
        // The names are made strings because comparing two char pointers would compare addresses.
        // UDF parts its counts by commas and GSAS by fixed columns, so these two need rows of
        // their own.
        const bool udf = std::string(b.name) == "b.udf", gsas = std::string(b.name) == "b.gda";
        // The GSAS rows hold 1 to 10 and 11 to 20, the 20 counts in 2 records that the BANK line
        // gives. The others hold five counts, as 10 to 12 by 0.5 asks.
        const std::string one = udf ? "1,2,3," : gsas ? gsasRecord(1) : "1 2 3",
                          two = udf ? "4,5" : gsas ? gsasRecord(11) : "4 5";
        const Read flat = readText(b.name, b.head + one + "\n" + two + "\n" + b.tail);
        ASSERT_FALSE(flat.err.error) << b.name << ": " << flat.err.message;
        // The break stands on a line of its own between the two rows. Were it taken as the end of
        // the block, the second row would be missing and the sizes would differ.
        expectSamePoints(readText(b.name, b.head + one + "\n\f\n" + two + "\n" + b.tail), flat, b.name);
    }
}

TEST(ValuesRead, XddAndXdaKeepEveryCount) {
    // Both headers say 10 to 11 by 0.5, which makes 3 points, while 5 counts follow. XDD gives
    // start, step, end after one title line; XDA gives start, end, step after two.
    for (const std::string& file : {std::string("title\n10 0.5 11\n9 8 7 6 5\n"), std::string("t\nt\n10 11 0.5\n9 8 7 6 5\n")}) {
        const char* name = file.find("t\nt\n") == 0 ? "k.xda" : "k.xdd";
        const Read rd = readText(name, file);
        ASSERT_FALSE(rd.err.error) << name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), 5u) << name;
        // The end follows the counts and not the header: 10 + 4 * 0.5 = 12.
        EXPECT_FLOAT_EQ(rd.r.last, 12.0f) << name;
        EXPECT_NE(rd.err.message.find("gives 3 points, the file holds 5 counts: all are read"), std::string::npos)
            << name << ": " << rd.err.message;
    }
}

TEST(ValuesRead, GsasCountsGoWholeThroughTheClassifier) {
    const std::string bank = "BANK 1 20 2 CONST 1000 2 0 0 STD\n" + gsasRecord(3383) + "\n";
    std::string last = gsasRecord(571);
    const struct {
        // Each record keeps its 80 columns, one byte standing in the place of a digit. In "
        // 57" and 0xB0 the last digit of 571 is gone: dropping the byte would leave 57, a
        // believable but wrong count, so the file has to be refused. 0xB5, 0xBA and 0xC5 are
        // letters in Latin-1 and must fare no better.
        std::string record;  // the second record
        const char* said;
    } cases[] = {
        {last.substr(0, 79) + "\x1A", "the byte 0x1A stands inside a GSAS record (line 3, column 80)"},
        {"     57\xB0" + last.substr(8), "the byte 0xB0 stands inside a GSAS record (line 3, column 8)"},
        {"    \xB0" "383" + last.substr(8), "the byte 0xB0 stands inside a GSAS record (line 3, column 5)"},
        {"     57\xB5" + last.substr(8), "the byte 0xB5"},
        {"     57\xBA" + last.substr(8), "the byte 0xBA"},
        {"    \xC5" "383" + last.substr(8), "the byte 0xC5"},
    };
    for (const auto& c : cases) {
        const Read rd = readText("g.gda", bank + c.record + "\n");
        ASSERT_TRUE(rd.err.error) << c.record << " read " << rd.r.points.size() << " points";
        EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << rd.err.message;
    }
    // The DOS end mark as the very last byte, after the last record's line end, passes.
    const Read dos = readText("g.gda", bank + last + "\r\n\x1A");
    ASSERT_FALSE(dos.err.error) << dos.err.message;
    // 571 + 9 = 580, the last count of the second record, still has all its digits. The same byte
    // in column 80 is refused above.
    EXPECT_EQ(dos.r.points.back().y, 580.0f);
}

TEST(ValuesRead, CountsNotReadAreSaid) {
    const std::string head = "_WL1=1.5406\n_START=10\n_STEPSIZE=0.5\n";
    const struct {
        const char* name;
        std::string text;
        // Only the counts before the line that ends the block. A _STEPCOUNT that disagrees does
        // not change them: s.uxd states 7 and gives the 6 it holds.
        std::size_t points;
        const char* said;  // "" for no warning
    } cases[] = {
        // A comment ends the block; the counts after it are named.
        {"c.uxd", head + "_COUNTS\n1 2 3\n4 5 6\n; note\n7 8 9\n10 11\n", 6,
         "Line 7 ('; note') ends the counts: the 5 values on the lines of numbers after it are not read (c.uxd)"},
        {"e.uxd", head + "_COUNTS\n1 2 3\n4 5 6\n; end\n", 6, ""},
        {"s.uxd", head + "_STEPCOUNT=7\n_COUNTS\n1 2 3\n4 5 6\n", 6,
         "_STEPCOUNT gives 7 counts, the _COUNTS block holds 6: all are read (s.uxd)"},
        {"t.uxd", head + "_STEPCOUNT=6\n_COUNTS\n1 2 3\n4 5 6\n", 6, ""},
        {"c.dat", "10 0.5 11\n1 2 3\n# end\n4 5 6\n", 3, "Line 3 ('# end') ends the counts: the 3 values"},
        {"c.xdd", "t\n10 0.5 11\n1 2 3\n# end\n4 5 6\n", 3, "the 3 values on the lines of numbers after it"},
        {"d.dat", "10 0.5 11\n1 2 3\n# end\n4\n", 3,
         "Line 3 ('# end') ends the counts: the 1 value on the lines of numbers after it is not read (d.dat)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), c.points) << c.name;
        if (*c.said == '\0') {
            EXPECT_FALSE(rd.err.warning) << c.name << ": " << rd.err.message;
        } else {
            EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << c.name << ": " << rd.err.message;
        }
    }
    // Pairs of 2theta and counts with zero bytes padding the file: the
    // reason is the layout, not the padding.
    const Read pairs = readText("p.uxd", "_START=10\n_STEPSIZE=0.5\n_2THETACOUNTS\n10 1\n10.5 2\n" +
                                             std::string(64, '\0'));
    // The 64 zero bytes are built by count, as a literal would end at its first zero.
    ASSERT_TRUE(pairs.err.error);
    EXPECT_NE(pairs.err.message.find("this reader reads the counts of a _COUNTS block only"), std::string::npos)
        << pairs.err.message;
}

TEST(ValuesRead, WavelengthsBeforeTheDataAreNamed) {
    const std::string scan = "10 5\n10.02 6\n10.04 7\n10.06 8\n";
    const struct {
        std::string first;
        // The wavelength stated last is used even when the warning doubts it: "1.5406 Co" still
        // gives 1.5406.
        float used;
        // A value is held against the element named beside it: 1.789 is close to the 1.788965 of
        // Co and passes, 1.5406 is not.
        const char* said;  // in the warning, "" for none
    } cases[] = {
        {"1.5406\n1.5444", 1.5444f,
         "Line 1 gives the wavelength 1.5406 A and line 2 the wavelength 1.5444 A, each alone before the data: the "
         "last is used, 1.5406 A is not"},
        {"1.5406 Co", 1.5406f, "Line 1 gives the wavelength 1.5406 A with Co, whose K-alpha1 is 1.788965 A"},
        {"1.5406 Cu", 1.5406f, ""},
        {"1.789 Co K\xCE\xB1", 1.789f, ""},
        {"1.5418 Cu", 1.5418f, ""},  // the mean of K-alpha1 and K-alpha2
    };
    for (const auto& c : cases) {
        const Read rd = readText("w.xy", c.first + "\n" + scan);
        ASSERT_FALSE(rd.err.error) << c.first << ": " << rd.err.message;
        // The wavelength lines must not be counted as rows of the scan.
        EXPECT_EQ(rd.r.points.size(), 4u);
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.used) << c.first;
        if (*c.said == '\0') {
            EXPECT_FALSE(rd.err.warning) << c.first << ": " << rd.err.message;
        } else {
            EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << c.first << ": " << rd.err.message;
        }
    }
}

TEST(ValuesRead, MessagesNameWhatWasRead) {
    // A count split in two in a UDF: the line where the shift begins.
    std::string udf = "DataAngleRange,10,16.5,/\nScanStepSize,0.5,/\nRawScan\n";
    udf += "1,2,3,4,\n1,5,6,7,8,\n9,10,11,12,\n13,14/\n";
    const Read shift = readText("s.udf", udf);
    ASSERT_FALSE(shift.err.error) << shift.err.message;
    EXPECT_NE(shift.err.message.find("the last 1 are not read; line 5 holds 5 counts where the others hold 4: a "
                                     "count split in two there (\"1,5\") moves every later count one step on"),
              std::string::npos)
        << shift.err.message;
    // In the first line too.
    const Read first = readText("f.udf", "DataAngleRange,10,16.5,/\nScanStepSize,0.5,/\nRawScan\n"
                                         "1,5,2,3,4,\n6,7,8,9,\n10,11,12,13,\n14,15/\n");
    // Here the long line comes first, so the usual 4 cannot be taken from the first line; the
    // short last line with 2 must not mislead either.
    EXPECT_NE(first.err.message.find("line 4 holds 5 counts where the others hold 4"), std::string::npos)
        << first.err.message;
    // A refused row's bytes as a UTF-8 console prints them.
    const Read latin = readText("l.xy", "10 5\n10.5 6\n11 x\xB0\xB0\n");
    ASSERT_TRUE(latin.err.error);
    // The expected text holds a backslash, an x and two hex digits for each byte, since a lone
    // 0xB0 is not valid UTF-8.
    EXPECT_NE(latin.err.message.find("Error reading row 3\n11 x\\xB0\\xB0"), std::string::npos) << latin.err.message;
    // A row lost where one stood, and damage inside a row, are told apart.
    const Read lost = readText("n.xy", std::string("10 5\n\0\n10.5 6\n11 7\n", 19));
    EXPECT_NE(lost.err.message.find("the byte 0x00 stands where a row of numbers stood (line 2, column 1)"),
              std::string::npos)
        << lost.err.message;
    const Read inside = readText("i.xy", "10 5\n10.5 6\x01" "1\n11 7\n");
    // "10.5 6" fills six columns, so the byte is in column 7, between the digits 6 and 1 of one
    // value.
    EXPECT_NE(inside.err.message.find("the byte 0x01 stands inside a row of numbers (line 2, column 7)"),
              std::string::npos)
        << inside.err.message;
}
