/*
 * Checks the array helpers for progressions, polynomials, running sums, scattered adds, copies,
 * extremes and outer products. Where a helper changes method with length, the test repeats the
 * same single-precision operations in the same order and asks for equal bits, so regrouping a sum
 * or product in the library can fail a test although the mathematics is unchanged. Size mismatches
 * are caught through stopOf, which returns the message of the fatal stop. Indices in arguments and
 * results count from 0.
 */
#include "core/numerics/array_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stop_helper.hpp"

using namespace numutil;

// Up to 16 terms come from repeated addition. Above that, the first 8 do, and each later block is
// an earlier one plus an offset that doubles, which rounds differently.
TEST(ArrayUtil, ArithmeticProgressionSwitchesToDoublingAbove16) {
    const auto a16 = arith_prog_r(1.0f, 0.1f, 16);
    float s = 1.0f;
    for (int k = 1; k < 16; ++k) {
        s = s + 0.1f;
        EXPECT_EQ(a16[k], s) << k;  // serial accumulation, bit for bit
    }
    const auto a17 = arith_prog_r(1.0f, 0.1f, 17);
    const float t8 = 8.0f * 0.1f;
    EXPECT_EQ(a17[8], t8 + a17[0]);
    // The offset is 0.8 for elements 8 to 15 and is then added to itself, so element 16 is element
    // 0 plus 1.6.
    EXPECT_EQ(a17[16], (t8 + t8) + a17[0]);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a17[k], a16[k]);
    EXPECT_EQ(arith_prog_i(3, 2, 40)[39], 3 + 2 * 39);
    EXPECT_TRUE(arith_prog_i(1, 1, 0).empty());
    EXPECT_TRUE(arith_prog_i(1, 1, -3).empty());
    EXPECT_EQ(arith_prog_i(5, 1, 1), std::vector<int>{5});
    EXPECT_EQ(arth_r(1.0f, 0.1f, 17), a17);
}

// Four terms are built by repeated multiplication. With five, the first two are multiplied by x *
// x to give the next two, and then that factor is squared for element 4.
TEST(ArrayUtil, GeometricProgressionDoublesAboveFour) {
    const float x = 1.1f;
    const auto g = geom_prog_r(1.0f, x, 5);
    const float t = x * x;
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[1], x);
    EXPECT_EQ(g[2], t * 1.0f);
    EXPECT_EQ(g[3], t * x);
    EXPECT_EQ(g[4], (t * t) * 1.0f);
    EXPECT_EQ(geom_prog_r(2.0f, 3.0f, 4), (std::vector<float>{2, 6, 18, 54}));
    EXPECT_TRUE(geom_prog_r(1.0f, 2.0f, 0).empty());
}

TEST(ArrayUtil, RootsOfUnity) {
    EXPECT_EQ(roots_of_unity(8, 1).size(), 1u);
    const auto r = roots_of_unity(4, 4);
    // The order of the operations and the float constants follow the library, as the sine and
    // cosine must match exactly.
    const float ang1 = (6.2831855f * 1.0f) * (1.0f / 4.0f);
    const float ang2 = (6.2831855f * 2.0f) * (1.0f / 4.0f);
    EXPECT_EQ(r[0], complex_sp(1, 0));
    EXPECT_EQ(r[1], complex_sp(std::cos(ang1), std::sin(ang1)));
    EXPECT_EQ(r[2], complex_sp(std::cos(ang2), std::sin(ang2)));
    // Only the first powers come from sine and cosine; this one is the product of two earlier
    // roots, so cos and sin of the third angle could differ in the last bit.
    EXPECT_EQ(r[3], r[2] * r[1]);
    // A negative order gives the conjugate roots, hence the minus before the sine.
    const auto c = roots_of_unity(-16, 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(c[k].real(), std::cos(2 * M_PI * k / 16), 1e-6);
        EXPECT_NEAR(c[k].imag(), -std::sin(2 * M_PI * k / 16), 1e-6);
    }
}

TEST(ArrayUtil, PolynomialHornerAndPairwise) {
    EXPECT_EQ(poly_value_r(2.0f, {}), 0.0f);
    const std::vector<float> c7{1, 2, 3, 4, 5, 6, 7};
    float h = c7[6];
    for (int i = 5; i >= 0; --i) h = 0.3f * h + c7[i];
    EXPECT_EQ(poly_value_r(0.3f, c7), h);
    // 9 coefficients: pairwise reduction, replayed by hand.
    const std::vector<float> c9{1, -2, 3, -4, 5, -6, 7, -8, 9};
    const float x = 0.7f;
    float v[10];
    for (int i = 0; i < 9; ++i) v[i] = c9[i];
    float p = x;
    int m = 9;
    for (;;) {
        // Pads an odd count with a zero partner, which is why v has 10 places for 9 coefficients.
        v[m] = 0;
        int hh = (m + 1) / 2;
        // Each pass folds pairs in place, reading at 2i and 2i + 1, which are not yet overwritten.
        // The counts run 9, 5, 3, 2, 1 while p goes through x, x^2, x^4 and x^8.
        for (int i = 0; i < hh; ++i) v[i] = v[2 * i] + p * v[2 * i + 1];
        if (hh == 1) break;
        p = p * p;
        m = hh;
    }
    EXPECT_EQ(poly_value_r(x, c9), v[0]);
    EXPECT_NEAR(poly_value_r(2.0f, c9), 1 - 4 + 12 - 32 + 80 - 192 + 448 - 1024 + 2304, 1e-3);
    // Many points: Horner over the vector when the points outnumber the
    // coefficients, point by point otherwise.
    std::vector<float> xs(20);
    for (int k = 0; k < 20; ++k) xs[k] = 0.1f * k;
    const std::vector<float> c10{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const auto y20 = poly_values_r(xs, c10);
    for (int k = 0; k < 20; ++k) {
        float s = 1;
        for (int i = 8; i >= 0; --i) s = xs[k] * s + 1;
        EXPECT_EQ(y20[k], s);
    }
    const auto y5 = poly_values_r(std::span(xs).first(5), c10);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(y5[k], poly_value_r(xs[k], c10));
}

TEST(ArrayUtil, RunningSums) {
    const std::vector<float> ones15(15, 1.0f), ones16(16, 1.0f);
    const auto r15 = running_sum_r(ones15);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(r15[k], float(k + 1));
    // The seed is added to every sum, so element 0 is 2 + 1 = 3. Small whole numbers are exact in
    // float, so the grouping does not matter here.
    const auto r16 = running_sum_r(ones16, 2.0f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(r16[k], float(k + 3));
    std::vector<int> ints(37);
    for (int k = 0; k < 37; ++k) ints[k] = k * k - 5;
    const auto ri = running_sum_i(ints, 4);
    int s = 4;
    for (int k = 0; k < 37; ++k) EXPECT_EQ(ri[k], s += ints[k]);
    EXPECT_TRUE(running_sum_r({}).empty());
}

TEST(ArrayUtil, ScatterAddSkipsOutsideIndicesAndAccumulates) {
    std::vector<float> dest{1, 1, 1};
    // Index -1 and index 3 lie outside the three elements and are dropped, while 2 and 3 both land
    // on element 1: 1 + 2 + 3 = 6.
    scatter_add_r(dest, std::vector<float>{5, 2, 3, 4}, std::vector<int>{-1, 1, 1, 3});
    EXPECT_EQ(dest, (std::vector<float>{1, 6, 1}));
    std::vector<double> dd{0, 0};
    // One value against two indices stops before anything is added, as the unchanged dd shows.
    EXPECT_EQ(stopOf([&] { scatter_add_d(dd, std::vector<double>{1}, std::vector<int>{0, 1}); }).first,
              sizeTag("scatter_add_d"));
    EXPECT_EQ(dd, (std::vector<double>{0, 0}));
}

TEST(ArrayUtil, DiagonalCopiesExtremesNorm) {
    MatrixF m(2, 3, 1.0f);
    // A 2 by 3 matrix has a diagonal of min(2, 3) = 2 entries, so the vector needs length 2, not
    // 3.
    diagmult_rv(m, std::vector<float>{2, 3});
    EXPECT_EQ(m(0, 0), 2);
    EXPECT_EQ(m(1, 1), 3);
    EXPECT_EQ(m(0, 1), 1);
    EXPECT_EQ(stopOf([&] { diagmult_rv(m, std::vector<float>{1, 2, 3}); }).first, sizeTag("diagmult_rv"));
    diagmult_rs(m, 0.5f);
    EXPECT_EQ(m(1, 1), 1.5f);

    std::vector<float> dst(3, 0.0f);
    int nc, nn;
    // nc counts what was copied and nn what did not fit: 3 and 2 for five values into three
    // places.
    copy_into_r(std::vector<float>{1, 2, 3, 4, 5}, dst, nc, nn);
    EXPECT_EQ(nc, 3);
    EXPECT_EQ(nn, 2);
    std::vector<float> big(5, 9.0f);
    copy_into_r(dst, big, nc, nn);
    EXPECT_EQ(nc, 3);
    EXPECT_EQ(nn, 0);
    EXPECT_EQ(big[3], 9.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(index_min_r(std::vector<float>{3, 1, 1}), 1);
    // Empty input also gives 0, so a caller must check the length to tell it from a hit at the
    // first element.
    EXPECT_EQ(index_min_r({}), 0);
    // NaN entries are passed over, and in a tie the first position wins.
    EXPECT_EQ(index_min_r(std::vector<float>{nan, 2, nan, 1}), 3);
    EXPECT_EQ(index_max_r(std::vector<float>{1, 5, 5, nan}), 1);
    EXPECT_EQ(vector_norm(std::vector<float>{3, 4}), 5.0f);
    EXPECT_EQ(vector_norm({}), 0.0f);
}

TEST(ArrayUtil, ExchangesAndOuterProducts) {
    std::vector<float> a{1, 2, 3}, b{4, 5, 6};
    swap_real_vec(a, b);
    EXPECT_EQ(a, (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(b, (std::vector<float>{1, 2, 3}));
    // Only element 0 is exchanged, 4 for 1; the others keep the values of the first swap.
    swap_real_vec_masked(a, b, {true, false});
    EXPECT_EQ(a, (std::vector<float>{1, 5, 6}));
    const MatrixF op = outer_product_r(std::vector<float>{1, 2}, std::vector<float>{3, 4, 5});
    EXPECT_EQ(op.rows, 2);
    EXPECT_EQ(op(1, 2), 10.0f);
    const LogicalMatrix la = outer_and({true, false}, {true, true});
    EXPECT_TRUE(la(0, 1));
    EXPECT_FALSE(la(1, 0));
}
