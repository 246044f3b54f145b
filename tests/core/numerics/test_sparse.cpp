/*
 * Checks the conversion of dense matrices to lists of stored elements, the products and diagonal
 * taken from them, and the biconjugate gradient solver. The solver and atimes take no matrix
 * argument: they read the shared bcg_matrix, so setMatrix has to run before them, and its contents
 * last until the next call. Each solver outcome has its own status, while wrong sizes or an
 * illegal error estimate end in a fatal stop.
 */
#include "core/numerics/sparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stop_helper.hpp"

using namespace sparsemod;
using numutil::MatrixD;
using numutil::MatrixF;

TEST(Sparse, ConversionProductsAndDiagonal) {
    MatrixF a(2, 2);
    a(0, 0) = 1;
    a(0, 1) = 2;
    a(1, 0) = 3;
    a(1, 1) = 4;
    SPARSE_SP_TYPE s;
    // Only 3 and 4 exceed 2.5, and both lie in row 1. The product with (1, 1) is therefore (0, 3 +
    // 4), and the transposed product is (3, 4).
    sprsin_sp(a, 2.5f, s);
    EXPECT_EQ(s.order, 2);
    EXPECT_EQ(s.nstored, 2);
    EXPECT_EQ(s.values, (std::vector<float>{3, 4}));
    EXPECT_EQ(s.row_index, (std::vector<int>{1, 1}));
    EXPECT_EQ(s.col_index, (std::vector<int>{0, 1}));
    // Filled with 9 so that the zeros expected for row 0 and for the missing diagonal element must
    // have been written.
    std::vector<float> b(2, 9), d(2, 9);
    sprsax_sp(s, std::vector<float>{1, 1}, b);
    EXPECT_EQ(b, (std::vector<float>{0, 7}));
    sprstx_sp(s, std::vector<float>{1, 1}, b);
    EXPECT_EQ(b, (std::vector<float>{3, 4}));
    sprsdiag_sp(s, d);
    EXPECT_EQ(d, (std::vector<float>{0, 4}));
    sprsin_sp(a, 2.0f, s);  // equal to the threshold: dropped
    EXPECT_EQ(s.values, (std::vector<float>{3, 4}));
}

TEST(Sparse, ThresholdEdges) {
    MatrixD a(2, 2, 0.0);
    // An element is kept if its magnitude is greater than the threshold. Zero of either sign fails
    // that at threshold 0, and NaN fails it at any threshold.
    a(0, 0) = -0.0;
    a(1, 0) = 5;
    a(0, 1) = std::nan("");
    SPARSE_DP_TYPE s;
    sprsin_dp(a, 0.0, s);
    EXPECT_EQ(s.values, (std::vector<double>{5}));
    sprsin_dp(a, -1.0, s);  // everything but the NaN, in column order
    EXPECT_EQ(s.nstored, 3);
    EXPECT_EQ(s.row_index, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(s.col_index, (std::vector<int>{0, 0, 1}));
    // With a NaN threshold no comparison holds, so nothing is stored, yet the order is still 2 and
    // products have their full length.
    sprsin_dp(a, std::nan(""), s);
    EXPECT_EQ(s.nstored, 0);
    EXPECT_EQ(s.order, 2);
    std::vector<double> b(2, 9);
    sprsax_dp(s, std::vector<double>{1, 2}, b);
    EXPECT_EQ(b, (std::vector<double>{0, 0}));
    MatrixD e;
    sprsin_dp(e, 0.0, s);
    EXPECT_EQ(s.order, 0);
    EXPECT_TRUE(s.values.empty());
}

TEST(Sparse, SizeChecksBeforeWriting) {
    MatrixF r(2, 3);
    SPARSE_SP_TYPE s;
    EXPECT_EQ(stopOf([&] { sprsin_sp(r, 0.0f, s); }).first, sizeTag("sprsin_sp"));
    MatrixD rd(3, 2);
    SPARSE_DP_TYPE sd;
    EXPECT_EQ(stopOf([&] { sprsin_dp(rd, 0.0, sd); }).first, sizeTag("sprsin_dp"));
    MatrixD sq(2, 2, 1.0);
    sprsin_dp(sq, 0.0, sd);
    // Length 3 against an order of 2; the nines must survive the stop.
    std::vector<double> b(3, 9);
    auto [line, stop] = stopOf([&] { sprsax_dp(sd, std::vector<double>{1, 1}, b); });
    EXPECT_EQ(line, sizeTag("sprsax_dp"));
    EXPECT_EQ(stop, "program terminated by assert_eq3");
    EXPECT_EQ(b, std::vector<double>(3, 9));
    EXPECT_EQ(stopOf([&] { sprstx_dp(sd, std::vector<double>{1, 1}, b); }).first, sizeTag("sprstx_dp"));
    EXPECT_EQ(stopOf([&] { sprsdiag_dp(sd, b); }).first, sizeTag("sprsdiag_dp"));
}

namespace {
// Replaces the shared matrix by the given rows. The matrix is square with the row count as its
// order, so no row may be longer than that; elements of magnitude 1e-6 or less are not stored.
void setMatrix(std::initializer_list<std::initializer_list<double>> rows) {
    const int n = int(rows.size());
    MatrixD a(n, n);
    int i = 0;
    for (auto r : rows) {
        int j = 0;
        for (double v : r) a(i, j++) = v;
        ++i;
    }
    sprsin_dp(a, 1.0e-6, bcg_matrix);
}
}  // namespace

TEST(Linbcg, DiagonalSystemConvergesInOneIteration) {
    setMatrix({{2, 0}, {0, 4}});
    std::vector<double> x{0, 0};
    int iter = -1, status = 9;
    double err = -1;
    // Scaling by the diagonal solves a diagonal system outright: 2/2 and 4/4. The tolerance of 0
    // is met by an error of exactly 0, so equality counts as converged.
    linbcg(std::vector<double>{2, 4}, x, 1, 0.0, 40, iter, err, status);
    EXPECT_EQ(iter, 1);
    EXPECT_EQ(status, kBcgConverged);
    EXPECT_EQ(err, 0.0);
    EXPECT_EQ(x, (std::vector<double>{1, 1}));
}

TEST(Linbcg, SolvesANonsymmetricSystemForEveryEstimate) {
    setMatrix({{4, 1, 0, 0}, {2, 5, 1, 0}, {0, 1, 6, 2}, {0, 0, 3, 7}});
    const std::vector<double> xt{1, -2, 3, 0.5};
    std::vector<double> b(4);
    // Builds the right-hand side from the known solution; the final 0 selects the plain product
    // rather than the transposed one.
    atimes(xt, b, 0);
    for (int itol = 1; itol <= 4; ++itol) {
        std::vector<double> x(4, 0.0);
        int iter, status;
        double err;
        linbcg(b, x, itol, 1e-12, 100, iter, err, status);
        EXPECT_EQ(status, kBcgConverged) << itol;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], xt[i], 1e-9) << itol;
    }
}

TEST(Linbcg, LimitsAndFailuresHaveTheirOwnStatus) {
    setMatrix({{4, 1, 0, 0}, {2, 5, 1, 0}, {0, 1, 6, 2}, {0, 0, 3, 7}});
    const std::vector<double> b{1, 2, 3, 4};
    std::vector<double> x(4, 0.0);
    int iter, status;
    double err = 123;
    // A negative limit allows no iteration, so err and x keep their values and only iter and
    // status are set.
    linbcg(b, x, 1, 1e-12, -1, iter, err, status);
    EXPECT_EQ(iter, 0);
    EXPECT_EQ(err, 123);
    EXPECT_EQ(status, kBcgNotConverged);
    EXPECT_EQ(x, std::vector<double>(4, 0.0));
    linbcg(b, x, 1, 1e-30, 1, iter, err, status);  // never reaches the tolerance
    // The count ends one above the limit when the limit is what stops the loop: 2 for a limit of
    // 1, and 0 for the limit of -1 above.
    EXPECT_EQ(iter, 2);
    EXPECT_EQ(status, kBcgNotConverged);
    // A zero right-hand side: the reference norm is 0 and the estimate NaN.
    std::fill(x.begin(), x.end(), 0.0);
    linbcg(std::vector<double>(4, 0.0), x, 1, 0.01, 40, iter, err, status);
    EXPECT_EQ(status, kBcgNotFinite);
    EXPECT_EQ(iter, 1);

    // The matrix is invertible, with determinant -1, but the solver divides by the diagonal. It
    // has to report the missing element before changing x or err.
    setMatrix({{0, 1}, {1, 3}});  // no stored element at (0, 0)
    std::vector<double> x2{5, 6};
    err = 7;
    linbcg(std::vector<double>{1, 1}, x2, 1, 0.01, 40, iter, err, status);
    EXPECT_EQ(status, kBcgZeroDiagonal);
    EXPECT_EQ(iter, 0);
    EXPECT_EQ(x2, (std::vector<double>{5, 6}));
    EXPECT_EQ(err, 7);

    setMatrix({{2, 0}, {0, 4}});
    // The accepted estimates are 1 to 4, so these are the nearest values outside on either side.
    for (int itol : {0, 5})
        EXPECT_EQ(stopOf([&] { linbcg(std::vector<double>{1, 1}, x2, itol, 0.1, 5, iter, err, status); }).first,
                  "nrerror: illegal itol in linbcg");
    EXPECT_EQ(stopOf([&] { linbcg(std::vector<double>{1}, x2, 1, 0.1, 5, iter, err, status); }).first,
              sizeTag("linbcg"));
    // Estimate 1 uses the Euclidean norm, sqrt(9 + 16) = 5, and estimate 4 the largest magnitude,
    // |-4| = 4.
    EXPECT_EQ(linbcg_norm(std::vector<double>{3, -4}, 1), 5.0);
    EXPECT_EQ(linbcg_norm(std::vector<double>{3, -4}, 4), 4.0);
    // The largest magnitude of no elements comes back as the lowest double, not as 0.
    EXPECT_EQ(linbcg_norm({}, 4), -std::numeric_limits<double>::max());
}
