// Covariance matrix at the solution: finite-difference Hessian from
// gradients or from function values, or (J^T J)^-1 from the QR factor,
// scaled by 2 f / max(1, n - p).  Works by reverse communication.

#include <algorithm>
#include <cmath>

#include "core/nlsq/nl2sol_routines.hpp"

namespace nlsq {

// Builds the packed covariance matrix in LMAT one request at a time. irc returns 1 when residuals
// are wanted at the changed x, 2 when the gradient is wanted there too, 3 when the Jacobian must
// be computed again at the restored x, and 4 at the end. MODE keeps the parameter index between
// calls, and zero or less starts the work. COVMAT ends as the position of the matrix in v, as -1
// if no factor could be formed, or as -2 if a difference point could not be evaluated.
void covclc(int& irc, DRef d, IRef iv, DRef j, int n, int nn, int p, DRef r, DRef v, DRef x) {
    using namespace ix;
    irc = 4;
    const long long pp = packed(p, p);
    int m = iv(MODE);
    const int k = std::abs(iv(COVREQ));
    DRef lmat = v.sub(iv(LMAT), pp, "v (covariance)");
    DRef wd = v.sub(iv(W) + p, p, "v (covariance work)");  // gsave, or the steps delta_i
    DRef g = v.sub(iv(G), p);
    DRef rsave = v.sub(iv(RSAVE), n);
    auto L = [&](int a, int b) -> double& { return lmat(packed(a, b)); };
    auto jac = [&](int i, int c) -> double& { return j(i + (long long)(c - 1) * nn); };
    int i = 0;
    double del = 0.0;
    int cov = 0, hc = 0;

    if (m <= 0) {
        iv(KAGQT) = -1;
        if (iv(KALM) > 0) iv(KALM) = 0;
        if (k >= 3) goto qrForm;
        v(FX) = v(F);
        vcopy(n, rsave, r);
    }
    if (iv(COVREQ) < 0) goto funcDiff;

    // ---- differences of gradients ----
    if (m <= 0) {
        vcopy(p, wd, g);
        iv(SWITCH) = iv(NFGCAL);
        goto g5;
    }
    if (m > p) goto factor;
    del = v(DELTA);
    x(m) = v(XMSAVE);
    if (iv(TOOBIG) != 0) {
        // The first step has the sign of x(m), so a positive product means no retry yet. With x =
        // 2 and del = 0.1 the retry uses -0.05; a second failure makes the product negative and
        // gives up.
        if (del * v(XMSAVE) > 0.0) {
            del = -0.5 * del;
            x(m) = v(XMSAVE) + del;
            v(DELTA) = del;
            irc = 2;
            return;
        }
        iv(COVMAT) = -2;
        goto g6;
    }
    for (i = 1; i <= p; ++i) g(i) = (g(i) - wd(i)) / del;
    // Earlier columns already stored an estimate of these elements, and averaging the two keeps
    // the matrix symmetric.
    for (i = 1; i < m; ++i) L(m, i) = 0.5 * (L(m, i) + g(i));
    for (i = m; i <= p; ++i) L(i, m) = g(i);
g5:
    m += 1;
    iv(MODE) = m;
    if (m > p) goto g6;
    del = v(DELTA0) * std::max(1.0 / d(m), std::fabs(x(m)));
    if (x(m) < 0.0) del = -del;
    v(XMSAVE) = x(m);
    x(m) += del;
    v(DELTA) = del;
    irc = 2;
    return;
g6:
    vcopy(n, r, rsave);
    v(F) = v(FX);
    iv(NFGCAL) = iv(SWITCH);
    // nl2itr skips its own copy of r to QTR while MODE is positive, so it is made here.
    vcopy(n, v.sub(iv(QTR), n), r);
    irc = iv(COVMAT) >= 0 ? 3 : 4;
    return;

funcDiff:  // ---- differences of function values ----
    if (m <= 0) {
        iv(SAVEI) = 0;
        m = 0;
        goto f6;
    }
    if (m > p) goto factor;
    i = iv(SAVEI);
    if (i > 0) {
        // Put x(i) back before the TOOBIG test, since f7 restores x(m) alone.
        x(i) = v(DELTA);
        if (iv(TOOBIG) != 0) goto f7;
        L(m, i) = (L(m, i) + v(F)) / (wd(m) * wd(i));
        if (i < m) {
            ++i;
            goto f5;
        }
        iv(SAVEI) = 0;
        x(m) = v(XMSAVE);
        goto f6;
    }
    if (iv(TOOBIG) != 0) {
        del = wd(m);
        if (del * v(XMSAVE) > 0.0) {
            del = -0.5 * del;
            wd(m) = del;
            x(m) = v(XMSAVE) + del;
            irc = 1;
            return;
        }
        goto f7;
    }
    {
        const double f = v(F);
        // Row p stores F at each singly shifted point and is itself overwritten last, at m = p.
        // For F = x^2, x = 1 and delta = 0.1 the diagonal becomes (1.21 - 2 + 0.81) / 0.01 = 2.
        L(p, m) = f;
        for (int c = 1; c < m; ++c) L(m, c) = v(FX) - (f + L(p, c));
        L(m, m) = f - 2.0 * v(FX);
    }
    i = 1;
f5:
    iv(SAVEI) = i;
    v(DELTA) = x(i);
    if (i < m)
        x(i) += wd(i);
    else
        x(m) = v(XMSAVE) - wd(m);
    irc = 1;
    return;
f6:
    iv(MODE) = m + 1;
    if (m + 1 > p) {
        vcopy(n, r, rsave);
        v(F) = v(FX);
        goto factor;
    }
    m += 1;
    del = v(DLTFDC) * std::max(1.0 / d(m), std::fabs(x(m)));
    if (x(m) < 0.0) del = -del;
    wd(m) = del;
    v(XMSAVE) = x(m);
    x(m) += del;
    irc = 1;
    return;
f7:
    x(m) = v(XMSAVE);
    vcopy(n, r, rsave);
    v(F) = v(FX);
    iv(COVMAT) = -2;
    irc = 4;
    return;

factor:  // ---- factor the finite-difference Hessian ----
    cov = iv(LMAT);
    if (k == 2) {
        hc = cov;
    } else {
        hc = std::abs(iv(H));
        // The negative sign makes nl2itr rebuild H before using it again.
        iv(H) = -hc;
    }
    {
        DRef hf = v.sub(hc, pp, "v (covariance factor)");
        int status = 0;
        lsqrt(1, p, hf, lmat, status);
        iv(COVMAT) = -1;
        if (status != 0) return;
        if (k <= 1) {
            vscopy((int)pp, lmat, 0.0);
            DRef row = wd;
            // Two triangular solves turn row into H^-1 row; summing the outer products over the
            // rows of J gives H^-1 J^T J H^-1.
            auto accumulate = [&] {
                livmul(p, row, hf, row);
                litvmu(p, row, hf, row);
                long long e = 1;
                for (int a = 1; a <= p; ++a)
                    for (int b = 1; b <= a; ++b, ++e) lmat(e) += row(a) * row(b);
            };
            if (iv(KALM) == -1) {
                for (int obs = 1; obs <= n; ++obs) {
                    for (int c = 1; c <= p; ++c) row(c) = jac(obs, c);
                    accumulate();
                }
            } else {
                IRef ipivot = iv.sub(IPIVOT, p);
                DRef rd = v.sub(iv(RD), p);
                for (int ri = 1; ri <= p; ++ri) {
                    vscopy(p, row, 0.0);
                    // J is already factored, so the p rows of R, put back in the original column
                    // order, stand in for the n rows of J.
                    row(ipivot(ri)) = rd(ri);
                    for (int c = ri + 1; c <= p; ++c) row(ipivot(c)) = jac(ri, c);
                    accumulate();
                }
            }
        } else {
            linvrt(p, lmat, lmat);
            ltsqar(p, lmat, lmat);
        }
    }
    goto scale;

qrForm: {
    IRef ipivot = iv.sub(IPIVOT, p);
    DRef rd = v.sub(iv(RD), p);
    if (iv(KALM) == -1) {
        vcopy(n, v.sub(iv(QTR), n), r);
        qrfact(n, p, j, nn, rd, ipivot, iv(IERR), 0, v.sub(iv(W), p));
        // -2 means that J is factored while QTR still holds plain r.
        iv(KALM) = -2;
    }
    iv(COVMAT) = -1;
    if (iv(IERR) != 0) return;
    cov = iv(LMAT);
    hc = std::abs(iv(H));
    iv(H) = -hc;
    DRef hm = v.sub(hc, pp, "v (covariance factor)");
    long long e = 1;
    for (int a = 1; a <= p; ++a) {
        // Row a of hm is column a of R, so hm is R^T and its inverse product comes out in pivoted
        // order.
        for (int b = 1; b < a; ++b, ++e) hm(e) = jac(b, a);
        hm(e++) = rd(a);
    }
    linvrt(p, hm, hm);
    ltsqar(p, hm, hm);
    // Undo the pivoting: with ipivot = (2, 1), element (1, 1) goes to (2, 2).
    for (int a = 1; a <= p; ++a)
        for (int b = 1; b <= a; ++b) lmat(packed_sym(ipivot(a), ipivot(b))) = hm(packed(a, b));
}

scale:
    iv(COVMAT) = cov;
    {
        // F is half the sum of squares, so F = 3.5, n = 10 and p = 3 give 7 / 7 = 1.
        const double t = 2.0 * v(F) / double(std::max(1, n - p));
        for (long long e = 1; e <= pp; ++e) lmat(e) *= t;
    }
}

}  // namespace nlsq
