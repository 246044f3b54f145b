// Pivoted Householder QR of the Jacobian, products with its triangular
// factor, and the scale-vector update.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/nlsq/nl2sol_routines.hpp"

namespace nlsq {

namespace {
// Both constants are filled by the first qrfact call; 0 means not yet set.
double qrUfeta = 0.0;  // smallest normalised number
double qrRktol = 0.0;  // square root of the machine precision
}  // namespace

// At step k the remaining column of largest norm is moved to position k and reflected. The
// reflection vector stays in column k from the diagonal down, R's strict upper part lies above it,
// and the first nopivk columns keep their places.
void qrfact(int m, int n, DRef a, int lda, DRef rdiag, IRef ipivot, int& ierr, int nopivk, DRef colnorm) {
    auto A = [&](int i, int j) -> double& { return a(i + (long long)(j - 1) * lda); };
    auto col = [&](int j, int from, int len) { return a.sub(from + (long long)(j - 1) * lda, std::max(len, 0)); };
    if (qrUfeta <= 0.0) {
        qrUfeta = rmdcon(1);
        qrRktol = rmdcon(4);
    }
    ierr = 0;
    for (int j = 1; j <= n; ++j) {
        colnorm(j) = m > 0 ? v2norm(m, col(j, 1, m)) : 0.0;
        ipivot(j) = j;
    }
    const int kk = std::min(m, n);
    if (kk < 1) return;
    const double rktol1 = 0.01 * qrRktol;
    int k = 1;
    for (; k <= kk; ++k) {
        const int mk1 = m - k + 1;
        if (k > nopivk) {
            double best = 0.0;
            int c = 0;
            for (int j = k; j <= n; ++j)
                if (colnorm(j) > best) {
                    best = colnorm(j);
                    c = j;
                }
            // The remaining columns are all zero, so the factor has rank k - 1.
            if (c == 0) {
                ierr = k;
                break;
            }
            if (c != k) {
                std::swap(ipivot(k), ipivot(c));
                colnorm(c) = colnorm(k);
                colnorm(k) = best;
                // Whole columns are exchanged, including the rows of R already finished above row
                // k.
                for (int i = 1; i <= m; ++i) std::swap(A(i, k), A(i, c));
            }
        }
        double s = 0.0;
        for (int i = k; i <= m; ++i) s = std::max(s, std::fabs(A(i, k)));
        if (s < qrUfeta) {
            ierr = -k;
            break;
        }
        double ak = v2norm(mk1, col(k, k, mk1)) / s;
        const double akk = A(k, k);
        // Giving the new diagonal the sign opposite to akk avoids cancellation in akk - rdiag(k).
        if (akk >= 0.0) ak = -ak;
        rdiag(k) = ak * s;
        // beta scales the vector u to u.u = 2, so the reflection is simply I - u u^T. For the
        // column (3, 4), rdiag is -5, the raw vector (8, 4) and beta sqrt(40).
        const double beta = s * std::sqrt(ak * ak - akk * ak / s);
        A(k, k) = akk - rdiag(k);
        for (int i = k; i <= m; ++i) A(i, k) /= beta;
        for (int j = k + 1; j <= n; ++j) {
            const double t = -dotprd(mk1, col(k, k, mk1), col(j, k, mk1));
            for (int i = k; i <= m; ++i) A(i, j) = std::fma(t, A(i, k), A(i, j));
            if (k >= m) continue;
            if (colnorm(j) < qrUfeta) continue;
            const double q = std::fabs(A(k, j) / colnorm(j));
            if (q < rktol1) continue;
            // The cheap update by sqrt(1 - q*q) loses its digits when q is close to 1, so the norm
            // of the rows below k is computed anew.
            if (q >= 0.99)
                colnorm(j) = v2norm(m - k, col(j, k + 1, m - k));
            else
                colnorm(j) *= std::sqrt(1.0 - q * q);
        }
    }
    if (ierr == 0) return;
    // Error exit at step k: the rest of R is zero.
    for (int i = k; i <= n; ++i) {
        rdiag(i) = 0.0;
        if (i > k)
            for (int r = k; r <= std::min(i - 1, m); ++r) A(r, i) = 0.0;
    }
}

void qapply(int n, int p, DRef a, int lda, DRef r, int ierr) {
    // After an early stop at step k only k - 1 reflections exist: ierr = -3 means that 2 are
    // applied.
    const int kk = ierr == 0 ? p : std::abs(ierr) - 1;
    for (int k = 1; k <= kk; ++k) {
        const int len = n - k + 1;
        DRef u = a.sub(k + (long long)(k - 1) * lda, len);
        const double t = -dotprd(len, u, r.sub(k, len));
        for (int i = 1; i <= len; ++i) r(k + i - 1) = std::fma(t, u(i), r(k + i - 1));
    }
}

void rptmul(int func, IRef ipivot, DRef j, int nn, int p, DRef rd, DRef x, DRef y, DRef z) {
    auto J = [&](int i, int k) { return j(i + (long long)(k - 1) * nn); };
    if (func <= 2) {
        for (int i = 1; i <= p; ++i) z(i) = x(ipivot(i));
        y(1) = z(1) * rd(1);
        for (int k = 2; k <= p; ++k) {
            const double zk = z(k);
            // y(i) was assigned in pass i, so adding to it here needs no clearing beforehand.
            for (int i = 1; i < k; ++i) y(i) += J(i, k) * zk;
            y(k) = zk * rd(k);
        }
        if (func <= 1) return;
    } else {
        for (int i = 1; i <= p; ++i) y(i) = x(i);
    }
    z(1) = y(1) * rd(1);
    // The results go to z because later rows still read the old y.
    for (int i = 2; i <= p; ++i) z(i) = y(i) * rd(i) + dotprd(i - 1, j.sub(1 + (long long)(i - 1) * nn, i - 1), y);
    for (int i = 1; i <= p; ++i) y(ipivot(i)) = z(i);
}

void dupdu(DRef d, IRef iv, DRef j, int nn, int p, DRef v) {
    using namespace ix;
    // For a DTYPE other than 1 the scales are set before the first iteration and then left alone.
    if (!(iv(DTYPE) == 1 || iv(NITER) <= 0)) return;
    if (p <= 0) return;
    const double vdfac = v(DFAC);
    const int s = iv(S);
    for (int i = 1; i <= p; ++i) {
        double t = v2norm(nn, j.sub(1 + (long long)(i - 1) * nn, nn));
        const double sii = v(s - 1 + packed(i, i));
        if (sii > 0.0) t = std::sqrt(t * t + sii);
        const double jtol = v(86 + i), d0 = v(86 + p + i);
        // A column norm below its limit jtol is replaced by the larger of d0 and jtol.
        if (t < jtol) t = d0 > jtol ? d0 : jtol;
        // A scale may grow freely but shrinks at most by the factor DFAC: with d = 10, DFAC = 0.6
        // and t = 2 the new scale is 6.
        const double shrunk = vdfac * d(i);
        d(i) = shrunk > t ? shrunk : t;
    }
}

}  // namespace nlsq
