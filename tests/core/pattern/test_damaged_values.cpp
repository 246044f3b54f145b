// Damage no reader may turn into other numbers: a byte of 128 or above
// among the numbers of a data row, a header value that is not one whole
// number, GSAS records that do not fit their type word.  Each is refused
// with the line and the byte, key or value; text around the numbers (a
// degree sign in a header) still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/pattern/pattern_io.hpp"
#include "core/util/text_source.hpp"
#include "core/util/textedit.hpp"
#include "fixture.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readFile;
using fixture::readText;

namespace {

// A GSAS STD record of the values from `from` on, counters blank.
std::string gsasRecord(int from, int n) {
    std::string line;
    for (int i = 0; i < n; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, "%8d", from + i);
        line += field;
    }
    return line + "\n";
}

// Its counts on line 10, the start position on line 7.
std::string xrdml(const std::string& start, const std::string& counts, const std::string& comment = "") {
    return "<xrdMeasurements>\n<usedWavelength intended=\"K-Alpha 1\">\n<kAlpha1 unit=\"Angstrom\">1.5405980"
           "</kAlpha1>\n</usedWavelength>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>" +
           start + "</startPosition>\n<endPosition>80</endPosition>\n</positions>\n<counts>" + counts + "</counts>\n" +
           comment + "</dataPoints>\n";
}

const std::string kUxdTail = "_STEPSIZE=0.5\n_COUNTS\n1 2 3\n";
const std::string kUdfTail = "ScanStepSize,0.5,/\nRawScan\n1,2,3/\n";

}  // namespace

TEST(DamagedValues, HighByteAmongNumbersIsRefusedWithLineAndByte) {
    const fixture::TextCase cases[] = {
        // 1764 read as the two counts 1 and 64; 5523 as 523.
        {"split.dat",
         "10 0.5 12\n100 17\xC3"
         "64 300\n200 100\n",
         "The file is damaged: the byte 0xC3 stands inside a row of numbers (line 2, column 7)\nFile: split.dat"},
        {"first.dbw",
         "10 0.5 12\n\xC3"
         "523 100 300 200 100\n",
         "the byte 0xC3 stands inside a row of numbers (line 2, column 1)"},
        {"split.xy",
         "10 1\n10.5 17\xC3"
         "64\n11 3\n",
         "0xC3 stands inside a row of numbers (line 2, column 8)"},
        // The intensity lost: the sigma would become it.
        {"sigma.xye", "10 5 1\n10.5 \xB7 2.6\n11 7 1\n", "0xB7 stands inside a row of numbers (line 2, column 6)"},
        // Words of non-ASCII digits among counts.
        {"arabic.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n4 \xD9\xA1\xD9\xA2 6\n",
         "0xD9 stands inside a row of numbers (line 5, column 3)"},
        // Fullwidth digits after a count are text: the counts end short of the range there.
        {"wide.xda", "t\nt\n10 11 0.5\n1 \xEF\xBC\x91\xEF\xBC\x92\n",
         "Line 4: '\xEF\xBC\x91\xEF\xBC\x92' is not a count"},
        {"count.udf", "DataAngleRange,10,11,/\n" + kUdfTail.substr(0, 27) + "1,2\xC3,3/\n",
         "0xC3 stands inside a row of numbers (line 4, column 4)"},
        {"count.cpi",
         "S\n10\nx\n0.5\nx\n1.5406\nSCANDATA\n1\n2\xC3"
         "0\n",
         "(line 9, column 2)"},
        {"record.gda", "BANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10).replace(9, 1, "\xC3"),
         "0xC3 stands inside a GSAS record (line 2, column 10)"},
        {"bank.gda",
         "BANK 1 10 1 CONST 10\xC3"
         "00 2 0 0 STD\n" +
             gsasRecord(1, 10),
         "stands inside the BANK line (line 1, column 21)"},
        {"counts.xrdml",
         xrdml("10",
               "1 2\xC3"
               "3 4"),
         "0xC3 stands inside the counts of the first scan (line 10, column 12)"},
        {"ff.xrdml", xrdml("10", "1 2\f3 4"), "0x0C stands inside the counts of the first scan (line 10, column 12)"},
        {"ff.xy", "10 1\n10.5 17\v64\n11 3\n", "0x0B stands inside a row of numbers (line 2, column 8)"},
        {"start.xrdml", xrdml("10\xC2\xB0", "1 2 3 4"),
         "0xC2 stands inside the start position of the first scan (line 7, column 18)"},
        // Header values and range headers.
        {"start.uxd",
         "_START=1\xC3"
         "0\n" +
             kUxdTail,
         "0xC3 stands inside the value of _START (line 1, column 9)"},
        {"start.cpi",
         "S\n1\xC3"
         "0\nx\n0.5\nx\n1.5406\nSCANDATA\n1\n2\n",
         "0xC3 stands inside the start (line 2, column 2)"},
        {"range.udf",
         "DataAngleRange,1\xC3"
         "0,11,/\n" +
             kUdfTail,
         "0xC3 stands inside the values of DataAngleRange (line 1, column 17)"},
        {"range.xdd",
         "title\n10 0.5 1\xC3"
         "2\n1 2 3\n",
         "0xC3 stands inside the range header (line 2, column 9)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
}

TEST(DamagedValues, StrayBytesInHeaderTextStillRead) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t n;
    };
    const Case cases[] = {
        {"deg.xy", "# 2\xCE\xB8/\xC2\xB0 counts\n1.5406 \xC3\x85\n10 1\n11 2\n", 2},
        {"deg.uxd",
         "; sample at 25\xC2\xB0"
         "C\n_WL1=1.5406\n_START=10\n" +
             kUxdTail,
         3},
        {"deg.udf",
         "Title1,25\xC2\xB0"
         "C \xC3\x85,/\nDataAngleRange,10,11,/\n" +
             kUdfTail,
         3},
        {"deg.xrdml",
         xrdml("10", "1 2 3 4",
               "<comment>25\xC2\xB0"
               "C</comment>\n"),
         4},
        {"title.gda", "\xC3\x85 title\nBANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10), 10},
        {"note.dat", "10 0.5 11\n1 2 3\nat 25\xC2\xB0\n", 3},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), c.n) << c.name;
    }
}

// A header value read by its numeric prefix moves every peak: each reader
// refuses one that is not a whole number word, naming its line and key.
TEST(DamagedValues, HeaderValuesAreWholeNumbers) {
    const char* const values[] = {"1.2.3",  "1..5", "1e",   "1e-",     "1,5",    "1e400",
                                  "1e-400", ".",    "0x10", "1.54abc", "1.5e3.2"};
    for (const std::string v : values) {
        const bool comma = v.find(',') != std::string::npos;
        const fixture::TextCase cases[] = {
            {"s.uxd", "_START=" + v + "\n" + kUxdTail, "Line 1: the value '" + v + "' of _START "},
            {"w.uxd", "_WL1=" + v + "\n_START=10\n" + kUxdTail, "Line 1: the value '" + v + "' of _WL1 "},
            {"t.uxd", "_START=10\n_STEPSIZE=" + v + "\n_COUNTS\n1 2 3\n",
             "Line 2: the value '" + v + "' of _STEPSIZE "},
            {"s.udf", "DataAngleRange,10,11,/\nScanStepSize," + v + ",/\nRawScan\n1,2,3/\n",
             comma ? "Line 2: ScanStepSize gives '5' after its value"
                   : "Line 2: the value '" + v + "' of ScanStepSize "},
            {"r.udf", "DataAngleRange," + v + ",11,/\n" + kUdfTail,
             comma ? "Line 1: DataAngleRange gives '11' after its 2 values"
                   : "Line 1: the value '" + v + "' of DataAngleRange "},
            {"s.cpi", "S\n10\nx\n" + v + "\nx\n1.5406\nSCANDATA\n1\n2\n", "Line 4: the step '" + v + "' "},
            {"s.gda", "BANK 1 10 1 CONST " + v + " 2 0 0 STD\n" + gsasRecord(1, 10),
             "Line 1 (BANK): the start '" + v + "' "},
            {"r.xdd", "title\n10 " + v + " 12\n1 2 3\n", "Line 2: "},
        };
        for (const auto& c : cases) {
            const Read rd = readText(c.name, c.text);
            ASSERT_TRUE(rd.err.error) << c.name << " with " << v << " read " << rd.r.points.size() << " points";
            EXPECT_NE(rd.err.message.find(c.said), std::string::npos)
                << c.name << " with " << v << ": " << rd.err.message;
        }
    }
    // Valid forms still read, each as its own value.
    const Read ok = readText("ok.uxd", "_WL1 = 1.5406\n_START=+10\n_STEPSIZE=5E-1\n_STEPTIME=1.2.3\n_COUNTS\n1 2 3\n");
    ASSERT_FALSE(ok.err.error) << ok.err.message;
    EXPECT_EQ(ok.r.first, 10.0f);
    EXPECT_EQ(ok.r.step, 0.5f);
}

// A value a message quotes is cut after its fortieth character, between
// UTF-8 characters, and marked as cut: an é there is quoted whole, not as a
// stray lead byte.
TEST(DamagedValues, AQuotedValueIsCutBetweenCharacters) {
    const std::string quote = "1" + std::string(38, 'x') + "\xC3\xA9";  // é the fortieth character
    const std::string v = quote + "tail";
    std::string unit = xrdml("10", "1 2 3 4");
    unit.replace(unit.find("Angstrom"), 8, v);
    const struct {
        std::string name, text;
    } cases[] = {
        {"s.cpi", "S\n10\nx\n" + v + "\nx\n1.5406\nSCANDATA\n1\n2\n"},
        {"c.cif",
         "data_x\n_diffrn_radiation_wavelength 1.5406\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n"
         "10 5\n10.02 " +
             v + "\n10.04 6\n"},
        {"unit.xrdml", unit},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, "'" + quote + "...'")) << c.name;
    }
}

TEST(DamagedValues, GsasRecordsFitTheirTypeWord) {
    const std::string std30 = gsasRecord(1, 10) + gsasRecord(11, 10) + gsasRecord(21, 10);
    std::string esd10;  // ten counts with their uncertainties, five a record
    for (int i = 1; i <= 10; ++i) {
        char pair[40];
        std::snprintf(pair, sizeof pair, "%8.1f%8.1f", 10.0 * i, 3.0 + i);
        esd10 += pair + std::string(i % 5 == 0 ? "\n" : "");
    }
    const fixture::TextCase refused[] = {
        // Read as ESD, STD records would give every other count.
        {"esd.gda", "BANK 1 30 3 CONST 1000 2 0 0 ESD\n" + std30,
         "Line 1 (BANK): the data type is ESD, but the bank holds 3 records, as 30 channels take in STD records; "
         "ESD records of 30 channels are 6\nFile: esd.gda"},
        {"std.gda", "BANK 1 10 2 CONST 1000 2 0 0 STD\n" + esd10, "the data type is STD, but the bank holds 2 records"},
        {"xyz.gda", "BANK 1 30 3 CONST 1000 2 0 0 XYZ\n" + std30,
         "Line 1 (BANK): the data type 'XYZ' is none of STD, ESD, ALT, FXY and FXYE\nFile: xyz.gda"},
    };
    for (const auto& c : refused) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
    // The second bank is said, in one line.
    const Read two = readText(
        "two.gda", "BANK 1 30 3 CONST 1000 2 0 0 STD\n" + std30 + "BANK 2 30 3 CONST 1000 2 0 0 STD\n" + std30);
    ASSERT_FALSE(two.err.error) << two.err.message;
    EXPECT_EQ(two.r.points.size(), 30u);
    EXPECT_EQ(two.err.message, "The file holds 2 banks: only the first is read (two.gda)");
    const Read esd = readText("esd.gda", "BANK 1 10 2 CONST 1000 2 0 0 ESD\n" + esd10);
    ASSERT_FALSE(esd.err.error) << esd.err.message;
    EXPECT_EQ(esd.r.points[9].y, 100.0f);
    EXPECT_FALSE(esd.err.warning);
}

// The uncertainty beside an ESD count is not read: damage in a count
// refuses the file, one in its uncertainty is named and the counts read.
TEST(DamagedValues, GsasUncertaintiesAreNamedAndRefuseNothing) {
    // Ten counts with their uncertainties, five a record; `count` or
    // `sigma` in place of the second pair's of the second record.
    const auto esd = [](const std::string& count, const std::string& sigma) {
        std::string text = "BANK 1 10 2 CONST 1000 2 0 0 ESD\n";
        for (int i = 1; i <= 10; ++i) {
            char c[16], u[16];
            std::snprintf(c, sizeof c, "%8.1f", 10.0 * i);
            std::snprintf(u, sizeof u, "%8.1f", 3.0 + i);
            std::string cs = c, us = u;
            if (i == 7 && !count.empty()) cs = std::string(8 - count.size(), ' ') + count;
            if (i == 7 && !sigma.empty()) us = std::string(8 - sigma.size(), ' ') + sigma;
            text += cs + us + (i % 5 == 0 ? "\n" : "");
        }
        return text;
    };
    const struct {
        std::string word;
        std::string count;  // the reason a count refuses the file, after "Line 3: " or in the damaged-byte message
        std::string sigma;  // what is said of the uncertainty, after its word
    } damage[] = {
        {"1e", "'1e' is not a", "is not a number"},
        {"inf", "'inf' is not a", "is not a number"},
        {"nan", "'nan' is not a", "is not a number"},
        {"1,5", "'1,5' is not a", "is not a number"},
        {"12 3", "'12 3' is not a", "is not a number"},
        {"1x.3", "'1x.3' is not a", "is not a number"},
        {std::string("1\0"
                     "5",
                     3),
         "the byte 0x00 stands inside a GSAS record (line 3, column ", ""},
        {"1\x1A"
         "5",
         "the byte 0x1A stands inside a GSAS record (line 3, column ", ""},
    };
    for (const auto& d : damage) {
        const Read count = readText("count.gda", esd(d.word, ""));
        ASSERT_TRUE(fixture::refusedFor(count, d.count)) << "'" << d.word << "'";
        if (d.count.front() == '\'') {
            EXPECT_EQ(count.err.message.rfind("Error reading GSAS intensity 7\n", 0), 0u) << count.err.message;
        }
        // A control code anywhere in a record is damage of the record, not
        // of a field.
        if (std::any_of(d.word.begin(), d.word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            EXPECT_TRUE(fixture::refusedFor(readText("sigma.gda", esd("", d.word)), d.count)) << d.word;
            continue;
        }
        const Read sigma = readText("sigma.gda", esd("", d.word));
        EXPECT_TRUE(fixture::warnedOf(sigma, "Line 3, column 25: the uncertainty '" +
                                                 std::string(textutil::printable(d.word)) + "' of GSAS intensity 7 " +
                                                 d.sigma +
                                                 "; the uncertainties are not read, the counts are "
                                                 "(sigma.gda)"))
            << "'" << d.word << "'";
        ASSERT_EQ(sigma.r.points.size(), 10u);
        EXPECT_EQ(sigma.r.points[6].y, 70.0f);
    }
    // Values that are numbers but no uncertainty; each one counted.
    for (const auto& [word, why] : {std::pair{"1e400", "is not finite"}, std::pair{"-5.0", "is negative"}}) {
        const Read rd = readText("sigma.gda", esd("", word));
        EXPECT_TRUE(fixture::warnedOf(rd, "the uncertainty '" + std::string(word) + "' of GSAS intensity 7 " + why))
            << word;
    }
    std::string two = esd("", "-5.0");
    two.replace(two.rfind("    13.0"), 8, "    -1.0");
    EXPECT_TRUE(fixture::warnedOf(readText("two.gda", two),
                                  "of GSAS intensity 7 is negative, and 1 more uncertainties are none"));
    // A blank uncertainty is none given, as a blank count is 0.
    const Read blank = readText("blank.gda", esd("", "        "));
    EXPECT_FALSE(blank.err.error) << blank.err.message;
    EXPECT_FALSE(blank.err.warning) << blank.err.message;
}

TEST(DamagedValues, MessagesNameWhatIsWrong) {
    const std::string head =
        "data_x\n_diffrn_radiation_wavelength 1.5406\nloop_\n_pd_meas_2theta_scan\n"
        "_pd_meas_counts_total\n";
    const fixture::TextCase refused[] = {
        // Two columns with one bad word: that row, not the range header of counts.
        {"cols.dat", "10 1\n10.5 2\n11 x3\n11.5 4\n", "Error reading row 3\n11 x3"},
        {"cols.pow", "# scan\n10 1\n10.5 2\n11 3\n11.5 4.4.\n", "Error reading row 4\n11.5 4.4."},
        {"unknown.cif", head + "10 5\n10.02 ?\n10.04 6\n",
         "Cannot find intensity measurements in pdCIF file\nLine 7: the value '?' in row 2 of "
         "_pd_meas_counts_total is no number\nFile: unknown.cif"},
        {"dot.cif", head + "10 5\n10.02 7\n10.04 .\n", "Line 8: the value '.' in row 3 of _pd_meas_counts_total"},
        {"bad.cif", head + "10 5\n10.02 1,5\n10.04 6\n", "Line 7: the value '1,5' in row 2 of _pd_meas_counts_total"},
        {"angle.cif", head + "10 5\n? 7\n10.04 6\n",
         "Undefined range in pdCIF file\nLine 7: the value '?' in row 2 of _pd_meas_2theta_scan is no number"},
        {"zero.xy", "", "The file is empty\nFile: zero.xy"},
    };
    for (const auto& c : refused) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
    const std::string empty = fixture::write("empty.dat", "");
    Read file;
    read_observed_pattern(empty, pattern_format_from_extension(empty), file.r, file.err);
    EXPECT_EQ(file.err.message.rfind("The file is empty", 0), 0u) << file.err.message;

    struct Warned {
        const char* name;
        std::string text;
        std::size_t n;
        std::string warning;
    };
    const Warned warned[] = {
        // "15" written "1,5": a count more than the range has points.
        {"comma.udf", "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,5,2,3/\n", 3,
         "The range 10 to 11 by 0.500000 gives 3 points, the file holds 4 counts: the last 1 are not read (comma.udf)"},
        {"extra.xy", "10 1\n10.1 2 3\n10.2 4\n10.3 5 6\n10.4 7\n", 5,
         "Line 2 holds 3 numbers where the other rows hold 2: only its first two (2theta and intensity) are read "
         "(extra.xy)"},
    };
    for (const auto& c : warned) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), c.n) << c.name;
        EXPECT_EQ(rd.err.message, c.warning) << c.name;
    }
    // UTF-16 text read a byte off after a lost byte is named for what it is;
    // one without a byte-order mark holding an ideographic space still reads.
    std::string le = "\xFF\xFE";
    for (char c : std::string("10 1\n11 2\n12 3\n13 4\n14 5\n15 6\n")) le += std::string{c, '\0'};
    const Read lost = readText("lost.xy", le.substr(0, 12) + le.substr(13));
    ASSERT_TRUE(lost.err.error);
    EXPECT_EQ(lost.err.message,
              "The file is UTF-16 text, damaged at byte 13: from there on its characters stand one "
              "byte off, as after a byte lost or added\nFile: lost.xy");
    std::string flipped = le;
    flipped[13] = '\x31';  // the 1 of "11 2" becomes U+3131
    const Read wide = readText("wide.xy", flipped);
    ASSERT_TRUE(wide.err.error);
    EXPECT_NE(wide.err.message.find("stands inside a row of numbers (line 2"), std::string::npos) << wide.err.message;
    EXPECT_NE(wide.err.message.find("\nThe file is UTF-16 text."), std::string::npos) << wide.err.message;
    std::string spaced = std::string("#\0 \0\0\x30\n\0", 8);
    for (int i = 0; i < 40; ++i)
        for (char c : std::to_string(10 + i) + " 5\n") spaced += std::string{c, '\0'};
    const Read space = readText("space.xy", spaced);
    ASSERT_FALSE(space.err.error) << space.err.message;
    EXPECT_EQ(space.r.points.size(), 40u);
    // Forty zeros before a count are the count, not a point that is no number.
    const Read zeros = readText("zeros.xy", "10 " + std::string(45, '0') + "1234\n11 5\n");
    ASSERT_FALSE(zeros.err.error) << zeros.err.message;
    EXPECT_EQ(zeros.r.points[0].y, 1234.0f);
}
