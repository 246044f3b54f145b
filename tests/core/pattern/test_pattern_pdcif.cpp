// A pattern exported as pdCIF (export kind 16) reads back through the
// pattern reader with the same points.
#include "core/pattern/pattern_pdcif.hpp"
#include "core/pattern/read_dataset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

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

    const auto path = std::filesystem::temp_directory_path() / "velmo_pattern_export.cif";
    errormod::ERROR_TYPE err;
    patternio::export_pattern_pdcif(path.string(), p, err);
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

TEST(PatternPdcif, ExportFailureIsReported) {
    DATASET_TYPE p;
    const float x[2] = {10, 11}, y[2] = {1, 2};
    dataset_set_data(p, x, y, 2, "mem", kAbscissaTwoTheta);
    errormod::ERROR_TYPE err;
    patternio::export_pattern_pdcif("/nonexistent-dir/p.cif", p, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("Cannot open: /nonexistent-dir/p.cif", 0), 0u);
}
