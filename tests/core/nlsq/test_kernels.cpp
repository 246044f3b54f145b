// Vector and packed-triangle kernels, the smallest-singular-value estimate
// and the pivoted QR factorisation of NL2SOL.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/nlsq/nl2sol_routines.hpp"
#include "core/numerics/nrerror.hpp"

using namespace nlsq;

namespace {

// Wraps the vector's own storage with its length, so a kernel's results appear in the vector and
// one-based subscripts are checked against its size. The vector must outlive the reference and not
// be resized while it is in use.
DRef ref(std::vector<double>& v) { return DRef(v.data(), (long long)v.size(), "test"); }
IRef iref(std::vector<int>& v) { return IRef(v.data(), (long long)v.size(), "test"); }

}  // namespace

TEST(Nl2solKernels, GuardedInnerProductAndScaledNorm) {
    struct Case {
        std::vector<double> x, y;
        double dot;
    };
    const std::vector<Case> dots = {
        {{}, {}, 0.0},
        {{1e-200}, {1e-110}, 0.0},     // product would underflow: dropped
        {{2.0}, {1e-320}, 2e-320},     // a factor above 1: kept although subnormal
        {{1.0, 2.0, 3.0}, {4.0, -5.0, 6.0}, 12.0},
    };
    // Each case is copied because ref() needs a modifiable vector. The comparison is exact: 1e-200
    // * 1e-110 would be the subnormal 1e-310, yet 0 is expected, and 4 - 10 + 18 gives 12.
    for (auto c : dots) EXPECT_EQ(dotprd(int(c.x.size()), ref(c.x), ref(c.y)), c.dot);

    struct NormCase {
        std::vector<double> x;
        double norm;
    };
    const std::vector<NormCase> norms = {
        {{0, 0, 3, 4}, 5.0},
        {{0, 0, 0}, 0.0},
        {{-7.25}, 7.25},
        {{1e200, 1e200}, std::sqrt(2.0) * 1e200},
        {{1e-200, 1e-200}, std::sqrt(2.0) * 1e-200},
        {{1.0, 1e-160}, 1.0},
    };
    // Squaring 1e200 overflows and squaring 1e-200 gives 0, so these cases pass only if the
    // elements are scaled before they are squared. In the last case 1e-160 is too small to change
    // the norm.
    for (auto c : norms) EXPECT_DOUBLE_EQ(v2norm(int(c.x.size()), ref(c.x)), c.norm);
}

TEST(Nl2solKernels, CholeskyReportsTheFailingRow) {
    // Packed by rows, this is A = [1 2; 2 1], which is not positive definite. Row 1 gives 1, row 2
    // gives 2 and then the pivot 1 - 2 * 2 = -3. The factorisation stops there with irc 2 and
    // leaves the -3 in the diagonal's place.
    std::vector<double> a = {1.0, 2.0, 1.0}, l(3, 0.0);
    int irc = -5;
    lsqrt(1, 2, ref(l), ref(a), irc);
    EXPECT_EQ(irc, 2);
    EXPECT_EQ(l, (std::vector<double>{1.0, 2.0, -3.0}));
    // A first row beyond n changes nothing.
    std::vector<double> untouched = {9.0, 9.0, 9.0};
    lsqrt(3, 2, ref(untouched), ref(a), irc);
    EXPECT_EQ(irc, 0);
    EXPECT_EQ(untouched, (std::vector<double>{9.0, 9.0, 9.0}));
}

TEST(Nl2solKernels, TriangularSolvesInverseAndSquareInPlace) {
    // A = L L^T for L = [2; 1 3; -1 0.5 4]
    std::vector<double> l = {2.0, 1.0, 3.0, -1.0, 0.5, 4.0};
    std::vector<double> y = {1.0, 2.0, 3.0}, x(3);
    // Forward substitution on L x = y gives x = (0.5, 0.5, 0.8125). The checks multiply back by
    // the rows of L, so they test the equations themselves.
    livmul(3, ref(x), ref(l), ref(y));
    EXPECT_NEAR(2.0 * x[0], 1.0, 1e-15);
    EXPECT_NEAR(1.0 * x[0] + 3.0 * x[1], 2.0, 1e-15);
    EXPECT_NEAR(-x[0] + 0.5 * x[1] + 4.0 * x[2], 3.0, 1e-15);
    std::vector<double> z = y;
    // Back substitution runs from the last row up, z[2] = 3 / 4 first, so overwriting the
    // right-hand side in place loses nothing that is still needed.
    litvmu(3, ref(z), ref(l), ref(z));  // L^T z = y in place
    EXPECT_NEAR(2.0 * z[0] + z[1] - z[2], 1.0, 1e-15);
    EXPECT_NEAR(3.0 * z[1] + 0.5 * z[2], 2.0, 1e-15);
    EXPECT_NEAR(4.0 * z[2], 3.0, 1e-15);

    // livmul never reads the rows above the first non-zero y.
    std::vector<double> lz = {0.0, 7.0, 0.0, 1.0, 1.0, 2.0}, y3 = {0.0, 0.0, 5.0}, x3(3, 1.0);
    // Rows 1 and 2 of lz have zero diagonals, which would spoil the result if they were divided
    // by. With y3 first non-zero in row 3, x3 is 0, 0 and 5 / 2 = 2.5; its starting ones show that
    // the zeros are really written.
    livmul(3, ref(x3), ref(lz), ref(y3));
    EXPECT_EQ(x3, (std::vector<double>{0.0, 0.0, 2.5}));

    // linvrt then ltsqar in place give the inverse of L L^T.
    std::vector<double> inv = l;
    linvrt(3, ref(inv), ref(inv));
    std::vector<double> sep(6);
    linvrt(3, ref(sep), ref(l));
    EXPECT_EQ(inv, sep);
    // With M the inverse of L, ltsqar forms M^T M, which is the inverse of L L^T. Both the
    // in-place run and the run into separate storage must agree to the last bit.
    ltsqar(3, ref(inv), ref(inv));
    std::vector<double> sq(6, 0.0);
    ltsqar(3, ref(sq), ref(sep));
    EXPECT_EQ(inv, sq);
    // (L L^T) * inverse = I, checked through slvmul column by column.
    std::vector<double> a(6, 0.0);
    // Rebuilds the lower triangle of L L^T. The inner sum stops at j because row j of L is zero
    // beyond its diagonal, and packed() counts from one, hence the - 1. Element (3, 2), for
    // example, is -1 * 1 + 0.5 * 3 = 0.5.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= i; ++j)
            for (int k = 1; k <= j; ++k) a[packed(i, j) - 1] += l[packed(i, k) - 1] * l[packed(j, k) - 1];
    for (int c = 0; c < 3; ++c) {
        std::vector<double> e(3, 0.0), col(3), back(3);
        e[std::size_t(c)] = 1.0;
        slvmul(3, ref(col), ref(inv), ref(e));
        slvmul(3, ref(back), ref(a), ref(col));
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(back[std::size_t(r)], r == c ? 1.0 : 0.0, 1e-14);
    }
}

TEST(Nl2solKernels, SmallestSingularValueFollowsItsPseudoRandomSequence) {
    // The seed is state kept between calls, so it is set here; otherwise the values below would
    // depend on which tests ran earlier.
    lsvmin_seed() = 2;
    std::vector<double> id = {1.0, 0.0, 1.0}, x(2), y(2);
    double sv = 0.0;
    lsvmin(2, ref(id), ref(x), ref(y), sv);
    EXPECT_NEAR(x[0], 0.5467682687612185, 2e-16);
    EXPECT_NEAR(x[1], 0.8372839782749101, 2e-16);
    // For the identity the solves change nothing, so y equals the unit vector x and the estimate
    // is 1.
    EXPECT_EQ(y, x);
    EXPECT_NEAR(sv, 1.0, 4e-16);
    EXPECT_EQ(lsvmin_seed(), 1022);

    // The same L gives a different estimate at each call as the sequence moves on.
    lsvmin_seed() = 2;
    std::vector<double> l = {1.0, 2.0, 3.0};
    // The exact smallest singular value is sqrt(7 - sqrt(40)) = 0.82185, so all three estimates
    // lie slightly above it. The first state is 1022 as for the identity: the sequence moves with
    // the order of L, not with its elements.
    const double expected[3] = {0.82478, 0.82336, 0.82218};
    const int states[3] = {1022, 3646, 8128};
    for (int k = 0; k < 3; ++k) {
        lsvmin(2, ref(l), ref(x), ref(y), sv);
        EXPECT_NEAR(sv, expected[k], 1e-5);
        EXPECT_EQ(lsvmin_seed(), states[k]);
        // The estimate is the reciprocal of the norm of y, so callers can use y together with sv.
        EXPECT_NEAR(sv * v2norm(2, ref(y)), 1.0, 1e-15);
    }

    // A zero diagonal element: estimate 0, state unchanged, the rest of x and y untouched.
    const int before = lsvmin_seed();
    // The third packed element is the second diagonal element. x is therefore zeroed up to
    // position 2 and keeps its 9 in position 3.
    std::vector<double> l3 = {1.0, 2.0, 0.0, 1.0, 1.0, 1.0}, x3 = {9, 9, 9}, y3 = {8, 8, 8};
    lsvmin(3, ref(l3), ref(x3), ref(y3), sv);
    EXPECT_EQ(sv, 0.0);
    EXPECT_EQ(x3, (std::vector<double>{0.0, 0.0, 9.0}));
    EXPECT_EQ(y3, (std::vector<double>{8, 8, 8}));
    EXPECT_EQ(lsvmin_seed(), before);
}

TEST(Nl2solQr, FactorsAppliesAndPivots) {
    // Columns (3, 4, 0) and (1, 0, 0).
    std::vector<double> a = {3, 4, 0, 1, 0, 0}, rd(2), cn(2);
    std::vector<int> piv(2);
    int ierr = 7;
    // Column 1 has length 5 against 1 for column 2, so no exchange is made. The diagonal of R goes
    // to rd and the part above it stays in a: R(1,1) = -5, R(1,2) = 3 * 1 / -5 = -0.6 and R(2,2) =
    // sqrt(1 - 0.36) = 0.8.
    qrfact(3, 2, ref(a), 3, ref(rd), iref(piv), ierr, 0, ref(cn));
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(piv, (std::vector<int>{1, 2}));
    EXPECT_NEAR(rd[0], -5.0, 1e-15);
    EXPECT_NEAR(rd[1], 0.8, 1e-15);
    EXPECT_NEAR(a[3], -0.6, 1e-15);
    std::vector<double> r1 = {3, 4, 0}, r2 = {1, 0, 0};
    // Applying Q^T to the original columns must reproduce the columns of R, which ties the stored
    // reflections to rd and a.
    qapply(3, 2, ref(a), 3, ref(r1), ierr);
    qapply(3, 2, ref(a), 3, ref(r2), ierr);
    EXPECT_NEAR(r1[0], -5.0, 1e-15);
    EXPECT_NEAR(r1[1], 0.0, 1e-15);
    EXPECT_NEAR(r2[0], -0.6, 1e-15);
    EXPECT_NEAR(r2[1], 0.8, 1e-15);
    EXPECT_NEAR(r2[2], 0.0, 1e-15);

    // A zero column is never a pivot and ends the factorisation at its step.
    std::vector<double> z = {0, 0, 0, 1, 2, 2, 0, 1, 3}, rd3(3), cn3(3);
    std::vector<int> piv3(3);
    qrfact(3, 3, ref(z), 3, ref(rd3), iref(piv3), ierr, 0, ref(cn3));
    EXPECT_EQ(ierr, 3);
    EXPECT_EQ(piv3[2], 1);
    EXPECT_EQ(rd3[2], 0.0);
    std::vector<double> zr = {0, 0, 0, 1, 2, 2, 0, 1, 3};
    // The same matrix with 1 instead of 0 as the last but one argument: the zero first column is
    // now reported as -1 instead of being moved to the end. Passed on to qapply, that code means
    // no reflection is applied.
    qrfact(3, 3, ref(zr), 3, ref(rd3), iref(piv3), ierr, 1, ref(cn3));
    EXPECT_EQ(ierr, -1);
    std::vector<double> r = {1, 2, 3}, keep = r;
    qapply(3, 3, ref(zr), 3, ref(r), -1);
    EXPECT_EQ(r, keep);

    // An all-zero matrix: ierr 1, the upper triangle cleared, identity pivots.
    std::vector<double> zero(6, 0.0), rdz(2, 9.0), cnz(2);
    std::vector<int> pz(2);
    qrfact(3, 2, ref(zero), 3, ref(rdz), iref(pz), ierr, 0, ref(cnz));
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(rdz, (std::vector<double>{0, 0}));
    EXPECT_EQ(pz, (std::vector<int>{1, 2}));
}

TEST(Nl2solQr, ProductsWithTheTriangularFactorMatchTheJacobian) {
    // J (4 x 3) factored; P R^T R P^T x must equal J^T J x and P R^T Q^T r = J^T r.
    const std::vector<double> j0 = {1, 2, 0, 1, 0, 1, 3, 1, 2, 0, 1, 4};
    // The factorisation overwrites j, so j0 is kept for the expected products. The squared column
    // lengths are 6, 11 and 21, so pivoting reorders the columns and a product that ignored piv
    // would fail.
    std::vector<double> j = j0, rd(3), cn(3);
    std::vector<int> piv(3);
    int ierr = 0;
    qrfact(4, 3, ref(j), 4, ref(rd), iref(piv), ierr, 0, ref(cn));
    ASSERT_EQ(ierr, 0);
    std::vector<double> x = {0.5, -1.0, 2.0}, y(3), z(3);
    // Mode 2 goes from x to J^T J x without J itself. Here J x = (4.5, 0, -1, 7.5), so the first
    // element is 4.5 + 7.5 = 12.
    rptmul(2, iref(piv), ref(j), 4, 3, ref(rd), ref(x), ref(y), ref(z));
    for (int a = 0; a < 3; ++a) {
        double s = 0.0;
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 4; ++i) s += j0[std::size_t(i + 4 * a)] * j0[std::size_t(i + 4 * b)] * x[std::size_t(b)];
        EXPECT_NEAR(y[std::size_t(a)], s, 1e-13);
    }
    std::vector<double> r = {1.0, -2.0, 0.5, 3.0}, qtr = r, lky(3);
    qapply(4, 3, ref(j), 4, ref(qtr), ierr);
    // Mode 3 expects Q^T r, so qapply has to run first; it works in place, which is why qtr is a
    // copy of r.
    rptmul(3, iref(piv), ref(j), 4, 3, ref(rd), ref(qtr), ref(lky), ref(z));
    for (int a = 0; a < 3; ++a) {
        double s = 0.0;
        for (int i = 0; i < 4; ++i) s += j0[std::size_t(i + 4 * a)] * r[std::size_t(i)];
        EXPECT_NEAR(lky[std::size_t(a)], s, 1e-13);
    }
}

TEST(Nl2solWorkArrays, SubscriptOutsideAnArrayIsAFatalStop) {
    std::vector<double> v(5);
    DRef r = ref(v);
    EXPECT_THROW(r(6), numutil::FatalStop);
    EXPECT_THROW(r(0), numutil::FatalStop);
    // Three elements from position 4 would reach position 6 of 5. An empty section starting just
    // past the end is still allowed.
    EXPECT_THROW(r.sub(4, 3), numutil::FatalStop);
    EXPECT_NO_THROW(r.sub(6, 0));
    EXPECT_EQ(rmdcon(3), std::ldexp(1.0, -52));
    // The square of 2^-511 is 2^-1022, the smallest normal double.
    EXPECT_EQ(rmdcon(2), std::ldexp(1.0, -511));
    EXPECT_EQ(imdcon(1), 6);
}
