// NL2SOL adaptive nonlinear least squares (Dennis, Gay and Welsch,
// ACM TOMS Algorithm 573): finds x minimising f(x) = 1/2 sum r_i(x)^2.
//
// The caller owns the work arrays iv and v (lengths nl2sol_iv_length(p) and
// nl2sol_v_length(n, p) at least), sets iv[0] = 0 for the default settings
// (or 12 with its own parameters) and calls a driver; on return iv[0] is the
// return code: 3 x-convergence, 4 relative function convergence, 5 both,
// 6 absolute function convergence, 7 singular convergence, 8 false
// convergence, 9 evaluation limit, 10 iteration limit, 13 residuals not
// computable at the start, 14 bad assessment input, 15 Jacobian not
// computable, 16 bad sizes, 17 sizes changed, 18 bad inits, 19-45 a V
// parameter out of range, 50 bad iv[0], 87.. a jtol entry not positive.
// A run that ended can be continued by calling again with the same arrays.
//
// Arrays too short for n and p, or too few user integers, stop the call
// with numutil::FatalStop before anything is written.
#pragma once

#include <functional>
#include <span>

#include "core/nlsq/gui_request.hpp"
#include "core/nlsq/nl2sol_work.hpp"

namespace nlsq {

/// Residuals r (n) at x; nf is the evaluation number, set to 0 or less when
/// r cannot be computed at x.  uiparm is the caller's integer array (may be
/// null under nl2sno).
using ResidualRoutine =
    std::function<void(int n, int p, std::span<const double> x, int& nf, std::span<double> r, int* uiparm)>;
/// Jacobian (n x p, by columns) at x; nf is the number of the residual
/// evaluation made at x; set it to 0 when J cannot be computed.
using JacobianRoutine =
    std::function<void(int n, int p, std::span<const double> x, int& nf, std::span<double> j, int* uiparm)>;

/// Driver with the caller's Jacobian.  uiparm (at least two elements): a
/// value above 0 in uiparm[0] after a residual evaluation stops the run at
/// once; uiparm[1] receives the front end's request code after every
/// residual evaluation (1 and 2 stop the run, 3 and 0 let it go on).
/// `reserved` is not used.
void nl2sol(int n, int p, std::span<double> x, const ResidualRoutine& calcr, const JacobianRoutine& calcj,
            const void* reserved, std::span<int> iv, std::span<double> v, std::span<int> uiparm);

/// Driver with a forward-difference Jacobian; the covariance, when asked
/// for, is formed from residual differences.
void nl2sno(int n, int p, std::span<double> x, const ResidualRoutine& calcr, std::span<int> iv,
            std::span<double> v, std::span<int> uiparm = {});

/// The front end's pending request, polled by nl2sol after each residual
/// evaluation; the source gives the code it was posted with.  Without a
/// source installed (no window) it is always None.
using GuiRequestSource = std::function<int()>;
void set_gui_request_source(GuiRequestSource source);
GuiRequest poll_gui_request();

}  // namespace nlsq
