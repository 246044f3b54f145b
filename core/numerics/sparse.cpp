/*
 * Stores square matrices as coordinate lists, multiplies vectors by them or their transposes, and
 * solves linear systems by biconjugate gradients. Templates in the unnamed namespace hold the
 * arithmetic, and the exported _sp and _dp functions supply the precision, the size-check tag and
 * the scatter routine. The solver takes no matrix argument: linbcg reaches the shared bcg_matrix
 * through atimes for products and asolve for the diagonal preconditioner. Both must therefore see
 * the same unchanged matrix from the first residual to the last step.
 */
#include "core/numerics/sparse.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/nrerror.hpp"

namespace sparsemod {

using numutil::assert_eq2;
using numutil::assert_eq3;

// Its order is 0 until a conversion fills it, so vectors with elements fail the size checks before
// that.
SPARSE_DP_TYPE bcg_matrix;

namespace {

template <class Rec, class T>
void sprsin(const numutil::Matrix<T>& a, T thresh, Rec& sa, std::string_view tag) {
    const int n = assert_eq2(a.rows, a.cols, tag);
    // Built aside and moved into sa at the end, so a reused record loses its old elements and an
    // allocation failure leaves sa as it was.
    Rec out;
    out.order = n;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (std::fabs(a(i, j)) > thresh) {
                out.values.push_back(a(i, j));
                out.row_index.push_back(i);
                out.col_index.push_back(j);
            }
    out.nstored = int(out.values.size());
    sa = std::move(out);
}

// b = A x (gather by `from`, scatter by `to`).
template <class Rec, class T, class Scatter>
void product(const Rec& sa, std::span<const T> x, std::span<T> b, bool transposed,
             std::string_view tag, Scatter scatter) {
    assert_eq3(sa.order, int(x.size()), int(b.size()), tag);
    // A value 5 stored at row 0, column 2 contributes 5 * x[2] to b[0]; transposed, the index
    // lists swap roles and it contributes 5 * x[0] to b[2].
    const std::vector<int>& from = transposed ? sa.row_index : sa.col_index;
    const std::vector<int>& to = transposed ? sa.col_index : sa.row_index;
    // b is cleared before x is read, so the two must not overlap.
    for (auto& v : b) v = T(0);
    std::vector<T> p(sa.values.size());
    for (std::size_t k = 0; k < sa.values.size(); ++k) {
        // A record built by hand may name positions outside the matrix.
        const int c = k < from.size() ? from[k] : -1;
        p[k] = (c >= 0 && c < int(x.size())) ? sa.values[k] * x[c] : T(0);
    }
    scatter(b, std::span<const T>(p), std::span<const int>(to));
}

template <class Rec, class T>
void sprsdiag(const Rec& sa, std::span<T> d, std::string_view tag) {
    assert_eq2(sa.order, int(d.size()), tag);
    std::vector<std::size_t> diag;
    // The shortest of the three lists bounds the scan, so a hand-built record with uneven lists is
    // not read past its end.
    const std::size_t ns = std::min({sa.values.size(), sa.row_index.size(), sa.col_index.size()});
    for (std::size_t k = 0; k < ns; ++k)
        if (sa.row_index[k] == sa.col_index[k]) diag.push_back(k);
    const std::size_t m = std::min(diag.size(), d.size());
    // A diagonal position that was not stored keeps this zero, which is how asolve notices it.
    for (auto& v : d) v = T(0);
    for (std::size_t q = 0; q < m; ++q) {
        const std::size_t k = diag[q];
        const int i = sa.row_index[k];
        if (i >= 0 && i < int(d.size())) d[i] = sa.values[k];
    }
}

// The length of a governs the loop, so b must be at least as long.
double dot(std::span<const double> a, std::span<const double> b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

void sprsin_sp(const numutil::MatrixF& a, float thresh, SPARSE_SP_TYPE& sa) { sprsin(a, thresh, sa, "sprsin_sp"); }
void sprsin_dp(const numutil::MatrixD& a, double thresh, SPARSE_DP_TYPE& sa) { sprsin(a, thresh, sa, "sprsin_dp"); }

void sprsax_sp(const SPARSE_SP_TYPE& sa, std::span<const float> x, std::span<float> b) {
    product(sa, x, b, false, "sprsax_sp", numutil::scatter_add_r);
}
void sprsax_dp(const SPARSE_DP_TYPE& sa, std::span<const double> x, std::span<double> b) {
    product(sa, x, b, false, "sprsax_dp", numutil::scatter_add_d);
}
void sprstx_sp(const SPARSE_SP_TYPE& sa, std::span<const float> x, std::span<float> b) {
    product(sa, x, b, true, "sprstx_sp", numutil::scatter_add_r);
}
void sprstx_dp(const SPARSE_DP_TYPE& sa, std::span<const double> x, std::span<double> b) {
    product(sa, x, b, true, "sprstx_dp", numutil::scatter_add_d);
}
void sprsdiag_sp(const SPARSE_SP_TYPE& sa, std::span<float> d) { sprsdiag(sa, d, "sprsdiag_sp"); }
void sprsdiag_dp(const SPARSE_DP_TYPE& sa, std::span<double> d) { sprsdiag(sa, d, "sprsdiag_dp"); }

void atimes(std::span<const double> x, std::span<double> r, int itrnsp) {
    assert_eq2(int(x.size()), int(r.size()), "atimes");
    if (itrnsp == 0)
        sprsax_dp(bcg_matrix, x, r);
    else
        sprstx_dp(bcg_matrix, x, r);
}

// The preconditioner is the diagonal alone. A diagonal matrix equals its transpose, so the
// transpose flag is ignored.
void asolve(std::span<const double> b, std::span<double> x, int /*itrnsp*/, int& status) {
    status = kBcgConverged;
    assert_eq2(int(b.size()), int(x.size()), "asolve");
    // x holds the diagonal first and is then overwritten by the quotients, so b must not share its
    // storage.
    sprsdiag_dp(bcg_matrix, x);
    for (double v : x)
        if (v == 0.0) {
            status = kBcgZeroDiagonal;
            return;
        }
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = b[i] / x[i];
}

double linbcg_norm(std::span<const double> v, int itol) {
    if (itol <= 3) {
        double s = 0.0;
        for (double x : v) s += x * x;
        return std::sqrt(s);
    }
    // An empty vector returns this starting value, whereas the Euclidean branch returns 0.
    double m = -std::numeric_limits<double>::max();
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Each pass moves x along direction p and updates the residual r, while rr and pp do the same for
// the transposed system. Returns before the first estimate leave err as the caller passed it.
void linbcg(std::span<const double> b, std::span<double> x, int itol, double tol, int itmax,
            int& iter, double& err, int& status) {
    constexpr double kEps = 1.0e-14;
    const int n = assert_eq2(int(b.size()), int(x.size()), "linbcg");
    iter = 0;
    status = kBcgConverged;
    const std::size_t nn = std::size_t(n);
    std::vector<double> r(nn), rr(nn), z(nn), zz(nn), p(nn), pp(nn);
    atimes(x, r, 0);
    for (int i = 0; i < n; ++i) r[i] = b[i] - r[i];
    // Starting the second residual equal to the first makes the iteration ordinary conjugate
    // gradients when the matrix is symmetric.
    rr = r;
    if (itol < 1 || itol > 4) numutil::nrerror("illegal itol in linbcg");
    double bnrm = 0.0, znrm = 0.0;
    if (itol == 1) {
        bnrm = linbcg_norm(b, itol);
    } else {
        // z is only scratch here; it is refilled from r below. Modes 3 and 4 need this norm too,
        // for their fallback estimate.
        asolve(b, z, 0, status);
        if (status != kBcgConverged) return;
        bnrm = linbcg_norm(z, itol);
    }
    asolve(r, z, 0, status);
    if (status != kBcgConverged) return;
    if (itol >= 3) znrm = linbcg_norm(z, itol);

    double bkden = 0.0;
    for (;;) {
        // The test precedes the increment: with itmax = 2, passes start at iter 0, 1 and 2, and
        // the solve gives up with iter = 3.
        if (iter > itmax) {
            status = kBcgNotConverged;
            return;
        }
        ++iter;
        asolve(rr, zz, 1, status);
        if (status != kBcgConverged) return;
        // z must still be the preconditioned r here, left by the asolve before the loop or the one
        // late in the previous pass.
        const double bknum = dot(z, rr);
        if (iter == 1) {
            p = z;
            pp = zz;
        } else {
            // bkden is the previous pass's bknum, so it may be replaced only after this quotient;
            // the first pass has none and copies the directions instead.
            const double bk = bknum / bkden;
            for (int i = 0; i < n; ++i) {
                p[i] = bk * p[i] + z[i];
                pp[i] = bk * pp[i] + zz[i];
            }
        }
        bkden = bknum;
        // From here until the next asolve z holds A p, and zz below becomes A^T pp.
        atimes(p, z, 0);
        const double akden = dot(z, pp);
        const double ak = bknum / akden;
        atimes(pp, zz, 1);
        // One ak serves all three updates, so r follows b - A x without another product with x.
        for (int i = 0; i < n; ++i) {
            x[i] += ak * p[i];
            r[i] -= ak * z[i];
            rr[i] -= ak * zz[i];
        }
        asolve(r, z, 0, status);
        if (status != kBcgConverged) return;
        bool tested = true;
        double e;
        if (itol == 1) {
            e = linbcg_norm(r, itol) / bnrm;
        } else if (itol == 2) {
            e = linbcg_norm(z, itol) / bnrm;
        } else {
            const double zm1nrm = znrm;
            znrm = linbcg_norm(z, itol);
            // Modes 3 and 4 estimate the error in x from the step length and the change in znrm.
            // If znrm goes from 4 to 1 and the step is 3, e = 1 * 3 / 3 = 1; with xnrm = 10 that
            // passes the half-norm test and becomes 0.1.
            if (std::fabs(zm1nrm - znrm) > kEps * znrm) {
                const double dxnrm = std::fabs(ak) * linbcg_norm(p, itol);
                e = znrm * dxnrm / std::fabs(zm1nrm - znrm);
                const double xnrm = linbcg_norm(x, itol);
                if (e <= 0.5 * xnrm) {
                    e = e / xnrm;
                } else {
                    e = znrm / bnrm;
                    tested = false;
                }
            } else {
                e = znrm / bnrm;
                // The norm hardly changed, so the quotient above would be meaningless; the
                // residual ratio is reported but cannot end the solve.
                tested = false;
            }
        }
        err = e;
        // With itol 1 and b all zeros, bnrm is 0 and the estimate is not finite, so the solve ends
        // here with err already set.
        if (!std::isfinite(e)) {
            status = kBcgNotFinite;
            return;
        }
        if (tested && e <= tol) return;
    }
}

}  // namespace sparsemod
