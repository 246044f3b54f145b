// The nonlinear least-squares driver: its three methods on one fixture, the
// Gauss-Newton code sequence and line search, the sparse normal equations
// against the dense solution, uncertainties, allocation and listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/nlsq/lsq_driver.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/sparse.hpp"
#include "core/util/linlsq.hpp"
#include "core/util/units.hpp"
#include "problems.hpp"
#include "tests/core/temp_folder.hpp"

using namespace nlsq;
using nlsqtest::Problem;

namespace {

// The module state set up for a problem; the Gauss-Newton routine applies
// accepted shifts itself and records the codes it is called with.
struct Fixture {
    Problem pr;
    std::vector<int> codes;
    // A value other than 0 makes the routine refuse the shift and leave the parameters where they
    // are.
    int answer3 = 0;  // status answered at code 3
    // The arrays must be allocated before the start values and scales are written to them. The
    // floor of 1e-3 keeps a scale from being zero: a start of (250, 5e-4) gives scales (250,
    // 1e-3). As the state is global, a second Fixture takes it over from the first.
    explicit Fixture(Problem problem) : pr(std::move(problem)) {
        alloc_funcls_arrays(1, pr.m);
        alloc_lsq_arrays(1, pr.p, pr.m);
        lsq_params = pr.x0;
        for (std::size_t i = 0; i < lsq_scale.size(); ++i) lsq_scale[i] = std::max(std::fabs(pr.x0[i]), 1e-3);
        lsq_status = 0;
    }
    // Releasing the arrays matters because an allocation with unchanged sizes keeps the old
    // contents, which would otherwise leak into the next fixture.
    ~Fixture() {
        alloc_lsq_arrays(0, 0, 0);
        alloc_funcls_arrays(0, 0);
    }
    // Works on a local residual vector, so evaluating a trial point leaves lsq_residuals as code 0
    // stored them.
    double chi2At(const std::vector<double>& x) {
        std::vector<double> r(std::size_t(pr.m));
        pr.residuals(x.data(), r.data());
        double s = 0.0;
        for (double e : r) s += e * e;
        return s;
    }
    // The returned function refers to this fixture and to the module arrays, so it must not be
    // used after the fixture is gone. The driver passes its data through the lsq_ variables; the
    // arguments carry only the size, the code and two pointers, which codes 0 and -2 leave
    // untouched.
    GnRoutine gn() {
        return [this](int n, int code, int* cycle, int* status) {
            codes.push_back(code);
            if (code == 0) {
                // Code 0 evaluates everything at the current parameters. The Jacobian is written
                // straight into the matrix storage, which works because both are ordered by
                // columns.
                pr.residuals(lsq_params.data(), lsq_residuals.data());
                pr.jacobian(lsq_params.data(), lsq_jacobian.data.data());
                lsq_chi2 = chi2At(lsq_params);
            } else if (code == 1) {
                // The trial point is a copy, so the line search can try several values of lsq_step
                // from the same parameters.
                std::vector<double> trial(lsq_params);
                for (int i = 0; i < n; ++i) trial[std::size_t(i)] += lsq_step * lsq_shift[std::size_t(i)];
                lsq_chi2 = chi2At(trial);
                *status = 0;
            } else if (code == 3) {
                *status = answer3;
                // The shift is taken over only if this call answers 0 and the line search ended
                // with lsq_status 0. After a failed search the parameters stay at the last
                // accepted point.
                if (answer3 == 0 && lsq_status == 0)
                    for (int i = 0; i < n; ++i) lsq_params[std::size_t(i)] += lsq_step * lsq_shift[std::size_t(i)];
            } else if (code == 4) {
                *status = 0;
            } else if (code == 2) {
                EXPECT_NE(cycle, nullptr);
            }
        };
    }
    LmRoutine lm() {
        // One routine serves both requests: iflag 1 asks for residuals and iflag 2 for the
        // Jacobian. The columns are written m elements apart without gaps.
        return [this](int, int, std::span<const double> x, double* fvec, double* fjac, int, int& iflag) {
            if (iflag == 1) pr.residuals(x.data(), fvec);
            if (iflag == 2) pr.jacobian(x.data(), fjac);
        };
    }
    ResidualRoutine residual() {
        return [this](int, int, std::span<const double> x, int&, std::span<double> r, int*) {
            pr.residuals(x.data(), r.data());
        };
    }
    JacobianRoutine jacobian() {
        return [this](int, int, std::span<const double> x, int&, std::span<double> j, int*) {
            pr.jacobian(x.data(), j.data());
        };
    }
    void minimize(int method, int cycles = 50, float tol = 1e-6f) {
        lsq_minimize(method, pr.m, pr.p, cycles, tol, gn(), lm(), residual(), jacobian(), gui, failed);
    }
    // Starting from -1 shows that the driver has set both outputs, since the tests expect 0 or 1.
    int gui = -1, failed = -1;
};

}  // namespace

TEST(LsqDriver, TheThreeMethodsReachTheCertifiedFit) {
    const double b1 = 2.3894212918e+02, b2 = 5.5015643181e-04;
    for (int method : {kMethodNl2sol, kMethodLevenbergMarquardt, kMethodGaussNewton}) {
        // A fresh fixture for each method restores the start (250, 5e-4); without it the second
        // method would begin at the first one's solution.
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        f.minimize(method);
        EXPECT_EQ(f.failed, 0) << method;
        EXPECT_EQ(f.gui, 0) << method;
        if (method == kMethodNl2sol) {
            // Each method has its own success codes in lsq_status: 3 to 6 here, 1 for
            // Levenberg-Marquardt and 1 to 3 for Gauss-Newton. A caller cannot read the status
            // without knowing the method.
            EXPECT_TRUE(lsq_status >= 3 && lsq_status <= 6) << lsq_status;
        }
        if (method == kMethodLevenbergMarquardt) {
            EXPECT_EQ(lsq_status, 1);
        }
        if (method == kMethodGaussNewton) {
            EXPECT_TRUE(lsq_status >= 1 && lsq_status <= 3) << lsq_status;
        }
        // The tolerance is relative because the parameters differ by almost six orders of
        // magnitude: about 0.024 for the first and 5.5e-8 for the second.
        EXPECT_NEAR(lsq_params[0], b1, 1e-4 * b1) << method;
        EXPECT_NEAR(lsq_params[1], b2, 1e-4 * b2) << method;
        EXPECT_NEAR(f.chi2At(lsq_params), 1.2455138894e-01, 1e-6) << method;
    }
}

TEST(LsqDriver, GaussNewtonCallsItsRoutineInCycleOrder) {
    Fixture f(nlsqtest::misra1a(250.0, 5e-4));
    // The counter is not restarted by a run, so the number of cycles is taken as a difference.
    const int before = lsq_cycle_count;
    f.minimize(kMethodGaussNewton);
    // Six codes are the shortest run with one cycle: -1, 5, 0, 1, 3, 2.
    ASSERT_GE(f.codes.size(), 6u);
    EXPECT_EQ(f.codes.front(), -1);
    const int cycles = lsq_cycle_count - before;
    // Each cycle: 5, 0, one or more 1 (line search trials), 3, then 2.
    std::size_t k = 1;
    for (int c = 0; c < cycles; ++c) {
        // Stops the test before the reads below can pass the end of the recorded codes.
        ASSERT_LT(k + 3, f.codes.size());
        EXPECT_EQ(f.codes[k++], 5);
        EXPECT_EQ(f.codes[k++], 0);
        // The first trial is required and further ones are skipped. Two cycles with an extra trial
        // in the second would read -1, 5, 0, 1, 3, 2, 5, 0, 1, 1, 3, 2.
        EXPECT_EQ(f.codes[k++], 1);
        while (f.codes[k] == 1) ++k;
        EXPECT_EQ(f.codes[k++], 3);
        EXPECT_EQ(f.codes[k++], 2);
    }
    // Nothing may follow the last cycle, in particular no code 4, which marks the failure exit.
    EXPECT_EQ(k, f.codes.size());

    // max_cycles 0: only the code -1 call, lsq_status untouched.
    Fixture g(nlsqtest::misra1a(250.0, 5e-4));
    // A value the driver would not produce by chance, so an unchanged 77 shows that the status was
    // not written.
    lsq_status = 77;
    g.minimize(kMethodGaussNewton, 0);
    EXPECT_EQ(g.codes, std::vector<int>{-1});
    EXPECT_EQ(lsq_status, 77);
}

TEST(LsqDriver, GaussNewtonFailureExitsAndOtherMethodCodes) {
    {  // status 2 at code 3 gives up the run at once
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        f.answer3 = 2;
        f.minimize(kMethodGaussNewton);
        EXPECT_EQ(f.failed, 1);
        // The failure exit ends with a code 4 call, so the routine learns that the run was given
        // up.
        EXPECT_EQ(f.codes.back(), 4);
        EXPECT_EQ(std::count(f.codes.begin(), f.codes.end(), 3), 1);
    }
    {  // status 1 at every code 3: five attempts on shorter shifts, then the failure exit
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        f.answer3 = 1;
        f.minimize(kMethodGaussNewton);
        EXPECT_EQ(f.failed, 1);
        EXPECT_EQ(std::count(f.codes.begin(), f.codes.end(), 3), 5);
        EXPECT_EQ(f.codes.back(), 4);
    }
    {  // an unknown method only resets the outputs
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        // Set away from 1 so that the reset by the driver can be seen.
        lsq_step = 0.25;
        f.minimize(9);
        EXPECT_TRUE(f.codes.empty());
        EXPECT_EQ(f.gui, 0);
        EXPECT_EQ(f.failed, 0);
        EXPECT_EQ(lsq_step, 1.0);
    }
    {  // Levenberg-Marquardt with fewer observations than parameters does nothing
        // Three parameters but two residuals, so the system is underdetermined.
        Fixture f(nlsqtest::makeProblem("Under", 3, 2, {1, 1, 1}, 0.0, [](const auto& x, auto& r) {
            r[0] = x[0] + x[1];
            r[1] = x[2];
        }));
        bool called = false;
        lsq_status = 5;
        int gui = 0, failed = 0;
        // The Levenberg-Marquardt routine is replaced by one that only notes that it was called.
        // The status still goes from 5 to 0, so a caller cannot recognise this case by an
        // unchanged status.
        lsq_minimize(kMethodLevenbergMarquardt, 2, 3, 1, 1e-6f, f.gn(),
                     [&](int, int, std::span<const double>, double*, double*, int, int&) { called = true; },
                     f.residual(), f.jacobian(), gui, failed);
        EXPECT_FALSE(called);
        EXPECT_EQ(lsq_status, 0);
    }
}

TEST(LsqDriver, LineSearchOutcomesAndListing) {
    {  // a shift uphill: no evaluation, one -2 call
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        // The product of shift and gradient is 1 * 2 = 2. A positive slope means the sum of
        // squares grows along the shift, so no trial step is worth evaluating. This is reported
        // through lsq_status -1, while failed stays 0.
        lsq_shift = {1.0, 0.0};
        lsq_gradient = {2.0, 0.0};
        int failed = -1;
        lsq_line_search(f.gn(), 2, 1e-6f, 0, failed);
        EXPECT_EQ(f.codes, std::vector<int>{-2});
        EXPECT_EQ(lsq_status, -1);
        EXPECT_EQ(failed, 0);
    }
    {  // a full step that decreases enough: one evaluation, listed on a unit
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        // The null pointers are allowed because the code 0 branch uses neither of them. The result
        // becomes the reference value against which the search judges its trial.
        f.gn()(2, 0, nullptr, nullptr);
        lsq_chi2_previous = lsq_chi2;
        // the Gauss-Newton shift
        int st = 0;
        std::vector<double> b(lsq_residuals.size());
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = -lsq_residuals[i];
        // Solves J^T J s = -J^T r for the shift. The right-hand side -J^T r is returned in
        // lsq_gradient, and the factor -2 below turns it into 2 J^T r, the gradient of the sum of
        // squares.
        linlsq::solve_normal_equations(lsq_jacobian, b, lsq_shift, st, lsq_gradient, &lsq_hessian);
        ASSERT_EQ(st, 0);
        for (double& g : lsq_gradient) g *= -2.0;
        // The direct call above recorded a 0, which must not count as part of the search.
        f.codes.clear();
        const testfiles::TempFolder folder("lsq_line_search");
        const std::string path = folder / "lsq_line_search.txt";
        std::string message;
        ASSERT_EQ(fileutil::unit_open(44, path, fileutil::OpenStatus::Unknown, fileutil::OpenAction::Write,
                                      fileutil::OpenForm::Formatted, message),
                  0);
        int failed = -1;
        lsq_line_search(f.gn(), 2, 1e-6f, 44, failed);
        // Closing the unit before the file is read makes sure that all lines have been written
        // out.
        fileutil::unit_close(44);
        EXPECT_EQ(f.codes, std::vector<int>{1});
        EXPECT_EQ(lsq_status, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(lsq_step, 1.0);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // The total depends on there being a single trial: its row is the last line, and each
        // further trial would add to the count.
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[1], std::string(12, ' ') + std::string(58, '-'));
        EXPECT_EQ(lines[3].substr(0, 42), "   Least squares informations for cycle n.");
        EXPECT_EQ(lines[3].size(), 46u);
        EXPECT_EQ(lines[5], "   Line search");
        EXPECT_EQ(lines[6].substr(0, 33), "   Minimum allowable steplenght: ");
        EXPECT_EQ(lines[6].size(), 45u);
        EXPECT_EQ(lines[8], "     Steplenght          Chisquared         Difference       Info");
        // The row checked below has 68 characters: an indent of 5, columns of 12, 16 and 16 with
        // gaps of 2, then 8 and the 7 letters of "success".
        EXPECT_EQ(lines[10].size(), 5u + 12 + 2 + 16 + 2 + 16 + 8 + 7);
        EXPECT_EQ(lines[10].substr(lines[10].size() - 7), "success");
    }
    {  // a zero shift gives an infinite minimum step: "too small" at the first trial
        Fixture f(nlsqtest::misra1a(250.0, 5e-4));
        f.gn()(2, 0, nullptr, nullptr);
        // With a zero shift the trial point is the current point. Setting the previous value 1
        // lower makes that trial an increase, so it cannot be accepted as a sufficient decrease.
        lsq_chi2_previous = lsq_chi2 - 1.0;
        lsq_shift = {0.0, 0.0};
        // The slope is 0 here, not positive, so the search gets past the uphill test and makes one
        // evaluation before it gives up with -2.
        lsq_gradient = {1.0, 1.0};
        f.codes.clear();
        int failed = -1;
        lsq_line_search(f.gn(), 2, 1e-6f, 0, failed);
        EXPECT_EQ(f.codes, (std::vector<int>{1, -2}));
        EXPECT_EQ(lsq_status, -1);
        EXPECT_EQ(failed, 0);
    }
}

namespace {

// Deterministic pseudo-random numbers in [-1, 1).
struct Lcg {
    unsigned long long s = 12345;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) / double(1ULL << 52) - 1.0;
    }
};

}  // namespace

TEST(LsqSparseNormalEquations, AgreesWithTheDenseSolutionOnARealSizedProblem) {
    const int m = 400, n = 150;
    numutil::MatrixD a(m, n, 0.0);
    Lcg rng;
    for (int i = 0; i < m; ++i) {
        // Three elements per row, with the column index wrapping at n: row 148 fills columns 148,
        // 149 and 5. The main element is at least 1 while the other two add up to at most 0.5,
        // which keeps the system well conditioned.
        const int c = i % n;
        a(i, c) = 2.0 + rng.next();
        a(i, (c + 1) % n) = 0.3 * rng.next();
        a(i, (c + 7) % n) = 0.2 * rng.next();
    }
    std::vector<double> b(static_cast<std::size_t>(m));
    for (double& e : b) e = rng.next();
    std::vector<double> dense(static_cast<std::size_t>(n)), sparse(static_cast<std::size_t>(n), 0.0), rhs(static_cast<std::size_t>(n));
    int st = -9;
    linlsq::solve_normal_equations(a, b, dense, st);
    ASSERT_EQ(st, 0);
    numutil::MatrixD normal;
    // The normal matrix is passed in empty and sized by the call.
    solve_normal_equations_sparse(a, b, sparse, st, rhs, &normal);
    EXPECT_EQ(st, kSparseSolved);
    EXPECT_EQ(normal.rows, n);
    double diff = 0.0, size = 0.0;
    for (int i = 0; i < n; ++i) {
        diff += std::pow(sparse[std::size_t(i)] - dense[std::size_t(i)], 2);
        size += std::pow(dense[std::size_t(i)], 2);
    }
    // The limit applies to the length of the difference relative to the length of the dense
    // solution. It is as wide as 2 percent because the sparse solver iterates to a tolerance.
    EXPECT_LT(std::sqrt(diff / size), 0.02);
}

TEST(LsqSparseNormalEquations, SmallCasesAndReportedFailures) {
    {
        numutil::MatrixD a(3, 2, 0.0);
        a(0, 0) = 1;
        a(1, 1) = 1;
        a(2, 0) = a(2, 1) = 1;
        std::vector<double> b = {1, 2, 3}, x = {0, 0}, rhs(2);
        numutil::MatrixD normal;
        int st = -9;
        solve_normal_equations_sparse(a, b, x, st, rhs, &normal);
        // The normal equations are 2x + y = 4 and x + 2y = 5 with the solution (1, 2). The
        // right-hand side and matrix are sums of small integers and compared exactly; the iterated
        // solution is not.
        EXPECT_EQ(st, 0);
        EXPECT_NEAR(x[0], 1.0, 0.02);
        EXPECT_NEAR(x[1], 2.0, 0.02);
        EXPECT_EQ(rhs, (std::vector<double>{4, 5}));
        EXPECT_EQ(normal.data, (std::vector<double>{2, 1, 1, 2}));
    }
    {  // a zero column: zero diagonal, x unchanged
        numutil::MatrixD a(3, 2, 0.0);
        // Column 2 stays empty, so the diagonal of A^T A is (2, 0) and the second parameter is
        // undetermined.
        a(0, 0) = a(1, 0) = 1;
        std::vector<double> b = {1, 2, 3}, x = {5, 6};
        int st = 0;
        solve_normal_equations_sparse(a, b, x, st);
        EXPECT_EQ(st, kSparseZeroDiagonal);
        EXPECT_EQ(x, (std::vector<double>{5, 6}));
    }
    {  // an ill-conditioned system that 41 iterations cannot solve is reported as such
        const int n = 300;
        numutil::MatrixD a(n, n, 0.0);
        // The exact solution is 1, 2, ..., 300, but A^T b is zero except for a 1 in the last row.
        // A^T A is tridiagonal, so each product with it carries a value only one row further, and
        // a few dozen products cannot reach the first rows.
        for (int i = 0; i < n; ++i) {
            a(i, i) = 1.0;
            if (i > 0) a(i, i - 1) = -1.0;
        }
        std::vector<double> b(static_cast<std::size_t>(n), 1.0), x(static_cast<std::size_t>(n), 0.0);
        int st = 0;
        solve_normal_equations_sparse(a, b, x, st);
        EXPECT_EQ(st, kSparseNotConverged);
        // Even without convergence the result must not contain infinities or NaN.
        for (double e : x) EXPECT_TRUE(std::isfinite(e));
    }
}

TEST(LsqDriver, GaussNewtonWithManyParametersUsesTheSparseSolver) {
    constexpr int n = 100, m = 160;  // constants: the lambdas below need not capture them
    std::vector<double> coeff(std::size_t(m) * 3), target(static_cast<std::size_t>(m));
    Lcg rng;
    for (double& c : coeff) c = rng.next();
    for (double& t : target) t = rng.next();
    auto model = [coeff, target](const auto& x, auto& r) {
        // Rows 100 to 159 use columns 0 to 59 a second time, which makes the system
        // overdetermined. The main coefficient 3 + k[0] lies between 2 and 4 and dominates the
        // other two.
        for (int i = 0; i < m; ++i) {
            const int c = i % n;
            const double* k = &coeff[std::size_t(3 * i)];
            r[i] = (3.0 + k[0]) * x[c] + 0.3 * k[1] * x[(c + 1) % n] + 0.1 * k[2] * x[(c + 3) % n] - target[std::size_t(i)];
        }
    };
    // A linear model: the driver's Dual Jacobian helper holds only 8 parameters, so write J directly.
    Problem pr;
    pr.name = "Linear100";
    pr.p = n;
    pr.m = m;
    pr.x0.assign(std::size_t(n), 0.0);
    pr.residuals = [model](const double* x, double* r) {
        std::vector<double> xv(x, x + n), rv(static_cast<std::size_t>(m));
        model(xv, rv);
        std::copy(rv.begin(), rv.end(), r);
    };
    // The model is linear, so the Jacobian does not depend on x. Its three elements per row must
    // be kept in step with the coefficients in model.
    pr.jacobian = [coeff](const double*, double* j) {
        std::fill(j, j + std::size_t(n) * m, 0.0);
        for (int i = 0; i < m; ++i) {
            const int c = i % n;
            const double* k = &coeff[std::size_t(3 * i)];
            j[i + std::size_t(c) * m] += 3.0 + k[0];
            j[i + std::size_t((c + 1) % n) * m] += 0.3 * k[1];
            j[i + std::size_t((c + 3) % n) * m] += 0.1 * k[2];
        }
    };
    // The fixture receives a copy, so pr can still be used for the comparison at the end.
    Fixture f(pr);
    // All start values are zero, so the fixture has set each scale to its floor of 1e-3; ones suit
    // this problem better.
    for (double& s : lsq_scale) s = 1.0;
    // The matrix is module state and could be left over from an earlier test. Once it is cleared,
    // an order of n afterwards shows that the sparse solver ran.
    sparsemod::bcg_matrix = {};
    f.minimize(kMethodGaussNewton, 20, 1e-4f);
    EXPECT_EQ(sparsemod::bcg_matrix.order, n);
    EXPECT_TRUE(lsq_status >= 1 && lsq_status <= 3) << lsq_status;
    // Against the dense least-squares solution.
    std::vector<double> j(std::size_t(n) * m), r(static_cast<std::size_t>(m)), zero(static_cast<std::size_t>(n), 0.0);
    // For a linear model the residuals at x are r(0) + J x, so the least-squares solution of J x =
    // -r(0) is the minimum that the driver should reach.
    pr.jacobian(zero.data(), j.data());
    pr.residuals(zero.data(), r.data());
    numutil::MatrixD jm(m, n);
    jm.data = j;
    std::vector<double> minusr(r.size()), x(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < r.size(); ++i) minusr[i] = -r[i];
    int st = 0;
    linlsq::solve_normal_equations(jm, minusr, x, st);
    ASSERT_EQ(st, 0);
    // The tolerance allows for the iterative solution of each Gauss-Newton step.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(lsq_params[std::size_t(i)], x[std::size_t(i)], 2e-3) << i;
}

TEST(LsqDriver, AllocationFollowsTheSizesAndUncertaintiesNeedSpareObservations) {
    alloc_lsq_arrays(1, 3, 5);
    lsq_params = {1, 2, 3};
    alloc_lsq_arrays(1, 3, 5);
    EXPECT_EQ(lsq_params, (std::vector<double>{1, 2, 3}));  // same sizes keep their contents
    alloc_lsq_arrays(1, 4, 7);
    EXPECT_EQ(lsq_params.size(), 4u);
    EXPECT_EQ(lsq_jacobian.rows, 7);
    EXPECT_EQ(lsq_jacobian.cols, 4);
    EXPECT_EQ(lsq_hessian.rows, 4);
    alloc_lsq_arrays(0, 0, 0);
    EXPECT_TRUE(lsq_params.empty());
    alloc_funcls_arrays(1, 6);
    EXPECT_EQ(lsq_residuals.size(), 6u);
    EXPECT_EQ(lsq_weights.size(), 6u);
    alloc_funcls_arrays(0, 0);
    EXPECT_TRUE(lsq_residuals.empty());

    // esd for y = a + b t on four points
    numutil::MatrixD j(4, 2);
    std::vector<double> r = {0.1, -0.2, 0.15, -0.05};
    for (int i = 0; i < 4; ++i) {
        j(i, 0) = 1.0;
        j(i, 1) = double(i);
    }
    // lsq_parameter_esd takes the sum of squares from the module variable, not from r, so it has
    // to be set first. Here it is 0.01 + 0.04 + 0.0225 + 0.0025 = 0.075.
    lsq_chi2 = 0.0;
    for (double e : r) lsq_chi2 += e * e;
    std::vector<double> esd(2);
    int st = -9;
    lsq_parameter_esd(j, r, 2, esd, st);
    EXPECT_EQ(st, 0);
    // (J^T J)^-1 = [[14, -6], [-6, 4]] / 20
    EXPECT_NEAR(esd[0], std::sqrt(lsq_chi2 * 0.7 / 2.0), 1e-14);
    EXPECT_NEAR(esd[1], std::sqrt(lsq_chi2 * 0.2 / 2.0), 1e-14);
    std::vector<double> two = {0.1, 0.2};
    numutil::MatrixD j2(2, 2, 0.0);
    j2(0, 0) = j2(1, 1) = 1.0;
    // Two observations for two parameters leave nothing to divide by, so the status is -1 and the
    // earlier values in esd are replaced by zeros.
    lsq_parameter_esd(j2, two, 2, esd, st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(esd, (std::vector<double>{0.0, 0.0}));

    // Module arrays smaller than the sizes a method is given are refused.
    alloc_lsq_arrays(1, 2, 3);
    int gui = 0, failed = 0;
    // The size 5 exceeds both allocated sizes, 2 and 3. The routines passed are empty, so the size
    // check has to stop the run before the first evaluation.
    EXPECT_THROW(lsq_nl2sol(3, 5, {}, {}, gui, failed), numutil::FatalStop);
    alloc_lsq_arrays(0, 0, 0);
}

TEST(LsqDriver, MatrixListingHasItsTitleAndBothBlocks) {
    alloc_lsq_arrays(1, 2, 2);
    lsq_labels = {"a", "b"};
    // The matrix is symmetric, so the listing does not depend on whether it is stored by rows or
    // by columns.
    lsq_hessian.data = {2.0, 0.5, 0.5, 3.0};
    lsq_gradient = {0.25, -1.0};
    const testfiles::TempFolder folder("lsq_matrices");
    const std::string path = folder / "lsq_matrices.txt";
    std::string message;
    ASSERT_EQ(fileutil::unit_open(45, path, fileutil::OpenStatus::Unknown, fileutil::OpenAction::Write,
                                  fileutil::OpenForm::Formatted, message),
              0);
    print_lsq_matrices(45);
    fileutil::unit_close(45);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Released before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    alloc_lsq_arrays(0, 0, 0);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    // The title has 22 characters and is centred in 80 columns: (80 - 22) / 2 = 29.
    EXPECT_EQ(lines[1].find("Least squares matrices"), 29u);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("Hessian matrix"), std::string::npos);
    EXPECT_NE(all.find("Gradient vector"), std::string::npos);
    // The blanks on both sides make sure that a whole number with six decimals is matched, not a
    // part of a longer one.
    EXPECT_NE(all.find(" 3.000000 "), std::string::npos);
    EXPECT_NE(all.find(" -1.000000 "), std::string::npos);
}
