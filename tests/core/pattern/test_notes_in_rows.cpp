// Text after a row's numbers is a note: one that begins where the other
// rows still hold a value is said, a note that begins with a number and a
// unit ("25°C") is no column, and a byte that stands in a list of counts
// is named with its line whatever the list's layout.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

std::string xrdml(const std::string& counts) {
    return "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n"
           "<startPosition>10</startPosition>\n<endPosition>12</endPosition>\n</positions>\n"
           "<intensities unit=\"counts\">" +
           counts + "</intensities>\n</dataPoints>\n</xrdMeasurements>\n";
}

}  // namespace

TEST(NotesInRows, NoteWhereAValueStandsIsSaid) {
    const std::string rows = "34.80 11900 109.1\n34.85 11988 ";
    const struct {
        const char* name;
        std::string text;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"note.xye", rows + "x 109.5\n34.90 12010 109.6\n",
         "Line 2 ('34.85 11988 x 109.5') holds 2 numbers where the other rows hold 3, then text: its further values "
         "are not read (note.xye)"},
        {"byte.xye", rows + "\x01 109.5\n34.90 12010 109.6\n",
         "Line 2 ('34.85 11988 \\x01 109.5') holds 2 numbers where the other rows hold 3, then text"},
        {"after.xye", rows + "109.5 x\n34.90 12010 109.6\n", nullptr},  // the note after every value
        {"temp.xy",
         "10.002717 3195.000000 25\xC2\xB0"
         "C\n10.022717 3201.000000\n10.042717 3190.000000\n",
         nullptr},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), 3u) << c.name;
        EXPECT_FLOAT_EQ(rd.r.points[1].y, c.name[0] == 't' ? 3201.0f : 11988.0f) << c.name;
        if (c.warning) {
            EXPECT_NE(rd.err.message.find(c.warning), std::string::npos) << c.name << ": " << rd.err.message;
        } else {
            EXPECT_FALSE(rd.err.warning) << c.name << ": " << rd.err.message;
        }
    }
}

TEST(NotesInRows, ByteOnALineOfTheCountsIsNamed) {
    const struct {
        const char* name;
        std::string counts;
        const char* reason;
    } cases[] = {
        {"ff.xrdml", "1 2\n\f\f\n3 4", "the byte 0x0C stands inside the counts of the first scan (line 8, column 1)"},
        {"vt.xrdml", "1 2\n3 4\n\v", "the byte 0x0B stands inside the counts of the first scan (line 9, column 1)"},
        {"nul.xrdml", "1 2\n" + std::string(3, '\0') + "\n3 4",
         "the byte 0x00 stands inside the counts of the first scan (line 8, column 1)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, xrdml(c.counts));
        ASSERT_TRUE(fixture::refusedFor(rd, c.reason)) << c.name;
    }
    // The same list over lines without such a byte is read.
    const Read rd = readText("lines.xrdml", xrdml("1 2\n3\n4"));
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.points.size(), 4u);
}
