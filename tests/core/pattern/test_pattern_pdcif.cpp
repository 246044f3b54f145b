// A pattern exported as pdCIF (export kind 16) reads back through the
// pattern reader with the same points.
#include "core/pattern/pattern_pdcif.hpp"
#include "core/pattern/read_dataset.hpp"
#include "pattern_reads.hpp"
#include "tests/core/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace datasetmod;

TEST(PatternPdcif, ExportThenOpenGivesTheSamePattern) {
    DATASET_TYPE p;
    std::vector<float> x, y;
    for (int i = 0; i < 1501; ++i) {
        x.push_back(10.0f + 0.04f * static_cast<float>(i));
        y.push_back(50.0f + 900.0f * std::exp(-std::pow((x.back() - 30.0f) / 0.1f, 2.0f)));
    }
    dataset_set_data(p, x.data(), y.data(), static_cast<int>(x.size()), "mem", kAbscissaTwoTheta);
    const float wave = 1.5406f;
    dataset_set_wavelengths(p, 1, &wave);
    p.background_settings.type = kBackChebyshev;
    p.anchor_points = {{10.0f, 50.0f}, {70.0f, 50.0f}};
    dataset_set_background_curve(p, std::vector<float>(x.size(), 40.0f));

    const testfiles::TempFolder folder("pattern_export");
    const auto path = folder.path() / "velmo_pattern_export.cif";
    errormod::ERROR_TYPE err;
    std::ofstream(path, std::ios::binary) << patternio::pattern_pdcif_text(path.string(), p, err);
    ASSERT_FALSE(err.error) << err.message;

    DATASET_TYPE back;
    int error = 0;
    read_dataset_file(back, path.string(), nullptr, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(back.twotheta.size(), x.size());
    EXPECT_EQ(back.nwave, 1);
    EXPECT_FLOAT_EQ(back.wavelength.at(0), wave);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(back.twotheta[i], x[i], 2e-4f) << i;
        EXPECT_NEAR(back.intensity[i], y[i] - 40.0f, 1e-3f) << i;  // the net column is read
    }
    std::filesystem::remove(path);
}

namespace {

std::string scan(const std::string& rows, const std::string& after = "") {
    return "data_p\n_diffrn_radiation_wavelength 1.540598\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n" +
           rows + after;
}

}  // namespace

// One damage check for the pdCIF reader and the structure reader: a form
// feed or a vertical tab in place of the first digit of the first row read
// 2theta 0 (".00"), the same byte in a later row was refused; a line of
// form feeds between rows or loops refused a sound file.
TEST(PatternPdcif, DamageIsJudgedWhereAValueIsRead) {
    using fixture::readText;
    const std::string rows = "5.00 3383\n5.02 3400\n5.04 3500\n";
    const std::string damaged = "The file is damaged: the control code ";
    const struct {
        std::string text;
        std::string error;  // empty: read, the three points
    } cases[] = {
        {scan("\f.00 3383\n5.02 3400\n5.04 3500\n"), damaged + "0x0C stands inside line 6, column 1\nFile: p.cif"},
        {scan("\v.00 3383\n5.02 3400\n5.04 3500\n"), damaged + "0x0B stands inside line 6, column 1\nFile: p.cif"},
        {scan("5.00 3383\n\f.02 3400\n5.04 3500\n"), damaged + "0x0C stands inside line 7, column 1\nFile: p.cif"},
        {scan("5.00 3383\n5.02 3400\n5.04 350\f\n"), damaged + "0x0C stands inside line 8, column 9\nFile: p.cif"},
        {scan("5.00 3383\n" + std::string(9, '\0') + "\n5.02 3400\n5.04 3500\n"),
         damaged + "0x00 fills line 7, column 1 where a row of a loop stands\nFile: p.cif"},
        {scan("5.00 3383\n5.02 34\xC2\xB0" "0\n5.04 3500\n"),
         "The file is damaged: the byte 0xC2 stands in a value of a loop row, line 7, column 8\nFile: p.cif"},
        // Page breaks.
        {scan("5.00 3383\n\f\n5.02 3400\n\v\n5.04 3500\n"), ""},
        {scan("5.00 3383\n5.02 \f 3400\n5.04 3500\n"), ""},
        {scan(rows, "\f\n"), ""},
        {scan(rows, "\f\nloop_\n_publ_author_name\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\n\f"), ""},
    };
    for (const auto& c : cases) {
        const fixture::Read rd = readText("p.cif", c.text);
        if (!c.error.empty()) {
            EXPECT_TRUE(rd.err.error) << c.text;
            EXPECT_EQ(rd.err.message, c.error) << c.text;
            continue;
        }
        EXPECT_FALSE(rd.err.error) << c.text << rd.err.message;
        ASSERT_EQ(rd.r.points.size(), 3u) << c.text;
        EXPECT_FLOAT_EQ(rd.r.points[0].x, 5.0f);
        EXPECT_FLOAT_EQ(rd.r.points[2].y, 3500.0f);
    }
}

// A wavelength given twice with two values: the first is read, and said.
TEST(PatternPdcif, WavelengthGivenTwiceIsNamed) {
    const fixture::Read rd =
        fixture::readText("p.cif", scan("5.00 3383\n5.02 3400\n", "_diffrn_radiation_wavelength 1.78897\n"));
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.540598f);
    EXPECT_TRUE(rd.err.warning);
    EXPECT_EQ(rd.err.message, "data_p gives two values for _diffrn_radiation_wavelength: '1.540598' (line 2) and "
                              "'1.78897' (line 8); the first, '1.540598', is read (p.cif)");
    const fixture::Read same =
        fixture::readText("p.cif", scan("5.00 3383\n5.02 3400\n", "_diffrn_radiation_wavelength 1.5405980\n"));
    EXPECT_FALSE(same.err.warning) << same.err.message;
}
