// One count that stands far above every other point is no peak (a peak is
// several points high): it is said, with its line and value, and the
// pattern is read as written.  A count that lost the blank before the
// next one ("735 763" read as 735763) is such a count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

// Counts of a measured scan: a background of about 700 and one peak of 5000
// over several points.
std::vector<std::string> scanCounts(int n) {
    std::vector<std::string> counts;
    for (int i = 0; i < n; ++i) {
        const double peak = 4300.0 * std::exp(-0.5 * std::pow((i - n / 2) / 1.5, 2.0));
        counts.push_back(std::to_string(700 + (i * 37) % 60 + static_cast<int>(peak)));
    }
    return counts;
}

std::string joined(const std::vector<std::string>& words, const std::string& between, std::size_t from = 0,
                   std::size_t to = std::string::npos) {
    std::string out;
    for (std::size_t i = from; i < std::min(to, words.size()); ++i) out += (i > from ? between : "") + words[i];
    return out;
}

}  // namespace

TEST(LoneCounts, ACountNoPeakGivesIsNamedByEveryReader) {
    std::vector<std::string> c = scanCounts(40);
    // The blank between counts 8 and 9 lost: 763 and 7xx read as one count.
    std::vector<std::string> lost = c;
    lost[8] += lost[9];
    lost.erase(lost.begin() + 9);
    const std::string value = lost[8];
    std::vector<std::string> big = c;
    big[8] = "1e30";
    std::string xy, xye;
    for (std::size_t i = 0; i < c.size(); ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%.2f %s\n", 10.0 + 0.02 * double(i), i == 8 ? "3.4e38" : c[i].c_str());
        xy += row;
    }
    std::string gsas = "BANK 1 40 4 CONST 1000 2 0 0 STD\n";
    for (std::size_t i = 0; i < c.size(); ++i) {
        char field[16];
        std::snprintf(field, sizeof field, " 1%6s", i == 8 ? "999999" : c[i].c_str());
        gsas += std::string(field) + (i % 10 == 9 ? "\n" : "");
    }
    const struct {
        const char* name;
        std::string text;
        std::string said;
    } cases[] = {
        {"lost.xrdml",
         "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
         "<endPosition>10.76</endPosition>\n</positions>\n<counts unit=\"counts\">" + joined(lost, " ") +
             "</counts>\n</dataPoints>\n</xrdMeasurements>\n",
         "Line 7: the count " + value + " of point 9 (2theta 10.16) stands"},
        {"big.xy", xy, "Line 9: the count 3.4e+38 of point 9 (2theta 10.16) stands many times as high"},
        {"big.uxd", "_START=10\n_STEPSIZE=0.02\n_COUNTS\n" + joined(big, " ", 0, 20) + "\n" + joined(big, " ", 20) + "\n",
         "Line 4: the count 1e+30 of point 9 (2theta 10.16)"},
        {"lost.dbw", "10 0.02 10.76\n" + joined(lost, " ", 0, 8) + "\n" + joined(lost, " ", 8) + "\n",
         "Line 3: the count " + value + " of point 9"},
        {"big.gda", gsas, "Line 2: the count 999999 of point 9 (2theta 10.16)"},
        {"big.cif",
         "data_x\n_pd_meas_2theta_range_min 10\n_pd_meas_2theta_range_inc 0.02\nloop_\n_pd_meas_counts_total\n" +
             joined(big, "\n") + "\n",
         "Line 14: the count 1e+30 of point 9 (2theta 10.16)"},
        {"lost.udf", "DataAngleRange,10,10.76,/\nScanStepSize,0.02,/\nRawScan\n" + joined(lost, ",", 0, 10) + ",\n" +
                         joined(lost, ",", 10) + "/\n",
         "Line 4: the count " + value + " of point 9"},
        {"big.cpi", "SIETRONICS\n10\n10.78\n0.02\nCu\n1.5406\nSCANDATA\n" + joined(big, "\n") + "\n",
         "Line 16: the count 1e+30 of point 9"},
    };
    for (const auto& k : cases) {
        const Read rd = readText(k.name, k.text);
        ASSERT_FALSE(rd.err.error) << k.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.err.warning) << k.name;
        EXPECT_NE(rd.err.message.find(k.said), std::string::npos) << k.name << ": " << rd.err.message;
        EXPECT_NE(rd.err.message.find("no peak is one point high"), std::string::npos) << k.name;
        ASSERT_GT(rd.r.points.size(), 8u) << k.name;
        EXPECT_GT(rd.r.points[8].y, 1e5f) << k.name;  // read as written
    }
}

TEST(LoneCounts, PeaksOfMeasuredShapesAreNone) {
    const auto said = [](const std::vector<std::string>& counts) {
        const Read rd = readText("scan.dbw", "10 0.02 " + std::to_string(10 + 0.02 * double(counts.size() - 1)) +
                                                 "\n" + joined(counts, " ") + "\n");
        EXPECT_FALSE(rd.err.error) << rd.err.message;
        return rd.err.message;
    };
    std::vector<std::string> c = scanCounts(40);
    EXPECT_EQ(said(c), "");
    // A peak hardly wider than the step, its neighbours a fifth as high
    // above the background.
    c[20] = "30000";
    c[19] = c[21] = "6600";
    EXPECT_EQ(said(c), "");
    // Two sharp peaks of like height, each a point high.
    std::vector<std::string> two(40, "100");
    two[10] = "9000";
    two[30] = "8000";
    EXPECT_EQ(said(two), "");
}
