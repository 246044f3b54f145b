// The rows before a column file's data: a wavelength (one number and at
// most a unit of length), the column names, or a first data row that lost
// its intensity.  None may change the pattern without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/read_dataset.hpp"
#include "core/util/listing_warning.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readText;

namespace {

const std::string kRows = "10.00 100\n10.02 120\n10.04 90\n10.06 80\n";

}  // namespace

TEST(HeaderRows, WavelengthRowsTakeOneNumberAndAUnitOfLength) {
    const struct {
        const char* head;
        float wavelength;
    } cases[] = {
        {"1.5406\n", 1.5406f},
        {"1.5406 A\n", 1.5406f},
        {"1.5406\xC3\x85\n", 1.5406f},  // Å glued to the number
        {"0.709300 Angstrom\n", 0.7093f},
        {"1.5406 (\xC3\x85)\r\n", 1.5406f},
        {"0.15406 nm\n", 1.5406f},
        {"# comment\n1.5406\t\n", 1.5406f},
        {"1.5406 A  # Cu K\xCE\xB1"
         "1, \xC3\x85\n",
         1.5406f},
    };
    for (const auto& c : cases) {
        const Read rd = readText("wl.xy", c.head + kRows);
        ASSERT_FALSE(rd.err.error) << c.head << rd.err.message;
        EXPECT_EQ(rd.r.points.size(), 4u) << c.head;
        EXPECT_EQ(rd.r.nwave, 1) << c.head;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.head;
        ASSERT_EQ(rd.r.notes.size(), 1u) << c.head;
        EXPECT_EQ(rd.r.notes[0].rfind("The wavelength ", 0), 0u) << rd.r.notes[0];
        EXPECT_NE(rd.r.notes[0].find(" of wl.xy"), std::string::npos) << rd.r.notes[0];
    }
    const Read plain = readText("plain.xy", kRows);
    EXPECT_TRUE(plain.r.notes.empty());
    EXPECT_EQ(plain.r.nwave, 0);
}

TEST(HeaderRows, NoteNamesFileLineAndValueAndReachesTheUser) {
    const Read rd = readText("wl.xy", "# scan\n\n1.5406 A\n" + kRows);
    ASSERT_EQ(rd.r.notes.size(), 1u);
    EXPECT_EQ(rd.r.notes[0], "The wavelength 1.5406 A is taken from line 3 of wl.xy");

    // Through the core's warning path, once per file read.
    std::vector<std::string> seen;
    fileutil::WarningCollector collect(seen);
    datasetmod::DATASET_TYPE p;
    int error = 1;
    const std::string text = "1.5406 A\n" + kRows;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(text, "wl.xy");
    datasetmod::read_dataset_file(p, source, nullptr, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "The wavelength 1.5406 A is taken from line 1 of wl.xy");
    EXPECT_FALSE(p.wavelength_assumed);
}

TEST(HeaderRows, ColumnNamesAreATextHeaderNotAWavelength) {
    for (const std::string head : {"2\xCE\xB8 Intensity", "2 Theta  Intensity", "2theta counts", "2-Theta\tI",
                                   "2\xCE\xB8 (\xC2\xB0),Intensity (counts)"}) {
        std::string seen = head;
        std::replace(seen.begin(), seen.end(), '\t', ' ');
        for (const std::string name : {"h.xy", "h.xye", "h.txt", "h.dat", "h.pow"}) {
            const Read rd = readText(name, head + "\n" + kRows);
            ASSERT_TRUE(rd.err.error) << name << " " << head << " read " << rd.r.points.size() << " points";
            // Columns only, or columns or counts: then the counts reader's outcome.
            if (name.find(".xy") != std::string::npos)
                EXPECT_EQ(rd.err.message, "Error reading row 1\n" + head +
                                              "\nThe row is a text header (column names), not 2theta and intensity");
            else  // (the counts reader reads a tab as a blank)
                EXPECT_EQ(rd.err.message, "Line 1: '" + seen +
                                              "' is a text header (column names), not 2theta min., "
                                              "2theta step, 2theta max. before the countings\nFile: " +
                                              name);
        }
    }
    // A counts file headed so: a text header too, not damage.
    const Read counts = readText("c.dat", "2\xCE\xB8 (\xC2\xB0),Intensity (counts)\n10 0.5 11\n1 2 3\n", kFormatCounts);
    ASSERT_TRUE(counts.err.error);
    EXPECT_EQ(counts.err.message.find("damaged"), std::string::npos) << counts.err.message;
    EXPECT_NE(counts.err.message.find("is a text header (column names)"), std::string::npos) << counts.err.message;
}

TEST(HeaderRows, DamagedFirstRowIsNoWavelength) {
    const struct {
        const char* name;
        std::string first;
        std::string reason;
    } cases[] = {
        // The intensity written in other digits, or a byte of it flipped.
        {"a.xy", "9.98 \xD9\xA1\xD9\xA2\xD9\xA3", "the byte 0xD9 stands inside a row of numbers (line 1, column 6)"},
        {"b.xy",
         "9.98 1\xB2"
         "34",
         "the byte 0xB2 stands inside a row of numbers (line 1, column 7)"},
        {"c.xye", "9.98 \xC2\xB7 3.2", "the byte 0xC2 stands inside a row of numbers (line 1, column 6)"},
        {"d.xy", "9.98 1q34", "Error reading row 1\n9.98 1q34"},
        {"e.xye", "9.98 1234x 35.1", "Error reading row 1\n9.98 1234x 35.1"},
        {"f.txt", "20 \xC3\xA9", "the byte 0xC3 stands inside a row of numbers (line 1, column 4)"},
        {"g.pow", "20 x12", "'x12' is not a number"},
        // A zero byte or an end mark where the intensity was.
        {"h.xy", std::string("9.98 \0\0\0", 8), "the byte 0x00 stands inside a row of numbers (line 1, column 6)"},
        {"i.xy", "9.98 \x1A", "the byte 0x1A stands inside a row of numbers (line 1, column 6)"},
        // The intensity lost: a lone 2θ one step before the next row's.
        {"j.xy", "9.98", "Error reading row 1\n9.98\nThe row holds a 2theta one step before the next row's"},
        {"k.dat", "9.98   ", "Error reading row 1\n9.98\nThe row holds a 2theta one step before"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.first + "\n" + kRows);
        ASSERT_TRUE(fixture::refusedFor(rd, c.reason)) << c.name;
    }
}

TEST(HeaderRows, DefaultWavelengthIsMarkedWhenNobodyIsAsked) {
    const std::string text = kRows;
    datasetmod::DATASET_TYPE p;
    int error = 1;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(text, "none.xy");
    datasetmod::read_dataset_file(p, source, nullptr, error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(p.wavelength_assumed);
    EXPECT_FLOAT_EQ(p.wavelength[0], 1.54056f);
    // An answer given, or a wavelength set later, is no assumption.
    const datasetmod::WavelengthQuestion ask = [](datasetmod::AskedRadiation&, int& n, float* w, float*) {
        n = 1;
        w[0] = 0.7093f;
    };
    datasetmod::DATASET_TYPE asked;
    fileutil::TEXT_SOURCE again = fileutil::TEXT_SOURCE::borrow(text, "none.xy");
    datasetmod::read_dataset_file(asked, again, &ask, error);
    EXPECT_FALSE(asked.wavelength_assumed);
    const float mo = 0.7093f;
    datasetmod::dataset_set_wavelengths(p, 1, &mo);
    EXPECT_FALSE(p.wavelength_assumed);
}
