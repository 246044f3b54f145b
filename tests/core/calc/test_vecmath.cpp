// The vector sine, cosine and exponential of the structure-factor kernel
// against the library functions in double precision, with the special
// values the kernel can meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/calc/vecmath.hpp"

namespace {

TEST(VecMath, SineAndCosineStayWithinTheirBoundOverFourTurns) {
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i) {
        const float phi = float(i) * 3.1415927f / 100000.0f;  // -4π .. 4π
        float s = 0, c = 0;
        vecmath::sincos_reduced(phi, s, c);
        // The reference takes the sine of the same float phi widened to double, so the rounding of
        // phi itself does not count as an error.
        worst = std::max({worst, std::fabs(double(s) - std::sin(double(phi))),
                          std::fabs(double(c) - std::cos(double(phi)))});
    }
    EXPECT_LT(worst, 1.5e-7);
    // Preset the wrong way round, so the exact 0 and 1 must have been written by the call.
    float s = 1, c = 0;
    vecmath::sincos_reduced(0.0f, s, c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    vecmath::sincos_reduced(std::numeric_limits<float>::quiet_NaN(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(VecMath, ExponentialIsCloseOverTheRangeAndSaturatesOutside) {
    double worst = 0.0;
    for (int i = -880000; i <= 870000; ++i) {
        const float x = float(i) / 10000.0f;  // exp(-x) from 2e-38 to 1.6e38
        const double exact = std::exp(-double(x));
        // The error is relative, which needs results in the normal float range; hence the loop
        // ends at 87, where exp(-87) is about 1.6e-38.
        worst = std::max(worst, std::fabs(double(vecmath::exp_neg(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 2.5e-7);
    const float inf = std::numeric_limits<float>::infinity();
    // exp(-100) is about 3.7e-44, still a subnormal float, yet exactly 0 is expected; at x = -100
    // the result overflows to infinity.
    const struct {
        float x, expected;
    } cases[] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {100.0f, 0.0f}, {inf, 0.0f}, {-100.0f, inf}, {-inf, inf}};
    for (const auto& c : cases) EXPECT_EQ(vecmath::exp_neg(c.x), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(vecmath::exp_neg(std::numeric_limits<float>::quiet_NaN())));
}

TEST(VecMath, RoundingGoesToTheNearestWholeNumberAsTheLibraryDoes) {
    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Adding 0.5 and
    // cutting would turn 0.49999997 into 1.
    for (float x : {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 0.49999997f, 123456.5f, -4194303.5f, 3.7f, -3.7f})
        EXPECT_EQ(vecmath::round_small(x), std::nearbyint(x)) << x;
    for (int i = -100000; i <= 100000; ++i) {
        const float x = float(i) * 0.01273f;
        ASSERT_EQ(vecmath::round_small(x), std::nearbyint(x)) << x;
    }
}

}  // namespace
