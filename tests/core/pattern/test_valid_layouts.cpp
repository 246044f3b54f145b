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
        {"wl.uxd", "_WL1=1.54 0600\n" + kUxdHead + "_COUNTS\n1 2 3\n",
         "Line 1: the value '1.54 0600' of _WL1 is not a number\nFile: wl.uxd"},
        {"start.uxd", "_START=5 .0\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "Line 1: the value '5 .0' of _START is not a number\nFile: start.uxd"},
        {"twice.uxd", "_START=10\n_START=12\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "Line 2: _START is given twice: 10 on line 1, 12 on line 2\nFile: twice.uxd"},
        {"two.cpi", cpi("10.00 12.00", "0.5", "1.5406"),
         "Error reading file: \ntwo.cpi\nLine 2: the start '10.00 12.00' "},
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
