// Normal equations, Cholesky and LU inversion with its self-test, the SVD
// polynomial fit and the weighted slope.
#include "core/util/linlsq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/numerics/nrerror.hpp"

using namespace linlsq;
using numutil::MatrixD;
using numutil::MatrixF;

namespace {
MatrixD rows2(double a, double b, double c, double d) {
    // Values are given row by row, the order of the data array, so whole matrices can be compared
    // through data.
    MatrixD m(2, 2);
    m(0, 0) = a, m(0, 1) = b, m(1, 0) = c, m(1, 1) = d;
    return m;
}
}  // namespace

TEST(NormalEquations, SolvesAndHandsBackNormalAndInverse) {
    // The rows (1,0), (0,1) and (1,1) with y = 1, 2, 3 are met exactly by x = (1, 2). The normal
    // matrix is then [2 1; 1 2], the right-hand side (1+3, 2+3) = (4, 5), and the inverse [2 -1;
    // -1 2] / 3.
    MatrixD a(3, 2, 0.0);
    a(0, 0) = 1, a(1, 1) = 1, a(2, 0) = 1, a(2, 1) = 1;
    const std::vector<double> y{1, 2, 3};
    std::vector<double> x(2, -1), rhs(2, 0);
    MatrixD normal, inverse;
    int status = 9;
    solve_normal_equations(a, y, x, status, rhs, &normal, true, &inverse);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 2, 1e-14);
    EXPECT_EQ(rhs, (std::vector<double>{4, 5}));
    EXPECT_EQ(normal.data, rows2(2, 1, 1, 2).data);
    const MatrixD expect = rows2(2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(inverse.data[std::size_t(k)], expect.data[std::size_t(k)], 1e-14);

    // Without the request the inverse is not touched.
    MatrixD untouched(2, 2, 7.0);
    solve_normal_equations(a, y, x, status, {}, nullptr, false, &untouched);
    EXPECT_EQ(untouched.data, std::vector<double>(4, 7.0));

    // m = n: the plain solution of A x = y.
    const MatrixD sq = rows2(2, 1, 1, 3);
    // The determinant is 5, so x = (9 - 5) / 5 = 0.8 and (10 - 3) / 5 = 1.4.
    solve_normal_equations(sq, std::vector<double>{3, 5}, x, status);
    EXPECT_NEAR(x[0], 0.8, 1e-13);
    EXPECT_NEAR(x[1], 1.4, 1e-13);
}

TEST(NormalEquations, NotPositiveDefinite) {
    // The second column stays zero, so the normal matrix is diagonal with 1 + 4 + 9 = 14 and 0,
    // and the second pivot fails. The solution keeps its old values, so a caller has to look at
    // status before using x.
    MatrixD zeroCol(3, 2, 0.0);
    zeroCol(0, 0) = 1, zeroCol(1, 0) = 2, zeroCol(2, 0) = 3;
    std::vector<double> x{-1, -1}, rhs(2, 0);
    MatrixD normal;
    int status = 0;
    solve_normal_equations(zeroCol, std::vector<double>{1, 1, 1}, x, status, rhs, &normal);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(x, (std::vector<double>{-1, -1}));
    EXPECT_EQ(rhs, (std::vector<double>{6, 0}));  // written before the decomposition
    EXPECT_EQ(normal(0, 0), 14.0);

    // Two unknowns without any equation give a zero normal matrix, which fails; no unknowns at all
    // count as solved.
    MatrixD noRows(0, 2);
    solve_normal_equations(noRows, std::vector<double>{}, x, status);
    EXPECT_EQ(status, -1);
    MatrixD empty(0, 0);
    std::vector<double> none;
    solve_normal_equations(empty, none, none, status);
    EXPECT_EQ(status, 0);
}

TEST(NormalEquations, CholeskyInverseOfTheFactor) {
    MatrixD inv(1, 1);
    // The diagonal of the factor comes in its own vector, and the matrix supplies only the entries
    // below it. Here the diagonal of the matrix is 0 and the result is still 1/2.
    cholesky_inverse(inv, 1, MatrixD(1, 1, 0.0), std::vector<double>{2});
    EXPECT_EQ(inv(0, 0), 0.5);
    MatrixD a(2, 2, 0.0);
    a(1, 0) = 1;
    MatrixD inv2(2, 2, 9.0);
    // The factor is [2 0; 1 4]. Its inverse has 1/2 and 1/4 on the diagonal and -1 / (2 * 4) =
    // -0.125 below; the 9 above the diagonal is overwritten with 0.
    cholesky_inverse(inv2, 2, a, std::vector<double>{2, 4});
    EXPECT_EQ(inv2.data, rows2(0.5, 0, -0.125, 0.25).data);
    MatrixD keep(1, 1, 3.0);
    // Order 0 leaves the output as it was.
    cholesky_inverse(keep, 0, a, std::vector<double>{});
    EXPECT_EQ(keep(0, 0), 3.0);
}

TEST(MatrixInversion, CholeskyAndLu) {
    int status = 9;
    MatrixD one(1, 1, 4.0);
    invert_matrix_cholesky(one, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(one(0, 0), 0.25);
    // A zero or negative first pivot is refused before the matrix is changed.
    for (double v : {0.0, -4.0}) {
        MatrixD bad(1, 1, v);
        invert_matrix_cholesky(bad, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(bad(0, 0), v);
    }
    MatrixD two = rows2(2, 1, 1, 2);
    invert_matrix_cholesky(two, status);
    EXPECT_EQ(status, 0);
    // Both triangles are filled, so the result can be used as a full matrix.
    EXPECT_NEAR(two(0, 1), -1.0 / 3, 1e-15);
    EXPECT_NEAR(two(1, 0), -1.0 / 3, 1e-15);
    // The first pivot is sqrt(4) = 2 and the entry below it 2/2 = 1, which leaves 1 - 1 = 0 for
    // the second pivot. The input is overwritten by then, so after a failure the caller no longer
    // has its matrix.
    MatrixD npd = rows2(4, 2, 2, 1);
    invert_matrix_cholesky(npd, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(npd.data, rows2(4, 2, 1, 1).data);  // factor entry 2/2 below the diagonal

    // The inverse starts without a size and gets its shape from the call. Unlike the Cholesky
    // routine, this one writes to a separate matrix, in single precision, hence the wider
    // tolerances.
    MatrixF a(2, 2), ainv;
    a(0, 0) = 2, a(0, 1) = 1, a(1, 0) = 1, a(1, 1) = 2;
    invert_matrix_lu(a, ainv, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(ainv(0, 0), 2.0f / 3, 1e-6f);
    EXPECT_NEAR(ainv(1, 0), -1.0f / 3, 1e-6f);
    MatrixF four(1, 1, 4.0f), inv1;
    invert_matrix_lu(four, inv1, status);
    EXPECT_EQ(inv1(0, 0), 0.25f);

    // Singular: a zero row, and singular with every row non-zero.
    MatrixF keep(2, 2, 5.0f);
    MatrixF zeroRow(2, 2, 0.0f);
    zeroRow(1, 0) = 1, zeroRow(1, 1) = 2;
    invert_matrix_lu(zeroRow, keep, status);
    EXPECT_EQ(status, -1);
    MatrixF sing(2, 2);
    // The second row is twice the first, so the zero pivot only appears during the elimination. In
    // both singular cases the output matrix keeps its old values.
    sing(0, 0) = 1, sing(0, 1) = 2, sing(1, 0) = 2, sing(1, 1) = 4;
    invert_matrix_lu(sing, keep, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(keep.data, std::vector<float>(4, 5.0f));
    MatrixF empty(0, 0);
    invert_matrix_lu(empty, keep, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(keep.data, std::vector<float>(4, 5.0f));
}

TEST(MatrixInversion, SelfTestReport) {
    // The report goes to standard error, so it is captured there and cut into lines.
    testing::internal::CaptureStderr();
    test_matrix_inversion();
    std::istringstream in(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // A title and six matrix rows, the Cholesky message, a title and six rows of the inverse, then
    // a title and six rows of the product: 22 lines, with the product starting at index 16.
    ASSERT_EQ(lines.size(), 1u + 6 + 1 + 1 + 6 + 1 + 6);
    EXPECT_EQ(lines[0], " matrice da invertire");
    EXPECT_EQ(lines[1], "    1.9530   -0.0960    2.1090   19.3330   -5.6310   -0.3130");
    EXPECT_EQ(lines[6], "   -0.3130    0.6960   -1.4080   -3.0950    0.1480    0.2090");
    EXPECT_EQ(lines[7], " matrice non invertibile con chol");  // not positive definite
    EXPECT_EQ(lines[8], " matrice inversa con lu");
    EXPECT_EQ(lines[15], " verifica di lu");
    // The product reads as the identity, to the accuracy a single-precision
    // inverse of this matrix allows (its condition number is about 6e5).
    for (int i = 0; i < 6; ++i) {
        const std::string& row = lines[std::size_t(16 + i)];
        // Each row is six fields of ten characters; the loop below cuts it by position, so the
        // width is checked first.
        ASSERT_EQ(row.size(), 60u);
        for (int j = 0; j < 6; ++j) {
            const double v = std::stod(row.substr(std::size_t(10 * j), 10));
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 0.02) << row;
        }
    }
}

TEST(PolynomialFit, CentredScaledCoefficients) {
    // The fit runs in t = (x - mean) / scale, where scale is the standard deviation with divisor n
    // - 1. For x = 1, 2, 3 this gives mean 2 and scale 1, and x squared becomes 4 + 4t + t
    // squared.
    struct Case { std::vector<float> x, y, a; float mean, scale; };
    const Case cases[] = {
        {{1, 2, 3}, {1, 4, 9}, {4, 4, 1}, 2, 1},
        {{0, 2, 4}, {1, 3, 5}, {3, 2}, 2, 2},
        {{-1, 0, 1}, {-0.5f, 0, -0.5f}, {0, 0, -0.5f}, 0, 1},
        {{1, 2, 3, 4}, {2, 4, 6, 9}, {5.25f}, 2.5f, 1.2909944f},
    };
    for (const auto& c : cases) {
        // The size of the coefficient vector sets the number of terms: with one term the fit is
        // the mean of y, 21 / 4 = 5.25.
        std::vector<float> a(c.a.size());
        float p[2] = {-1, -1};
        fit_polynomial_svd(c.x, c.y, a, p);
        EXPECT_FLOAT_EQ(p[0], c.mean);
        EXPECT_FLOAT_EQ(p[1], c.scale);
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], c.a[k], 2e-6f) << k;
    }
    // Read as the logarithm of a Gaussian: position, height and FWHM.
    std::vector<float> a(3);
    float p[2];
    fit_polynomial_svd(std::vector<float>{-1, 0, 1}, std::vector<float>{-0.5f, 0, -0.5f}, a, p);
    // The vertex lies at t = -a1 / (2 a2), which scale and mean carry back to x. Sigma is the
    // scale over sqrt(-2 a2), here 1, and 2.35482 times sigma is the full width at half maximum.
    EXPECT_NEAR(p[0] - p[1] * a[1] / (2 * a[2]), 0.0f, 1e-6f);
    EXPECT_NEAR(std::exp(a[0] - a[1] * a[1] / (4 * a[2])), 1.0f, 1e-6f);
    EXPECT_NEAR(2.35482f * p[1] / std::sqrt(-2 * a[2]), 2.35482f, 1e-5f);
}

TEST(PolynomialFit, FailedFitsAreNotFiniteAndDoNotStop) {
    std::vector<float> a(3);
    float p[2];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    fit_polynomial_svd(std::vector<float>{-1, 0, 1}, std::vector<float>{-0.5f, nan, -0.5f}, a, p);
    for (float c : a) EXPECT_FALSE(std::isfinite(c));
    // Mean and scale come from x alone, so they stay valid when a y value is not a number.
    EXPECT_EQ(p[1], 1.0f);
    // Three equal x values have no spread, and a single point leaves a divisor n - 1 of 0, so
    // neither can be scaled.
    for (const std::vector<float>& x : {std::vector<float>{5, 5, 5}, std::vector<float>{2}}) {
        fit_polynomial_svd(x, std::vector<float>(x.size(), 1.0f), a, p);
        for (float c : a) EXPECT_TRUE(std::isnan(c));
    }

    std::vector<float> v(5, -1);
    // The length of the span decides how many powers are written, starting with the zeroth; an
    // empty span is accepted.
    poly_basis_values(2.0f, v);
    EXPECT_EQ(v, (std::vector<float>{1, 2, 4, 8, 16}));
    poly_basis_values(2.0f, std::span<float>());
}

TEST(LineSlope, WeightedAndUnweighted) {
    const std::vector<float> x{0, 1, 2}, y{1, 3, 5};
    float b = 0, chi2 = -1;
    // The line has a free intercept: y = 1 + 2x gives slope 2 and no residual, whereas a line
    // through the origin would give 13 / 5.
    fit_line_slope(x, y, b, chi2);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_NEAR(chi2, 0.0f, 1e-10f);
    fit_line_slope(x, y, b, chi2, std::vector<float>{1, 2, 1});
    EXPECT_FLOAT_EQ(b, 2.0f);
    const std::vector<float> yo{1, 2, 4};
    // The means are 1 and 7/3, so the slope is (4/3 + 5/3) / 2 = 1.5. The residuals 1/6, -1/3 and
    // 1/6 have squares that add up to 1/6.
    fit_line_slope(x, yo, b, chi2, std::vector<float>{1, 1, 1});
    EXPECT_FLOAT_EQ(b, 1.5f);
    EXPECT_NEAR(chi2, 1.0f / 6, 1e-6f);
    fit_line_slope(std::vector<float>{}, std::vector<float>{}, b, chi2);
    EXPECT_TRUE(std::isnan(b));
}
