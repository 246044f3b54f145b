// Fractions of reals and integer gcd/lcm.
#include "core/util/fractions.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace fractionm;

// The sign is dropped: -0.5 gives 1/2. Closeness decides the rest: 0.6666667 becomes 2/3 and
// 0.99999 becomes 1/1, but 0.6667 is too far from 2/3 and gives 6665/9997.
TEST(Fractions, FromRealTable) {
    struct Case { float x; int num, den; };
    const Case cases[] = {
        {0.5f, 1, 2},         {0.3333333f, 1, 3},   {0.6666667f, 2, 3},     {0.25f, 1, 4},
        {0.8333333f, 5, 6},   {0.0833333f, 1, 12},  {1.5f, 3, 2},           {12.75f, 51, 4},
        {7.0f, 7, 1},         {0.000001f, 1, 1000000}, {3.14159265f, 355, 113}, {0.2345f, 87, 371},
        {0.6667f, 6665, 9997}, {0.99999f, 1, 1},    {-0.5f, 1, 2},          {0.0f, 0, 1},
    };
    for (const auto& c : cases) {
        const FRACT_TYPE f = fraction_of_real(c.x);
        EXPECT_EQ(f.numerator, c.num) << c.x;
        EXPECT_EQ(f.denominator, c.den) << c.x;
        // Set to -1 to show that both results are written.
        int n = -1, d = -1;
        real_to_fraction(c.x, n, d);
        EXPECT_EQ(n, c.num);
        EXPECT_EQ(d, c.den);
    }
    const auto many = fractions_of_reals(std::vector<float>{0.5f, 0.75f});
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[1].fract_to_text(), "3/4");
}

TEST(Fractions, NoFractionForValuesOutOfRange) {
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f}) {
        const FRACT_TYPE f = fraction_of_real(x);
        // A denominator of 0 marks "no fraction", so callers must look at it before dividing. 3e9
        // is here because it does not fit an int.
        EXPECT_EQ(f.denominator, 0) << x;
        EXPECT_EQ(f.fract_to_text(), "*");
    }
}

TEST(Fractions, TextAndMake) {
    struct Case { int n, d; const char* text; };
    // The text is not reduced: 2/4 stays 2/4. Equal parts give "1" and a zero numerator gives "0".
    for (Case c : {Case{0, 5, "0"}, Case{4, 4, "1"}, Case{1, 2, "1/2"}, Case{6665, 9997, "6665/9997"},
                   Case{-1, 2, "-1/2"}, Case{2, 4, "2/4"}, Case{3, 3, "1"}}) {
        FRACT_TYPE f;
        fract_make(f, c.n, c.d);
        EXPECT_EQ(fract_to_text(f), c.text);
    }
    FRACT_TYPE f;
    // Set to 9/9 first, so that the call without arguments visibly resets it to 0/1.
    f.fract_make(9, 9);
    f.fract_make();
    EXPECT_EQ(f.numerator, 0);
    EXPECT_EQ(f.denominator, 1);
    f.fract_make(3);
    EXPECT_EQ(f.denominator, 1);
    const FRACT_TYPE r = fract_reduced(fraction_of(6, 8));
    EXPECT_EQ(r.numerator, 3);
    EXPECT_EQ(r.denominator, 4);
    // The common divisor of 0 and 8 is 8, which makes zero 0/1.
    EXPECT_EQ(fract_reduced(fraction_of(0, 8)).denominator, 1);
}

TEST(Fractions, GcdAndLcmWithZeroCounts) {
    EXPECT_EQ(gcd_int(12, 18), 6);
    EXPECT_EQ(gcd_int(7, 0), 7);  // a zero formula count must not stop a build
    EXPECT_EQ(gcd_int(-7, 0), 7);
    EXPECT_EQ(gcd_int(0, 0), 0);
    // The smallest int has no remainder by -1 that plain int arithmetic may compute, so this pair
    // needs its own way through. The result keeps its sign here, unlike for -7 and 0.
    EXPECT_EQ(gcd_int(std::numeric_limits<int>::min(), -1), -1);
    // Zeros are passed over by the divisor but make the multiple 0: 4, 0, 6 give 2 and 0.
    struct Case { std::vector<int> v; int gcd, lcm; };
    const Case cases[] = {{{4, 6, 10}, 2, 60}, {{7}, 7, 7}, {{4, 6}, 2, 12},
                          {{4, 0, 6}, 2, 0},  {{0, 6, 9}, 3, 0}, {{0, 0}, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(gcd_int_array(c.v), c.gcd);
        EXPECT_EQ(lcm_int_array(c.v), c.lcm);
    }
    EXPECT_EQ(lcm_int(0, 0), 0);
}
