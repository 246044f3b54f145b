// One count, or two side by side, that stands far off the points beside it,
// where their counting noise cannot explain the step, is said with its line
// and value, and the pattern is read as written: high, a count that lost the
// blank before the next one ("735 763" read as 735763) or a very sharp
// reflection; low, a count that lost a digit (4844 read as 844) or had a
// blank put inside it ("3 478").
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "fixture.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;
using fixture::slurp;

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
    const fixture::TextCase cases[] = {
        {"lost.xrdml",
         "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" "
         "unit=\"deg\">\n<startPosition>10</startPosition>\n"
         "<endPosition>10.76</endPosition>\n</positions>\n<counts unit=\"counts\">" +
             joined(lost, " ") + "</counts>\n</dataPoints>\n</xrdMeasurements>\n",
         "Line 7: the count " + value + " of point 9 (2theta 10.16) stands"},
        // The list over several lines, read as XML: said all the same.
        {"wrapped.xrdml",
         "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" "
         "unit=\"deg\">\n<startPosition>10</startPosition>\n"
         "<endPosition>10.76</endPosition>\n</positions>\n<counts unit=\"counts\">" +
             joined(lost, " ", 0, 20) + "\n" + joined(lost, " ", 20) + "</counts>\n</dataPoints>\n</xrdMeasurements>\n",
         "Line 7: the count " + value + " of point 9 (2theta 10.16) stands"},
        {"big.xy", xy, "Line 9: the count 3.4e+38 of point 9 (2theta 10.16) stands many times as high"},
        {"big.uxd",
         "_START=10\n_STEPSIZE=0.02\n_COUNTS\n" + joined(big, " ", 0, 20) + "\n" + joined(big, " ", 20) + "\n",
         "Line 4: the count 1e+30 of point 9 (2theta 10.16)"},
        {"lost.dbw", "10 0.02 10.76\n" + joined(lost, " ", 0, 8) + "\n" + joined(lost, " ", 8) + "\n",
         "Line 3: the count " + value + " of point 9"},
        {"big.gda", gsas, "Line 2: the count 999999 of point 9 (2theta 10.16)"},
        {"big.cif",
         "data_x\n_pd_meas_2theta_range_min 10\n_pd_meas_2theta_range_inc 0.02\nloop_\n_pd_meas_counts_total\n" +
             joined(big, "\n") + "\n",
         "Line 14: the count 1e+30 of point 9 (2theta 10.16)"},
        {"lost.udf",
         "DataAngleRange,10,10.76,/\nScanStepSize,0.02,/\nRawScan\n" + joined(lost, ",", 0, 10) + ",\n" +
             joined(lost, ",", 10) + "/\n",
         "Line 4: the count " + value + " of point 9"},
        {"big.cpi", "SIETRONICS\n10\n10.78\n0.02\nCu\n1.5406\nSCANDATA\n" + joined(big, "\n") + "\n",
         "Line 16: the count 1e+30 of point 9"},
    };
    for (const auto& k : cases) {
        const Read rd = readText(k.name, k.text);
        ASSERT_TRUE(fixture::warnedOf(rd, k.said)) << k.name;
        EXPECT_NE(rd.err.message.find("it may be a very sharp reflection, or damage"), std::string::npos) << k.name;
        ASSERT_GT(rd.r.points.size(), 8u) << k.name;
        EXPECT_GT(rd.r.points[8].y, 1e5f) << k.name;  // read as written
    }
}

TEST(LoneCounts, PeaksOfMeasuredShapesAreNone) {
    const auto said = [](const std::vector<std::string>& counts) {
        const Read rd = readText("scan.dbw", "10 0.02 " + std::to_string(10 + 0.02 * double(counts.size() - 1)) + "\n" +
                                                 joined(counts, " ") + "\n");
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
    // Two sharp peaks of like height, each a point high: said, as a very
    // sharp reflection may be one.
    std::vector<std::string> two(40, "100");
    two[10] = "9000";
    two[30] = "8000";
    const std::string sharp = said(two);
    EXPECT_NE(sharp.find("2 points stand far off the points beside them, beyond their counting noise: damage, or "
                         "very sharp reflections (scan.dbw):\nLine 2: the count 9000 of point 11 (2theta 10.2) stands "
                         "90.0 times as high as the points beside it (at most 100)"),
              std::string::npos)
        << sharp;
    EXPECT_NE(sharp.find("the count 8000 of point 31"), std::string::npos) << sharp;
    // Counts of a few per step: a point of 1 among 4s is noise.
    std::vector<std::string> few(40, "4");
    few[12] = "1";
    few[30] = "0";
    EXPECT_EQ(said(few), "");
    // A detector's gap: channels that counted nothing.
    std::vector<std::string> gap(40, "8400");
    gap[20] = gap[21] = "0";
    EXPECT_EQ(said(gap), "");
    // A detector's edge, where counts jump by twenty times from channel to channel.
    std::vector<std::string> edge = c;
    const char* tail[] = {"197.1", "9.546", "302.8", "14.08", "302.6", "0", "0"};
    for (std::size_t k = 0; k < 7; ++k) edge[33 + k] = tail[k];
    EXPECT_EQ(said(edge), "");
}

TEST(LoneCounts, EveryPointIsCheckedAgainstThePointsBesideIt) {
    const auto read = [](const std::vector<std::string>& counts) {
        return readText("scan.uxd", "_START=10\n_STEPSIZE=0.02\n_COUNTS\n" + joined(counts, "\n") + "\n");
    };
    // A broad peak of 3478 at point 21 over a background of about 1000.
    std::vector<std::string> c;
    for (int i = 0; i < 41; ++i)
        c.push_back(std::to_string(1000 + (i * 37) % 30 +
                                   static_cast<int>(2450.0 * std::exp(-0.5 * std::pow((i - 20) / 4.0, 2.0)))));
    c[20] = "3478";
    EXPECT_EQ(read(c).err.message, "");
    const auto with = [&c](std::size_t at, const std::string& value) {
        std::vector<std::string> d = c;
        d[at] = value;
        return d;
    };
    std::vector<std::string> spikes = with(5, "672643");
    spikes[30] = "710703";
    const struct {
        const char* what;
        std::vector<std::string> counts;
        std::vector<std::string> said;  // each in the warning
    } cases[] = {
        {"two spikes",
         spikes,
         {"2 points stand far off the points beside them, beyond their counting noise: damage, or very sharp "
          "reflections (scan.uxd):\nLine 9: the count 672643 of point 6 (2theta 10.1) stands 654.3 times as high as "
          "the points beside it (at most 1028)\nLine 34: the count 710703 of point 31 (2theta 10.6) stands"}},
        {"a digit lost on the peak",
         with(20, "478"),
         {"Line 24: the count 478 of point 21 (2theta 10.4) is 7.1 times lower than the points beside it (at least "
          "3387), far beyond their counting noise: it may be damaged (a digit lost) (scan.uxd)"}},
        {"a digit lost in the background",
         with(2, "97"),
         {"the count 97 of point 3 (2theta 10.04) is 10.4 times lower"}},
        {"the factor as measured",
         with(2, "10800"),
         {"the count 10800 of point 3 (2theta 10.04) stands 10.6 times as high"}},
    };
    for (const auto& k : cases) {
        const Read rd = read(k.counts);
        ASSERT_FALSE(rd.err.error) << k.what << ": " << rd.err.message;
        EXPECT_TRUE(rd.err.warning) << k.what;
        for (const std::string& s : k.said)
            EXPECT_NE(rd.err.message.find(s), std::string::npos) << k.what << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), k.counts.size()) << k.what;  // read as written
    }
    // A blank put inside the peak's count: two points low beside their neighbours.
    std::vector<std::string> split = c;
    split[20] = "3";
    split.insert(split.begin() + 21, "478");
    const Read rd = read(split);
    EXPECT_NE(rd.err.message.find("Line 24: the counts 3 and 478 of points 21 and 22 (2theta 10.4) are 7.1 times lower "
                                  "than the points beside them (at least 3387), far beyond their counting noise: they "
                                  "may be one count damaged (a blank put inside it) (scan.uxd)"),
              std::string::npos)
        << rd.err.message;
    // The same in a scan of the bundled mixture, whose highest count is 11932:
    // each spike is named where it stands.
    std::string xrdml = slurp(fixture::real("TiO2-ZnO-2min.xrdml"));
    const std::size_t counts = xrdml.find("<counts");
    ASSERT_NE(counts, std::string::npos);
    std::size_t at = xrdml.find('>', counts) + 1;
    for (int word = 0; word < 400; ++word) at = xrdml.find(' ', at) + 1;
    const std::size_t second = [&] {
        std::size_t p = at;
        for (int word = 0; word < 900; ++word) p = xrdml.find(' ', p) + 1;
        return p;
    }();
    xrdml.replace(second, xrdml.find(' ', second) - second, "710703");
    xrdml.replace(at, xrdml.find(' ', at) - at, "672643");
    const Read mixture = readText("mixture.xrdml", xrdml);
    ASSERT_FALSE(mixture.err.error) << mixture.err.message;
    EXPECT_NE(mixture.err.message.find("the count 672643 of point 401"), std::string::npos) << mixture.err.message;
    EXPECT_NE(mixture.err.message.find("the count 710703 of point 1301"), std::string::npos) << mixture.err.message;
}

namespace {

// The counts as each kind of reader reads them: two columns from 2θ 53.6
// in steps of 0.02 (or the given step), a range header with counts, and an
// XRDML scan.
struct Layout {
    const char* name;
    std::string (*text)(const std::vector<std::string>& counts, double step);
};

std::string asColumns(const std::vector<std::string>& counts, double step) {
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        char x[32];
        std::snprintf(x, sizeof x, "%.3f ", 53.6 + step * double(i));
        out += x + counts[i] + "\n";
    }
    return out;
}

std::string asCounts(const std::vector<std::string>& counts, double step) {
    char range[64];
    std::snprintf(range, sizeof range, "53.6 %.3f %.3f\n", step, 53.6 + step * double(counts.size() - 1));
    return range + joined(counts, " ", 0, 10) + "\n" + joined(counts, " ", 10) + "\n";
}

std::string asXrdml(const std::vector<std::string>& counts, double step) {
    char end[32];
    std::snprintf(end, sizeof end, "%.3f", 53.6 + step * double(counts.size() - 1));
    return "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>53.6"
           "</startPosition>\n<endPosition>" +
           std::string(end) + "</endPosition>\n</positions>\n<counts unit=\"counts\">" + joined(counts, " ") +
           "</counts>\n</dataPoints>\n</xrdMeasurements>\n";
}

const Layout kLayouts[] = {{"scan.xy", asColumns}, {"scan.dbw", asCounts}, {"scan.xrdml", asXrdml}};

// A flat background of about `level` counts with a little noise.
std::vector<std::string> background(int n, int level) {
    std::vector<std::string> counts;
    const int spread = std::max(2, static_cast<int>(std::sqrt(double(level))));
    for (int i = 0; i < n; ++i) counts.push_back(std::to_string(level + (i * 37) % spread - spread / 2));
    return counts;
}

std::vector<std::string> with(std::vector<std::string> counts, std::initializer_list<std::pair<int, const char*>> at) {
    for (const auto& [i, value] : at) counts[std::size_t(i)] = value;
    return counts;
}

}  // namespace

// Each point is judged against its neighbourhood, so that one damaged
// neighbour does not hide another, the first and last points against their
// one side, and only the damaged points are named.
TEST(LoneCounts, OneDamagedPointDoesNotHideAnother) {
    const std::vector<std::string> flat = background(41, 200);
    const struct {
        const char* what;
        std::vector<std::string> counts;
        std::vector<std::string> said;  // each in the warning, in every layout
        std::vector<std::string> unsaid;
    } cases[] = {
        {"a spike, one normal point, a spike",
         with(flat, {{20, "60558"}, {22, "60558"}}),
         {"the count 60558 of point 21 (2theta 54) stands", "the count 60558 of point 23 (2theta 54.04) stands"},
         {"point 22 "}},
        {"a dip, one normal point, a dip",
         with(flat, {{20, "20"}, {22, "20"}}),
         {"the count 20 of point 21 (2theta 54) is 9.", "the count 20 of point 23 (2theta 54.04) is 10.0"},
         {"point 22 "}},
        {"two spike pairs, one normal point between them",
         with(flat, {{20, "60558"}, {21, "61200"}, {23, "59870"}, {24, "60100"}}),
         {"the counts 60558 and 61200 of points 21 and 22 (2theta 54) stand",
          "the counts 59870 and 60100 of points 24 and 25 (2theta 54.06) stand"},
         {"point 23 ", "digit lost"}},
        {"a spike at the first point",
         with(flat, {{0, "60558"}}),
         {"the count 60558 of point 1 (2theta 53.6) stands"},
         {}},
        {"a dip at the first point", with(flat, {{0, "20"}}), {"the count 20 of point 1 (2theta 53.6) is"}, {}},
        {"a spike at the last point",
         with(flat, {{40, "60558"}}),
         {"the count 60558 of point 41 (2theta 54.4) stands"},
         {}},
        {"the last count 3348.0 cut to 3",
         with(background(41, 3300), {{40, "3"}}),
         {"the count 3 of point 41 (2theta 54.4) is 1"},
         {}},
    };
    for (const Layout& layout : kLayouts)
        for (const auto& k : cases) {
            const Read rd = readText(layout.name, layout.text(k.counts, 0.02));
            ASSERT_FALSE(rd.err.error) << layout.name << ", " << k.what << ": " << rd.err.message;
            EXPECT_TRUE(rd.err.warning) << layout.name << ", " << k.what;
            for (const std::string& s : k.said)
                EXPECT_NE(rd.err.message.find(s), std::string::npos)
                    << layout.name << ", " << k.what << ": " << rd.err.message;
            for (const std::string& s : k.unsaid)
                EXPECT_EQ(rd.err.message.find(s), std::string::npos)
                    << layout.name << ", " << k.what << ": " << rd.err.message;
            EXPECT_EQ(rd.r.points.size(), k.counts.size()) << layout.name << ", " << k.what;  // read as written
        }
    // A negative count in a column file (an XRDML file refuses one).
    const Read negative = readText("scan.xy", asColumns(with(background(41, 4800), {{12, "-4844"}}), 0.02));
    EXPECT_NE(negative.err.message.find("Line 13: the count -4844 of point 13 (2theta 53.84) is negative, below the "
                                        "points beside it"),
              std::string::npos)
        << negative.err.message;
    // Counts of a detector's gap or of a scan with a few counts a step are none.
    EXPECT_EQ(readText("scan.xy", asColumns(with(flat, {{20, "0"}, {22, "0"}}), 0.02)).err.message, "");
}

// Damage on the slopes of real scans (counts of the shared data): a point
// far below the flank it lies on, one far above the falling start of a
// scan, a count split by a blank into a part and 0.
TEST(LoneCounts, DamageOnASlopeIsNamed) {
    // La2O3junio3.xrdml about 2θ 29.5: a peak of 10105 and its falling flank.
    const std::vector<std::string> peak = {"4111",  "4606", "5082", "5875", "6721", "7667", "8888", "9656",
                                           "10105", "9839", "8668", "7525", "5989", "4856", "4159", "3732",
                                           "3213",  "3027", "2821", "2589", "2565", "2541", "2388", "2285"};
    // Panalytical.ASC.xy: the falling start of the scan, and a rising flank.
    const std::vector<std::string> start = {"51482", "47370", "45020", "41408", "38609", "35453", "32419", "29550",
                                            "26729", "24121", "21538", "19413", "17696", "16927", "16671", "17361"};
    const std::vector<std::string> rising = {"6563",  "7030",  "7325",  "8588",  "9495",  "9963",  "11233",
                                             "12793", "15216", "18467", "19735", "20375", "17953", "14466",
                                             "11293", "8409",  "6897",  "6215",  "5894"};
    std::vector<std::string> split = background(30, 3700);
    split[12] = "370";
    split.insert(split.begin() + 13, "0");
    const struct {
        const char* what;
        std::vector<std::string> counts;
        std::vector<std::string> said;
    } cases[] = {
        {"two dips one point apart on a flank",
         with(peak, {{11, "75"}, {13, "48"}}),
         {"the count 75 of point 12 ", "the count 48 of point 14 "}},
        {"a digit lost on a rising flank", with(rising, {{8, "1216"}}), {"the count 1216 of point 9 "}},
        {"a spike at the falling start",
         with(start, {{0, "5148247370"}}),
         {"the count 5.148248e+09 of point 1 (2theta 53.6) stands 108682 times"}},
        {"a count split into 370 and 0", split, {"the count 370 of point 13 "}},
    };
    for (const Layout& layout : kLayouts)
        for (const auto& k : cases) {
            const Read rd = readText(layout.name, layout.text(k.counts, 0.026));
            ASSERT_FALSE(rd.err.error) << layout.name << ", " << k.what << ": " << rd.err.message;
            for (const std::string& said : k.said)
                EXPECT_NE(rd.err.message.find(said), std::string::npos)
                    << layout.name << ", " << k.what << ": " << rd.err.message;
        }
    // The same counts as measured are none.
    for (const auto* counts : {&peak, &start, &rising})
        EXPECT_EQ(readText("scan.xy", asColumns(*counts, 0.026)).err.message, "");
}

// The first three lone counts are named and the rest counted.
TEST(LoneCounts, TheFirstThreeAreNamedAndTheRestCounted) {
    std::vector<std::string> counts = background(200, 200);
    for (int i = 10; i < 200; i += 10) counts[std::size_t(i)] = "60558";
    const Read rd = readText("scan.xy", asColumns(counts, 0.02));
    EXPECT_EQ(
        rd.err.message.rfind("19 points stand far off the points beside them, beyond their counting noise: "
                             "damage, or very sharp reflections (scan.xy); the first 3 of them:\nLine 11: the count "
                             "60558 of point 11 (2theta 53.8) stands",
                             0),
        0u)
        << rd.err.message;
    EXPECT_NE(rd.err.message.find("\nLine 31: the count 60558 of point 31 (2theta 54.2) stands"), std::string::npos)
        << rd.err.message;
    EXPECT_EQ(rd.err.message.find("point 41 "), std::string::npos) << rd.err.message;
    const patternio::LoneCounts lone = patternio::lone_counts(rd.r.points);
    EXPECT_EQ(lone.total, 19u);
    EXPECT_EQ(lone.first.size(), 3u);
    // Pairs: their points counted as they are named.
    for (const auto& [pairs, said] :
         {std::pair{3, std::string("6 points stand far off the points beside them, beyond their counting noise: "
                                   "damage, or very sharp reflections (scan.xy):\n")},
          std::pair{4, std::string("8 points stand far off the points beside them, beyond their counting noise: "
                                   "damage, or very sharp reflections (scan.xy); the first 6 of them:\n")}}) {
        std::vector<std::string> c = background(200, 200);
        for (int k = 0; k < pairs; ++k) c[std::size_t(20 + 40 * k)] = c[std::size_t(21 + 40 * k)] = "60558";
        const std::string message = readText("scan.xy", asColumns(c, 0.02)).err.message;
        EXPECT_EQ(message.rfind(said, 0), 0u) << message;
    }
}

// Valleys of real scans summed to a coarse step are explained by the flanks
// beside them: the K-alpha1/K-alpha2 valley of LaB6 (LaB6_d500_si_psd.xye
// of the shared data, 8 points summed to a step of 0.067 degrees, at 2θ
// 67.2 to 68.0 and 75.6 to 76.4) and the valley between two close peaks of
// lactose (x3lactos.xye, 8 points summed to 0.04 degrees, at 2θ 8.46 to
// 9.14), and a very sharp peak among others (cime.dat summed to 0.08
// degrees at 2θ 22.8 to 23.9).  The same counts with a valley point or a
// peak top moved onto a flat background are named.
TEST(LoneCounts, ValleysAndPeaksOfRealScansSummedAreNone) {
    const std::vector<std::vector<std::string>> real = {
        {"1448", "1418", "1616", "2500", "12024", "22019", "4356", "8806", "9764", "2213", "1450", "1312", "1270"},
        {"1105", "1089", "1344", "2744", "11677", "4563", "1846", "5075", "4268", "1414", "1188", "990", "1001"},
        {"2947", "3211", "5641", "16956", "45669", "115431", "10880", "8940", "23610", "64089", "144298", "13218",
         "17949", "51927", "171814", "148977", "10752", "8688"},
        {"11941", "15236", "36569", "23735", "204832", "39274", "53156", "772971", "44905", "21359", "44966", "132019",
         "12987", "10802", "9795"},
    };
    for (const auto& scan : real)
        for (const Layout& layout : kLayouts) {
            const Read rd = readText(layout.name, layout.text(scan, 0.067));
            ASSERT_FALSE(rd.err.error) << layout.name << ": " << rd.err.message;
            EXPECT_EQ(rd.err.message, "") << layout.name << ": " << scan[6];
        }
    std::vector<std::string> valley = background(13, 1400);
    valley[6] = "4356";
    valley[5] = valley[7] = "22019";
    EXPECT_EQ(readText("scan.xy", asColumns(valley, 0.067)).err.message, "");  // between two peaks
    valley[5] = valley[7] = "1400";
    valley[6] = "356";
    EXPECT_NE(readText("scan.xy", asColumns(valley, 0.067)).err.message.find("the count 356 of point 7"),
              std::string::npos);
}

namespace {

// A scan of three peaks four or five points wide at half height over a
// background of about 190, as two columns from 2θ 10 in steps of 0.02.
std::vector<int> resolvedScan() {
    std::vector<int> c;
    for (int i = 0; i < 300; ++i) {
        double v = 190.0 + (i * 37) % 14 - 7;
        for (const auto& [at, height] : {std::pair{60, 9000.0}, std::pair{140, 5200.0}, std::pair{220, 12000.0}})
            v += height * std::exp(-0.5 * std::pow((i - at) / 2.0, 2.0));
        c.push_back(static_cast<int>(v));
    }
    return c;
}

std::string columns(const std::vector<int>& counts) {
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        char row[48];
        std::snprintf(row, sizeof row, "%.2f %d\n", 10.0 + 0.02 * double(i), counts[i]);
        out += row;
    }
    return out;
}

}  // namespace

// A count the neighbourhood could not make is named however it stands: a
// digit put in at a reflection's top, on its flank or in the background,
// and a spike beside channels that counted nothing; the scan's own peaks
// and valleys are none.
TEST(LoneCounts, ACountItsNeighbourhoodCannotMakeIsNamed) {
    // 7059.xy: the reflection at 36.38 (3868, 7725, 11988, 7715, 6190).
    const std::string real = slurp(fixture::real("7059.xy"));
    const auto line = [&real](int number, const std::string& was, const std::string& now) {
        std::size_t at = 0;
        for (int k = 1; k < number; ++k) at = real.find('\n', at) + 1;
        std::string text = real;
        const std::size_t v = text.find(was, at);
        EXPECT_LT(v, text.find('\n', at));
        return text.replace(v, was.size(), now);
    };
    EXPECT_EQ(readText("7059.xy", real).err.message, "");
    const std::vector<int> scan = resolvedScan();
    EXPECT_EQ(readText("scan.xy", columns(scan)).err.message, "");
    const auto changed = [&scan](std::initializer_list<std::pair<std::size_t, int>> at) {
        std::vector<int> c = scan;
        for (const auto& [i, v] : at) c[i] = v;
        return columns(c);
    };
    std::string xrdml = slurp(fixture::real("TiO2-ZnO-2min.xrdml"));
    ASSERT_NE(xrdml.find(" 895 "), std::string::npos);
    xrdml.replace(xrdml.find(" 895 "), 5, " 8950 ");
    // PD-01-02(2).UXD, whose broad peaks stand over a background of about
    // 2850: a count of it given a digit, 9.3 times the points beside it.
    std::string uxd = slurp(fixture::real("PD-01-02-2.UXD"));
    EXPECT_EQ(readText("PD.uxd", uxd).err.message, "");
    ASSERT_NE(uxd.find("2875      2769      2860"), std::string::npos);
    uxd.replace(uxd.find("2875      2769      2860"), 24, "2875      27698      2860");
    const fixture::TextCase cases[] = {
        {"top.xy", line(598, "11988.0", "119880.0"),
         "Line 598: the count 119880 of point 598 (2theta 36.38137) stands 15.5 times as high"},
        {"top12.xy", line(598, "11988.0", "143856.0"), "the count 143856 of point 598 "},
        {"flank.xy", line(596, "3868.0", "38680.0"),
         "the count 38680 of point 596 (2theta 36.27633) stands 5.0 times as high as the points beside it (at most "
         "7725)"},
        {"background.xy", line(610, "1324.0", "13240.0"), "the count 13240 of point 610 "},
        {"top10.xy", changed({{220, scan[220] * 10}}), "the count 121890 of point 221 "},
        {"top12.xy", changed({{220, scan[220] * 12}}), "the count 146268 of point 221 "},
        {"background.xy", changed({{100, 1900}}), "the count 1900 of point 101 "},
        {"gap.xy", changed({{100, 5700}, {101, 0}, {102, 0}}), "the count 5700 of point 101 "},
        {"two after one.xy", changed({{100, 5700}, {98, 0}}), "the count 5700 of point 101 "},
        {"one zero.xy", changed({{100, 5700}, {101, 0}}), "the count 5700 of point 101 "},
        {"mixture.xrdml", xrdml, "the count 8950 of point 1082 "},
        {"PD.uxd", uxd, "Line 417: the count 27698 of point 2903 "},
    };
    for (const auto& k : cases) {
        const Read rd = readText(k.name, k.text);
        ASSERT_FALSE(rd.err.error) << k.name << ": " << rd.err.message;
        EXPECT_TRUE(fixture::warnedOf(rd, k.said)) << k.name << ": " << rd.err.message;
    }
    // LaB6_d500_si_psd.xye summed ten points at a time (0.084°): its
    // K-alpha1/K-alpha2 valleys, the K-alpha2 top two near-equal points.
    const std::vector<std::string> valley1 = {
        "1115.7",  "1077.34", "1101.71", "1130.76", "1226.53", "1278.15", "1211.26", "1262.41", "1480.45",
        "2781.19", "15509.2", "6808.54", "2187.44", "6238.28", "6179.08", "1626.99", "1317.85", "1106.8",
        "1135.2",  "1101.61", "1095.08", "1048.81", "1038.28", "1151.68", "1035.14"};
    const std::vector<std::string> valley2 = {
        "1058.12", "1066.07", "1101.54", "1030.82", "1110.32", "1100.48", "1184.82", "1247.53", "1448.3",
        "2738.03", "11373.4", "4743.53", "1718.89", "1752.01", "4729.99", "4553.91", "1583.25", "1212.44",
        "1154.07", "1092.62", "1031.37", "1036.26", "971.832", "1023.45", "1039.16"};
    for (const auto* counts : {&valley1, &valley2})
        EXPECT_EQ(readText("LaB6.xy", asColumns(*counts, 0.084)).err.message, "");
}

namespace {

// The points of a two-column text as "x y" rows, and back.
std::vector<std::pair<std::string, double>> rowsOf(const std::string& text) {
    std::vector<std::pair<std::string, double>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string x;
        double y = 0.0;
        if (words >> x >> y && (std::isdigit(static_cast<unsigned char>(x[0])) != 0)) rows.emplace_back(x, y);
    }
    return rows;
}

std::string rowsText(const std::vector<std::pair<std::string, double>>& rows, const char* format) {
    std::string out;
    for (const auto& [x, y] : rows) {
        char v[64];
        std::snprintf(v, sizeof v, format, y);
        out += x + " " + v + "\n";
    }
    return out;
}

// Every `by` rows summed: 2θ the first of them, the count their sum.
std::vector<std::pair<std::string, double>> summedRows(const std::vector<std::pair<std::string, double>>& rows,
                                                       std::size_t by) {
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t k = 0; k + by <= rows.size(); k += by) {
        double sum = 0.0;
        for (std::size_t j = k; j < k + by; ++j) sum += rows[j].second;
        out.emplace_back(rows[k].first, sum);
    }
    return out;
}

// The index of the first row of counts v in [from, to) whose two neighbours on each side lie within `within`
// of it.
std::size_t quietRow(const std::vector<std::pair<std::string, double>>& rows, double from, double to,
                     double within) {
    for (std::size_t k = 2; k + 2 < rows.size(); ++k) {
        bool quiet = rows[k].second >= from && rows[k].second < to;
        for (std::size_t j = k - 2; quiet && j <= k + 2; ++j)
            quiet = std::fabs(rows[j].second - rows[k].second) <= within;
        if (quiet) return k;
    }
    return 0;
}

}  // namespace

// A count is judged against the scatter its own scan shows, whatever the
// scale it is written on, and a point far from any reflection between
// sides no profile has lifted is named whatever the widths of the scan's
// peaks: counts divided down (per second, per cent) with decimals or as
// integers, a scan of ten counts a step, a scan of very sharp reflections,
// a scan summed to a coarse step, a digit lost in the background, a spike
// after a long gap of channels that counted nothing.
TEST(LoneCounts, ACountIsJudgedByTheScatterItsScanShows) {
    const auto real = rowsOf(slurp(fixture::real("7059.xy")));
    ASSERT_GT(real.size(), 1400u);
    const auto scaled = [&real](double by, std::size_t at, double times) {
        auto rows = real;
        for (auto& r : rows) r.second /= by;
        if (at > 0) rows[at].second *= times;
        return rows;
    };
    // A background point of 7059.xy: 2272 (2θ 19.417).
    std::size_t bg = 0;
    while (bg < real.size() && real[bg].second != 2272.0) ++bg;
    ASSERT_LT(bg, real.size());
    // empyrean.xrdml, ten counts a step: a 10 of its background given a digit.
    std::string empyrean = slurp(fixture::real("empyrean.xrdml"));
    const std::size_t counts = empyrean.find('>', empyrean.find("<counts")) + 1;
    std::size_t ten = empyrean.find(" 10 ", counts + 200);
    ASSERT_NE(ten, std::string::npos);
    const std::string empyreanSpike = std::string(empyrean).replace(ten, 4, " 100 ");
    // xy_text.txt (SiC and Zn, about 40 counts a step): a 44 of its
    // background that lost a digit.
    const auto sic = rowsOf(slurp(fixture::real("xy_text.txt")));
    std::size_t q = 0;
    for (std::size_t k = 3; k + 3 < sic.size() && q == 0; ++k)
        if (sic[k].second == 44.0 && sic[k - 1].second > 30.0 && sic[k + 1].second > 30.0) q = k;
    ASSERT_GT(q, 0u);
    auto sicLost = sic;
    sicLost[q].second = 4.0;
    // 7059.xrdml: the count 1101 of a small top at 2θ 69.36, between a
    // flank and a falling side, that lost a digit.
    std::string xrdml7059 = slurp(fixture::real("7059.xrdml"));
    const std::size_t top = xrdml7059.find(" 882 1101 1020 ");
    ASSERT_NE(top, std::string::npos);
    xrdml7059.replace(top, 15, " 882 101 1020 ");
    // 7059.xy summed four rows at a time, one of its background points
    // ten times as high.
    auto summed = summedRows(real, 4);
    const std::size_t quiet = quietRow(summed, 4000.0, 6000.0, 400.0);
    ASSERT_GT(quiet, 0u);
    auto summedSpike = summed;
    summedSpike[quiet].second *= 10.0;
    // Two very sharp reflections over a background of about 920, each a
    // point high with shoulders, and a background point ten times as high.
    std::vector<std::string> sharp;
    for (int i = 0; i < 200; ++i) sharp.push_back(std::to_string(900 + (i * 37) % 50));
    for (const int at : {40, 120}) {
        sharp[std::size_t(at)] = "60000";
        sharp[std::size_t(at - 1)] = sharp[std::size_t(at + 1)] = "3900";
    }
    const std::string sharpScan = asColumns(sharp, 0.1);
    sharp[80] = "9192";
    const struct {
        const char* what;
        std::string name, text, said;
    } cases[] = {
        {"counts / 100 with decimals, a background point x10", "7059.xy", rowsText(scaled(100, bg, 10), "%.2f"),
         "the count 227.2 of point " + std::to_string(bg + 1) + " "},
        {"counts / 100 as integers, a background point x10", "7059.xy",
         rowsText(scaled(100, bg, 10), "%.0f"), "the count 227 of point " + std::to_string(bg + 1) + " "},
        {"counts / 1000 with decimals", "7059.xy", rowsText(scaled(1000, bg, 10), "%.3f"),
         "the count 22.72 of point " + std::to_string(bg + 1) + " "},
        {"a digit lost at a small top", "7059.xrdml", xrdml7059, "the count 101 of point 1226 "},
        {"ten counts a step, a 10 made 100", "empyrean.xrdml", empyreanSpike, "the count 100 of point "},
        {"a digit lost in a background of 40", "sic.xy", rowsText(sicLost, "%.0f"),
         "the count 4 of point " + std::to_string(q + 1) + " "},
        {"summed by 4, a background point x10", "summed.xy", rowsText(summedSpike, "%.0f"),
         "of point " + std::to_string(quiet + 1) + " "},
        {"very sharp reflections, a background point x10", "sharp.xy", asColumns(sharp, 0.1),
         "the count 9192 of point 81 "},
    };
    for (const auto& k : cases) {
        const Read rd = readText(k.name, k.text);
        ASSERT_FALSE(rd.err.error) << k.what << ": " << rd.err.message;
        EXPECT_TRUE(fixture::warnedOf(rd, k.said)) << k.what << ": " << rd.err.message;
    }
    // The same scans as measured or scaled say nothing.
    for (const auto& [name, text] : {std::pair{std::string("7059.xy"), rowsText(scaled(100, 0, 1), "%.2f")},
                                     std::pair{std::string("7059.xy"), rowsText(scaled(100, 0, 1), "%.0f")},
                                     std::pair{std::string("7059.xy"), rowsText(scaled(1000, 0, 1), "%.3f")},
                                     std::pair{std::string("empyrean.xrdml"), empyrean},
                                     std::pair{std::string("sic.xy"), rowsText(sic, "%.0f")},
                                     std::pair{std::string("summed.xy"), rowsText(summed, "%.0f")},
                                     std::pair{std::string("sharp.xy"), sharpScan}})
        EXPECT_EQ(readText(name, text).err.message, "") << name;
}

// A side of channels that counted nothing says nothing of the point beside
// it, however long the gap: the other side judges it alone.  At the end of
// the scan it is the detector's edge.
TEST(LoneCounts, ASpikeAfterAGapOfZerosIsJudgedByItsOtherSide) {
    for (const int zeros : {10, 15, 16, 20, 40}) {
        std::vector<std::string> counts = background(120, 200);
        for (int k = 0; k < zeros; ++k) counts[std::size_t(30 + k)] = "0";
        counts[std::size_t(30 + zeros)] = "6000";
        const Read rd = readText("gap.xy", asColumns(counts, 0.02));
        EXPECT_TRUE(fixture::warnedOf(rd, "the count 6000 of point " + std::to_string(31 + zeros) + " "))
            << zeros << ": " << rd.err.message;
    }
}

namespace {

// The points of a file as read, the channels that counted nothing at
// either end left out, summed `by` at a time, as two-column rows.
std::vector<std::pair<std::string, double>> summedPoints(const Read& rd, std::size_t by) {
    std::vector<std::pair<std::string, double>> rows;
    std::size_t from = 0, to = rd.r.points.size();
    while (from < to && rd.r.points[from].y <= 0.0f) ++from;
    while (to > from && rd.r.points[to - 1].y <= 0.0f) --to;
    for (std::size_t k = from; k < to; ++k) {
        char x[32];
        std::snprintf(x, sizeof x, "%.4f", double(rd.r.points[k].x));
        rows.emplace_back(x, double(rd.r.points[k].y));
    }
    return summedRows(rows, by);
}

// The highest count of the rows but the first and last two.
std::size_t topRow(const std::vector<std::pair<std::string, double>>& rows) {
    std::size_t top = 2;
    for (std::size_t k = 2; k + 2 < rows.size(); ++k)
        if (rows[k].second > rows[top].second) top = k;
    return top;
}

}  // namespace

// A count put in at the top of a reflection a point or two wide, as a scan
// summed to a coarse step shows them, is named where it rises beyond what
// the scan's own peaks rise: those the scan measures at their tops, or its
// other sharp peaks over their flanks.  The scans as summed say nothing.
TEST(LoneCounts, ATopRisesNoFurtherThanTheScansOwnPeaksRise) {
    const auto real7059 = rowsOf(slurp(fixture::real("7059.xy")));
    const auto la2o3 = rowsOf(slurp(fixture::real("La2O3junio3_xy.XY")));
    const Read si3n4 = readText("A_SI3N4.XRA.gda", slurp(fixture::real("A_SI3N4.XRA.gda")));
    ASSERT_FALSE(si3n4.err.error) << si3n4.err.message;
    // Three reflections a point wide over a background of about 920, their
    // flanks a tenth of their tops.
    std::vector<std::pair<std::string, double>> sharp;
    for (int i = 0; i < 200; ++i) {
        char x[16];
        std::snprintf(x, sizeof x, "%.2f", 10.0 + 0.1 * i);
        sharp.emplace_back(x, 900 + (i * 37) % 50);
    }
    for (const int at : {40, 100, 160}) {
        sharp[std::size_t(at)].second = 35000;
        sharp[std::size_t(at - 1)].second = sharp[std::size_t(at + 1)].second = 3500;
    }
    const struct {
        const char* what;
        std::vector<std::pair<std::string, double>> rows;
        std::size_t at;  // the top made ten times as high (0: the highest)
        double made;     // what it is made (0: ten times as high)
    } cases[] = {
        {"7059.xy summed by 4", summedRows(real7059, 4), 0, 0.0},
        {"La2O3junio3 summed by 5, 43037 made 430397", summedRows(la2o3, 5), 0, 430397.0},
        {"A_SI3N4.XRA.gda summed by 13", summedPoints(si3n4, 13), 0, 0.0},
        // Sharp peaks whose flanks fall away at once on both sides, the
        // high-angle side less far: the top rises over each side further
        // than the other peaks rise over that side.
        {"cpd-1a.prn summed by 5", rowsOf(slurp(fixture::real("cpd-1a_summed5.xy"))), 0, 0.0},
        {"LaB6_d500 summed by 8", rowsOf(slurp(fixture::real("LaB6_d500_summed8.xy"))), 0, 0.0},
        {"very sharp reflections", sharp, 100, 0.0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(readText("summed.xy", rowsText(k.rows, "%.0f")).err.message, "") << k.what;
        auto damaged = k.rows;
        const std::size_t at = k.at > 0 ? k.at : topRow(k.rows);
        damaged[at].second = k.made > 0.0 ? k.made : 10.0 * k.rows[at].second;
        char said[64];
        std::snprintf(said, sizeof said, "the count %.0f of point %zu ", damaged[at].second, at + 1);
        const Read rd = readText("summed.xy", rowsText(damaged, "%.0f"));
        EXPECT_TRUE(fixture::warnedOf(rd, said)) << k.what << ": " << rd.err.message;
    }
}

// A digit put in on the flank right beside a top makes a point that stands
// over the old top as a sharp peak would, but leaves the top a shoulder
// that falls away smoothly while the point's other side falls at once: no
// one peak puts the shoulder's next point above the nearest point on the
// other side.  The scan as measured says nothing, nor does a scan summed to
// a coarse step whose K-alpha2 makes such a shoulder on the high-angle side.
TEST(LoneCounts, ADigitPutInOnAFlankBesideATopIsNamed) {
    const std::string real = slurp(fixture::real("7059.xy"));
    const auto replaced = [&real](const std::string& from, const std::string& to) {
        std::string text = real;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // 7059.xy summed four rows at a time: the top at 36.41 degrees (33618)
    // and its high-angle neighbour 7868, made 78680.
    auto summed = summedRows(rowsOf(real), 4);
    const std::size_t top = topRow(summed);
    EXPECT_EQ(summed[top + 1].second, 7868.0);
    summed[top + 1].second = 78680.0;
    char summedSaid[64];
    std::snprintf(summedSaid, sizeof summedSaid, "the count 78680 of point %zu ", top + 2);
    const struct {
        const char* what;
        std::string text, said;
    } cases[] = {
        {"7715 beside the highest top made 77155", replaced("36.433894661 7715.0", "36.433894661 77155.0"),
         "the count 77155 of point 599 "},
        {"summed by 4, 7868 beside the highest top made 78680", rowsText(summed, "%.0f"), summedSaid},
        // The top itself, judged against the narrowest width of the scan's
        // other peaks (about two points), never against the flank it
        // stands on: made twice or eight times as high, a digit changed,
        // its low-angle neighbour ten times as high.
        {"the top x2", replaced("36.381373534 11988.0", "36.381373534 23976.0"), "the count 23976 of point 598 "},
        {"the top x8", replaced("36.381373534 11988.0", "36.381373534 95904.0"), "the count 95904 of point 598 "},
        {"a digit changed at the top", replaced("36.381373534 11988.0", "36.381373534 61988.0"),
         "the count 61988 of point 598 "},
        {"the low-angle neighbour x10", replaced("36.328852407 7725.0", "36.328852407 77250.0"),
         "the count 77250 of point 597 "},
    };
    for (const auto& k : cases) {
        const Read rd = readText("7059.xy", k.text);
        ASSERT_FALSE(rd.err.error) << k.what << ": " << rd.err.message;
        EXPECT_TRUE(fixture::warnedOf(rd, k.said)) << k.what << ": " << rd.err.message;
    }
    EXPECT_EQ(readText("7059.xy", real).err.message, "");
    EXPECT_EQ(readText("summed.xy", slurp(fixture::real("In2O3_MnCO3_2min_summed12.xy"))).err.message, "");
    // The same points in either order, in 2theta or in d: the point tops
    // the old top further than the scan's narrowest other peak allows, on
    // whichever side the shoulder lies.
    const Read flank = readText("7059.xy", cases[0].text);
    auto reversed = flank.r.points;
    std::reverse(reversed.begin(), reversed.end());
    const struct {
        bool reverse, d;
        std::size_t found;
    } ways[] = {{false, false, 1}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
    for (const auto& w : ways)
        EXPECT_EQ(patternio::lone_counts(w.reverse ? reversed : flank.r.points, w.d).total, w.found)
            << w.reverse << w.d;
}

namespace {

// A smooth background under the counts: the 30th percentile of each of 40
// stretches of the scan, joined by straight lines, so that what is left
// lies about zero where no peak stands, below it at about half the points.
std::vector<double> smoothBackground(const std::vector<std::pair<std::string, double>>& rows) {
    const std::size_t n = rows.size(), width = std::max<std::size_t>(8, n / 40);
    std::vector<std::pair<double, double>> knots;
    for (std::size_t a = 0; a < n; a += width) {
        std::vector<double> part;
        for (std::size_t k = a; k < std::min(n, a + width); ++k) part.push_back(rows[k].second);
        std::sort(part.begin(), part.end());
        knots.emplace_back(double(a) + double(part.size()) / 2.0, part[std::size_t(0.3 * double(part.size() - 1))]);
    }
    std::vector<double> out(n);
    for (std::size_t i = 0, k = 0; i < n; ++i) {
        while (k + 1 < knots.size() && knots[k + 1].first < double(i)) ++k;
        if (k + 1 >= knots.size() || double(i) <= knots[0].first)
            out[i] = double(i) <= knots[0].first ? knots[0].second : knots[k].second;
        else
            out[i] = knots[k].second + (knots[k + 1].second - knots[k].second) * (double(i) - knots[k].first) /
                                           (knots[k + 1].first - knots[k].first);
    }
    return out;
}

}  // namespace

// A scan written in other units is judged as the counts it was made from:
// scaled up (a count-time normalisation) or down (per second), every second
// point, and with a smooth background taken off (residuals about zero,
// negative counts) say nothing where the scan as measured says nothing;
// damage in them is said.
TEST(LoneCounts, AScanInOtherUnitsIsJudgedAsItsCounts) {
    const auto real = rowsOf(slurp(fixture::real("7059.xy")));
    const auto la2o3 = rowsOf(slurp(fixture::real("La2O3junio3_xy.XY")));
    ASSERT_GT(real.size(), 1400u);
    const auto scaled = [](auto rows, double by) {
        for (auto& r : rows) r.second *= by;
        return rows;
    };
    const auto thinned = [](const auto& rows) {
        std::vector<std::pair<std::string, double>> out;
        for (std::size_t k = 0; k < rows.size(); k += 2) out.push_back(rows[k]);
        return out;
    };
    const auto subtracted = [](auto rows) {
        const std::vector<double> bg = smoothBackground(rows);
        for (std::size_t k = 0; k < rows.size(); ++k) rows[k].second -= bg[k];
        return rows;
    };
    const auto sub7059 = subtracted(real);
    ASSERT_GT(std::count_if(sub7059.begin(), sub7059.end(), [](const auto& r) { return r.second < 0.0; }), 100);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, double>> rows;
        const char* format;
    } valid[] = {
        {"7059.xy x2", scaled(real, 2.0), "%.1f"},
        {"7059.xy x7.3", scaled(real, 7.3), "%.3f"},
        {"La2O3junio3 x7.3", scaled(la2o3, 7.3), "%.3f"},
        {"7059.xy every second point", thinned(real), "%.0f"},
        {"7059.xy, its background taken off", sub7059, "%.3f"},
        {"La2O3junio3, its background taken off", subtracted(la2o3), "%.3f"},
        // A position-sensitive detector's scan with its edge, per second.
        {"LaB6_d500 /10, one decimal", rowsOf(slurp(fixture::real("LaB6_d500_per10.xy"))), "%.1f"},
    };
    for (const auto& k : valid) EXPECT_EQ(readText("scan.xy", rowsText(k.rows, k.format)).err.message, "") << k.what;
    // Damage at the highest top of each form but the thinned one (its peaks
    // a point or two wide): a digit put in.
    for (const auto& k : valid) {
        if (k.rows.size() < 1000) continue;
        auto rows = k.rows;
        const std::size_t top = topRow(rows);
        rows[top].second = rows[top].second * 10.0 + 7.0;
        EXPECT_TRUE(readText("scan.xy", rowsText(rows, k.format)).err.warning) << k.what;
    }
}

// A scan that starts in channels that counted nothing (a detector's edge),
// summed from its first channel: the first sum that counts anything holds
// part of the edge and counts less than the sums beside it, which the edge
// explains.  A dip at a scan's first point, with no edge beside it, is
// said (OneDamagedPointDoesNotHideAnother).
TEST(LoneCounts, AFirstSumBesideTheDetectorsEdgeIsNone) {
    std::vector<std::pair<std::string, double>> rows;
    const std::vector<std::string> counts = background(400, 12500);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        char x[16];
        std::snprintf(x, sizeof x, "%.2f", 0.05 * double(k));
        rows.emplace_back(x, k < 19 ? 0.0 : std::stod(counts[k]));
    }
    for (const std::size_t by : {4u, 5u, 7u, 10u}) {
        const auto summed = summedRows(rows, by);
        EXPECT_EQ(readText("summed.xy", rowsText(summed, "%.0f")).err.message, "") << by;
    }
}
