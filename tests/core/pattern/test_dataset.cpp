/*
 * Checks one diffraction pattern record and then the global list of such records. The first tests
 * build a record, cut its range, normalise it, subtract its background and correct its angles. The
 * later ones cover the list's queries, its info text, its binary file and the summing of patterns.
 * Nearly all data come from one linear ramp whose values can be worked out by hand. The list
 * outlives a single test, so each test that stores records calls reset_datasets first.
 */
#include <gtest/gtest.h>

#include <vector>

#include <filesystem>

#include <unistd.h>

#include "core/pattern/dataset.hpp"
#include "core/pattern/combine.hpp"
#include "core/pattern/dataset_file.hpp"
#include "core/util/fileutil.hpp"
#include "tests/core/temp_folder.hpp"

using namespace datasetmod;

namespace {

// Point i lies at x0 + step * i with intensity 10 * (i + 1), so ramp(5) runs from 10 to 14 with
// counts 10 to 50. The steps used here, 1 and 0.5, are exact in float, which lets the tests
// compare angles with EXPECT_EQ. Tests that need the record's own step field assign it themselves.
DATASET_TYPE ramp(int n, float x0 = 10.0f, float step = 1.0f) {
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = x0 + step * i;
        y[i] = 10.0f * (i + 1);
    }
    DATASET_TYPE p;
    dataset_set_data(p, x.data(), y.data(), n, "C:\\data\\ramp.xy", kAbscissaTwoTheta);
    return p;
}

}  // namespace

TEST(Dataset, FreshRecordDefaults) {
    const DATASET_TYPE p;
    EXPECT_EQ(dataset_npoints(p), 0);
    EXPECT_EQ(p.kind, 1);
    // The index range is inclusive, so an empty record must have last one below first.
    EXPECT_EQ(p.last - p.first + 1, 0);
    EXPECT_EQ(p.correction_mode, 1);
    EXPECT_EQ(p.background_settings.type, 0);
    EXPECT_TRUE(p.background_settings.automatic);
    EXPECT_EQ(p.background_settings.ncoef, 6);
    EXPECT_EQ(p.smoothing.method, kSmoothSavitzkyGolay);
    EXPECT_EQ(p.smoothing.order, 5);
    EXPECT_EQ(p.style.style[1], 26);
    EXPECT_EQ(p.style.state, 1);
}

TEST(Dataset, SetDataAndWavelengths) {
    DATASET_TYPE p;
    // Null arrays are accepted with a count of 0, and the kind and name are still set.
    dataset_set_data(p, nullptr, nullptr, 0, "name", kAbscissaDSpacing);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.file_name, "name");
    EXPECT_EQ(dataset_npoints(p), 0);

    const float w[3] = {1.5406f, 1.5444f, 1.39f};
    dataset_set_wavelengths(p, 3, w);
    EXPECT_EQ(p.wave_ratio, (std::vector<float>{1.0f, 0.5f, 0.0f}));
    // A count of 0 is ignored: the three wavelengths set before stay.
    dataset_set_wavelengths(p, 0, w);
    EXPECT_EQ(p.nwave, 3);

    p = ramp(5);
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.last, 4);
    EXPECT_EQ(p.twotheta_max, 14.0f);
    // Until a correction is applied, the working angles equal the measured ones.
    EXPECT_EQ(p.twotheta_work, p.twotheta);
}

TEST(Dataset, RangeCutKeepsPointsInside) {
    // A limit left as nullopt keeps that side open.
    struct Case { std::optional<float> lo, hi; float first, last; int n; };
    const Case cases[] = {
        {12.0f, 14.0f, 12.0f, 14.0f, 3},    // limits on points are kept
        {11.5f, 15.5f, 12.0f, 15.0f, 4},    // between points: upper / lower
        {std::nullopt, 12.2f, 10.0f, 12.0f, 3},
        {30.0f, std::nullopt, 10.0f, 19.0f, 10},  // nothing inside: unchanged
        {std::nullopt, 5.0f, 10.0f, 19.0f, 10},
        {std::nullopt, std::nullopt, 10.0f, 19.0f, 10},
    };
    for (const auto& c : cases) {
        DATASET_TYPE p = ramp(10);
        p.step = 1.0f;
        // The background runs parallel to the points, so a cut has to shorten it by the same
        // amount.
        p.background.assign(10, 1.0f);
        dataset_apply_range(p, c.lo, c.hi);
        EXPECT_EQ(dataset_npoints(p), c.n);
        EXPECT_EQ(p.twotheta_min, c.first);
        EXPECT_EQ(p.twotheta_max, c.last);
        EXPECT_EQ(p.first, 0);
        EXPECT_EQ(p.last, c.n - 1);
        EXPECT_EQ(static_cast<int>(p.background.size()), c.n);
        EXPECT_EQ(p.step, 1.0f);
    }
    DATASET_TYPE p = ramp(10);
    dataset_apply_range(p, 12.0f, 13.0f);
    // Intensities must be cut with their angles: 12 and 13 are points 2 and 3 of the ramp, with
    // counts 30 and 40.
    EXPECT_EQ(p.intensity, (std::vector<float>{30.0f, 40.0f}));
}

TEST(Dataset, NormaliseAndSubtract) {
    DATASET_TYPE p = ramp(5);  // 10 .. 50
    // The maximum of 250 becomes 1000, a factor of 4, so 100 becomes 400.
    p.intensity = {250, 100, 0, 50, 25};
    dataset_normalise(p);
    EXPECT_FLOAT_EQ(p.intensity[0], 1000.0f);
    EXPECT_FLOAT_EQ(p.intensity[1], 400.0f);
    EXPECT_TRUE(p.normalised);

    DATASET_TYPE zero = ramp(3);
    // With a maximum of 0 there is no factor to scale by: the zeros must stay zeros, not turn into
    // NaN, and the flag is set all the same.
    zero.intensity = {0, 0, 0};
    dataset_normalise(zero);
    EXPECT_EQ(zero.intensity, (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(zero.normalised);

    // A background above the intensities floors them at 0; a normalised
    // pattern comes back with a maximum of 1000.
    p.anchor_points = {{10.0f, 0.0f}};
    // The normalised intensities are 1000, 400, 0, 200 and 100. Less this background they are 900,
    // 0, 0, 100 and 0, and the 900 is then scaled back to 1000.
    p.background = {100, 500, 100, 100, 100};
    dataset_subtract_background(p);
    EXPECT_EQ(p.intensity[1], 0.0f);
    EXPECT_FLOAT_EQ(p.intensity[0], 1000.0f);
    EXPECT_TRUE(p.back_subtracted);
    // The spent background is zeroed, not emptied, so it keeps one value per point.
    EXPECT_EQ(p.background, (std::vector<float>(5, 0.0f)));
}

TEST(Dataset, HasBackgroundNeedsTypeAndAnchors) {
    DATASET_TYPE p = ramp(3);
    EXPECT_FALSE(dataset_has_background(p));
    p.anchor_points = {{10.0f, 1.0f}};
    EXPECT_TRUE(dataset_has_background(p));
    // Anchors alone are not enough: the type kBackNone overrides them.
    p.background_settings.type = kBackNone;
    EXPECT_FALSE(dataset_has_background(p));
}

TEST(Dataset, TwoThetaCorrections) {
    DATASET_TYPE p = ramp(3);
    dataset_apply_2theta_corrections(p);
    EXPECT_EQ(p.twotheta_work, p.twotheta);
    p.zero_shift = 0.05f;
    dataset_apply_2theta_corrections(p);
    // The shift counts twice: 0.05 takes 0.1 off the angle, from 10 to 9.9.
    EXPECT_NEAR(p.twotheta_work[0], 9.9f, 1e-5f);
}

TEST(PatternList, StoreResetAndCurrentQueries) {
    reset_datasets();
    EXPECT_EQ(dataset_wavelength(), 1.54056f);
    EXPECT_EQ(dataset_radiation_type(), 0);
    EXPECT_EQ(dataset_wavelength_count(), 1);
    // The default list holds two wavelengths although the default count is 1, so its length cannot
    // stand in for the count.
    EXPECT_EQ(dataset_wavelengths(), (std::vector<float>{1.54056f, 1.5444274f}));
    store_dataset(ramp(3));
    store_dataset(ramp(4));
    store_dataset(ramp(5));
    EXPECT_EQ(dataset_size(), 3);
    // The current dataset is the first one stored, not the latest.
    EXPECT_EQ(dataset_npoints(*current_dataset()), 3);
    resize_datasets(2);
    // Shrinking the list drops records from its end, so the second one is still the ramp of 4.
    EXPECT_EQ(dataset_npoints(pattern_list()[1]), 4);
    resize_datasets(0);
    EXPECT_EQ(current_dataset(), nullptr);
}

// The default radiation is Cu Kα1 in either precision, each the value
// nearest to 1.54056 (a card's 2θ in the window is computed in double).
TEST(PatternList, PrimaryWavelengthIsTheFirstElseCuKalpha1) {
    EXPECT_EQ(kDefaultWavelength<float>, 1.54056f);
    EXPECT_EQ(kDefaultWavelength<double>, 1.54056);
    EXPECT_EQ(primary_wavelength({}), 1.54056f);
    EXPECT_EQ(primary_wavelength<double>({}), 1.54056);
    const std::vector<float> mo = {0.7093f, 0.71359f};
    EXPECT_EQ(primary_wavelength(mo), 0.7093f);
    // The double form widens the stored float, which is not the same number as the double literal
    // 0.7093.
    EXPECT_EQ(primary_wavelength<double>(mo), double(0.7093f));

    reset_datasets();
    EXPECT_EQ(dataset_wavelength<double>(), 1.54056);
    DATASET_TYPE p = ramp(3);
    p.wavelength.clear();  // a record without wavelengths reads as the default
    store_dataset(p);
    EXPECT_EQ(dataset_wavelength(), 1.54056f);
    DATASET_TYPE cu = p;
    cu.wavelength = {1.54056f};
    EXPECT_EQ(dataset_dmin(p), dataset_dmin(cu));
    // The queries follow a change made directly in the stored record.
    pattern_list().front().wavelength = mo;
    EXPECT_EQ(dataset_wavelength(), 0.7093f);
    reset_datasets();
}

TEST(PatternList, InfoBox) {
    DATASET_TYPE p = ramp(3);
    p.step = 1.0f;
    const float w = 1.5406f;
    dataset_set_wavelengths(p, 1, &w);
    const std::string text = pattern_info_text(p, true);
    EXPECT_NE(text.find("                *          2-Theta min    =  10.0000               *\n"), std::string::npos);
    EXPECT_NE(text.find("*          Wavelength     =   1.540600             *"), std::string::npos);
    EXPECT_NE(text.find("*          Ncounts        =        3               *"), std::string::npos);
    p.kind = kAbscissaDSpacing;
    // Without the full text, a d-spacing pattern gives only a blank line and one row of 52 stars.
    EXPECT_EQ(pattern_info_text(p, false), "\n" + std::string(16, ' ') + std::string(52, '*') + "\n");
}

TEST(PatternList, FileRoundTrip) {
    const testfiles::TempFolder folder("patterns");
    const std::string path = folder / "patterns.bin";
    reset_datasets();
    DATASET_TYPE a = ramp(4);
    const float w[2] = {1.5406f, 1.5444f};
    dataset_set_wavelengths(a, 2, w);
    a.step = 1.0f;
    a.radtype = 1;
    a.calc = {1, 2, 3, 4};
    a.background = {5, 6, 7, 8};
    a.anchor_points = {{10, 5}, {13, 8}};
    a.background_coef.assign(36, 0.5f);
    a.background_settings.type = 3;
    a.style.style[0] = 42;
    a.normalised = true;  // not kept in the file
    store_dataset(a);
    // A record without points must survive too, keeping its single wavelength.
    DATASET_TYPE empty;
    dataset_set_wavelengths(empty, 1, w);
    store_dataset(empty);
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, path, "wb");
    write_datasets(fileutil::file_unit(fh));
    fileutil::file_close(fh);

    // Emptying the list ensures that what is compared below came from the file.
    reset_datasets();
    errormod::ERROR_TYPE err;
    fileutil::file_open(fh, path, "b");
    read_datasets(fileutil::file_unit(fh), err);
    fileutil::file_close(fh);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(dataset_size(), 2);
    const DATASET_TYPE& b = pattern_list()[0];
    EXPECT_EQ(b.twotheta, a.twotheta);
    EXPECT_EQ(b.intensity, a.intensity);
    EXPECT_EQ(b.wave_ratio, a.wave_ratio);
    EXPECT_EQ(b.file_name, a.file_name);
    EXPECT_EQ(b.last, 3);
    EXPECT_EQ(b.background, a.background);
    EXPECT_EQ(b.anchor_points.size(), 2u);
    EXPECT_EQ(b.background_settings.type, 3);
    EXPECT_EQ(b.style.style[0], 42);
    EXPECT_FALSE(b.normalised);
    EXPECT_EQ(dataset_npoints(pattern_list()[1]), 0);
    EXPECT_EQ(pattern_list()[1].nwave, 1);

    // A file cut inside a pattern, and one without the count.
    const auto size = std::filesystem::file_size(path);
    // The cut takes bytes off the end, so the count is still read and the failure comes from a
    // pattern.
    std::filesystem::resize_file(path, size - 20);
    fileutil::file_open(fh, path, "b");
    read_datasets(fileutil::file_unit(fh), err);
    fileutil::file_close(fh);
    EXPECT_EQ(err.message, "Error on reading diffraction data");
    std::filesystem::resize_file(path, 0);
    fileutil::file_open(fh, path, "b");
    read_datasets(fileutil::file_unit(fh), err);
    fileutil::file_close(fh);
    EXPECT_EQ(err.message, "Error on reading datasets");
    reset_datasets();
}

TEST(PatternList, CombineOnACommonGrid) {
    // The patterns span 10 to 20 and 12 to 22. The sum covers their overlap, 12 to 20, at the
    // finer step of 0.5: 8 / 0.5 + 1 = 17 points.
    DATASET_TYPE a = ramp(11, 10.0f, 1.0f), b = ramp(21, 12.0f, 0.5f);
    a.step = 1.0f;
    b.step = 0.5f;
    // Constant intensities make interpolation exact, so every summed point should be 2 + 3 = 5.
    a.intensity.assign(11, 2.0f);
    b.intensity.assign(21, 3.0f);
    DATASET_TYPE sum;
    errormod::ERROR_TYPE err;
    combine_datasets({a, b}, sum, err);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_EQ(sum.twotheta.front(), 12.0f);
    EXPECT_EQ(sum.twotheta.back(), 20.0f);
    EXPECT_EQ(dataset_npoints(sum), 17);
    for (float v : sum.intensity) EXPECT_NEAR(v, 5.0f, 1e-4f);
    EXPECT_EQ(sum.file_name, "generated_data.xy");
    // A single pattern is refused, as there is nothing to combine it with.
    combine_datasets({a}, sum, err);
    EXPECT_EQ(err.message, "Error combining datasets");
}
