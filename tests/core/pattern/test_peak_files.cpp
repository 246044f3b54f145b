// Peak-list files are read row by row as the pattern readers read theirs:
// a byte that damages the first number of a row refuses the file, naming
// the line and the byte; what is not read refuses nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pattern/peak_files.hpp"
#include "core/util/text_source.hpp"

namespace {

struct Values {
    std::vector<float> values;
    errormod::ERROR_TYPE err;
};

Values readValues(const std::string& text) {
    Values out;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(text, "peaks.txt");
    peakutil::read_value_column(source, out.values, out.err);
    return out;
}

std::string bytes(const char* text, std::size_t n) { return std::string(text, n); }

}  // namespace

TEST(PeakFiles, DamagedFirstNumberIsRefusedWithLineAndByte) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"#2theta values\n12.5\n3\x01"
         "5.25\n40.1\n",
         "The file is damaged: the byte 0x01 stands inside a peak position (line 3, column 2)\nFile: peaks.txt"},
        {"12.5\n3\xC3"
         "5.25\n",
         "The file is damaged: the byte 0xC3 stands inside a peak position (line 2, column 2)"},
        {"12.5\n" + bytes("35.2\0", 5) + "\n40.1\n", "the byte 0x00 stands inside a peak position (line 2, column 5)"},
        {"12.5\n" + bytes("\0\0\0", 3) + "\n40.1\n", "the byte 0x00 stands where a peak position stood (line 2"},
        {"12.5\n\x01\x02\n", "the byte 0x01 stands where a peak position stood (line 2, column 1)"},
        // What no number is keeps its message.
        {"12.5\nabc\n", "Error reading line 2 in peaks.txt\nabc"},
        // A blank line before a value stops the load, and says so.
        {"12.5\n\n30\n", "Error reading line 2 in peaks.txt\nThe line is blank, and peak positions follow it"},
        {"12.5\n \t\n# more\n30\n", "Error reading line 2 in peaks.txt\nThe line is blank"},
        // A page break inside a number is damage, not the end of the number.
        {"12.5\n3\v5.40\n", "the byte 0x0B stands inside a peak position (line 2, column 2)"},
        {"3\f5.40\n", "the byte 0x0C stands inside a peak position (line 1, column 2)"},
    };
    for (const auto& c : cases) {
        const Values rd = readValues(c.text);
        ASSERT_TRUE(rd.err.error) << c.text;
        EXPECT_NE(rd.err.message.find(c.message), std::string::npos) << rd.err.message;
        EXPECT_TRUE(rd.values.empty());
    }
}

TEST(PeakFiles, WhatIsNotReadRefusesNothing) {
    const std::string cases[] = {
        "12.5 100 0.1\n35.25\n",
        "12.5 10\x01 0.1\n35.25 \xC3\n",               // damage after the first number is not read
        "# r\xC3\xA9sum\xC3\xA9 \x01\n12.5\n35.25\n",  // a comment's bytes
        "12.5\n\f35.25\n",                             // a page that begins on a row
        "12.5\xC2\xB0\n35.25 deg\n",                   // a unit after the position
        "12.5\n35.25\n" + std::string(64, '\0'),       // padding after the last row
        "12.5\n35.25\x1A",                             // the DOS end mark
        "\xEF\xBB\xBF"
        "12.5\n35.25\n",    // a UTF-8 byte-order mark
        "12.5\n35.25\n\n",  // blank lines after the last value, as editors write them
        "12.5\n35.25\n \n\n# end\n\n",
        "12.5\f\n35.25\v\n",  // a page break after a value
    };
    for (const std::string& text : cases) {
        const Values rd = readValues(text);
        ASSERT_FALSE(rd.err.error) << text << ": " << rd.err.message;
        ASSERT_EQ(rd.values.size(), 2u) << text;
        EXPECT_FLOAT_EQ(rd.values[0], 12.5f);
        EXPECT_FLOAT_EQ(rd.values[1], 35.25f);
    }
}

TEST(PeakFiles, RowsAreReadAsThePatternReadersReadTheirs) {
    // A line of text is a header, refused with its reason; a number no
    // real holds is damage; a sign is a sign.
    const struct {
        std::string text;
        std::vector<float> values;  // empty: refused
        std::string message;
    } cases[] = {
        {"2\xCE\xB8\n12.5\n", {},
         "Error reading line 1 in peaks.txt\n2\xCE\xB8\nThe line is a text header (column names), not a peak position"},
        {"2-Theta  d\n12.5\n", {}, "The line is a text header (column names)"},
        {"12.5\n1e400\n", {}, "Error reading line 2 in peaks.txt\n1e400\nThe peak position '1e400' is too large for a real number"},
        {"12.5\n1e-400\n", {}, "The peak position '1e-400' is too small for a real number"},
        {"+30.25\n12.5\n", {30.25f, 12.5f}, ""},
        {"#2theta values\n20.5\n", {20.5f}, ""},
    };
    for (const auto& c : cases) {
        const Values rd = readValues(c.text);
        if (c.values.empty()) {
            ASSERT_TRUE(rd.err.error) << c.text;
            EXPECT_NE(rd.err.message.find(c.message), std::string::npos) << rd.err.message;
            EXPECT_TRUE(rd.values.empty());
        } else {
            ASSERT_FALSE(rd.err.error) << c.text << ": " << rd.err.message;
            EXPECT_EQ(rd.values, c.values) << c.text;
        }
    }
}

// Values that give no peak are counted by why: outside the pattern's range
// (its ends among them), or no diffraction angle at all; one line says so.
TEST(PeakFiles, ValuesPassedOverAreCountedByWhy) {
    std::vector<float> x, y, b;
    for (int i = 0; i <= 140; ++i) {
        x.push_back(10.0f + 0.5f * float(i));
        y.push_back(100.0f + (i % 20 == 10 ? 900.0f : 0.0f));
    }
    const struct {
        peakutil::PeakFileKind kind;
        std::vector<float> values;
        std::size_t peaks;
        int outside, noAngle;
        std::string line;
    } cases[] = {
        {peakutil::PeakFileKind::TwoTheta,
         {0.0f, -30.25f, 180.0f, 200.0f, 10.0f, 80.0f, 85.0f, 25.0f, 40.0f},
         2,
         3,
         4,
         "Peak positions of peaks.txt: 7 values of 9 passed over, 3 outside the pattern's 2theta range (10 to 80, its "
         "ends left out), 4 with no diffraction angle (a 2theta of 0 or less, or of 180 or more)"},
        {peakutil::PeakFileKind::DSpacing,
         {0.0f, -2.0f, 0.5f, 20.0f, 3.0f},
         1,
         1,
         3,
         "Peak positions of peaks.txt: 4 values of 5 passed over, 1 outside the pattern's 2theta range (10 to 80, its "
         "ends left out), 3 with no diffraction angle (a d-spacing of 0 or less, or below half the wavelength, 0.77028 "
         "A)"},
        {peakutil::PeakFileKind::TwoTheta,
         {85.0f},
         0,
         1,
         0,
         "Peak positions of peaks.txt: 1 value of 1 passed over, 1 outside the pattern's 2theta range (10 to 80, its "
         "ends left out)"},
        {peakutil::PeakFileKind::TwoTheta, {25.0f, 40.0f}, 2, 0, 0, ""},
    };
    for (const auto& c : cases) {
        peakutil::PassedOver passed;
        const peakutil::PeakList list = peakutil::peaks_from_values(c.values, c.kind, x, y, b, 1.54056f, &passed);
        EXPECT_EQ(list.size(), c.peaks) << c.line;
        EXPECT_EQ(passed.outside, c.outside) << c.line;
        EXPECT_EQ(passed.no_angle, c.noAngle) << c.line;
        EXPECT_EQ(peakutil::passed_over_text(passed, c.values.size(), "peaks.txt"), c.line);
    }
}

// The table's title names the file as it shows: a UTF-8 name is centred by
// its characters and cut between them.
TEST(PeakFiles, TableTitleCountsCharacters) {
    peakutil::PeakList list(1);
    list[0].twotheta = 20.0f;
    list[0].dspacing = 4.4f;
    list[0].intensity = 10.0f;
    const std::string shortTitle = "Peak positions from external file données.txt:";  // 46 characters
    EXPECT_EQ(peakutil::peak_table_lines(list, shortTitle).at(1), "  " + std::string(9, ' ') + shortTitle);
    const std::string longTitle = "Peak positions from external file " + std::string(28, 'a') + "ééé.txt:";
    EXPECT_EQ(peakutil::peak_table_lines(list, longTitle).at(1),
              "  " + longTitle.substr(0, 34 + 28) + "é");  // its first 63 characters
}
