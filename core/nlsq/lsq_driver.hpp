// Nonlinear least-squares driver of the core: the module state that a
// refinement of n parameters against m observations works on, and the
// dispatcher to its three methods (1 NL2SOL, 2 Levenberg-Marquardt through
// MINPACK's lmder, 3 Gauss-Newton with a backtracking line search), the
// sparse normal equations of large Gauss-Newton problems, the parameter
// uncertainties and the matrix listing.
//
// Arrays are 0-based; matrices are numutil::MatrixD (column by column).
// Module arrays smaller than the sizes a method is given stop the call with
// numutil::FatalStop before anything is evaluated.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/nlsq/nl2sol.hpp"
#include "core/numerics/matrix.hpp"

namespace nlsq {

// ---- Module state -------------------------------------------------------------

extern std::vector<double> lsq_residuals;  // m weighted residuals w (target - calculated)
extern std::vector<double> lsq_weights;    // m weights 1/sigma
extern numutil::MatrixD lsq_jacobian;      // m x n derivatives of the weighted residuals
extern std::vector<double> lsq_params;     // n parameters
extern std::vector<double> lsq_scale;      // n typical magnitudes
extern std::vector<std::string> lsq_labels;  // n names (40 characters)
extern std::vector<double> lsq_shift;      // n: the Gauss-Newton shift
extern std::vector<double> lsq_gradient;   // n: 2 J^T r after a Gauss-Newton solve
extern numutil::MatrixD lsq_hessian;       // n x n: 2 J^T J after a Gauss-Newton solve
extern double lsq_chi2;                    // sum r^2 at the current (or trial) parameters
extern double lsq_chi2_previous;           // chi-square at the start of the line search
extern double lsq_step;                    // step length along the shift
extern int lsq_cycle_count;                // Gauss-Newton cycles started in the process
extern int lsq_status;                     // outcome of the last run (per method)
extern std::array<int, 2> lsq_user_flags;  // NL2SOL: (stop flag, last front-end request)

/// Mode 1 sizes lsq_residuals and lsq_weights to m; any other mode releases them.
void alloc_funcls_arrays(int mode, int m);
/// Mode 1 allocates the seven parameter arrays for n parameters and m
/// observations (an array of another size is made anew; one of the right
/// size keeps its contents); any other mode releases them.
void alloc_lsq_arrays(int mode, int n, int m);

// ---- The problem's routines ----------------------------------------------------

/// Gauss-Newton routine: (n, code, cycle, status); cycle and status are
/// null where the code does not pass them.  Codes: -1 before the first
/// cycle, 5 start of a cycle, 0 evaluate r, J and chi-square, 1 chi-square at
/// params + step * shift (status 0 on success), -2 trial step given up,
/// 3 after a line search (status: 0 accept, 2 give up the run, other retry),
/// 4 the run is given up, 2 end of a cycle (cycle number).
using GnRoutine = std::function<void(int n, int code, int* cycle, int* status)>;
/// MINPACK's lmder problem routine: iflag 1 fvec at x, 2 fjac at x, 0 a
/// progress call; a negative iflag ends the run.
using LmRoutine = std::function<void(int m, int n, std::span<const double> x, double* fvec, double* fjac,
                                     int ldfjac, int& iflag)>;

// ---- Methods --------------------------------------------------------------------

inline constexpr int kMethodNl2sol = 1;
inline constexpr int kMethodLevenbergMarquardt = 2;
inline constexpr int kMethodGaussNewton = 3;

void lsq_minimize(int method, int m, int n, int max_cycles, float tolerance, const GnRoutine& gn_routine,
                  const LmRoutine& lm_routine, const ResidualRoutine& residual_routine,
                  const JacobianRoutine& jacobian_routine, int& gui_request, int& failed);
void lsq_nl2sol(int m, int n, const ResidualRoutine& residual_routine, const JacobianRoutine& jacobian_routine,
                int& gui_request, int& failed);
void lsq_levenberg_marquardt(const LmRoutine& lm_routine, int n, int m, int scaling_mode);
void lsq_gauss_newton(const GnRoutine& gn_routine, int n, int max_cycles, float tolerance, int& gui_request,
                      int& failed);

/// Backtracking line search along lsq_shift; lists its trials on `unit`
/// when unit >= 1.  failed is 1 when no acceptable step was found.
void lsq_line_search(const GnRoutine& gn_routine, int n, float tolerance, int unit, int& failed);

// ---- Normal equations, uncertainties, listing ------------------------------------

/// Status values of solve_normal_equations_sparse.
inline constexpr int kSparseSolved = 0;
inline constexpr int kSparseZeroDiagonal = -1;  // x unchanged
inline constexpr int kSparseNotConverged = -2;  // x holds the last iterate
inline constexpr int kSparseNotFinite = -3;     // x unchanged

/// (A^T A) x = A^T b solved iteratively (biconjugate gradients, relative
/// residual 0.01, at most 41 iterations) on A^T A without its elements of
/// magnitude <= 1e-6, from the start vector x.  With normal given, rhs and
/// *normal receive A^T b and A^T A.
void solve_normal_equations_sparse(const numutil::MatrixD& a, std::span<const double> b, std::span<double> x,
                                   int& status, std::span<double> rhs = {}, numutil::MatrixD* normal = nullptr);

/// esd(i) = sqrt(lsq_chi2 C(i,i) / (m - n)), C = (J^T J)^-1; status -1 and
/// zeros when J^T J is singular or there are no more observations than
/// parameters.
void lsq_parameter_esd(const numutil::MatrixD& j, std::span<const double> r, int n, std::span<double> esd,
                       int& status);
/// Lists lsq_hessian and lsq_gradient on `unit`.
void print_lsq_matrices(int unit);

}  // namespace nlsq
