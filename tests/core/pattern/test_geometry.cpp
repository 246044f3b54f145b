/*
 * Checks the conversions between 2θ and spacing d by Bragg's law, for single values, point arrays
 * and peak widths, against fixed numbers and by converting back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/pattern/geometry.hpp"

using namespace diffgeom;

// d = λ / (2 sin θ): 1.54056 / (2 sin 15°) = 2.9761. At 2θ = 0 the sine is zero and d infinite.
TEST(Geometry, BraggRoundTrip) {
    const float d = d_from_2theta(30.0f, 1.54056f);
    EXPECT_NEAR(d, 2.9761f, 1e-4f);
    EXPECT_NEAR(twotheta_from_d(d, 1.54056f), 30.0f, 2e-5f);
    EXPECT_TRUE(std::isinf(d_from_2theta(0.0f, 1.54056f)));
}

// sin θ = λ / 2d is exactly 1 at d = 0.5, hence 180°; at 0.49 it is 1.02, which no angle gives.
TEST(Geometry, UnreachableSpacings) {
    EXPECT_FLOAT_EQ(twotheta_from_d(0.5f, 1.0f), 180.0f);
    EXPECT_EQ(twotheta_from_d(0.49f, 1.0f), kUnreachable);
    EXPECT_EQ(twotheta_from_d(0.0f, 1.0f), kUnreachable);
}

TEST(Geometry, DArrayComesOutAscendingIn2Theta) {
    using pointmod::POINT_TYPE;
    const auto desc = twotheta_from_d_array({{4.0f, 1}, {3.0f, 2}, {2.0f, 3}}, 1.54056f);
    ASSERT_EQ(desc.size(), 3u);
    EXPECT_NEAR(desc[0].x, 22.21f, 0.01f);
    EXPECT_NEAR(desc[1].x, 29.76f, 0.01f);
    EXPECT_NEAR(desc[2].x, 45.30f, 0.01f);
    EXPECT_EQ(desc[0].y, 1.0f);
    // Ascending d means descending 2θ, so the points are reversed, each intensity staying with its
    // position.
    const auto asc = twotheta_from_d_array({{2.0f, 3}, {3.0f, 2}, {4.0f, 1}}, 1.54056f);
    EXPECT_EQ(asc[0].x, desc[0].x);
    EXPECT_EQ(asc[0].y, 1.0f);
    // An unreachable first point is never reversed.
    const auto odd = twotheta_from_d_array({{0.1f, 1}, {3.0f, 2}}, 1.54056f);
    EXPECT_EQ(odd[0].x, kUnreachable);
}

TEST(Geometry, Widths) {
    EXPECT_NEAR(width_2theta_to_d(2.0f, 0.1f, 1.54056f), 0.00418f, 2e-5f);
    EXPECT_NEAR(width_2theta_to_d(1.0f, 0.1f, 1.54056f), 0.00072f, 2e-5f);
    const float w = width_2theta_to_d(2.0f, 0.1f, 1.54056f);
    EXPECT_NEAR(width_2theta_from_d_width(2.0f, w, 1.54056f), 0.1f, 1e-6f);
    EXPECT_EQ(width_d_to_2theta(0.3f, 1.54056f, 1.54056f, 2.0f), 0.3f);
}
