#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <numeric>
#include <random>
#include <span>

#include "core/pattern/background.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/smoothing.hpp"

using namespace datasetmod;
using namespace peakutil;

namespace {

std::vector<float> grid(int n, float x0, float step) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = x0 + step * i;
    return x;
}

float gauss(float x, float x0, float height, float fwhm) {
    const float s = fwhm / 2.35482f;
    return height * std::exp(-(x - x0) * (x - x0) / (2.0f * s * s));
}

}  // namespace

TEST(Smoothing, KernelsAtTheEndsAndInside) {
    std::vector<float> in(30);
    for (int i = 0; i < 30; ++i) in[i] = std::sin(0.7f * i) * 10.0f + i;
    // Degree 4 through a 5-point window reproduces the data exactly.
    const auto exact = savgol_smooth(in, 2, 2, 0, 4);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(exact[i], in[i], 1e-3f) << i;
    const auto s = savgol_smooth(in, 4, 4, 0, 5);
    EXPECT_EQ(s[0], in[0]);
    EXPECT_EQ(s[29], in[29]);
    EXPECT_NEAR(s[1], in[1], 1e-3f);  // degree 5 through 6 points
    EXPECT_GT(std::fabs(s[10] - in[10]), 1e-3f);
    // A constant: unchanged, and its derivative is zero everywhere.
    const std::vector<float> flat(40, 7.0f);
    for (float v : savgol_smooth(flat, 4, 4, 0, 5)) EXPECT_NEAR(v, 7.0f, 1e-4f);
    for (float v : savgol_smooth(flat, 5, 5, 3, 9)) EXPECT_NEAR(v, 0.0f, 1e-4f);

    const auto m = running_mean_smooth(in, 1);
    EXPECT_EQ(m[0], in[0]);
    EXPECT_FLOAT_EQ(m[5], (in[4] + in[5] + in[6]) / 3.0f);
    const auto m3 = running_mean_smooth(in, 3);
    EXPECT_FLOAT_EQ(m3[1], (in[0] + in[1] + in[2]) / 3.0f);
    EXPECT_FLOAT_EQ(m3[27], (in[25] + in[26] + in[27] + in[28] + in[29]) / 5.0f);
    EXPECT_EQ(running_mean_smooth(std::vector<float>(100, 1.0f), 50), std::vector<float>(100, 1.0f));
}

TEST(Smoothing, PreviewAndCommit) {
    DATASET_TYPE p;
    p.intensity = {1, 5, 1, 5, 1, 5, 1};
    p.smoothing.method = kSmoothRunningMean;
    p.smoothing.mean_points = 1;
    dataset_smooth(p);
    EXPECT_EQ(p.intensity[1], 5.0f);
    ASSERT_EQ(p.smoothed.size(), 7u);
    dataset_commit_smoothing(p);
    EXPECT_FLOAT_EQ(p.intensity[1], 7.0f / 3.0f);
    EXPECT_TRUE(p.smoothed.empty());
    const auto before = p.intensity;
    dataset_commit_smoothing(p);
    EXPECT_EQ(p.intensity, before);
}

TEST(BackgroundFunctions, FitAndEvaluate) {
    const std::vector<POINT_TYPE> pts = {{10, 4}, {20, 6}, {30, 8}};
    for (int type : {0, 1, 2}) {  // one coefficient: the mean of the anchors
        background_settings s;
        s.type = type;
        std::vector<float> c(36, 0.0f), curve(3);
        ASSERT_TRUE(fit_background_function(s, pts, 1, c, 10, 30, 20));
        const float x[3] = {10, 20, 30};
        eval_background_function(s, curve, x, c.data(), 1, 20);
        for (float v : curve) EXPECT_NEAR(v, 6.0f, 1e-4f) << type;
    }
    background_settings cheb;
    std::vector<float> c(36, 0.0f), curve(2);
    ASSERT_TRUE(fit_background_function(cheb, {{10, 4}, {30, 8}}, 2, c, 10, 30, 20));
    const float ends[2] = {10, 30};
    eval_background_function(cheb, curve, ends, c.data(), 2, 20);
    EXPECT_NEAR(curve[0], 4.0f, 1e-4f);
    EXPECT_NEAR(curve[1], 8.0f, 1e-4f);

    background_settings cosine;
    cosine.type = kBackCosine;
    const float at60[1] = {60};
    std::vector<float> one(1);
    const float cc[2] = {3, 2};
    eval_background_function(cosine, one, at60, cc, 2, 0);
    EXPECT_NEAR(one[0], 4.0f, 1e-5f);
    // Too few distinct anchors for the count: no solution, coefficients kept.
    std::vector<float> keep(36, 9.0f);
    EXPECT_FALSE(fit_background_function(cheb, {{10, 1}}, 3, keep, 10, 30, 20));
    EXPECT_EQ(keep[0], 9.0f);
}

TEST(BackgroundAnchors, WindowMinimaAndEnds) {
    EXPECT_NEAR(diffgeom::width_d_to_2theta(2.0f, 1.54056f, 0.7093f, 4.0f), 0.9072f, 1e-4f);
    EXPECT_NEAR(diffgeom::width_d_to_2theta(2.0f, 1.54056f, 1.78897f, 4.0f), 2.3382f, 1e-4f);
    const std::vector<float> x = grid(1001, 10.0f, 0.02f);
    std::vector<float> rising(1001), falling(1001);
    for (int i = 0; i < 1001; ++i) {
        rising[i] = 100.0f + i;
        falling[i] = 2000.0f - i;
    }
    auto indexOf = [&](float v) { return static_cast<int>(std::lround((v - 10.0f) / 0.02f)); };
    const auto up = select_window_minima(x, rising, 100);
    EXPECT_EQ(indexOf(up[0].x), 1);
    EXPECT_EQ(indexOf(up[1].x), 51);
    EXPECT_EQ(indexOf(up[2].x), 101);
    const auto down = select_window_minima(x, falling, 100);
    EXPECT_EQ(indexOf(down[0].x), 148);
    EXPECT_EQ(indexOf(down[1].x), 297);
    const auto all = select_background_points(x, falling, 1.54056f);
    EXPECT_EQ(all.front().x, x.front());
    EXPECT_EQ(all.back().x, x.back());
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].x, all[i].x);
}

// A row given twice is one point: the background points of the rest of
// the scan stay where they were (La2O3junio3, one of whose rows given twice
// in its first half once moved the background of the whole scan and lost
// its weak reflections at 16 to 22 degrees).
TEST(BackgroundAnchors, ARowGivenTwiceMovesNoOther) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/pattern/La2O3junio3_xy.XY");
    std::vector<float> x, y;
    std::string line;
    while (std::getline(in, line)) {
        float a = 0.0f, b = 0.0f;
        if (std::sscanf(line.c_str(), "%f %f", &a, &b) == 2) {
            x.push_back(a);
            y.push_back(b);
        }
    }
    ASSERT_GT(x.size(), 3000u);
    const auto anchors = select_background_points(x, y, 1.54056f);
    for (const std::size_t at : {std::size_t(1), std::size_t(400), std::size_t(1500), x.size() - 1}) {
        std::vector<float> x2 = x, y2 = y;
        x2.insert(x2.begin() + std::ptrdiff_t(at), x[at]);
        y2.insert(y2.begin() + std::ptrdiff_t(at), y[at]);
        const auto again = select_background_points(x2, y2, 1.54056f);
        ASSERT_EQ(again.size(), anchors.size()) << at;
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            EXPECT_EQ(again[k].x, anchors[k].x) << at << ", " << k;
            EXPECT_EQ(again[k].y, anchors[k].y) << at << ", " << k;
        }
    }
}

TEST(BackgroundCurves, SplineBezierFilter) {
    const std::vector<float> x = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    std::vector<float> curve(5);
    spline_background(x, {{0, 0}, {2, 4}}, curve);  // zero slope at both anchors
    EXPECT_NEAR(curve[2], 2.0f, 1e-5f);
    EXPECT_NEAR(curve[1] - curve[0], curve[4] - curve[3], 1e-5f);
    EXPECT_LT(curve[1] - curve[0], curve[2] - curve[1]);
    bezier_background(x, {{0, 0}, {1, 2}, {2, 0}}, curve);
    EXPECT_NEAR(curve[2], 0.99995f, 1e-4f);
    bezier_background({-1.0f, 3.0f}, {{0, 0}, {2, 2}}, curve);  // straight line, extended
    EXPECT_NEAR(curve[0], -1.0f, 1e-5f);
    EXPECT_NEAR(curve[1], 3.0f, 1e-5f);

    const std::vector<float> y = {1, 9, 3, 7, 2};
    std::vector<float> f(5, -1.0f);
    filter_background(x, y, f, 0, 1, 0.5f, 1.5f);  // clipped at (3 + 9)/2 inside, nothing outside
    EXPECT_EQ(f, (std::vector<float>{0, 6, 3, 6, 0}));
}

TEST(BackgroundCompute, TypesOnAPattern) {
    DATASET_TYPE p;
    const std::vector<float> x = grid(2001, 10.0f, 0.02f);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = 200.0f - 2.0f * x[i] + gauss(x[i], 25.0f, 500.0f, 0.2f) + gauss(x[i], 40.0f, 300.0f, 0.3f);
    dataset_set_data(p, x.data(), y.data(), 2001, "bg.xy", kAbscissaTwoTheta);
    const float w = 1.54056f;
    dataset_set_wavelengths(p, 1, &w);
    for (int type : {0, 1, 2, 3, 4, 5}) {
        p.background_settings.type = type;
        p.background_settings.range_min = 10.0f;
        p.background_settings.range_max = 50.0f;
        dataset_compute_background(p);
        ASSERT_EQ(p.background.size(), x.size()) << type;
        // Under the peaks the background stays near the sloping line.
        const int at25 = 750, at40 = 1500;
        EXPECT_NEAR(p.background[at25], 150.0f, 15.0f) << type;
        EXPECT_NEAR(p.background[at40], 120.0f, 15.0f) << type;
    }
    p.background_settings.type = kBackNone;
    dataset_compute_background(p);
    EXPECT_EQ(p.background, std::vector<float>(x.size(), 0.0f));
    p.background_settings.type = kBackChebyshev;
    p.background_settings.automatic = true;
    p.background_settings.ncoef = 99;
    dataset_compute_background(p);
    EXPECT_GE(p.background_settings.ncoef, 1);
    EXPECT_LE(p.background_settings.ncoef, 20);
}

TEST(PeakWidth, GaussianFitIsExact) {
    const std::vector<float> x = grid(101, 20.0f, 0.01f);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = gauss(x[i], 20.5f, 800.0f, 0.1f);
    float pos, height, fwhm;
    int flag;
    peak_width_estimate(x, y, 50, 5, pos, height, fwhm, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_NEAR(pos, 20.5f, 1e-4f);
    EXPECT_NEAR(height, 800.0f, 0.1f);
    EXPECT_NEAR(fwhm, 0.1f, 1e-4f);
    peak_width_estimate(x, y, 40, 5, pos, height, fwhm, flag);  // on the flank: the same Gaussian
    EXPECT_NEAR(fwhm, 0.1f, 1e-3f);
    y[52] = 0.0f;
    peak_width_estimate(x, y, 50, 5, pos, height, fwhm, flag);
    EXPECT_EQ(flag, 1);
}

TEST(PeakSearch, AuxiliaryRules) {
    peak_search_params params;
    EXPECT_EQ(search_window_from_fwhm(grid(1001, 10.0f, 0.02f), params, 3), 8);
    params.typical_fwhm = 0.005f;
    EXPECT_EQ(search_window_from_fwhm(grid(1001, 10.0f, 0.02f), params, 3), 2);
    params.typical_fwhm = 5.0f;
    EXPECT_EQ(search_window_from_fwhm(grid(1001, 10.0f, 0.02f), params, 3), 100);
    EXPECT_EQ(peak_local_maximum({1, 2, 3, 4, 5}, 0, 4), 0);  // rising to one edge: the other edge
    EXPECT_EQ(peak_local_maximum({5, 1, 7, 2, 1}, 0, 4), 2);
    PeakList l(4);
    for (int i = 0; i < 4; ++i) l[i].fwhm = 0.1f * (i + 1);
    EXPECT_FLOAT_EQ(neighbour_fwhm_mean(0, l, 4, 5), (0.2f + 0.3f + 0.4f) / 3.0f);
    EXPECT_FLOAT_EQ(neighbour_fwhm_mean(2, l, 4, 1), (0.2f + 0.4f) / 2.0f);
    EXPECT_EQ(neighbour_fwhm_mean(0, l, 1, 5), 0.2f);
    EXPECT_NEAR(estimate_typical_fwhm(grid(100, 10, 0.02f), std::vector<float>(100, 0.0f), 0.7093f), 0.0680f, 1e-4f);
}

TEST(PeakSearch, SyntheticGaussians) {
    const std::vector<float> x = grid(3001, 10.0f, 0.02f);
    struct Line { float pos, height, fwhm; };
    const Line lines[] = {{20.0f, 1000.0f, 0.12f}, {27.5f, 400.0f, 0.15f}, {35.02f, 150.0f, 0.2f},
                          {44.0f, 60.0f, 0.18f},   {52.0f, 12.0f, 0.2f}};
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (const auto& l : lines) y[i] += gauss(x[i], l.pos, l.height, l.fwhm);
    for (auto& v : y) v += 1e-3f;  // keep the logarithm of the flanks defined
    peak_search_params params;
    PeakList peaks, raw;
    peak_search(x, y, peaks, params, 1.54056f, &raw);
    ASSERT_EQ(raw.size(), 5u);
    ASSERT_EQ(peaks.size(), 4u);  // the 12-count line is below 1.5 % of the strongest
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(peaks[k].twotheta, lines[k].pos, 0.0101f) << k;
        EXPECT_NEAR(peaks[k].fwhm, lines[k].fwhm, 1e-3f) << k;
        EXPECT_NEAR(peaks[k].intensity, lines[k].height, 0.03f * lines[k].height) << k;
        EXPECT_FLOAT_EQ(peaks[k].dspacing, diffgeom::d_from_2theta(peaks[k].twotheta, 1.54056f));
        EXPECT_GT(peaks[k].area, 0.0f);
    }
    // The count limit keeps the strongest and writes the threshold it amounts to.
    params = peak_search_params{};
    params.max_peaks = 2;
    peak_search(x, y, peaks, params, 1.54056f);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[1].twotheta, 27.5f, 0.011f);
    EXPECT_NEAR(params.intensity_percent, 15.0f, 0.5f);
    // A range whose ends meet leaves the list alone; an empty pattern gives no peaks.
    params = peak_search_params{};
    params.min_twotheta = params.max_twotheta = 30.0f;
    peak_search(x, y, peaks, params, 1.54056f);
    EXPECT_EQ(peaks.size(), 2u);
    peak_search(x, std::vector<float>(x.size(), 0.0f), peaks, params = peak_search_params{}, 1.54056f);
    EXPECT_TRUE(peaks.empty());
}

TEST(Smoothing, DerivativeMaxima) {
    const std::vector<float> x = grid(401, 10.0f, 0.02f);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 10.0f + gauss(x[i], 12.0f, 100.0f, 0.3f) + gauss(x[i], 16.0f, 50.0f, 0.3f);
    const auto maxima = find_derivative_maxima(x, y, 5);
    ASSERT_EQ(maxima.size(), 2u);
    EXPECT_NEAR(maxima[0].x, 12.0f, 1e-4f);
    EXPECT_NEAR(maxima[1].x, 16.0f, 1e-4f);
    EXPECT_TRUE(find_derivative_maxima({1.0f}, {2.0f}, 5).empty());
}

// The derivative filter takes every point's sum in the same order whether
// the point lies in a group of four, alone inside the pattern, or at an end:
// a pattern shifted by k points gives bit for bit the values shifted by k.
TEST(Smoothing, DerivativeIsTheSameSumWhereverThePointLies) {
    for (int n : {1, 3, 23, 24, 26, 27, 61}) {
        std::vector<float> in(static_cast<std::size_t>(n + 3));
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = 50.0f + 40.0f * std::sin(0.37f * float(i)) + 0.1f * float(i * i % 7);
        const std::vector<float> base(in.begin() + 3, in.end());
        const auto d = savgol_smooth(base, 11, 11, 3, 9);
        ASSERT_EQ(d.size(), base.size());
        for (int k = 1; k <= 3; ++k) {
            const std::vector<float> shifted(in.begin() + 3 - k, in.end());
            const auto ds = savgol_smooth(shifted, 11, 11, 3, 9);
            for (int i = 11; i + 11 < n; ++i) EXPECT_EQ(d[i], ds[i + k]) << "n " << n << " shift " << k << " point " << i;
        }
    }
}

// The filter worked out in pieces, in any order, gives the whole filter's
// values bit for bit, the ends included.
TEST(Smoothing, DerivativeInPiecesIsTheWholeFilter) {
    for (int n : {5, 23, 40, 100, 1037}) {
        std::vector<float> in(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) in[i] = 50.0f + 40.0f * std::sin(0.37f * float(i)) + 0.1f * float(i * i % 7);
        const auto whole = savgol_smooth(in, 11, 11, 3, 9);
        const SavgolDerivative filter(11, 11, 3, 9);
        for (int piece : {1, 3, 16, 17, 250}) {
            std::vector<float> out(in.size(), -1.0f);
            for (int first = ((n - 1) / piece) * piece; first >= 0; first -= piece)
                filter.apply(in, out.data(), first, std::min(n, first + piece));
            EXPECT_EQ(out, whole) << "n " << n << " pieces of " << piece;
        }
    }
}

// A fit the search skips as opening upwards would have given no width; a
// peak or a nearly flat window is never skipped.
TEST(PeakWidth, SkippedFitsAreThoseWithoutAWidth) {
    struct Case { int points; float curvature; float noise; bool skipped; };
    const Case cases[] = {
        {7, 2.0f, 0.0f, true},      {21, 0.5f, 0.01f, true},   {61, 0.05f, 0.001f, true},
        {7, -2.0f, 0.0f, false},    {21, -0.5f, 0.01f, false}, {15, 0.0f, 0.0f, false},
        {15, 1e-5f, 0.0f, false},   {15, -1e-5f, 0.0f, false}, {3, 1.0f, 0.0f, true},
        {9, 0.02f, 0.3f, false},    {9, 0.02f, 0.0f, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = grid(c.points + 10, 40.0f, 0.013f);
        std::vector<float> y(x.size()), v(x.size());
        const float mid = x[static_cast<std::size_t>(5 + c.points / 2)];
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float t = (x[i] - mid) / 0.05f;
            y[i] = std::exp(6.0f + 0.3f * t + c.curvature * t * t + c.noise * std::sin(7.1f * float(i)));
            v[i] = std::log(y[i]);
        }
        const std::span<const float> xs(x.data() + 5, static_cast<std::size_t>(c.points));
        const std::span<const float> vs(v.data() + 5, xs.size());
        const bool skipped = peak_fit_opens_upwards(xs, vs);
        float pos, height, fwhm;
        int flag;
        peak_width_estimate(x, y, 5 + c.points / 2, c.points / 2, pos, height, fwhm, flag);
        EXPECT_EQ(skipped, c.skipped) << c.points << " " << c.curvature;
        if (skipped) {
            EXPECT_TRUE(std::isnan(fwhm)) << c.points << " " << c.curvature;
        }
    }
    // Too few points, equal abscissae, a logarithm that is not a number: left to the fit.
    const std::vector<float> same(5, 30.0f), up = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(peak_fit_opens_upwards(std::span<const float>(same), up));
    EXPECT_FALSE(peak_fit_opens_upwards(std::span<const float>(same).first(2), std::span<const float>(up).first(2)));
    const std::vector<float> xs = grid(5, 30.0f, 0.02f), bad = {1.0f, 0.0f, -INFINITY, 0.0f, 1.0f};
    EXPECT_FALSE(peak_fit_opens_upwards(xs, bad));
}

// The search grows each window from its centre a point at a time, clamped
// at the ends of the pattern: every window so grown decides as the same
// window taken whole, and a skipped one has no width.
TEST(PeakWidth, GrownWindowDecidesAsTheWholeWindow) {
    const std::vector<float> x = grid(80, 25.0f, 0.01f);
    struct Shape { float mid, width, base; };
    const Shape shapes[] = {{25.3f, 0.04f, 0.0f}, {25.4f, 0.05f, 40.0f}, {25.05f, 0.1f, 5.0f}, {25.7f, 0.08f, 1.0f}};
    int skipped = 0, kept = 0;
    for (const Shape& sh : shapes) {
        std::vector<float> y(x.size()), v(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float t = (x[i] - sh.mid) / sh.width;
            // A peak on a background, or a valley between two peaks.
            y[i] = sh.base + 1000.0f * std::exp(-0.5f * t * t) + 30.0f * std::cos(0.9f * float(i));
            if (sh.base == 1.0f) y[i] = 2000.0f - 0.9f * y[i];
            v[i] = std::log(y[i]);
        }
        for (int c : {0, 1, 4, 30, 40, 75, 79}) {
            window_moments moments(x[c]);
            int lo = c + 1, hi = c;
            for (int a = 1; a <= 12; ++a) {
                const int l = std::max(c - a, 0), h = std::min(c + a, 79);
                for (; lo > l; --lo) moments.add(x[lo - 1], v[lo - 1]);
                for (; hi < h; ++hi) moments.add(x[hi + 1], v[hi + 1]);
                const std::span<const float> xs(x.data() + l, std::size_t(h - l + 1)), vs(v.data() + l, xs.size());
                const bool up = moments.opens_upwards();
                EXPECT_EQ(up, peak_fit_opens_upwards(xs, vs)) << sh.mid << " c " << c << " a " << a;
                float pos, height, fwhm;
                int flag;
                peak_width_estimate(x, y, c, a, pos, height, fwhm, flag);
                if (up) {
                    EXPECT_TRUE(std::isnan(fwhm)) << sh.mid << " c " << c << " a " << a;
                }
                (up ? skipped : kept) += 1;
            }
        }
    }
    EXPECT_GT(skipped, 20);  // both kinds of window are met
    EXPECT_GT(kept, 20);
}

// Hundreds of candidates (their fits run side by side): every peak keeps
// the width of its own line, in order.
TEST(PeakSearch, ManyPeaksKeepTheirOwnWidths) {
    const std::vector<float> x = grid(30001, 10.0f, 0.004f);
    std::vector<float> y(x.size(), 1.0f);
    std::vector<float> pos, width;
    for (int k = 0; k < 220; ++k) {
        pos.push_back(10.5f + 0.5f * float(k));
        width.push_back(0.05f + 0.002f * float(k % 37));
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t k = 0; k < pos.size(); ++k)
            if (std::fabs(x[i] - pos[k]) < 1.0f) y[i] += gauss(x[i], pos[k], 500.0f + float(k % 5) * 100.0f, width[k]);
        y[i] += 0.5f * std::sin(13.7f * float(i));  // noise: many more candidates than lines
    }
    peak_search_params params;
    params.typical_fwhm = 0.08f;
    PeakList peaks;
    peak_search(x, y, peaks, params, 1.54056f);
    ASSERT_EQ(peaks.size(), pos.size());
    for (std::size_t k = 0; k < pos.size(); ++k) {
        EXPECT_NEAR(peaks[k].twotheta, pos[k], 0.0041f) << k;
        EXPECT_NEAR(peaks[k].fwhm, width[k], 0.004f) << k;
    }
}

// The local maximum of a window is the first place of its largest number,
// the window shrunk from the edge that holds it: against the scan one value
// at a time, on windows of every length with ties, signed zeros, values
// that are not numbers and runs of them.
TEST(PeakSearch, LocalMaximumIsTheFirstOfTheLargest) {
    auto reference = [](const std::vector<float>& v, int lo, int hi) {
        for (;;) {
            int m = lo;
            float best = std::nanf("");
            for (int j = lo; j <= hi; ++j)
                if (v[j] > best || (std::isnan(best) && !std::isnan(v[j]))) {
                    m = j;
                    best = v[j];
                }
            if (lo >= hi) return m;
            if (m == lo)
                ++lo;
            else if (m == hi)
                --hi;
            else
                return m;
        }
    };
    std::mt19937 rng(5);
    const float values[] = {0.0f, -0.0f, 1.0f, 2.0f, 2.0f, 3.0f, -1.0f, std::nanf(""), 7.0f, -INFINITY};
    for (int length = 1; length <= 40; ++length)
        for (int round = 0; round < 60; ++round) {
            std::vector<float> v(std::size_t(length) + 6);
            for (float& f : v) f = values[rng() % (round % 3 == 0 ? 3 : 10)];
            const int lo = int(rng() % 4), hi = lo + length - 1;
            EXPECT_EQ(peak_local_maximum(v, lo, hi), reference(v, lo, hi)) << length << " " << round;
        }
}

// A flank whose smallest value stands on several points takes the first of
// them (from the peak's left minimum on): the baseline and the area follow.
TEST(PeakHeights, FlatMinimumTakesItsFirstPoint) {
    const std::vector<float> x = grid(8, 0.0f, 1.0f);
    const std::vector<float> y = {5, 1, 1, 1, 9, 1, std::nanf(""), 5};
    PeakList list(1);
    list[0].twotheta = 4.0f;
    list[0].intensity = 9.0f;
    list[0].fwhm = 1.5f;
    peak_heights_and_areas(list, x, y);
    EXPECT_EQ(list[0].intensity, 8.0f);  // above the line through points 1 and 5
    EXPECT_EQ(list[0].area, 12.0f);      // from point 1, not 3
}
