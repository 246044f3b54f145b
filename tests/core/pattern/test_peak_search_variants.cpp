// The second- and first-derivative forms of the peak scan on synthetic
// Gaussians with known positions, heights and widths.
#include "core/pattern/peak_search_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using peakutil::PeakList;

struct Line { float pos, height; };

constexpr float kFwhm = 0.15f, kStep = 0.01f;
const std::vector<Line> kLines = {{22.0f, 300.0f}, {31.5f, 1000.0f}, {38.25f, 80.0f}, {45.0f, 9.0f}};

struct Pattern { std::vector<float> x, y; float s; };

Pattern gaussians() {
    Pattern p;
    const float sigma = kFwhm / 2.3548200f;
    for (int i = 0; i <= 3000; ++i) {
        const float t = 20.0f + kStep * static_cast<float>(i);
        float v = 2.0f;
        for (const Line& l : kLines) v += l.height * std::exp(-0.5f * (t - l.pos) * (t - l.pos) / (sigma * sigma));
        p.x.push_back(t);
        p.y.push_back(v);
    }
    p.s = 1000.0f / *std::max_element(p.y.begin(), p.y.end());
    return p;
}

const peakutil::PEAK_TYPE* near(const PeakList& list, float pos) {
    for (const auto& p : list)
        if (std::fabs(p.twotheta - pos) <= 1.01f * kStep) return &p;
    return nullptr;
}

peakutil::peak_search_params params() {
    peakutil::peak_search_params prm;
    prm.typical_fwhm = kFwhm;
    prm.intensity_percent = 0.5f;
    return prm;
}

TEST(PeakSearchVariants, SecondDerivativeFindsTheLinesWithRunWidths) {
    const Pattern p = gaussians();
    auto prm = params();
    PeakList peaks, unfiltered;
    int count = -1;
    peakutil::peak_search_second_derivative(prm, p.x, p.y, peaks, count, p.s, &unfiltered);
    ASSERT_EQ(count, static_cast<int>(peaks.size()));
    ASSERT_EQ(peaks.size(), kLines.size());  // nothing on the flat background
    EXPECT_TRUE(std::is_sorted(peaks.begin(), peaks.end(),
                               [](const auto& a, const auto& b) { return a.twotheta < b.twotheta; }));
    for (const Line& l : kLines) {
        const auto* pk = near(peaks, l.pos);
        ASSERT_NE(pk, nullptr) << l.pos;
        // The second derivative of a Gaussian is negative within ±σ.
        EXPECT_NEAR(pk->fwhm, 2.0f * kFwhm / 2.35482f, 3.0f * kStep) << l.pos;
        EXPECT_NEAR(pk->intensity, l.height, 0.02f * l.height + 0.5f) << l.pos;  // height above the flanks
        EXPECT_GT(pk->area, 0.0f);
    }
    // Before the threshold the list also holds the ripples of the flat background.
    EXPECT_GE(unfiltered.size(), peaks.size());
    for (const Line& l : kLines) EXPECT_NE(near(unfiltered, l.pos), nullptr) << l.pos;
}

TEST(PeakSearchVariants, SecondDerivativeThresholdAndCountLimit) {
    const Pattern p = gaussians();
    auto prm = params();
    prm.intensity_percent = 5.0f;  // drops the 9-count line (0.9 %)
    PeakList peaks, unfiltered;
    int count = 0;
    peakutil::peak_search_second_derivative(prm, p.x, p.y, peaks, count, p.s, &unfiltered);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(near(peaks, 45.0f), nullptr);
    EXPECT_NE(near(unfiltered, 45.0f), nullptr);  // taken before the threshold

    prm = params();
    prm.max_peaks = 2;
    peakutil::peak_search_second_derivative(prm, p.x, p.y, peaks, count, p.s);
    ASSERT_EQ(count, 2);
    EXPECT_NE(near(peaks, 22.0f), nullptr);
    EXPECT_NE(near(peaks, 31.5f), nullptr);
    EXPECT_LT(peaks[0].twotheta, peaks[1].twotheta);
    // The cut-off is the first peak left out, relative to the strongest.
    EXPECT_NEAR(prm.intensity_percent, 8.0f, 0.3f);
}

TEST(PeakSearchVariants, FirstDerivativeFitsWidthsAndCutsWithoutThreshold) {
    const Pattern p = gaussians();
    auto prm = params();
    prm.intensity_percent = 50.0f;  // not applied by this form
    PeakList peaks;
    int count = -1;
    peakutil::peak_search_first_derivative(prm, p.x, p.y, peaks, count, p.s);
    ASSERT_EQ(count, static_cast<int>(peaks.size()));
    for (const Line& l : kLines) {
        const auto* pk = near(peaks, l.pos);
        ASSERT_NE(pk, nullptr) << l.pos;
        // The weak line sits on a background of a fifth of its height, which widens the log fit.
        EXPECT_NEAR(pk->fwhm, kFwhm, l.height >= 80.0f ? 0.01f : 0.05f) << l.pos;
        EXPECT_FLOAT_EQ(pk->intensity, p.y[static_cast<std::size_t>(std::lround((pk->twotheta - 20.0f) / kStep))]);
    }
    EXPECT_FLOAT_EQ(prm.intensity_percent, 50.0f);

    prm.max_peaks = 1;
    peakutil::peak_search_first_derivative(prm, p.x, p.y, peaks, count, p.s);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(peaks[0].twotheta, 31.5f, kStep);
}

TEST(PeakSearchVariants, NoPeaksFromFlatShortOrUnscaledData) {
    const std::vector<float> x = {10.0f, 10.02f, 10.04f, 10.06f, 10.08f, 10.1f, 10.12f};
    const std::vector<float> flat(x.size(), 0.0f);
    auto prm = params();
    prm.typical_fwhm = 0.0f;  // the narrowest window
    PeakList peaks{peakutil::PEAK_TYPE{}};
    int count = -1;
    peakutil::peak_search_second_derivative(prm, x, flat, peaks, count, 1.0f);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(peaks.empty());
    peaks.resize(1);
    peakutil::peak_search_first_derivative(prm, x, flat, peaks, count, 1.0f);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(peaks.empty());
    const std::vector<float> shortx(x.begin(), x.begin() + 3), shorty = {1.0f, 5.0f, 1.0f};
    peakutil::peak_search_second_derivative(prm, shortx, shorty, peaks, count, 200.0f);
    EXPECT_EQ(count, 0);
    peakutil::peak_search_first_derivative(prm, shortx, shorty, peaks, count, INFINITY);
    EXPECT_EQ(count, 0);
}

}  // namespace
