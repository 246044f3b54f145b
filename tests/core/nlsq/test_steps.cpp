// The two trust-region step routines, the secant update and the step
// assessment of NL2SOL.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/nlsq/nl2sol_routines.hpp"

using namespace nlsq;

namespace {

// Hands over the vector's own storage with its length, so the test reads what a routine wrote
// straight from the vector.
DRef ref(std::vector<double>& v) { return DRef(v.data(), (long long)v.size(), "test"); }
IRef iref(std::vector<int>& v) { return IRef(v.data(), (long long)v.size(), "test"); }

// V with the step-band parameters of the defaults.
std::vector<double> stepV() {
    // Vector indices are one below the V subscripts: v[7] is V(8), the radius, and v[18] is V(19).
    std::vector<double> v(60, 0.0);
    v[18] = 0.1;   // epslon
    // With -0.1 and 0.1 a constrained step is accepted once its scaled length is within 10 percent
    // of the radius, which is why the tests below allow 0.1 * radius and not equality.
    v[19] = -0.1;  // phmnfc
    v[20] = 0.1;   // phmxfc
    return v;
}

// Solves (M + alpha D^2) s = -g for a small dense symmetric M.
std::vector<double> shiftedSolve(std::vector<std::vector<double>> m, const std::vector<double>& d,
                                 const std::vector<double>& g, double alpha) {
    // An independent reference for both step routines: Gaussian elimination, then back
    // substitution. m is taken by value, so the shift and the elimination leave the caller's
    // matrix alone and it can be reused for the next radius.
    const std::size_t p = g.size();
    std::vector<double> b(p);
    for (std::size_t i = 0; i < p; ++i) {
        m[i][i] += alpha * d[i] * d[i];
        b[i] = -g[i];
    }
    // No pivoting is done, so every pivot must be nonzero. That holds for the positive definite
    // matrices passed here, and a positive alpha only enlarges their diagonal.
    for (std::size_t k = 0; k < p; ++k)
        for (std::size_t i = k + 1; i < p; ++i) {
            // The factor is saved first because the loop below starts at j = k and overwrites
            // m[i][k].
            const double f = m[i][k] / m[k][k];
            for (std::size_t j = k; j < p; ++j) m[i][j] -= f * m[k][j];
            b[i] -= f * b[k];
        }
    std::vector<double> s(p);
    // The index is unsigned, so it is tested before it is decremented; a loop on i >= 0 would not
    // end.
    for (std::size_t i = p; i-- > 0;) {
        double t = b[i];
        for (std::size_t j = i + 1; j < p; ++j) t -= m[i][j] * s[j];
        s[i] = t / m[i][i];
    }
    return s;
}

// Arguments of one gqtstp problem, kept together because a restart reads what the previous call
// left in ka, l, v and w. dig is the gradient divided by D, and dihdi is the Hessian scaled by D
// on both sides, its lower triangle packed by rows. The constructor leaves dihdi empty, so a test
// must fill it before run. ka = -1 asks for a fresh start.
struct Gq {
    int p;
    std::vector<double> d, dig, dihdi, l, step, w, v = stepV();
    int ka = -1;
    explicit Gq(int np) : p(np), d(std::size_t(np), 1.0), dig(std::size_t(np)), l(std::size_t(np * (np + 1) / 2)),
                          step(std::size_t(np)), w(std::size_t(4 * np + 7), 0.0) {}
    // Changes the radius and nothing else, so a second call on the same object is a restart and
    // not a new problem.
    void run(double radius) {
        v[7] = radius;
        gqtstp(ref(d), ref(dig), ref(dihdi), ka, ref(l), p, ref(step), ref(v), ref(w));
    }
};

}  // namespace

TEST(Nl2solAugmentedStep, OneParameterCases) {
    {  // Newton step too long: one pass to the radius, then a restart that fits.
        Gq g(1);
        g.dihdi = {2.0};
        g.dig = {4.0};
        g.run(1.0);
        EXPECT_EQ(g.ka, 1);
        EXPECT_DOUBLE_EQ(g.step[0], -1.0);
        // With A = 2, gradient 4 and radius 1, the shift 2 gives (2 + 2) * -1 = -4. V(3) = 2 is
        // the Newton length 4 / 2, V(6) = 4 * 2 - 2 * 4 / 2 = 4 the reduction at the Newton step,
        // and V(7) = 4 * 1 - 2 * 1 / 2 = 3 the reduction at the step taken.
        const double expect[9] = {4.0, 1.0, 2.0, -4.0, 2.0, 4.0, 3.0, 1.0, 1.0};
        for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(g.v[std::size_t(k)], expect[k]) << "V(" << k + 1 << ")";
        // The Newton length 2 now fits inside 3, so the shift drops to zero and V(7) rises to the
        // full Newton reduction 4.
        g.run(3.0);
        EXPECT_EQ(g.ka, 2);
        EXPECT_DOUBLE_EQ(g.step[0], -2.0);
        EXPECT_EQ(g.v[4], 0.0);
        EXPECT_DOUBLE_EQ(g.v[1], 2.0);
        EXPECT_DOUBLE_EQ(g.v[6], 4.0);
        EXPECT_DOUBLE_EQ(g.v[3], -8.0);
        EXPECT_EQ(g.v[8], 3.0);
        // The scaled Hessian must come back as it went in, since a later restart reads it again.
        EXPECT_EQ(g.dihdi, std::vector<double>{2.0});
    }
    {  // Newton step shorter than the radius is taken at once.
        Gq g(1);
        g.dihdi = {2.0};
        g.dig = {1.0};
        // A marker: when the Newton step is accepted on a fresh start, V(1) is not written. The
        // step is -1 / 2, and both reductions are 0.5 - 0.25 = 0.25.
        g.v[0] = 77.0;
        g.run(1.0);
        EXPECT_EQ(g.ka, 0);
        EXPECT_EQ(g.v[4], 0.0);
        EXPECT_DOUBLE_EQ(g.v[1], 0.5);
        EXPECT_DOUBLE_EQ(g.v[2], 0.5);
        EXPECT_DOUBLE_EQ(g.v[5], 0.25);
        EXPECT_DOUBLE_EQ(g.v[6], 0.25);
        EXPECT_DOUBLE_EQ(g.v[3], -0.5);
        EXPECT_EQ(g.v[0], 77.0);
    }
    {  // Indefinite A.
        Gq g(1);
        // A = -1 has no Newton minimizer, so V(6) is 0 and V(3) is negative. The shift must exceed
        // 1; 2 gives (-1 + 2) s = -1, so s = -1 lies on the radius, and the predicted reduction is
        // 1 + 0.5 = 1.5.
        g.dihdi = {-1.0};
        g.dig = {1.0};
        g.run(1.0);
        EXPECT_EQ(g.ka, 1);
        EXPECT_DOUBLE_EQ(g.step[0], -1.0);
        EXPECT_DOUBLE_EQ(g.v[4], 2.0);
        EXPECT_EQ(g.v[5], 0.0);
        EXPECT_DOUBLE_EQ(g.v[6], 1.5);
        EXPECT_DOUBLE_EQ(g.v[3], -1.0);
        EXPECT_DOUBLE_EQ(g.v[2], -1.0);
        EXPECT_EQ(g.dihdi, std::vector<double>{-1.0});
    }
    {  // Zero gradient with indefinite A.
        Gq g(1);
        g.dihdi = {-1.0};
        g.dig = {0.0};
        // V(9) must keep this value: a zero gradient ends with the zero step, even though A has
        // negative curvature.
        g.v[8] = 5.0;
        g.run(1.0);
        EXPECT_EQ(g.ka, 0);
        EXPECT_EQ(g.step[0], 0.0);
        for (int k : {0, 1, 3, 4, 5, 6}) EXPECT_EQ(g.v[std::size_t(k)], 0.0) << "V(" << k + 1 << ")";
        EXPECT_DOUBLE_EQ(g.v[2], -1.0);
        EXPECT_EQ(g.v[8], 5.0);
    }
}

TEST(Nl2solAugmentedStep, HardCaseMovesAlongTheNullVectorToTheRadius) {
    // Sets the shared seed so that the result, including the exact count ka = 9, does not depend
    // on which tests ran before.
    lsvmin_seed() = 2;
    Gq g(2);
    // A is diag(-1, 1) and the gradient has no part along the eigenvector of -1. At shift 1 the
    // second component is only -1 / (1 + 1) = -0.5, well inside radius 2, so the first component
    // has to supply the remaining sqrt(4 - 0.25) = 1.9365.
    g.dihdi = {-1.0, 0.0, 1.0};
    g.dig = {0.0, 1.0};
    g.run(2.0);
    EXPECT_EQ(g.ka, 9);
    // Both directions along the null vector reduce the model equally, so only the size is checked.
    EXPECT_NEAR(std::fabs(g.step[0]), 1.9365, 1e-4);
    EXPECT_NEAR(g.step[1], -0.4998, 1e-4);
    // The minus sign marks this special case; the shift itself is 1.00079, just above 1, which
    // gives the second component -1 / 2.00079 = -0.4998.
    EXPECT_NEAR(g.v[4], -1.00079, 1e-5);
    EXPECT_NEAR(g.v[6], 2.25, 1e-3);
    EXPECT_NEAR(g.v[1], 2.0, 1e-12);
    EXPECT_NEAR(std::hypot(g.step[0], g.step[1]), 2.0, 1e-12);
    EXPECT_EQ(g.dihdi, (std::vector<double>{-1.0, 0.0, 1.0}));
}

TEST(Nl2solAugmentedStep, SearchedStepSolvesTheShiftedSystem) {
    Gq g(3);
    g.d = {2.0, 0.5, 1.0};
    g.dihdi = {4.0, 1.0, 3.0, 0.5, -0.2, 2.0};  // scaled Hessian A, positive definite
    g.dig = {1.0, -2.0, 0.5};
    // The first radius is a fresh start; the next two restart with a smaller and then a larger
    // radius, so the search has to move the shift both ways.
    for (double radius : {0.3, 0.1, 0.2}) {
        g.run(radius);
        const double alpha = g.v[4];
        ASSERT_GT(alpha, 0.0);
        EXPECT_NEAR(g.v[1], radius, 0.1 * radius + 1e-14);
        // (A + alpha I) u = -dig with u = D step
        const std::vector<std::vector<double>> a = {{4.0, 1.0, 0.5}, {1.0, 3.0, -0.2}, {0.5, -0.2, 2.0}};
        const auto u = shiftedSolve(a, {1.0, 1.0, 1.0}, g.dig, alpha);
        // gqtstp returns the step in the original variables, so it is multiplied by d before it is
        // compared with the scaled solution u.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.d[std::size_t(i)] * g.step[std::size_t(i)], u[std::size_t(i)], 1e-12);
    }
}

namespace {

// The same arrangement for lmstep, which works from a QR factor instead of a Hessian. r holds the
// upper triangle packed by columns, qtr the leading part of Q'r, and piv the column order. Here
// too ka, v and w carry the state from one run to the next.
struct Lm {
    int p;
    std::vector<double> d, g, qtr, r, step, w, v = stepV();
    std::vector<int> piv;
    int ka = -1, ierr = 0;
    explicit Lm(int np)
        : p(np), d(std::size_t(np), 1.0), g(std::size_t(np)), qtr(std::size_t(np)),
          r(std::size_t(np * (np + 1) / 2)), step(std::size_t(np)), w(std::size_t(np * (np + 5) / 2 + 4), 0.0),
          piv(std::size_t(np)) {
        // The identity order, counted from 1, for tests that fill r by hand without calling
        // qrfact.
        for (int i = 0; i < np; ++i) piv[std::size_t(i)] = i + 1;
    }
    void run(double radius) {
        v[7] = radius;
        lmstep(ref(d), ref(g), ierr, iref(piv), ka, p, ref(qtr), ref(r), ref(step), ref(v), ref(w));
    }
};

// One parameter: R = 2, Q'r = 4, the gradient 8, and 1 at v[8].
Lm one_parameter() {
    Lm s(1);
    s.r = {2.0};
    s.qtr = {4.0};
    // Must agree with the factor: R * Q'r = 2 * 4 = 8. The Gauss-Newton matrix is then 2 * 2 = 4
    // and the full step -8 / 4 = -2.
    s.g = {8.0};
    s.v[8] = 1.0;
    return s;
}

}  // namespace

TEST(Nl2solLevenbergMarquardtStep, OneParameterCases) {
    {
        Lm s = one_parameter();
        // The full step of length 2 fits, so the shift stays 0, the slope is 8 * -2 = -16 and the
        // reduction 16 - 4 * 4 / 2 = 8.
        s.run(10.0);
        EXPECT_EQ(s.ka, 0);
        EXPECT_DOUBLE_EQ(s.step[0], -2.0);
        EXPECT_EQ(s.v[4], 0.0);
        EXPECT_DOUBLE_EQ(s.v[2], 2.0);
        EXPECT_DOUBLE_EQ(s.v[1], 2.0);
        EXPECT_DOUBLE_EQ(s.v[3], -16.0);
        EXPECT_DOUBLE_EQ(s.v[6], 8.0);
        EXPECT_DOUBLE_EQ(s.v[5], 8.0);
    }
    {
        Lm s = one_parameter();
        // Radius 1 needs the shift 4: (4 + 4) * -1 = -8. The predicted reduction falls from 8 to 8
        // - 4 / 2 = 6.
        s.run(1.0);
        EXPECT_EQ(s.ka, 1);
        EXPECT_DOUBLE_EQ(s.step[0], -1.0);
        EXPECT_DOUBLE_EQ(s.v[1], 1.0);
        EXPECT_DOUBLE_EQ(s.v[4], 4.0);
        EXPECT_DOUBLE_EQ(s.v[3], -8.0);
        EXPECT_DOUBLE_EQ(s.v[6], 6.0);
        EXPECT_EQ(std::vector<double>(s.w.begin() + 1, s.w.begin() + 5), (std::vector<double>{2.0, 2.0, 8.0, 1.0}));
    }
    {  // singular R and zero gradient: the zero step
        Lm s(1);
        s.r = {0.0};
        s.qtr = {0.0};
        s.g = {0.0};
        // Nonzero ierr reports a singular factor, so there is no Gauss-Newton step and V(3) comes
        // back as -1.
        s.ierr = 1;
        s.run(1.0);
        EXPECT_EQ(s.ka, 0);
        EXPECT_EQ(s.step[0], 0.0);
        EXPECT_EQ(s.v[4], 0.0);
        EXPECT_EQ(s.v[2], -1.0);
    }
}

TEST(Nl2solLevenbergMarquardtStep, StepSolvesTheDampedNormalEquations) {
    // J (6 x 3), r; the factor as the iteration forms it.
    const int n = 6, p = 3;
    // Stored by columns: row i of column c is at i + c * n, so the first six numbers are column 0.
    const std::vector<double> j0 = {1, 2, 0, 1, 3, -1, 0, 1, 3, 1, 2, 0, 2, 0, 1, 4, -1, 1};
    const std::vector<double> r0 = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    std::vector<double> j = j0, rd(3), cn(3), qtr = r0;
    Lm s(p);
    int ierr = 0;
    // Overwrites j and puts the diagonal of R in rd, so this must precede qapply, which reads the
    // factor from j. The untouched copy j0 is kept for the reference matrix.
    qrfact(n, p, ref(j), n, ref(rd), iref(s.piv), ierr, 0, ref(cn));
    qapply(n, p, ref(j), n, ref(qtr), ierr);
    s.qtr.assign(qtr.begin(), qtr.begin() + p);
    long long e = 0;
    for (int c = 0; c < p; ++c) {
        // Column c gives its c entries above the diagonal from j and then its diagonal from rd, so
        // the packed order is r11, r12, r22, r13, r23, r33.
        for (int i = 0; i < c; ++i) s.r[std::size_t(e++)] = j[std::size_t(i + c * n)];
        s.r[std::size_t(e++)] = rd[std::size_t(c)];
    }
    std::vector<std::vector<double>> jtj(3, std::vector<double>(3, 0.0));
    for (int a = 0; a < p; ++a) {
        double ga = 0.0;
        for (int i = 0; i < n; ++i) ga += j0[std::size_t(i + a * n)] * r0[std::size_t(i)];
        s.g[std::size_t(a)] = ga;
        for (int b = 0; b < p; ++b)
            for (int i = 0; i < n; ++i) jtj[std::size_t(a)][std::size_t(b)] += j0[std::size_t(i + a * n)] * j0[std::size_t(i + b * n)];
    }
    s.d = {1.5, 0.7, 2.0};
    for (double radius : {0.2, 0.05, 0.1}) {  // fresh start, then two restarts
        s.run(radius);
        const double alpha = s.v[4];
        ASSERT_GT(alpha, 0.0);
        EXPECT_LE(std::fabs(s.v[1] - radius), 0.1 * radius);
        // The reference is built from J'J and the gradient alone, so an error in the factor, the
        // packing or the column order would show up here.
        const auto want = shiftedSolve(jtj, s.d, s.g, alpha);
        for (int i = 0; i < p; ++i) EXPECT_NEAR(s.step[std::size_t(i)], want[std::size_t(i)], 1e-12);
    }
}

TEST(Nl2solSecantUpdate, ReproducesTheGivenVectorFromTheStep) {
    {  // p = 1: S becomes y / step
        std::vector<double> sm = {5.0}, step = {2.0}, u(1), w(1), wch = {3.0}, y = {1.0};
        // Starts at 0 so that the 1 expected below must have been written by slupdt.
        double wscale = 0.0;
        slupdt(ref(sm), 1e-6, 1, 0.5, ref(step), ref(u), ref(w), ref(wch), wscale, ref(y));
        EXPECT_DOUBLE_EQ(sm[0], 0.5);
        EXPECT_EQ(wscale, 1.0);
    }
    {  // p = 3 at full weight: S+ step = y
        // The step and the weighting vector have product 0.5 + 0.5 + 3 = 4, far from orthogonal,
        // so the update is applied in full. sm is a packed lower triangle, and slvmul multiplies
        // by the full symmetric matrix.
        std::vector<double> sm = {1.0, 0.2, 2.0, -0.1, 0.3, 1.5}, step = {0.5, -1.0, 2.0}, u(3), w(3),
                            wch = {1.0, -0.5, 1.5}, y = {0.3, 0.1, -0.7}, prod(3);
        double wscale = 0.0;
        slupdt(ref(sm), 1e-6, 3, 0.8, ref(step), ref(u), ref(w), ref(wch), wscale, ref(y));
        slvmul(3, ref(prod), ref(sm), ref(step));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(prod[std::size_t(i)], y[std::size_t(i)], 1e-14);
    }
    {  // weighting vector orthogonal to the step: no update beyond the size factor
        // Here the product is 1 * 0 + 0 * 1 = 0, so wscale drops to 0 and what remains is the
        // factor 0.5, which turns 2 and 4 into 1 and 2.
        std::vector<double> sm = {2.0, 0.0, 4.0}, step = {1.0, 0.0}, u(2), w(2), wch = {0.0, 1.0}, y = {1.0, 1.0};
        double wscale = 1.0;
        slupdt(ref(sm), 1e-6, 2, 0.5, ref(step), ref(u), ref(w), ref(wch), wscale, ref(y));
        EXPECT_EQ(wscale, 0.0);
        EXPECT_EQ(sm, (std::vector<double>{1.0, 0.0, 2.0}));
    }
}

TEST(Nl2solAssessment, NoReductionSetsThePointBackAndBadCodesAreRefused) {
    const int p = 2;
    std::vector<int> iv(70, 0);
    std::vector<double> v(100, 0.0), d = {1.0, 1.0}, step = {0.1, 0.2}, stlstg(2), x = {1.1, 2.2}, x0 = {1.0, 2.0};
    // The defaults must go in first; the settings below would otherwise be overwritten.
    dfault(iref(iv), ref(v));
    iv[ix::IRC - 1] = 4;
    iv[ix::STGLIM - 1] = 2;
    iv[ix::MODEL - 1] = 1;
    v[ix::F - 1] = 5.0;
    // Equal values of F and F0 mean no reduction. x is then set back from {1.1, 2.2} to x0, RESTOR
    // reports it, and the radius factor becomes 0.5.
    v[ix::F0 - 1] = 5.0;
    v[ix::PREDUC - 1] = 0.5;
    v[ix::DSTNRM - 1] = 0.2;
    v[ix::GTSTEP - 1] = -1.0;
    v[ix::DST0 - 1] = 1.0;
    v[ix::NREDUC - 1] = 1.0;
    assess(ref(d), iref(iv), p, ref(step), ref(stlstg), ref(v), ref(x), ref(x0));
    EXPECT_EQ(iv[ix::IRC - 1], 1);
    EXPECT_EQ(iv[ix::RESTOR - 1], 1);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(v[ix::F - 1], 5.0);
    EXPECT_DOUBLE_EQ(v[ix::RADFAC - 1], 0.5);

    iv[ix::IRC - 1] = 0;
    assess(ref(d), iref(iv), p, ref(step), ref(stlstg), ref(v), ref(x), ref(x0));
    EXPECT_EQ(iv[ix::IRC - 1], 13);

    std::vector<double> z(2, 0.0), none;
    // Two zero vectors must give 0, where a plain quotient would be 0 / 0.
    EXPECT_EQ(reldst(2, ref(d), ref(z), ref(z)), 0.0);
    EXPECT_EQ(reldst(0, ref(none), ref(none), ref(none)), 0.0);
    // Against the zero vector the difference |x - 0| equals the sum |x| + 0, so the relative
    // distance is 1.
    EXPECT_DOUBLE_EQ(reldst(2, ref(d), ref(x0), ref(z)), 1.0);
}
