/*
 * Checks a Cholesky factorization with its solver, and Chebyshev fitting, evaluation and
 * differentiation. choldc leaves the factor split between the lower triangle of the matrix and the
 * vector p, and cholsl needs both, so the status must be 0 before solving. On the Chebyshev side
 * the coefficients go from the fit to the evaluation directly or through the derivative, and all
 * three calls must use the same interval.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/numerics/chebyshev.hpp"
#include "core/numerics/cholesky.hpp"
#include "stop_helper.hpp"

using namespace numutil;

TEST(Cholesky, FactorsAndSolvesReadingOnlyTheUpperTriangle) {
    // The second pass puts -777 below the diagonal and expects the same factor, since that
    // triangle is output only.
    for (double below : {2.0, -777.0}) {
        MatrixD a(2, 2);
        a(0, 0) = 4;
        a(0, 1) = 2;
        a(1, 0) = below;
        a(1, 1) = 3;
        std::vector<double> p(2), x(2);
        int status = 9;
        choldc(a, p, status);
        EXPECT_EQ(status, 0);
        // The factor has sqrt(4) = 2, then 2 / 2 = 1 below it, then sqrt(3 - 1 * 1).
        EXPECT_DOUBLE_EQ(p[0], 2.0);
        EXPECT_DOUBLE_EQ(p[1], std::sqrt(2.0));
        EXPECT_DOUBLE_EQ(a(1, 0), 1.0);
        EXPECT_EQ(a(0, 1), 2.0);  // upper triangle kept
        cholsl(a, p, std::vector<double>{2, 1}, x);
        EXPECT_NEAR(x[0], 0.5, 1e-15);
        EXPECT_NEAR(x[1], 0.0, 1e-15);
    }
    // 3 x 3 hand-checked: A = L L^T with L = (2,0,0; 1,3,0; -1,2,1), b = A (1,2,3)
    MatrixD a(3, 3);
    const double A[3][3] = {{4, 2, -2}, {2, 10, 5}, {-2, 5, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = A[i][j];
    std::vector<double> p(3), x(3);
    int status;
    choldc(a, p, status);
    ASSERT_EQ(status, 0);
    // The entry is (5 - (-1) * 1) / 3 = 2.
    EXPECT_DOUBLE_EQ(a(2, 1), 2.0);
    cholsl(a, p, std::vector<double>{2, 37, 26}, x);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 2, 1e-14);
    EXPECT_NEAR(x[2], 3, 1e-14);
}

TEST(Cholesky, NotPositiveDefiniteLeavesThePartialFactor) {
    MatrixD a(2, 2);
    a(0, 0) = 1;
    a(0, 1) = 2;
    a(1, 0) = 0;
    a(1, 1) = 1;
    // The -5 entries show where the factorization stopped. The first column is finished, the
    // second pivot is 1 - 2 * 2 = -3, and p[1] is left as it was.
    std::vector<double> p{-5, -5};
    int status = 0;
    choldc(a, p, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(a(1, 0), 2.0);
    EXPECT_EQ(p[1], -5.0);
    // A zero pivot fails like a negative one, here before p is touched.
    MatrixD z(2, 2, 0.0);
    z(1, 1) = 1;
    std::vector<double> q{-5, -5};
    choldc(z, q, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(q, (std::vector<double>{-5, -5}));
    // NaN compares false with everything, so a plain pivot <= 0 check would let it through.
    MatrixD nan(1, 1, std::nan(""));
    std::vector<double> r(1);
    choldc(nan, r, status);
    EXPECT_EQ(status, -1);
}

TEST(Cholesky, SizesAndEmpty) {
    MatrixD e;
    std::vector<double> none;
    int status = 5;
    choldc(e, none, status);
    EXPECT_EQ(status, 0);
    cholsl(e, none, none, none);
    MatrixD a(2, 2, 1.0);
    std::vector<double> p(3);
    EXPECT_EQ(stopOf([&] { choldc(a, p, status); }).first, sizeTag("choldc"));
    std::vector<double> p2(2), b(2), x(3);
    auto [line, stop] = stopOf([&] { cholsl(a, p2, b, x); });
    EXPECT_EQ(line, sizeTag("cholsl"));
    EXPECT_EQ(stop, "program terminated by assert_eqn");
}

TEST(Chebyshev, ValueByClenshaw) {
    for (float x : {-1.0f, -0.3f, 0.0f, 0.7f, 1.0f}) {
        // The first coefficient counts half, so {2} is the constant 1.
        EXPECT_EQ(chebyshev_value(-1, 1, std::vector<float>{2.0f}, x), 1.0f);
        EXPECT_NEAR(chebyshev_value(-1, 1, std::vector<float>{0, 1}, x), x, 1e-7f);
        EXPECT_NEAR(chebev(-1, 1, std::vector<float>{0, 0, 1}, x), 2 * x * x - 1, 1e-6f);
        EXPECT_NEAR(chebyshev_value(0, 2, std::vector<float>{0, 1}, x + 1), x, 1e-6f);
    }
    // Outside the interval the same polynomial is evaluated.
    EXPECT_NEAR(chebyshev_value(-1, 1, std::vector<float>{0, 0, 1}, 3.0f), 17.0f, 1e-5f);
}

TEST(Chebyshev, CoefficientsAndDerivative) {
    int calls = 0;
    // The function gets all sample points in one call, not one call for each point, and must
    // return as many values.
    const auto c = chebyshev_coefficients(-1, 1, 3, [&](std::span<const float> xs) {
        ++calls;
        return std::vector<float>(xs.begin(), xs.end());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(c[0], 0, 1e-6f);
    EXPECT_NEAR(c[1], 1, 1e-6f);
    EXPECT_NEAR(c[2], 0, 1e-6f);
    const auto one = chebyshev_coefficients(-1, 1, 3, [](std::span<const float> xs) {
        return std::vector<float>(xs.size(), 1.0f);
    });
    // The constant 1 gives 2 because evaluation halves this coefficient.
    EXPECT_NEAR(one[0], 2, 1e-6f);
    EXPECT_NEAR(one[1], 0, 1e-6f);
    // Interpolation of exp on [0, 2] with 10 terms.
    const auto ce = chebyshev_coefficients(0, 2, 10, [](std::span<const float> xs) {
        std::vector<float> y;
        for (float v : xs) y.push_back(std::exp(v));
        return y;
    });
    EXPECT_NEAR(chebyshev_value(0, 2, ce, 1.3f), std::exp(1.3f), 2e-6f);
    const auto de = chebyshev_derivative(0, 2, ce);
    // Differentiation magnifies the errors of the high coefficients, hence the wider tolerance.
    EXPECT_NEAR(chebyshev_value(0, 2, de, 1.3f), std::exp(1.3f), 5e-5f);

    // The derivative of 2x^2 - 1 is 4x, so coefficient 1 is 4. The length is kept and the last
    // entry is 0; the next line gives 2 for the constant 1 because of the halving.
    EXPECT_EQ(chebyshev_derivative(-1, 1, std::vector<float>{0, 0, 1}), (std::vector<float>{0, 4, 0}));
    EXPECT_EQ(chebyshev_derivative(-1, 1, std::vector<float>{0, 1}), (std::vector<float>{2, 0}));
    EXPECT_EQ(chebyshev_derivative(-1, 1, std::vector<float>{5}), (std::vector<float>{0}));
}
