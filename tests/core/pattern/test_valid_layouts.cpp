// Files laid out as their formats allow are read: a line of text after the
// last count, a step count that is no number, a value line with its unit,
// a page that begins on a row.  A refused header line leads with its
// reason.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

const std::string kUxdHead = "_START=10\n_STEPSIZE=0.5\n";

std::string cpi(const std::string& start, const std::string& step, const std::string& wavelength) {
    return "SIETRONICS\n" + start + "\n11\n" + step + "\nCu\n" + wavelength + "\nSCANDATA\n5\n6\n7\n";
}

}  // namespace

TEST(ValidLayouts, ReadWithTheirValues) {
    const struct {
        const char* name;
        std::string text;
        std::size_t points;
        float first, step, wavelength;  // wavelength 0: none stated
        const char* warning;            // nullptr: none
    } cases[] = {
        // A trailer after the last count ends the block, as in XDD and DBW.
        {"end.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\nEND\n", 5, 10, 0.5f, 0, nullptr},
        {"end.dbw", "10 0.5 12\n1 2 3\n4 5\nEND\n", 5, 10, 0.5f, 0, nullptr},
        // Counts after the trailer, when _STEPCOUNT says every count was read.
        {"endmore.uxd", kUxdHead + "_STEPCOUNT=5\n_COUNTS\n1 2 3\n4 5\nEND\n6 7\n", 5, 10, 0.5f, 0,
         "Line 7 ('END') ends the counts: the 2 values on the lines of numbers after it are not read"},
        // The number of steps is read only to check the counts.
        {"count.uxd", kUxdHead + "_STEPCOUNT='abc'\n_COUNTS\n1 2 3\n", 3, 10, 0.5f, 0,
         "Line 3: the value ''abc'' of _STEPCOUNT is not a number: the number of counts is not checked (count.uxd)"},
        // A CPI value line with its unit, or a note after the number.
        {"deg.cpi", cpi("10.00 deg", "0.50 deg", "1.5406 A"), 3, 10, 0.5f, 1.5406f, nullptr},
        {"note.cpi", cpi("10.00\xC2\xB0", "0.5 step", "1.5406 Cu"), 3, 10, 0.5f, 1.5406f, nullptr},
        {"nm.cpi", cpi("10", "0.5", "0.15406 nm"), 3, 10, 0.5f, 1.5406f, nullptr},
        // A printed listing's page that begins on a row.
        {"page.xy", "\f10 5\n10.5 6\n\v11 7\n", 3, 10, 0.5f, 0, nullptr},
        {"page.xye", "10 5 1\n\f10.5 6 1\n11 7 1\n", 3, 10, 0.5f, 0, nullptr},
        {"page.uxd", kUxdHead + "_COUNTS\n1 2 3\n\f4 5\n", 5, 10, 0.5f, 0, nullptr},
        {"page.dat", "10 0.5 12\n1 2 3\n \f4 5\n", 5, 10, 0.5f, 0, nullptr},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), c.points) << c.name;
        EXPECT_FLOAT_EQ(rd.r.first, c.first) << c.name;
        EXPECT_FLOAT_EQ(rd.r.step, c.step) << c.name;
        EXPECT_EQ(rd.r.nwave, c.wavelength > 0 ? 1 : 0) << c.name;
        if (c.wavelength > 0) {
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.name;
        }
        if (c.warning) {
            EXPECT_NE(rd.err.message.find(c.warning), std::string::npos) << c.name << ": " << rd.err.message;
        } else {
            EXPECT_FALSE(rd.err.warning) << c.name << ": " << rd.err.message;
        }
    }
}

TEST(ValidLayouts, WhatIsNoValueIsStillRefused) {
    const struct {
        const char* name;
        std::string text;
        std::string message;  // the whole message
    } cases[] = {
        {"word.uxd", kUxdHead + "_COUNTS\n1 2 3\nEND\n4 5\n",
         "Line 5: 'END' is not a count (after 3 counts)\nEND\nFile: word.uxd"},
        {"last.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\n6x\n", "Line 6: '6x' is not a count (after 5 counts)"},
        // A last line of digits of another script is a count damaged too.
        {"arabic.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\n\xD9\xA1\xD9\xA2 7\n",
         "Line 6: '\xD9\xA1\xD9\xA2' is not a count (after 5 counts)"},
        {"wide.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\n\xEF\xBC\x91\xEF\xBC\x92 7\n",
         "Line 6: '\xEF\xBC\x91\xEF\xBC\x92' is not a count (after 5 counts)"},
        {"wl.uxd", "_WL1=1.54 0600\n" + kUxdHead + "_COUNTS\n1 2 3\n",
         "Line 1: the value '1.54 0600' of _WL1 is not a number\nFile: wl.uxd"},
        {"start.uxd", "_START=5 .0\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "Line 1: the value '5 .0' of _START is not a number\nFile: start.uxd"},
        {"twice.uxd", "_START=10\n_START=12\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "Line 2: _START is given twice: 10 on line 1, 12 on line 2\nFile: twice.uxd"},
        {"two.cpi", cpi("10.00 12.00", "0.5", "1.5406"),
         "Line 2: the start '10.00 12.00' is not one number\nFile: two.cpi"},
        {"split.cpi", cpi("10.00", "0.5", "1.5\f406"),
         "The file is damaged: the byte 0x0C stands inside the wavelength "
         "(line 6, column 4)\nFile: split.cpi"},
        {"page.xy", "10 5\n10.5 \f6\n11 7\n",
         "The file is damaged: the byte 0x0C stands inside a row of numbers "
         "(line 2, column 6)\nFile: page.xy"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message.substr(0, c.message.size()), c.message) << c.name;
    }
}

TEST(ValidLayouts, NumberWordAfterTheCountsIsADamagedCount) {
    // inf, nan and Infinity name numbers: on the last line as anywhere else
    // they are a count damaged, not a trailer such as END.
    for (const std::string word : {"inf", "NaN", "Infinity", "-INF", "nan 7"}) {
        const Read rd = readText("w.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\n" + word + "\n");
        ASSERT_TRUE(rd.err.error) << word;
        const std::string first = word.substr(0, word.find(' '));
        EXPECT_EQ(rd.err.message.rfind("Line 6: '" + first + "' is not a count (after 5 counts)", 0), 0u)
            << rd.err.message;
    }
    const Read end = readText("w.uxd", kUxdHead + "_COUNTS\n1 2 3\n4 5\nEND of scan\n");
    EXPECT_FALSE(end.err.error) << end.err.message;
    EXPECT_EQ(end.r.points.size(), 5u);
}

TEST(ValidLayouts, CpiAnglesAreInDegrees) {
    const struct {
        const char* name;
        std::string text;
        float first, step;  // 0: refused
        std::string message;
    } cases[] = {
        {"deg.cpi", cpi("10.00deg", "0.50DEG", "1.5406"), 10, 0.5f, ""},
        {"degrees.cpi", cpi("10.00 degrees", "0.50 \xC2\xB0", "1.5406\xC3\x85"), 10, 0.5f, ""},
        {"rad.cpi", cpi("10.00 rad", "0.5", "1.5406"), 0, 0,
         "Line 2: the start '10.00 rad' is given in rad: the angles of a CPI file are read in degrees\nFile: rad.cpi"},
        {"mrad.cpi", cpi("10.00", "0.5mrad", "1.5406"), 0, 0,
         "Line 4: the step '0.5mrad' is given in mrad: the angles of a CPI file are read in degrees"},
        {"comma.cpi", cpi("10,00 deg", "0.5", "1.5406"), 0, 0,
         "Line 2: the start '10,00 deg' is not a number (a number takes a decimal point)\nFile: comma.cpi"},
        {"first.cpi", cpi("deg 10", "0.5", "1.5406"), 0, 0, "Line 2: the start 'deg 10' is not a number\nFile: first.cpi"},
        {"glued.cpi", cpi("10.00", "0.5", "1.5406x"), 0, 0, "Line 6: the wavelength '1.5406x' is not a number"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        if (c.first > 0) {
            ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
            EXPECT_FLOAT_EQ(rd.r.first, c.first) << c.name;
            EXPECT_FLOAT_EQ(rd.r.step, c.step) << c.name;
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.5406f) << c.name;
        } else {
            ASSERT_TRUE(rd.err.error) << c.name;
            EXPECT_EQ(rd.err.message.substr(0, c.message.size()), c.message) << c.name;
        }
    }
}

TEST(ValidLayouts, XyeRowsWithoutOrWithNegativeUncertaintyAreSaid) {
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    } cases[] = {
        {"full.xye", "10 100 10\n10.5 400 20\n11 900 30\n", ""},
        {"none.xye", "10 100\n10.5 400\n11 900\n", ""},  // no uncertainties at all
        {"lost.xye", "10 100 10\n10.5 400 20\n11.00900 30\n11.5 100 10\n",
         "Line 3 ('11.00900 30') gives no uncertainty where the other rows give 2theta, intensity and its "
         "uncertainty: a value of the row is lost, and its intensity may be another column's (lost.xye)"},
        {"negative.xye", "10 100 10\n10.5 400 -20\n11 900 30\n",
         "Line 2 ('10.5 400 -20') gives a negative uncertainty of its intensity; no count has one: the row may be "
         "damaged (negative.xye)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        if (c.warning.empty()) {
            EXPECT_FALSE(rd.err.warning) << c.name << ": " << rd.err.message;
        } else {
            EXPECT_NE(rd.err.message.find(c.warning), std::string::npos) << c.name << ": " << rd.err.message;
        }
    }
    // An XY file's third column may be anything.
    EXPECT_FALSE(readText("lost.xy", cases[2].text).err.warning);
}
