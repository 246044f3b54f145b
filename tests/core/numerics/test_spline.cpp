/*
 * Exercises cubic spline interpolation and the tridiagonal solver by comparing results with values
 * worked out by hand. spline fills y2 with second derivatives at the knots, and splint needs that
 * y2 with the same x and y, so the calls run in that order. Refused input goes through stopOf,
 * whose pair holds the message line first and the termination text second.
 */
#include "core/numerics/spline.hpp"

#include <gtest/gtest.h>

#include "stop_helper.hpp"

using namespace numutil;

namespace {
// Passed as an end slope, this value asks for zero second derivative at that end instead of a real
// slope.
constexpr float kNatural = 1.0e30f;
}

TEST(Spline, ThreeKnotsNaturalAndClampedEnds) {
    const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
    std::vector<float> y2(3);
    spline(x, y, kNatural, kNatural, y2);
    EXPECT_NEAR(y2[0], 0, 1e-7f);
    EXPECT_NEAR(y2[1], -3, 1e-6f);
    EXPECT_NEAR(y2[2], 0, 1e-7f);
    // Halfway between knots the chord gives 0.5, and the curvature adds (0.125 - 0.5) * (0 - 3) /
    // 6 = 0.1875.
    EXPECT_FLOAT_EQ(splint(x, y, y2, 0.5f), 0.6875f);
    spline(x, y, 0.0f, 0.0f, y2);
    EXPECT_NEAR(y2[0], 6, 1e-5f);
    EXPECT_NEAR(y2[1], -6, 1e-5f);
    EXPECT_NEAR(y2[2], 6, 1e-5f);
    EXPECT_FLOAT_EQ(splint(x, y, y2, 0.5f), 0.5f);
    EXPECT_EQ(splint(x, y, y2, 2.0f), 0.0f);  // t = x[n-1]: last interval, y[n-1]
}

TEST(Spline, LinearDataIsReproducedAndDescendingTablesAgree) {
    const std::vector<float> x{1, 2, 4, 7}, y{3, 5, 9, 15};  // y = 2x + 1
    std::vector<float> y2(4);
    spline(x, y, 2.0f, 2.0f, y2);
    for (float v : y2) EXPECT_NEAR(v, 0, 1e-5f);
    // 9 lies beyond the last knot, 7, so the last interval is extended: 2 * 9 + 1 = 19.
    for (float t : {1.0f, 1.5f, 3.0f, 6.9f, 7.0f, 9.0f})
        EXPECT_NEAR(splint(x, y, y2, t), 2 * t + 1, 2e-5f) << t;

    const std::vector<float> xa{0, 0.5f, 1.5f, 3, 4}, ya{1, -2, 0.5f, 4, 3};
    const std::vector<float> xd(xa.rbegin(), xa.rend()), yd(ya.rbegin(), ya.rend());
    std::vector<float> y2a(5), y2d(5);
    spline(xa, ya, kNatural, kNatural, y2a);
    spline(xd, yd, kNatural, kNatural, y2d);
    for (float t : {0.2f, 1.0f, 2.2f, 3.5f, 4.5f})
        EXPECT_NEAR(splint(xa, ya, y2a, t), splint(xd, yd, y2d, t), 1e-5f) << t;
}

TEST(Spline, RefusesTooFewPointsAndEqualAbscissae) {
    // The 7 in y2 is a marker: it must survive, since the refusal has to come before any write.
    std::vector<float> one{1}, y2(1, 7.0f);
    auto [line, stop] = stopOf([&] { spline(one, one, 0, 0, y2); });
    EXPECT_EQ(line, assertTag("spline: fewer than two points"));
    EXPECT_EQ(stop, "program terminated by assert1");
    EXPECT_EQ(y2[0], 7.0f);
    std::vector<float> none;
    stopOf([&] { spline(none, none, 0, 0, none); });
    EXPECT_EQ(stopOf([&] { splint(one, one, y2, 0.5f); }).first, assertTag("splint: fewer than two points"));

    // t at the last knot selects the interval (x[1], x[2]) of zero width.
    const std::vector<float> x3{0, 1, 1}, z3(3, 0.0f);
    EXPECT_EQ(stopOf([&] { splint(x3, x3, z3, 1.0f); }).first, "nrerror: bad xa input in splint");
    const std::vector<float> x{0, 1, 1, 2}, y{0, 1, 2, 3};
    EXPECT_EQ(stopOf([&] { splint(x, y, std::vector<float>(3), 1.0f); }).first, sizeTag("splint"));
    std::vector<float> y2s(3);
    EXPECT_EQ(stopOf([&] { spline(x, y, 0, 0, y2s); }).first, sizeTag("spline"));
    // All abscissae equal: a zero pivot in the tridiagonal elimination.
    const std::vector<float> same{1, 1, 1};
    // The first pivot passes and a later one is zero, hence stage 2; a zero b[0] gives stage 1.
    std::vector<float> out(3);
    EXPECT_EQ(stopOf([&] { spline(same, same, kNatural, kNatural, out); }).first,
              "nrerror: tridag_ser: Error at code stage 2");
}

TEST(Tridag, SolvesAndChecks) {
    // 2u0 + u1 = 3; u0 + 2u1 + u2 = 4; u1 + 2u2 = 3  ->  u = (1, 1, 1)
    std::vector<float> u(3);
    // The off-diagonals hold one element fewer than the diagonal. Elimination meets the pivots 2,
    // 1.5 and 4/3, so no division fails.
    tridag_ser(std::vector<float>{1, 1}, std::vector<float>{2, 2, 2}, std::vector<float>{1, 1},
               std::vector<float>{3, 4, 3}, u);
    for (float v : u) EXPECT_NEAR(v, 1, 1e-6f);
    EXPECT_EQ(stopOf([&] {
                  tridag_ser(std::vector<float>{1, 1}, std::vector<float>{0, 2, 2}, std::vector<float>{1, 1},
                             std::vector<float>{3, 4, 3}, u);
              }).first,
              "nrerror: tridag_ser: Error at code stage 1");
    EXPECT_EQ(stopOf([&] {
                  tridag_ser(std::vector<float>{1}, std::vector<float>{2, 2, 2}, std::vector<float>{1, 1},
                             std::vector<float>{3, 4, 3}, u);
              }).first,
              sizeTag("tridag_ser"));
}
