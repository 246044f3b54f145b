// Gauss-Jordan inverse and the 2-D Gaussian smoothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/numerics/gauss_jordan.hpp"
#include "core/numerics/gaussian_smooth.hpp"

using namespace numutil;

TEST(GaussJordan, InvertsAndReportsSingular) {
    numutil::MatrixD a(2, 2, 0.0), inv;
    a(0, 0) = 2;
    a(1, 1) = 4;
    ASSERT_TRUE(gauss_jordan_inverse(2, a, inv));
    // Exact comparison works here because 1/2 and 1/4 have exact binary forms.
    EXPECT_EQ(inv.data, (std::vector<double>{0.5, 0, 0, 0.25}));
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is (6 -7; -2 4) / 10.
    a(0, 0) = 4, a(0, 1) = 7, a(1, 0) = 2, a(1, 1) = 6;
    ASSERT_TRUE(gauss_jordan_inverse(2, a, inv));
    EXPECT_NEAR(inv(0, 0), 0.6, 1e-15);
    EXPECT_NEAR(inv(0, 1), -0.7, 1e-15);
    EXPECT_NEAR(inv(1, 0), -0.2, 1e-15);
    EXPECT_NEAR(inv(1, 1), 0.4, 1e-15);

    // A zero on the diagonal of an invertible matrix needs a pivot.
    numutil::MatrixD swapm(2, 2, 0.0);
    swapm(0, 1) = 1, swapm(1, 0) = 1;
    ASSERT_TRUE(gauss_jordan_inverse(2, swapm, inv));
    EXPECT_EQ(inv.data, swapm.data);

    // All ones gives determinant 0. The false return must leave the output argument as it was,
    // which the nines show.
    numutil::MatrixD sing(2, 2, 1.0), keep(2, 2, 9.0);
    EXPECT_FALSE(gauss_jordan_inverse(2, sing, keep));
    EXPECT_EQ(keep.data, (std::vector<double>(4, 9.0)));
}

TEST(Smoothing, ConstantStaysAndNarrowKernelIsIdentity) {
    numutil::MatrixF c(4, 5, 3.0f);
    // A constant survives at the borders only if the weights used there still add up to 1.
    gaussian_smooth_2d(c, 1.0f);
    for (float v : c.data) EXPECT_NEAR(v, 3.0f, 1e-6f);
    numutil::MatrixF one(1, 1, 7.0f);
    gaussian_smooth_2d(one, 2.0f);
    EXPECT_FLOAT_EQ(one(0, 0), 7.0f);
    numutil::MatrixF p(3, 3, 0.0f);
    p(1, 1) = 1;
    numutil::MatrixF same = p;
    // At sigma 0.05 a direct neighbour's Gaussian weight is exp(-200), far below the smallest
    // float, so the result must match exactly.
    gaussian_smooth_2d(same, 0.05f);
    EXPECT_EQ(same.data, p.data);
    gaussian_smooth_2d(p, 1.0f);  // a spike spreads symmetrically
    EXPECT_FLOAT_EQ(p(0, 1), p(1, 0));
    EXPECT_LT(p(1, 1), 1.0f);
}
