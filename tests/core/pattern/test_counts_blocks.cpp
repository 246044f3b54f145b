// Blocks of counts: no count may vanish or move without a word.  A line
// of counts that became stray bytes, a zero byte or end mark where a count
// was, a CPI scan that ends short of its end angle.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readText;

namespace {

// A CPI header from 10 to `end` by 0.5 with the wavelength 1.5406.
std::string cpi(const std::string& end, const std::string& counts) {
    return "SIETRONICS XRD SCAN\n10.00\n" + end + "\n0.5\nCu\n1.5406\n01/01/20\nSCANDATA\n" + counts;
}

}  // namespace

TEST(CountsBlocks, LineOfStrayBytesAloneIsDamage) {
    const fixture::TextCase cases[] = {
        {"nbsp.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n\xC2\xA0\n4 5 6\n", "(line 5, column 1)"},
        {"high.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n  \x80\n4 5 6\n",
         "0x80 stands where a row of numbers stood (line 5, column 3)"},
        {"arabic.cpi", cpi("12.5", "1\n\xD9\xA1\xD9\xA2\xD9\xA3\n3\n4\n5\n"),
         "0xD9 stands where a row of numbers stood (line 10, column 1)"},
        {"nbsp.dat", "10 0.5 14.5\n1 2 3 4 5\n\xC2\xA0\n6 7 8 9 10\n", "(line 3, column 1)"},
        {"nbsp.udf", "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,2\n\xC2\xA0\n3/\n", "(line 5, column 1)"},
        {"nbsp.xy", "10 1\n\xC2\xA0\n10.5 2\n11 3\n", "(line 2, column 1)"},
        {"double.dat", "10 0.5 11\n1\nx\n\xC2\xA0\ny\n3\nz\n", "(line 4, column 1)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text, std::string(c.name) == "double.dat" ? kFormatDouble : -1);
        ASSERT_TRUE(fixture::refusedFor(rd, "The file is damaged")) << c.name;
        EXPECT_NE(rd.err.message.find(c.said), std::string::npos) << c.name << ": " << rd.err.message;
    }
    // Blank lines and stray bytes in text still pass; a page break after the counts.
    const Read ok = readText("ok.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n\n4 5 6\n\f\n; Probe \xC3\x96l\n");
    ASSERT_FALSE(ok.err.error) << ok.err.message;
    EXPECT_EQ(ok.r.points.size(), 6u);
}

TEST(CountsBlocks, PaddingPassesOnlyWherePadding) {
    const std::string nul(1, '\0');
    // After the last counts.
    for (const std::string& text :
         {"10 0.5 14.5\n1 2 3 4 5\n6 7 8 9 10 " + nul + nul + "\n", "10 0.5 14.5\n1 2 3 4 5\n6 7 8 9 10\n" + nul + "\n",
          std::string("10 0.5 14.5\n1 2 3 4 5\n6 7 8 9 10\n\x1A"),
          std::string("10 0.5 14.5\n1 2 3 4 5\n6 7 8 9 10\x1A")}) {
        const Read rd = readText("pad.dat", text);
        ASSERT_FALSE(rd.err.error) << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), 10u);
    }
    // Where a count was: the row holds one fewer than its neighbours.
    const fixture::TextCase cases[] = {
        {"nul.dat", "10 0.5 17\n1 2 3 4 5\n6 7 8 9 " + nul + "\n11 12 13 14 15\n",
         "the byte 0x00 stands inside a row of numbers (line 3, column 9)"},
        {"sub.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n4 5\x1A\n7 8 9\n",
         "the byte 0x1A stands inside a row of numbers (line 5, column 4)"},
        {"first.xda", "t\nt\n10 17 0.5\n1 2 3 4" + nul + "\n6 7 8 9 10\n11 12 13 14 15\n",
         "the byte 0x00 stands inside a row of numbers (line 4, column 8)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
}

TEST(CountsBlocks, CpiCountsAreCheckedAgainstTheEndAngle) {
    const Read full = readText("full.cpi", cpi("12.00", "1\n2\n3\n4\n5\n"));
    ASSERT_FALSE(full.err.error) << full.err.message;
    EXPECT_FALSE(full.err.warning) << full.err.message;
    EXPECT_EQ(full.r.points.size(), 5u);
    EXPECT_FLOAT_EQ(full.r.wavelengths[0], 1.5406f);
    EXPECT_FLOAT_EQ(full.r.step, 0.5f);

    const Read shortScan = readText("short.cpi", cpi("12.00", "1\n2\n3\n4\n"));
    ASSERT_FALSE(shortScan.err.error) << shortScan.err.message;
    EXPECT_TRUE(shortScan.err.warning);
    EXPECT_NE(shortScan.err.message.find("gives 5 points, the file holds 4 counts"), std::string::npos)
        << shortScan.err.message;

    const Read longScan = readText("long.cpi", cpi("12.00", "1\n2\n3\n4\n5\n6\n7\n"));
    EXPECT_TRUE(longScan.err.warning);
    EXPECT_EQ(longScan.r.points.size(), 7u);  // every count is kept

    // An end that is not one number is not read: the counts are not checked.
    const Read bad = readText("bad.cpi", cpi("12.0.0", "1\n2\n"));
    EXPECT_FALSE(bad.err.error) << bad.err.message;
    EXPECT_EQ(bad.r.points.size(), 2u);
}

// A count written with a plus sign or an exponent D ("+5", "6.5D0") is a
// count: the row gives each of its counts, in place, and nothing more (the
// scanner reads no number of such a word, and its padded array stood for
// the row's counts: the rest of the row read as zeros, with a hundred
// counts in all).
TEST(CountsBlocks, SignedAndDExponentCountsAreReadInPlace) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plus.dbw", "10 0.02 10.1\n1 2 3\n4 +5 6.5D0\n"},
        {"plus.uxd", "_START=10\n_STEPSIZE=0.02\n_COUNTS\n1 2 3\n4 +5 6.5D0\n"},
    };
    for (const auto& c : cases) {
        const Read read = readText(c.name, c.text);
        ASSERT_FALSE(read.err.error) << c.name << ": " << read.err.message;
        EXPECT_FALSE(read.err.warning) << c.name << ": " << read.err.message;
        ASSERT_EQ(read.r.points.size(), 6u) << c.name;
        const float counts[] = {1, 2, 3, 4, 5, 6.5f};
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(read.r.points[i].y, counts[i]) << c.name << " " << i;
    }
}
