// Nonlinear least-squares driver: module state, the three methods, the
// Gauss-Newton line search, sparse normal equations, uncertainties and the
// matrix listing.

#include "core/nlsq/lsq_driver.hpp"

#include <cminpack.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/minimise/convergence.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/sparse.hpp"
#include "core/util/linlsq.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/printers.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace nlsq {

// Fits parameters by least squares on one shared set of module arrays, with lsq_minimize choosing
// between NL2SOL, MINPACK's lmder and a Gauss-Newton loop. The parameter arrays have to be sized
// before a method runs, since the methods check sizes but do not allocate. In a Gauss-Newton cycle
// the problem's routine fills residuals, Jacobian and chi-square, the normal equations turn them
// into shift, gradient and Hessian, and the line search varies lsq_step while the routine answers
// in lsq_chi2. Because this state is global, two runs must not overlap.
std::vector<double> lsq_residuals;
std::vector<double> lsq_weights;
numutil::MatrixD lsq_jacobian;
std::vector<double> lsq_params;
std::vector<double> lsq_scale;
std::vector<std::string> lsq_labels;
std::vector<double> lsq_shift;
std::vector<double> lsq_gradient;
numutil::MatrixD lsq_hessian;
double lsq_chi2 = 0.0;
double lsq_chi2_previous = 0.0;
double lsq_step = 1.0;
int lsq_cycle_count = 0;
int lsq_status = 0;
std::array<int, 2> lsq_user_flags{0, 0};

namespace {

// Tested on release: arrays sized by other code while this is false are left alone by
// alloc_lsq_arrays.
bool lsqArraysAllocated = false;
bool funclsArraysAllocated = false;

// Single-precision constants of the Gauss-Newton method, used as doubles.
const double kTenth = double(0.1f);
// Share of the decrease predicted by the initial slope that a trial step must deliver; kTenth is
// the smallest factor between successive steps.
const double kAlpha = double(1.0e-4f);

[[noreturn]] void size_error(const std::string& what) {
    numutil::fatal_stop("lsq: ", what, "program terminated by lsq");
}

// The size is compared as a signed number, so a negative need passes; as unsigned, -1 would become
// a huge requirement.
void need_size(const char* name, std::size_t have, long long need) {
    if ((long long)have < need)
        size_error(std::string(name) + " has " + std::to_string(have) + " elements, " + std::to_string(need) +
                  " needed");
}

void need_parameters(int n) {
    need_size("lsq_params", lsq_params.size(), n);
    need_size("lsq_scale", lsq_scale.size(), n);
}

}  // namespace

// Vectors that already have m elements keep their values, so repeating the call does not wipe
// them. A negative m counts as 0.
void alloc_funcls_arrays(int mode, int m) {
    if (mode == 1) {
        const std::size_t size = std::size_t(std::max(m, 0));
        if (lsq_residuals.size() != size) lsq_residuals.assign(size, 0.0);
        if (lsq_weights.size() != size) lsq_weights.assign(size, 0.0);
        funclsArraysAllocated = size > 0;
        return;
    }
    // Residuals sized without this function are released too, because the early return needs both
    // a false flag and an empty vector.
    if (!funclsArraysAllocated && lsq_residuals.empty()) return;
    lsq_residuals.clear();
    lsq_weights.clear();
    funclsArraysAllocated = false;
}

void alloc_lsq_arrays(int mode, int n, int m) {
    if (mode == 1) {
        n = std::max(n, 0);
        m = std::max(m, 0);
        const std::size_t sn = std::size_t(n);
        // An array of another size is made anew: routines of the problem
        // index them by the new n and m.
        if (lsq_gradient.size() != sn) lsq_gradient.assign(sn, 0.0);
        if (lsq_hessian.rows != n || lsq_hessian.cols != n) lsq_hessian.resize(n, n, 0.0);
        if (lsq_shift.size() != sn) lsq_shift.assign(sn, 0.0);
        if (lsq_labels.size() != sn) lsq_labels.assign(sn, std::string(40, ' '));
        if (lsq_jacobian.rows != m || lsq_jacobian.cols != n) lsq_jacobian.resize(m, n, 0.0);
        if (lsq_params.size() != sn) lsq_params.assign(sn, 0.0);
        // Typical magnitudes start at 1, not 0, because the NL2SOL and lmder set-ups divide by
        // them and the line search uses them as the floor of a denominator.
        if (lsq_scale.size() != sn) lsq_scale.assign(sn, 1.0);
        lsqArraysAllocated = true;
        return;
    }
    if (!lsqArraysAllocated) return;
    lsq_gradient.clear();
    lsq_hessian.resize(0, 0);
    lsq_shift.clear();
    lsq_labels.clear();
    lsq_jacobian.resize(0, 0);
    lsq_params.clear();
    lsq_scale.clear();
    lsqArraysAllocated = false;
}

// An unknown method number returns with failed 0 and nothing evaluated. max_cycles and tolerance
// reach only Gauss-Newton. Levenberg-Marquardt sets neither failed nor gui_request, so its outcome
// has to be read from lsq_status.
void lsq_minimize(int method, int m, int n, int max_cycles, float tolerance, const GnRoutine& gn_routine,
                  const LmRoutine& lm_routine, const ResidualRoutine& residual_routine,
                  const JacobianRoutine& jacobian_routine, int& gui_request, int& failed) {
    failed = 0;
    gui_request = int(GuiRequest::None);
    lsq_step = 1.0;
    switch (method) {
        case kMethodNl2sol: lsq_nl2sol(m, n, residual_routine, jacobian_routine, gui_request, failed); break;
        // The order is n, m here, the reverse of lsq_nl2sol. Mode 2 makes lmder use the scaling
        // built from lsq_scale instead of computing its own.
        case kMethodLevenbergMarquardt: lsq_levenberg_marquardt(lm_routine, n, m, 2); break;
        case kMethodGaussNewton: lsq_gauss_newton(gn_routine, n, max_cycles, tolerance, gui_request, failed); break;
        default: break;
    }
}

// failed is input as well as output: it is handed to NL2SOL as the stop flag, and a value above 0
// ends the run after a residual evaluation. lsq_status receives NL2SOL's own return code.
void lsq_nl2sol(int m, int n, const ResidualRoutine& residual_routine, const JacobianRoutine& jacobian_routine,
                int& gui_request, int& failed) {
    need_parameters(n);
    const int mm = std::max(m, 0), nn = std::max(n, 0);
    std::vector<int> iv(std::size_t(nl2sol_iv_length(nn)), 0);
    std::vector<double> v(std::size_t(nl2sol_v_length(mm, nn)), 0.0);
    const int d1 = nl2sol_d_index(mm, nn);
    // nl2sol_d_index counts from 1, hence d1 - 1. A typical magnitude of 200 gives a scale of
    // 0.005, which makes shifts of differently sized parameters comparable.
    for (int i = 0; i < nn; ++i) v[std::size_t(d1 - 1 + i)] = 1.0 / lsq_scale[std::size_t(i)];
    iv[0] = 0;
    lsq_user_flags[0] = failed;
    nl2sol(m, n, std::span<double>(lsq_params.data(), std::size_t(nn)), residual_routine, jacobian_routine, nullptr,
           iv, v, lsq_user_flags);
    failed = lsq_user_flags[0];
    gui_request = lsq_user_flags[1];
    lsq_status = iv[0];
}

namespace {

// Carries the std::function through lmder's untyped user pointer; a stack object suffices because
// lmder calls back only while it runs.
struct LmContext {
    const LmRoutine* routine;
};

// iflag arrives by value but goes to the routine by reference, so a negative value set there is
// returned and makes lmder stop.
int lm_callback(void* p, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    const auto* ctx = static_cast<const LmContext*>(p);
    (*ctx->routine)(m, n, std::span<const double>(x, std::size_t(n)), fvec, fjac, ldfjac, iflag);
    return iflag;
}

}  // namespace

// Works in place on the module arrays. With no parameters, or fewer observations than parameters,
// info stays 0 and lsq_status becomes 0 without an evaluation.
void lsq_levenberg_marquardt(const LmRoutine& lm_routine, int n, int m, int scaling_mode) {
    std::vector<double> diag(lsq_scale.size());
    for (std::size_t i = 0; i < diag.size(); ++i) diag[i] = 1.0 / lsq_scale[i];
    int info = 0;
    if (n > 0 && m >= n) {
        need_parameters(n);
        need_size("lsq_residuals", lsq_residuals.size(), m);
        // More rows than m are allowed, because the row count is passed to lmder as the leading
        // dimension.
        if (lsq_jacobian.rows < m || lsq_jacobian.cols < n)
            size_error("lsq_jacobian is " + std::to_string(lsq_jacobian.rows) + " x " +
                      std::to_string(lsq_jacobian.cols) + ", " + std::to_string(m) + " x " + std::to_string(n) +
                      " needed");
        LmContext ctx{&lm_routine};
        const std::size_t sn = static_cast<std::size_t>(n), sm = static_cast<std::size_t>(m);
        std::vector<int> ipvt(sn);
        std::vector<double> qtf(sn), wa1(sn), wa2(sn), wa3(sn), wa4(sm);
        int nfev = 0, njev = 0;
        // The 1e-6 tolerances apply to the sum of squares and the parameters; the gradient
        // tolerance is 0. The evaluation limit grows with n: 3 parameters allow 400.
        info = lmder(lm_callback, &ctx, m, n, lsq_params.data(), lsq_residuals.data(), lsq_jacobian.data.data(),
                     lsq_jacobian.rows, 1.0e-6, 1.0e-6, 0.0, 100 * (n + 1), diag.data(), scaling_mode, 100.0, 1,
                     &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
    }
    // Code 8 means the residuals are orthogonal to the Jacobian columns to machine precision,
    // which counts as convergence here. The evaluation limit (5) and a user stop (negative) give
    // lsq_status 0.
    if (info == 8) info = 4;
    lsq_status = (info >= 1 && info <= 4) ? 1 : 0;
}

void solve_normal_equations_sparse(const numutil::MatrixD& a, std::span<const double> b, std::span<double> x,
                                   int& status, std::span<double> rhs, numutil::MatrixD* normal) {
    const int m = a.rows, n = a.cols;
    need_size("b", b.size(), m);
    need_size("x", x.size(), n);
    if (normal) need_size("rhs", rhs.size(), n);
    std::vector<double> c(std::size_t(n), 0.0);
    numutil::MatrixD nm(n, n, 0.0);
    for (int k = 0; k < n; ++k) {
        const double* ak = a.column(k);
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += ak[i] * b[std::size_t(i)];
        c[std::size_t(k)] = s;
        // A^T A is symmetric, so l <= k is enough and both halves are written.
        for (int l = 0; l <= k; ++l) {
            const double* al = a.column(l);
            double t = 0.0;
            for (int i = 0; i < m; ++i) t += ak[i] * al[i];
            nm(k, l) = t;
            nm(l, k) = t;
        }
    }
    // Copied before small elements are dropped, so the caller gets the full matrix while the
    // solver works on the thinned one.
    if (normal) {
        std::copy(c.begin(), c.end(), rhs.begin());
        *normal = nm;
    }
    // linbcg is given no matrix argument, so the shared bcg_matrix must be filled before it is
    // called.
    sparsemod::sprsin_dp(nm, 1.0e-6, sparsemod::bcg_matrix);
    std::vector<double> start(x.begin(), x.begin() + n);
    int iter = 0;
    double err = 0.0;
    int bcg = 0;
    sparsemod::linbcg(c, x.first(std::size_t(n)), 1, 0.01, 40, iter, err, bcg);
    switch (bcg) {
        case sparsemod::kBcgConverged: status = kSparseSolved; break;
        case sparsemod::kBcgZeroDiagonal: status = kSparseZeroDiagonal; break;
        case sparsemod::kBcgNotConverged: status = kSparseNotConverged; break;
        default:
            // A solve that broke down leaves no usable iterate.
            std::copy(start.begin(), start.end(), x.begin());
            status = kSparseNotFinite;
            break;
    }
}

namespace {

std::string line_search_row(double step, double chi2, double diff, const char* info) {
    std::string row = "     " + numfmt::edit_g(step, 12, 4) + "  " + numfmt::edit_e(chi2, 16, 4) + "  " +
                      numfmt::edit_g(diff, 16, 4);
    if (info) row += std::string(8, ' ') + info;
    return row;
}

}  // namespace

// Tries params + lsq_step * lsq_shift from the full step downwards. Needs shift, gradient and
// lsq_chi2_previous from the same point. An uphill direction or a step below the minimum sets
// lsq_status to -1 but leaves failed 0; a NaN, a refused trial or too many trials also sets failed
// to 1.
void lsq_line_search(const GnRoutine& gn_routine, int n, float tolerance, int unit, int& failed) {
    auto put = [&](const std::string& line) {
        if (unit >= 1) fileutil::unit_write_line(unit, line);
    };
    failed = 0;
    lsq_status = 0;
    const int ns = std::max(n, 0);
    need_size("lsq_shift", lsq_shift.size(), ns);
    need_parameters(ns);
    double test = -DBL_MAX;
    for (int i = 0; i < ns; ++i) {
        const std::size_t k = std::size_t(i);
        const double t = std::fabs(lsq_shift[k]) / std::max(std::fabs(lsq_params[k]), lsq_scale[k]);
        if (t > test) test = t;
    }
    // Step at which the largest relative shift equals the tolerance: a shift of 0.1 on a parameter
    // of 2.0 (scale 1) gives 0.05, and a tolerance of 0.001 then gives 0.02.
    const double lamin = double(float(double(tolerance) / test));
    double lam = 1.0;
    lsq_step = 1.0;
    if (unit >= 1) {
        put("");
        put(std::string(12, ' ') + std::string(58, '-'));
        put("");
        put("   " + std::string("Least squares informations for cycle n. ").substr(0, 39) +
            numfmt::edit_i(lsq_cycle_count, 4));
        put("");
        put("   Line search");
        put("   Minimum allowable steplenght: " + numfmt::edit_g(lamin, 12, 4));
        put("");
        put("     Steplenght          Chisquared         Difference       Info");
        put("");
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < lsq_gradient.size() && i < lsq_shift.size(); ++i) sum += lsq_gradient[i] * lsq_shift[i];
    // Derivative of chi-square along the shift at step 0; the gradient must already carry its
    // factor 2.
    const double slope = double(float(sum));
    const double f0 = lsq_chi2_previous;
    if (slope > 0.0) {
        put(" WARNING, initslope= " + numfmt::edit_g(slope, 15, 7));
        gn_routine(n, -2, nullptr, nullptr);
        lsq_status = -1;
        return;
    }
    bool first = true;
    double lam2 = 0.0, f2 = 0.0;
    for (int k = 0;; ++k) {
        int cb = 0;
        gn_routine(n, 1, nullptr, &cb);
        const double f = lsq_chi2;
        // k is 20 at the 21st trial, which ends the search whatever its chi-square. cb starts at
        // 0, so a routine that leaves it alone reports success.
        if (k > 19 || std::isnan(float(f)) || cb != 0) break;
        // With f0 = 100, slope = -50 and lam = 1, f must be at most about 99.995, so a tie is
        // refused unless the slope is zero.
        if (f <= f0 + kAlpha * lam * slope) {
            put(line_search_row(lam, f, f - f0, "success"));
            return;
        }
        if (lamin > lam) {
            put(line_search_row(lam, f, f - f0, "too small"));
            gn_routine(n, -2, nullptr, nullptr);
            lsq_status = -1;
            // A zero shift makes params + step * shift the starting point again. failed stays 0,
            // so lsq_gauss_newton retries only if code 3 asks for it.
            std::fill(lsq_shift.begin(), lsq_shift.end(), 0.0);
            return;
        }
        double tmplam = 0.0;
        if (first) {
            // Minimum of the parabola with value f0 and the given slope at 0 and value f at 1,
            // hence valid for the first trial only. With f0 = 100, slope = -50 and f = 110 it is
            // 50 / 120 = 0.417.
            tmplam = -slope / (2.0 * (f - (f0 + slope)));
            put(line_search_row(lam, f, f - f0, nullptr));
            put(line_search_row(tmplam, f, f - f0, "quadric"));
        } else {
            // r1 and r2 are what the last two trials add to the straight line f0 + lam * slope.
            // Fitting a lam^3 + b lam^2 to them gives a cubic whose minimum is the next step.
            const float r1 = float(f - (f0 + lam * slope));
            const float r2 = float(f2 - (lam2 * slope + f0));
            const float c1 = float(1.0 / (lam * lam)), c2 = float(-1.0 / (lam2 * lam2));
            const float c3 = float(-lam2 / (lam * lam)), c4 = float(lam / (lam2 * lam2));
            const float b1 = r1 * c1 + r2 * c2;
            const float b2 = c3 * r1 + c4 * r2;
            const double a = double(b1) / (lam - lam2);
            const double b = double(b2) / (lam - lam2);
            // Without a cubic term the curve is a parabola, and the general formula would divide
            // by about zero.
            if (std::fabs(a) <= 2.220446049250313e-16)
                tmplam = -slope / (2.0 * b);
            else
                tmplam = (-b + std::sqrt(b * b - 3.0 * a * slope)) / (3.0 * a);
            put(line_search_row(tmplam, f, f - f0, "cubic"));
            // A negative discriminant ends here; the comparison below is false for NaN and would
            // let it through as the step.
            if (std::isnan(tmplam)) {
                lsq_status = -1;
                failed = 1;
                return;
            }
        }
        tmplam = double(float(tmplam));
        double newlam = tmplam;
        // Limits the cut to a factor of ten: lam = 1 with a fitted 0.03 goes on with 0.1. A
        // negative fitted step is replaced the same way.
        if (kTenth * lam >= tmplam) {
            newlam = kTenth * lam;
            put(line_search_row(newlam, f, f - f0, "modified"));
        }
        // The trial just judged becomes the second point of the next cubic, so it is saved before
        // lam changes.
        lam2 = double(float(lam));
        f2 = double(float(f));
        lam = newlam;
        lsq_step = lam;
        first = false;
    }
    put("WARNING, cannot find step length. step_length=0.0, chi2=" + numfmt::edit_g(lsq_chi2, 14, 6));
    lsq_status = -1;
    failed = 1;
}

// Code -1 is sent even when max_cycles is below 1. When the cycle limit alone ends the run,
// lsq_status is still 0.
void lsq_gauss_newton(const GnRoutine& gn_routine, int n, int max_cycles, float tolerance, int& gui_request,
                      int& failed) {
    failed = 0;
    gn_routine(n, -1, nullptr, nullptr);
    if (max_cycles < 1) return;
    const int ns = std::max(n, 0);
    need_parameters(ns);
    need_size("lsq_shift", lsq_shift.size(), ns);
    need_size("lsq_gradient", lsq_gradient.size(), ns);
    double saved = lsq_step;
    for (int cycle = 1;; ++cycle) {
        ++lsq_cycle_count;
        gn_routine(n, 5, nullptr, nullptr);
        gn_routine(n, 0, nullptr, nullptr);
        if (lsq_jacobian.cols != ns || (std::size_t)lsq_jacobian.rows > lsq_residuals.size())
            size_error("lsq_jacobian is " + std::to_string(lsq_jacobian.rows) + " x " +
                      std::to_string(lsq_jacobian.cols) + " for " + std::to_string(lsq_residuals.size()) +
                      " residuals and " + std::to_string(ns) + " parameters");
        std::vector<double> b(std::size_t(lsq_jacobian.rows));
        // The shift solves J d = -r in the least-squares sense: r = 1 and J = 3 give d = -1/3,
        // which brings the linearised residual to 0.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = -lsq_residuals[i];
        int solveStatus = 0;
        std::span<double> shift(lsq_shift.data(), std::size_t(ns)), grad(lsq_gradient.data(), std::size_t(ns));
        if (ns < 100) {
            linlsq::solve_normal_equations(lsq_jacobian, b, shift, solveStatus, grad, &lsq_hessian);
        } else {
            // The iterative solver starts from what lsq_shift holds, so it is preset, here with
            // the current parameters.
            std::copy(lsq_params.begin(), lsq_params.begin() + ns, lsq_shift.begin());
            solve_normal_equations_sparse(lsq_jacobian, b, shift, solveStatus, grad, &lsq_hessian);
        }
        // The solver gives J^T b = -J^T r and J^T J; the factors turn them into derivatives of sum
        // r^2. For r = 1 and J = 3, -3 becomes 6 and 9 becomes 18, and the slope 6 * (-1/3) = -2
        // is downhill.
        for (double& g : lsq_gradient) g *= -2.0;
        for (double& h : lsq_hessian.data) h *= 2.0;
        // An iterate of the sparse solver that missed its tolerance is still
        // a usable shift (the line search judges it); a breakdown is not.
        if (solveStatus < 0 && solveStatus != kSparseNotConverged) {
            lsq_status = -2;
            return;
        }
        // Saved before the search, because its trials overwrite lsq_chi2.
        lsq_chi2_previous = lsq_chi2;
        bool failure = false;
        // Up to five searches, with the shift cut to a tenth after a refusal, so the fifth works
        // on 1e-4 of the original. A code 3 status of 2 gives up at once.
        for (int k = 1; k <= 5; ++k) {
            saved = lsq_step;
            int lsFailed = 0;
            lsq_line_search(gn_routine, n, tolerance, 0, lsFailed);
            int cb = 0;
            gn_routine(n, 3, nullptr, &cb);
            const int s = lsFailed + cb;
            if (s == 0) break;
            if (cb == 2) {
                failure = true;
                break;
            }
            for (double& d : lsq_shift) d *= kTenth;
            // After the fifth refusal a positive status gives up the run and a negative sum keeps
            // the reduced shift; otherwise the old step returns with a zero shift.
            if (k == 5) {
                if (cb > 0) {
                    failure = true;
                    break;
                }
                if (s < 0) break;
                lsq_step = saved;
                std::fill(lsq_shift.begin(), lsq_shift.end(), 0.0);
                gn_routine(n, -2, nullptr, nullptr);
            }
        }
        if (failure) {
            lsq_step = saved;
            int status = 0;
            gn_routine(n, 4, nullptr, &status);
            failed = 1;
            gui_request = int(poll_gui_request());
            return;
        }
        // Convergence is judged only after an accepted step; a -1 from the line search skips the
        // report and ends the run below.
        if (lsq_status == 0) {
            const std::size_t sn = static_cast<std::size_t>(ns);
            std::vector<float> p(sn), g(sn), d(sn);
            for (std::size_t i = 0; i < sn; ++i) {
                p[i] = float(lsq_params[i]);
                g[i] = float(lsq_gradient[i]);
                d[i] = float(lsq_shift[i]);
            }
            minimise::lsq_convergence_report(tolerance, float(lsq_chi2), p, g, d, lsq_status, 0);
        }
        // The routine gets a copy, so writing through the pointer cannot disturb the loop count.
        int c = cycle;
        gn_routine(n, 2, &c, nullptr);
        const GuiRequest request = poll_gui_request();
        gui_request = int(request);
        if (lsq_status != 0 || ends_run(request) || cycle == max_cycles) return;
    }
}

// The solution x is discarded; the solver is called for the inverse in c. lsq_chi2 is read from
// the module, not summed from r, so it must belong to the same point as j.
void lsq_parameter_esd(const numutil::MatrixD& j, std::span<const double> r, int n, std::span<double> esd,
                       int& status) {
    const int m = int(r.size());
    const int cols = j.cols;
    need_size("esd", esd.size(), cols);
    std::vector<double> minus(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) minus[i] = -r[i];
    std::vector<double> x(std::size_t(cols), 0.0);
    numutil::MatrixD c;
    status = -1;
    if (m > n) linlsq::solve_normal_equations(j, minus, x, status, {}, nullptr, true, &c);
    if (status == 0) {
        const double factor = 1.0 / double(m - n);
        // Chi-square 8, 6 observations, 2 parameters and c(i,i) = 0.5 give sqrt(8 * 0.5 / 4) = 1.
        for (int i = 0; i < n && i < cols; ++i) esd[std::size_t(i)] = std::sqrt(lsq_chi2 * c(i, i) * factor);
        return;
    }
    // Other failure codes are folded into -1; the zeros then mean unknown, not exact.
    status = -1;
    for (int i = 0; i < cols; ++i) esd[std::size_t(i)] = 0.0;
}

// Of the three methods here, lsq_gauss_newton is the one that fills these arrays itself from its
// solve.
void print_lsq_matrices(int unit) {
    fileutil::unit_write_line(unit, "");
    fileutil::unit_write_line(unit, textutil::center_text("Least squares matrices", 80));
    printers::print_labelled_matrix(lsq_hessian, lsq_labels, 7, unit, "Hessian matrix");
    printers::print_labelled_vector(lsq_gradient, lsq_labels, 7, unit, "Gradient vector");
}

}  // namespace nlsq
