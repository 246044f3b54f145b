// Point-list tools for background points: interpolation, maxima, minima
// and the removal of bumps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/pattern/anchor_tools.hpp"

using namespace datasetmod;

namespace {

// Points start at x = 10 with steps of 0.02, so index 150 lies at 13. f is a plain function
// pointer, so the lambdas passed in cannot capture.
std::vector<POINT_TYPE> curve(int n, float (*f)(int)) {
    std::vector<POINT_TYPE> p;
    for (int i = 0; i < n; ++i) p.push_back({10.0f + 0.02f * static_cast<float>(i), f(i)});
    return p;
}

std::vector<float> ys(const std::vector<POINT_TYPE>& p) {
    std::vector<float> v;
    for (const auto& q : p) v.push_back(q.y);
    return v;
}

}  // namespace

// The size of the vector decides how many points are placed. Three points split the gap of 4 into
// four steps of 1, and y rises by 200 / 4 = 50 each time; the end points are not included.
TEST(AnchorTools, InterpolatedPointsLieEvenlyInsideTheGap) {
    std::vector<POINT_TYPE> pts(3);
    interpolate_points({10, 100}, {14, 300}, pts);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_FLOAT_EQ(pts[0].x, 11);
    EXPECT_FLOAT_EQ(pts[0].y, 150);
    EXPECT_FLOAT_EQ(pts[2].x, 13);
    EXPECT_FLOAT_EQ(pts[2].y, 250);
    std::vector<POINT_TYPE> none;
    interpolate_points({10, 100}, {14, 300}, none);
    EXPECT_TRUE(none.empty());
}

TEST(AnchorTools, MaximaAndMinimaOfACurve) {
    // two peaks at points 150 and 400 on a gently rising line
    const auto peaks = curve(600, [](int i) {
        // The line's slope of 0.05 shifts each true summit by about a hundredth of a point, so the
        // highest samples remain 150 and 400.
        const float a = static_cast<float>(i - 150) / 12.0f, b = static_cast<float>(i - 400) / 12.0f;
        return 10.0f + 0.05f * static_cast<float>(i) + 500.0f * std::exp(-a * a) + 300.0f * std::exp(-b * b);
    });
    const auto max = find_point_maxima(peaks, 5);
    ASSERT_EQ(max.size(), 2u);
    EXPECT_FLOAT_EQ(max[0].x, peaks[150].x);
    EXPECT_FLOAT_EQ(max[1].y, peaks[400].y);
    EXPECT_TRUE(find_point_maxima({{1.0f, 2.0f}}, 5).empty());

    // troughs every 150 points of a cosine: the minima, with their own sign
    const auto wave = curve(600, [](int i) {
        return 100.0f + 50.0f * std::cos(2.0f * 3.14159265f * static_cast<float>(i) / 150.0f);
    });
    std::vector<POINT_TYPE> minima;
    ASSERT_EQ(select_minima_points(wave, minima), 4);
    ASSERT_EQ(minima.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        // The troughs fall at 75, 225, 375 and 525. The tolerance, just over one step of 0.02,
        // lets a neighbouring sample stand for the flat bottom.
        EXPECT_NEAR(minima[std::size_t(k)].x, wave[std::size_t(75 + 150 * k)].x, 0.021f) << k;
        EXPECT_NEAR(minima[std::size_t(k)].y, 50.0f, 0.1f) << k;
    }
}

TEST(AnchorTools, BumpsAboveBothNeighbourhoodsAreRemoved) {
    struct Case {
        const char* name;
        std::vector<float> in;
        int e;
        float f;
        std::vector<float> out;
    };
    // A point needs e neighbours on both sides to be judged: with e = 4 and nine points, index 4
    // qualifies and index 5 does not. In the low bump case 0.8 survives with f = 0.1, so f is no
    // absolute height; a tenth of the tallest value, 10, would be 1.
    const Case cases[] = {
        {"single spike", {0, 0, 0, 0, 10, 0, 0, 0, 0}, 4, 0.1f, {0, 0, 0, 0, 0, 0, 0, 0}},
        // after a removal the next point takes the same place and is judged too
        {"two spikes in a row", {0, 0, 0, 0, 10, 9, 0, 0, 0, 0}, 4, 0.1f, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"spike too near the end", {0, 0, 0, 0, 0, 10, 0, 0, 0}, 4, 0.1f, {0, 0, 0, 0, 0, 10, 0, 0, 0}},
        {"low bump under the threshold", {0, 0, 10, 0, 0.8f, 0, 0, 0, 0}, 2, 0.1f, {0, 0, 0, 0.8f, 0, 0, 0, 0}},
        {"steady rise", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 0.1f, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"flat", {3, 3, 3, 3, 3, 3, 3}, 2, 0.0f, {3, 3, 3, 3, 3, 3, 3}},
        {"no neighbourhood", {0, 0, 10, 0, 0}, 0, 0.1f, {0, 0, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<POINT_TYPE> pts;
        for (std::size_t i = 0; i < c.in.size(); ++i) pts.push_back({static_cast<float>(i), c.in[i]});
        // Points are removed in place, so each case builds its own list.
        eliminate_bump_points(pts, c.e, c.f);
        EXPECT_EQ(ys(pts), c.out) << c.name;
    }
}
