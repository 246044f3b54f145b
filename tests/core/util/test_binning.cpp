// Bins, histograms, mean per bin, Gauss-Jordan inverse, printing, smoothing.
#include "core/util/binning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace numarray;

TEST(Binning, IndexAndCentre) {
    struct Case { double v; int bin; };
    for (Case c : {Case{2.5, 1}, Case{0, 0}, Case{10, 4}, Case{-1, -1}, Case{11, 5}, Case{1.999, 0}})
        EXPECT_EQ(bin_index(0.0, 10.0, c.v, 5), c.bin) << c.v;
    EXPECT_EQ(bin_index(0.0f, 10.0f, 10.0f, 5), 4);
    EXPECT_DOUBLE_EQ(bin_centre(0.0, 10.0, 0, 5), 1.0);
}

TEST(Binning, HistogramsMasksWeights) {
    const std::vector<double> x{1, 2, 2, 9, 10, 11};
    std::vector<double> centres(5), counts(5);
    histogram(x, 0.0, 10.0, 5, centres, counts);
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 0, 0, 2}));
    EXPECT_EQ(centres, (std::vector<double>{1, 3, 5, 7, 9}));
    const std::vector<bool> mask{true, false, true, true, true, true};
    histogram(x, 0.0, 10.0, 5, centres, counts, &mask);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    const std::vector<double> w{0.5, 1, 1, 1, 1, 1};
    histogram(x, 0.0, 10.0, 5, centres, counts, nullptr, w);
    EXPECT_EQ(counts[0], 0.5);

    const std::vector<float> px{1, 9}, py{1, 9};
    numutil::MatrixF c2;
    histogram_2d(2, px, py, 0, 10, 0, 10, 2, 2, c2);
    EXPECT_EQ(c2.data, (std::vector<float>{1, 0, 0, 1}));
    histogram_2d(0, px, py, 0, 10, 0, 10, 2, 2, c2);
    EXPECT_EQ(c2.data, (std::vector<float>{0, 0, 0, 0}));

    std::vector<double> bc(2), means(2);
    bin_mean(3, std::vector<double>{1, 2, 8}, std::vector<double>{10, 20, 30}, 2, 0, 10, bc, means);
    EXPECT_EQ(means, (std::vector<double>{15, 30}));
    EXPECT_EQ(bc, (std::vector<double>{2.5, 7.5}));
    std::vector<double> bc3(3), means3(3);
    bin_mean(3, std::vector<double>{1, 2, 8}, std::vector<double>{10, 20, 30}, 3, 0, 10, bc3, means3);
    EXPECT_TRUE(std::isnan(means3[1]));
}

TEST(GaussJordan, InvertsAndReportsSingular) {
    numutil::MatrixD a(2, 2, 0.0), inv;
    a(0, 0) = 2;
    a(1, 1) = 4;
    ASSERT_TRUE(gauss_jordan_inverse(2, a, inv));
    EXPECT_EQ(inv.data, (std::vector<double>{0.5, 0, 0, 0.25}));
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

    numutil::MatrixD sing(2, 2, 1.0), keep(2, 2, 9.0);
    EXPECT_FALSE(gauss_jordan_inverse(2, sing, keep));
    EXPECT_EQ(keep.data, (std::vector<double>(4, 9.0)));
}

TEST(PrintMatrix, ColumnsAsLines) {
    numutil::MatrixD a(2, 3);
    a(0, 0) = 1, a(1, 0) = -0.5, a(0, 1) = 123.456789, a(1, 1) = 12345, a(0, 2) = 0, a(1, 2) = -1e-7;
    testing::internal::CaptureStdout();
    print_matrix(a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  1.00000  -0.50000 \n"
              "123.45679 ********* \n"
              "  0.00000  -0.00000 \n");
}

TEST(Smoothing, ConstantStaysAndNarrowKernelIsIdentity) {
    numutil::MatrixF c(4, 5, 3.0f);
    gaussian_smooth_2d(c, 1.0f);
    for (float v : c.data) EXPECT_NEAR(v, 3.0f, 1e-6f);
    numutil::MatrixF one(1, 1, 7.0f);
    gaussian_smooth_2d(one, 2.0f);
    EXPECT_FLOAT_EQ(one(0, 0), 7.0f);
    numutil::MatrixF p(3, 3, 0.0f);
    p(1, 1) = 1;
    numutil::MatrixF same = p;
    gaussian_smooth_2d(same, 0.05f);
    EXPECT_EQ(same.data, p.data);
    gaussian_smooth_2d(p, 1.0f);  // a spike spreads symmetrically
    EXPECT_FLOAT_EQ(p(0, 1), p(1, 0));
    EXPECT_LT(p(1, 1), 1.0f);
}

TEST(Predicates, NanFalseOdd) {
    EXPECT_FALSE(numarray_is_nan(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(numarray_is_nan(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(numarray_always_false());
    EXPECT_TRUE(numarray_low_bit_set(-3));
    EXPECT_FALSE(numarray_low_bit_set(4));
}
