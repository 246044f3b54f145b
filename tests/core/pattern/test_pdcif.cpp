// Powder CIF: the observed-pattern block, radiation lines, agreement
// figures, and reading patterns back.
#include "core/pattern/pdcif.hpp"
#include "tests/core/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace cif_lex;
using namespace pdcif;

namespace {

// Blank lines stay as empty elements and a final newline adds none, so a test can count the
// writer's lines, index them by position and take back() as the last data row.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Calculated and background curves are left empty; a test that needs them adds them to its own
// copy. The single wavelength is what allows the writer a radiation type and a d-spacing column.
POWDER_PROFILE_T three_points() {
    POWDER_PROFILE_T p;
    p.twotheta = {10.0f, 10.02f, 10.04f};
    p.twotheta_work = p.twotheta;
    p.intensity = {100.0f, 250.5f, 90.0f};
    p.wavelengths = {1.54056f};
    return p;
}

// The pattern comes back even when the read fails, so the caller has to look at err before
// trusting its points. Parsing from memory under a fixed name keeps the reader cases free of files
// on disk.
PDCIF_PATTERN read_text(const std::string& text, errormod::ERROR_TYPE& err) {
    CifLexer lx(text, "p.cif");
    PDCIF_PATTERN p;
    read_pdcif_pattern(lx, p, err);
    return p;
}

}  // namespace

TEST(PdcifWriter, ObservedPatternLayout) {
    std::ostringstream out;
    write_cif_powder_profile(out, three_points(), kProfileObserved);
    const auto l = lines_of(out.str());
    const std::vector<std::string> head = {
        "# POWDER PROFILE",
        "",
        "_pd_meas_2theta_range_min     10.000",
        "_pd_meas_2theta_range_max     10.040",
        "_pd_proc_number_of_points          3",
        "",
        "_diffrn_radiation_wavelength     1.540560",
        "_diffrn_radiation_type          'Cu K\\a~1~'",
        "",
        "loop_",
        "     _pd_meas_2theta_scan",
        "     _pd_proc_d_spacing",
        "     _pd_meas_counts_total",
    };
    // Thirteen head lines and one row for each of the three points. The assertion stops the test
    // here, before the indexing below could run past the end of a shorter output.
    ASSERT_EQ(l.size(), head.size() + 3);
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]);
    // Columns are 16 characters wide with six decimals. The d-spacing is wavelength / (2
    // sin(theta)): 1.54056 / (2 sin 5°) = 8.837971.
    EXPECT_EQ(l[13], "       10.000000        8.837971      100.000000");
}

// A background may cover just part of the scan: background[0] belongs to the point at the
// zero-based index background_first. Points outside that span still get a row, with "?" for both
// the net and the background value, so the loop keeps its column count.
TEST(PdcifWriter, BackgroundOverTheActiveRangeOnly) {
    POWDER_PROFILE_T p = three_points();
    p.has_background = true;
    p.background = {50.0f};  // the active range is point 1 only
    p.background_first = 1;
    std::ostringstream out;
    write_cif_powder_profile(out, p, kProfileObserved);
    const auto l = lines_of(out.str());
    ASSERT_EQ(l.size(), 18u);
    EXPECT_EQ(l[13], "     _pd_proc_intensity_net");
    EXPECT_EQ(l[14], "     _pd_proc_intensity_bkg_calc");
    EXPECT_EQ(l[15].substr(48), "               ?               ?");
    // Point 1 has 250.5 counts over a background of 50, so the net value is 200.5.
    EXPECT_EQ(l[16].substr(48), "      200.500000       50.000000");
    EXPECT_EQ(l[17].substr(48), "               ?               ?");
}

// For kind 0 the wavelength picks the anode, and one that fits no listed line, such as 1.0, gives
// "?". Kinds 1 and 2 are named by the kind alone: 1.5406 is Cu for kind 0 but neutron for kind 1.
// An unknown kind gives "?" even at the Cu wavelength.
TEST(PdcifWriter, RadiationTypes) {
    struct Case {
        int kind;
        float lambda;
        const char* text;
    } cases[] = {
        {0, 1.5406f, "'Cu K\\a~1~'"}, {0, 0.71073f, "'Mo K\\a~1~'"}, {0, 2.2897f, "'Cr K\\a~1~'"},
        {0, 1.789f, "'Co K\\a~1~'"},  {0, 1.936f, "'Fe K\\a~1~'"},   {0, 1.0f, "?"},
        {1, 1.5406f, "neutron"},       {2, 0.02f, "electron"},        {5, 1.5406f, "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(cif_radiation_type(c.kind, c.lambda), c.text) << c.lambda;
    std::ostringstream out;
    // With no wavelengths at all both items are still written, each with "?" as its value.
    write_cif_radiation(out, {}, 0);
    EXPECT_EQ(out.str(), "_diffrn_radiation_wavelength    ?\n_diffrn_radiation_type          ?\n");
}

TEST(PdcifWriter, FittedProfileWithFigures) {
    POWDER_PROFILE_T p = three_points();
    // Two calculated values for three points: the rows end with the calculated curve, so the last
    // row checked below is the point at 10.02.
    p.calc = {1.0f, 2.0f};
    p.background = {0.5f, 0.25f};
    PROFILE_FIT_FIGURES f;
    // Given in percent and written as a fraction, 12.5 becoming 0.12500. The goodness of fit is
    // the square root of chi squared, so 4.0 is written as 2.00000.
    f.r_profile = 12.5f;
    f.chi_squared = 4.0f;
    f.reflections = 37;
    f.parameters = 12;
    for (bool h : {false, true}) {
        f.hydrogens_constrained = h;
        std::ostringstream out;
        write_cif_powder_profile(out, p, kProfileFitted, &f);
        const auto l = lines_of(out.str());
        EXPECT_EQ(l[6], "_pd_proc_ls_prof_R_factor           0.12500");
        EXPECT_EQ(l[10], "_refine_ls_number_reflns      37");
        // The hydrogen line appears just when the flag is set and pushes the goodness of fit down
        // by one line, from 14 to 15.
        const std::size_t g = h ? 15 : 14;
        EXPECT_EQ(l[13].rfind("_refine_ls_hydrogen_treatment  constr", 0) == 0, h);
        EXPECT_EQ(l[g], "_refine_ls_goodness_of_fit_all      2.00000");
        EXPECT_EQ(l.back(), "       10.020000      250.500000       10.020000        2.000000        0.250000");
    }
}

// A refused pattern yields an empty text, and the reason, with the path, goes into err. The round
// trip below relies on that empty text to notice a failed export.
TEST(PdcifWriter, FailuresAreReported) {
    errormod::ERROR_TYPE err;
    POWDER_PROFILE_T d = three_points();
    d.data_kind = 2;
    EXPECT_EQ(pattern_cif_text("/f/kind2.cif", d, err), "");
    EXPECT_EQ(err.message, "Pattern is not a 2theta scan: /f/kind2.cif");
}

TEST(PdcifRoundTrip, ExportReadsBackWithTheSamePoints) {
    POWDER_PROFILE_T p;
    for (int i = 0; i < 2001; ++i) {
        p.twotheta.push_back(5.0f + 0.02f * static_cast<float>(i));
        p.intensity.push_back(100.0f + std::fmod(37.0f * static_cast<float>(i), 500.0f));
    }
    p.twotheta_work = p.twotheta;
    p.wavelengths = {1.54056f};
    p.has_background = true;
    p.background.assign(p.twotheta.size(), 20.0f);
    const testfiles::TempFolder folder("pdcif");
    const auto path = folder.path() / "velmo_pdcif_roundtrip.cif";
    errormod::ERROR_TYPE err;
    // Captures by reference, so a second call exports the pattern as changed in between. The
    // stream is a temporary that closes at the end of its statement, which puts the whole text on
    // disk before anything reads it.
    auto write = [&] {
        const std::string text = pattern_cif_text(path.string(), p, err);
        std::ofstream(path, std::ios::binary) << text;
        return text.empty() ? 1 : 0;
    };
    ASSERT_EQ(write(), 0) << err.message;
    {
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, "data_velmo_pdcif_roundtrip");  // a heading makes it a CIF file
    }
    PDCIF_PATTERN back;
    read_pdcif_pattern_file(path.string(), back, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(back.x.size(), p.twotheta.size());
    // The d-spacing column is preferred; the pattern's 2theta comes back
    // through the wavelength, as opening the file converts it.
    ASSERT_EQ(back.abscissa_kind, 2);
    for (std::size_t i = 0; i < back.x.size(); ++i) {
        // Bragg's law solved for 2theta in degrees: 2 asin(wavelength / 2d) times 180 / pi.
        const double tt = 360.0 / M_PI * std::asin(1.54056 / (2.0 * back.x[i]));
        EXPECT_NEAR(tt, p.twotheta[i], 2e-4) << i;
        // The reader prefers the net intensity over the counts.
        EXPECT_NEAR(back.y[i], p.intensity[i] - 20.0f, 1e-3f);
    }
    EXPECT_EQ(back.nwave, 1);
    EXPECT_FLOAT_EQ(back.wavelength, 1.54056f);
    std::filesystem::remove(path);

    // Without a wavelength no d-spacing can be given: the 2theta column is read.
    p.wavelengths.clear();
    ASSERT_EQ(write(), 0) << err.message;
    // The result of the first read is passed in again, so the reader has to replace its points,
    // kind and wavelength count instead of adding to them.
    read_pdcif_pattern_file(path.string(), back, err);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_EQ(back.abscissa_kind, 1);
    EXPECT_EQ(back.nwave, 0);
    ASSERT_EQ(back.x.size(), p.twotheta.size());
    for (std::size_t i = 0; i < back.x.size(); i += 100) EXPECT_NEAR(back.x[i], p.twotheta[i], 1e-5f);
    std::filesystem::remove(path);
}

// Without an abscissa column both the range minimum and the increment are required. With one, a
// stated increment wins over the spacing of the points (0.02, not 0.5); otherwise the step is the
// mean, (11.5 - 10) / 2 = 0.75. Descending d-spacings are accepted with a negative step, while
// descending 2theta is an error.
TEST(PdcifReader, ColumnsRangesAndBlocks) {
    struct Case {
        const char* text;
        const char* error;  // "" for none
        std::size_t points;
        float first, step;
        int kind;
    } cases[] = {
        {"data_p\n_diffrn_radiation_wavelength 1.540560\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total\n"
         "10 1 10.5 2 11.5 3\n", "", 3, 10.0f, 0.75f, 1},
        {"data_p\n_pd_meas_2theta_range_inc 0.02\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total\n"
         "10 1 10.5 2\n", "", 2, 10.0f, 0.02f, 1},
        {"data_p\n_pd_meas_2theta_range_min 5\n_pd_meas_2theta_range_inc 0.02\n"
         "loop_ _pd_meas_intensity_total 1 2 3\n", "", 3, 5.0f, 0.02f, 1},
        {"data_p\n_pd_meas_2theta_range_min 5\nloop_ _pd_meas_intensity_total 1 2 3\n",
         "Undefined range in pdCIF file", 0, 0, 0, 1},
        {"data_p\n_pd_meas_2theta_range_inc 0.1\nloop_ _pd_meas_intensity_total 1 2 3\n",
         "Undefined range in pdCIF file", 0, 0, 0, 1},
        {"data_p\nloop_ _pd_proc_d_spacing _pd_meas_2theta_scan _pd_meas_counts_total\n"
         "3.0 10 1 2.0 20 2\n", "", 2, 3.0f, -1.0f, 2},
        // A net value "?" makes the net column unusable: the counts are taken.
        {"data_p\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total _pd_proc_intensity_net\n"
         "10 7 ? 11 8 5\n", "", 2, 10.0f, 1.0f, 1},
        // The structure block first, the pattern in the second block.
        {"data_s\n_cell_length_a 5\ndata_p\nLOOP_ _PD_MEAS_2THETA_SCAN _pd_meas_counts_total 10 1 11 2\n",
         "", 2, 10.0f, 1.0f, 1},
        {"data_s\n_cell_length_a 5\n", "Cannot find intensity measurements in pdCIF file", 0, 0, 0, 1},
        // Columns of different loops and lengths; 2theta out of order.
        {"data_p\nloop_ _pd_meas_2theta_scan 10 11 12\nloop_ _pd_meas_counts_total 1 2\n",
         "Abscissa and intensity columns of pdCIF file differ in length (3 and 2 values)", 0, 0, 0, 1},
        {"data_p\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total 10 1 9 2\n",
         "2theta values of pdCIF file do not ascend", 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        errormod::ERROR_TYPE err;
        const PDCIF_PATTERN p = read_text(c.text, err);
        EXPECT_EQ(err.message, c.error) << c.text;
        EXPECT_EQ(err.error, *c.error != 0) << c.text;
        // A refused case has no points to compare, so just its message and error flag are checked.
        if (*c.error) continue;
        EXPECT_EQ(p.x.size(), c.points) << c.text;
        EXPECT_EQ(p.y.size(), c.points) << c.text;
        EXPECT_FLOAT_EQ(p.first, c.first) << c.text;
        EXPECT_FLOAT_EQ(p.step, c.step) << c.text;
        EXPECT_EQ(p.abscissa_kind, c.kind) << c.text;
    }
    errormod::ERROR_TYPE err;
    const PDCIF_PATTERN net = read_text(
        "data_p\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total _pd_proc_intensity_net 10 7 3 11 8 5\n", err);
    // With every net value readable, the net column wins over the counts 7 and 8.
    EXPECT_EQ(net.y, (std::vector<float>{3.0f, 5.0f}));
    const PDCIF_PATTERN w = read_text(
        "data_p\n_diffrn_radiation_wavelength 1.540560\nloop_ _pd_meas_2theta_scan _pd_meas_counts_total 1 1\n", err);
    EXPECT_EQ(w.nwave, 1);
    // A single wavelength leaves the intensity ratio at 1.
    EXPECT_FLOAT_EQ(w.ratio, 1.0f);
}
