// A row dropped from an equally spaced column scan leaves one step a
// multiple of the others: said with its lines and 2θ, where every other
// step equals the scan's to the digits the file writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

// Rows of 2θ (by the format) and a count, those at the given indices left
// out; the 2θ run from 10 in the steps given (one step for every row).
std::string rows(const std::vector<double>& steps, const char* format, std::vector<int> dropped = {},
                 const char* tail = "") {
    std::string out;
    double x = 10.0;
    for (int i = 0; i <= int(steps.size()); ++i) {
        if (std::find(dropped.begin(), dropped.end(), i) == dropped.end()) {
            char row[64];
            std::snprintf(row, sizeof row, format, x);
            out += row + std::string(" ") + std::to_string(500 + (i * 37) % 20) + tail + "\n";
        }
        if (i < int(steps.size())) x += steps[std::size_t(i)];
    }
    return out;
}

std::vector<double> even(int n, double step) { return std::vector<double>(std::size_t(n), step); }

// The rows with each 2θ written again by the format from the double it
// writes, as a program that reads a file and saves it again does (numpy's
// savetxt: "%.18e"); `single` takes it through single precision first,
// `shift` moved along 2θ.
std::string rewritten(const std::string& text, const char* format, bool single = false, double shift = 0) {
    std::string out;
    for (std::size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
        const std::string line = text.substr(at, lf - at);
        const std::size_t blank = line.find(' ');
        double x = std::strtod(line.substr(0, blank).c_str(), nullptr) + shift;
        if (single) x = double(float(x));
        char word[64];
        std::snprintf(word, sizeof word, format, x);
        out += word + line.substr(blank) + "\n";
    }
    return out;
}

}  // namespace

TEST(MissingRows, AStepThatIsAMultipleIsSaidWithItsLines) {
    const fixture::TextCase cases[] = {
        {"scan.xy", rows(even(39, 0.02), "%.2f", {20}),
         "Lines 20 and 21: the 2theta steps from 10.38 to 10.42, 2 times the scan's step of 0.02 (every other step is "
         "0.02 to the written digits): a row may be missing (scan.xy)"},
        {"scan.xye", rows(even(39, 0.02), "%.3f", {20, 21}, " 22.4"),
         "Lines 20 and 21: the 2theta steps from 10.380 to 10.440, 3 times the scan's step of 0.020 (every other step "
         "is 0.020 to the written digits): 2 rows may be missing (scan.xye)"},
        // Written to more digits than single precision holds: the points'
        // own precision is the bound.
        {"scan.dat", rows(even(39, 0.052521127), "%.9f", {5}),
         "Lines 5 and 6: the 2theta steps from 10.210084508 to 10.315126762, 2 times the scan's step of 0.052521127"},
        {"scan.txt", rows(even(39, 0.02), "   %.4f", {1, 30}),
         "Lines 1 and 2: the 2theta steps from 10.0000 to 10.0400, 2 times"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::warnedOf(rd, c.said)) << c.name;
    }
    EXPECT_NE(readText("scan.txt", cases[3].text)
                  .err.message.find("Lines 29 and 30: the 2theta steps from 10.5800 to "
                                    "10.6200"),
              std::string::npos);
}

TEST(MissingRows, ScansThatAreNotEquallySpacedAreNone) {
    std::vector<double> uneven = even(39, 0.02);
    for (std::size_t i = 0; i < uneven.size(); i += 3) uneven[i] = 0.023;  // steps that differ in written digits
    std::vector<double> two = even(39, 0.02);
    for (std::size_t i = 20; i < two.size(); ++i) two[i] = 0.04;  // a scan of two steps
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"equally spaced", rows(even(39, 0.02), "%.2f")},
        {"steps that differ, one of them double", rows(uneven, "%.3f", {10})},
        {"a scan of two steps", rows(two, "%.2f")},
    };
    for (const auto& c : cases) {
        const Read rd = readText("scan.xy", c.text);
        ASSERT_FALSE(rd.err.error) << c.what << ": " << rd.err.message;
        EXPECT_EQ(rd.err.message.find("may be missing"), std::string::npos) << c.what << ": " << rd.err.message;
    }
}

// Steps are judged by the digits the file writes, not by what single
// precision holds of them: a scan measured in segments of two steps is no
// scan with a row missing; rounding that alternates by a unit of the last
// digit, or a row given twice, hides no missing row.
TEST(MissingRows, StepsAreJudgedByTheirWrittenDigits) {
    // About 2θ 150, written to 1e-5: 30 steps of 0.00109, one of 0.00209
    // where the segments meet, 30 of 0.00100.
    std::string segments;
    long long at = 15000000;  // in units of 1e-5
    for (int i = 0; i <= 61; ++i) {
        char row[48];
        std::snprintf(row, sizeof row, "%lld.%05lld %d\n", at / 100000, at % 100000, 500 + (i * 37) % 20);
        segments += row;
        at += i < 30 ? 109 : i == 30 ? 209 : 100;
    }
    const Read seg = readText("segments.xy", segments);
    ASSERT_FALSE(seg.err.error) << seg.err.message;
    EXPECT_EQ(seg.err.message.find("may be missing"), std::string::npos) << seg.err.message;
    // Steps of 0.0199 and 0.0201 in turn, row 21 dropped.
    std::vector<double> alternating;
    for (int i = 0; i < 39; ++i) alternating.push_back(i % 2 == 0 ? 0.0199 : 0.0201);
    EXPECT_TRUE(fixture::warnedOf(readText("alternating.xy", rows(alternating, "%.4f", {20})),
                                  "Lines 20 and 21: the 2theta steps from 10.3799 to 10.4199, 2 times the scan's step "
                                  "of 0.0200 (every other step is 0.0199 to 0.0201 as written): a row may be missing "
                                  "(alternating.xy)"));
    // Every digit of a double written ("10.059999999999999"): judged to
    // nine decimals, the writer's arithmetic beyond them.
    EXPECT_TRUE(fixture::warnedOf(readText("double.xy", rows(even(39, 0.02), "%.15f", {20})),
                                  "2 times the scan's step of 0.02 (every other step is 0.02 to the written digits): "
                                  "a row may be missing (double.xy)"));
    // Row 10 given twice, row 21 dropped.
    std::string twice = rows(even(39, 0.02), "%.2f", {20});
    std::size_t line10 = 0;
    for (int k = 1; k < 10; ++k) line10 = twice.find('\n', line10) + 1;
    twice.insert(line10, twice.substr(line10, twice.find('\n', line10) + 1 - line10));
    EXPECT_TRUE(fixture::warnedOf(readText("twice.xy", twice),
                                  "Lines 21 and 22: the 2theta steps from 10.38 to "
                                  "10.42, 2 times the scan's step of 0.02"));
}

// Several missing rows are counted under one line and each named in short,
// so that every finding and the count reach the warning whole.
TEST(MissingRows, SeveralAreCountedAndNamedInShort) {
    const Read rd = readText("scan.xy", rows(even(500, 0.02), "%.2f", {10, 30, 50, 70}));
    EXPECT_EQ(rd.err.message,
              "4 2theta steps are multiples of the scan's step of 0.02 (every other step is 0.02 to the written "
              "digits): rows may be missing (scan.xy); the first 3 of them:\n"
              "Lines 10 and 11: the 2theta steps from 10.18 to 10.22, 2 times the scan's step: a row missing\n"
              "Lines 29 and 30: the 2theta steps from 10.58 to 10.62, 2 times the scan's step: a row missing\n"
              "Lines 48 and 49: the 2theta steps from 10.98 to 11.02, 2 times the scan's step: a row missing");
}

// However the 2θ are written, with an exponent or with every digit of a
// double or of a float, a dropped row is said; the same rows unharmed say
// nothing.  The steps are judged by the values the words write and the
// scatter the steps show: 0.005433 and 0.005432 in turn for a step of
// 0.0054329 written to six decimals, a float's rounding beyond them.
TEST(MissingRows, AnyNotationOfTheStepsIsJudged) {
    const std::string sixDecimals = rows(even(60, 0.0054329), "%.6f");
    const std::string dropped = rows(even(60, 0.0054329), "%.6f", {20});
    const struct {
        const char* what;
        std::string whole, lost;
    } cases[] = {
        {"an exponent (%.18e)", rewritten(sixDecimals, "%.18e"), rewritten(dropped, "%.18e")},
        {"a double's every digit (%.17g)", rewritten(sixDecimals, "%.17g"), rewritten(dropped, "%.17g")},
        {"a short exponent (%.6E)", rewritten(sixDecimals, "%.6E"), rewritten(dropped, "%.6E")},
        {"a float's every digit (%.15g)", rewritten(rows(even(60, 0.005), "%.3f"), "%.15g", true),
         rewritten(rows(even(60, 0.005), "%.3f", {20}), "%.15g", true)},
        {"a float's every digit at 2theta 150", rewritten(rows(even(60, 0.002), "%.3f"), "%.17g", true, 140),
         rewritten(rows(even(60, 0.002), "%.3f", {20}), "%.17g", true, 140)},
    };
    for (const auto& c : cases) {
        const Read whole = readText("scan.xy", c.whole);
        ASSERT_FALSE(whole.err.error) << c.what << ": " << whole.err.message;
        EXPECT_EQ(whole.err.message, "") << c.what;
        EXPECT_TRUE(fixture::warnedOf(readText("scan.xy", c.lost), "Lines 20 and 21: the 2theta steps from "))
            << c.what;
        EXPECT_TRUE(fixture::warnedOf(readText("scan.xy", c.lost), "2 times the scan's step")) << c.what;
        EXPECT_TRUE(fixture::warnedOf(readText("scan.xy", c.lost), "a row may be missing (scan.xy)")) << c.what;
    }
    EXPECT_TRUE(fixture::warnedOf(readText("scan.xy", rewritten(dropped, "%.17g")),
                                  "2 times the scan's step of 0.005433 (every other step is 0.005432 to 0.005433 "
                                  "as written)"));
}

// Each step is judged at the digits its own two rows write: "%g" (awk's
// way of writing a number, six significant digits) writes four decimals
// below 2θ 100 and three above, and a row dropped on either side is said;
// the same rows unharmed say nothing.
TEST(MissingRows, EachStepIsJudgedAtTheDigitsOfItsRows) {
    // 2θ 99.0 to 101.0 in steps of 0.0054329.
    const auto scan = [](const char* format, std::vector<int> dropped) {
        return rewritten(rows(even(368, 0.0054329), "%.7f", std::move(dropped)), format, false, 89.0);
    };
    for (const char* format : {"%g", "%.17g", "%.18e", "%.4f"}) {
        const Read whole = readText("scan.xy", scan(format, {}));
        ASSERT_FALSE(whole.err.error) << format << ": " << whole.err.message;
        EXPECT_EQ(whole.err.message, "") << format;
        const struct {
            int dropped;
            const char* lines;
        } drops[] = {{50, "Lines 50 and 51: the 2theta steps from "},
                     {300, "Lines 300 and 301: the 2theta steps from "}};
        for (const auto& d : drops) {
            const Read lost = readText("scan.xy", scan(format, {d.dropped}));
            EXPECT_TRUE(fixture::warnedOf(lost, d.lines)) << format << ", row " << d.dropped;
            EXPECT_TRUE(fixture::warnedOf(lost, "2 times the scan's step")) << format << ", row " << d.dropped;
            EXPECT_TRUE(fixture::warnedOf(lost, "a row may be missing (scan.xy)")) << format << ", row " << d.dropped;
        }
    }
    // At a step finer than the last decimal "%g" writes above 100 (0.0005
    // written to 0.001), the steps there tell nothing; below 100 they do.
    const auto fine = [](std::vector<int> dropped) {
        return rewritten(rows(even(2999, 0.0005), "%.4f", std::move(dropped)), "%g", false, 89.0);
    };
    EXPECT_EQ(readText("fine.xy", fine({})).err.message, "");
    EXPECT_TRUE(fixture::warnedOf(readText("fine.xy", fine({1000})),
                                  "Lines 1000 and 1001: the 2theta steps from "
                                  "99.4995 to 99.5005, 2 times the scan's step"));
    EXPECT_TRUE(fixture::warnedOf(readText("scan.xy", scan("%g", {300})),
                                  "Lines 300 and 301: the 2theta steps from 100.624 to 100.635, 2 times the scan's "
                                  "step of 0.0055 (every other step is 0.0050 to 0.0060 as written)"));
}
