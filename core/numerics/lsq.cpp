/*
 * Solves linear least-squares problems in single precision and interpolates through tables. lfit
 * sums the normal equations of the free coefficients, has gaussj turn them in place into the
 * inverse and the solution, and lets covsrt spread that inverse over the full coefficient
 * numbering. fit is a separate closed-form path for a straight line, and polint stands alone.
 * Nothing is kept between calls. Size mismatches and detected breakdowns leave through the fatal
 * stop, by which time some outputs may already be overwritten.
 */
#include "core/numerics/lsq.hpp"

#include <cmath>
#include <limits>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/gamma.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

namespace {

// A row is not contiguous in the column-major storage, so both rows are copied out, swapped and
// written back; swap_cols can hand over the columns directly.
void swap_rows(MatrixF& m, int p, int q) {
    if (p == q) return;
    std::vector<float> rp(static_cast<std::size_t>(m.cols)), rq(rp.size());
    for (int k = 0; k < m.cols; ++k) {
        rp[k] = m(p, k);
        rq[k] = m(q, k);
    }
    swap_real_vec(rp, rq);
    for (int k = 0; k < m.cols; ++k) {
        m(p, k) = rp[k];
        m(q, k) = rq[k];
    }
}

void swap_cols(MatrixF& m, int p, int q) {
    swap_real_vec(std::span<float>(m.column(p), std::size_t(m.rows)),
                  std::span<float>(m.column(q), std::size_t(m.rows)));
}

// rows [r0, r1) of m minus the outer product d[r0..r1) x row q of m.
void eliminate(MatrixF& m, const std::vector<float>& d, int r0, int r1, int q) {
    if (r1 <= r0 || m.cols == 0) return;
    std::vector<float> dpart(d.begin() + r0, d.begin() + r1), row(std::size_t(m.cols));
    for (int k = 0; k < m.cols; ++k) row[k] = m(q, k);
    const MatrixF op = outer_product_r(dpart, row);
    for (int k = 0; k < m.cols; ++k)
        for (int s = r0; s < r1; ++s) m(s, k) = m(s, k) - op(s - r0, k);
}

}  // namespace

void gaussj(MatrixF& a, MatrixF& b) {
    const int n = assert_eq3(a.rows, a.cols, b.rows, "gaussj");
    if (n < 1) return;
    std::vector<int> ipiv(static_cast<std::size_t>(n), 0), indxr(ipiv.size()), indxc(ipiv.size());
    std::vector<float> dumc(ipiv.size());
    for (int i = 0; i < n; ++i) {
        // A pivot uses up both its row and its column, so after i steps n - i of each remain and
        // the search always has a candidate.
        std::vector<bool> lpiv(ipiv.size());
        for (int k = 0; k < n; ++k) lpiv[k] = ipiv[k] == 0;
        const LogicalMatrix eligible = outer_and(lpiv, lpiv);
        int irow = -1, icol = -1;
        float best = 0.0f;
        for (int t = 0; t < n; ++t)
            for (int s = 0; s < n; ++s) {
                if (!eligible(s, t)) continue;
                const float v = std::fabs(a(s, t));
                // The test irow < 0 accepts the first eligible element whatever its value, so irow
                // and icol are valid even when all candidates are zero; the zero-pivot check then
                // stops.
                if (irow < 0 || v > best) {
                    best = v;
                    irow = s;
                    icol = t;
                }
            }
        ipiv[icol] = 1;
        if (irow != icol) {
            swap_rows(a, irow, icol);
            swap_rows(b, irow, icol);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a(icol, icol) == 0.0f) nrerror("gaussj: singular matrix (2)");
        const float pivinv = 1.0f / a(icol, icol);
        // The inverse is built in the space of a. This 1 stands for the identity column, and
        // scaling the row turns it into pivinv.
        a(icol, icol) = 1.0f;
        for (int k = 0; k < n; ++k) a(icol, k) = a(icol, k) * pivinv;
        for (int k = 0; k < b.cols; ++k) b(icol, k) = b(icol, k) * pivinv;
        for (int s = 0; s < n; ++s) dumc[s] = a(s, icol);
        // Once saved in dumc, the column is cleared so that eliminate leaves -dumc[s] * pivinv in
        // it, the entry of the growing inverse. The ranges below skip row icol, which is the row
        // being subtracted.
        for (int s = 0; s < n; ++s) a(s, icol) = 0.0f;
        a(icol, icol) = pivinv;
        eliminate(a, dumc, 0, icol, icol);
        eliminate(b, dumc, 0, icol, icol);
        eliminate(a, dumc, icol + 1, n, icol);
        eliminate(b, dumc, icol + 1, n, icol);
    }
    // Row exchanges of the input appear as column exchanges in its inverse and have to be undone
    // last first. b needs no such step, because solution icol already sits in row icol.
    for (int l = n - 1; l >= 0; --l) swap_cols(a, indxr[l], indxc[l]);
}

void covsrt(MatrixF& covar, const std::vector<bool>& mask) {
    const int ma = assert_eq3(covar.rows, covar.cols, int(mask.size()), "covsrt");
    int mfit = 0;
    for (bool b : mask) mfit += b ? 1 : 0;
    // Everything outside the leading block is zeroed first, since the swaps below move these zeros
    // into the places of the held coefficients.
    for (int i = mfit; i < ma; ++i)
        for (int k = 0; k < ma; ++k) covar(i, k) = 0.0f;
    for (int k = mfit; k < ma; ++k)
        for (int i = 0; i < ma; ++i) covar(i, k) = 0.0f;
    int k = mfit - 1;
    // Going downwards keeps k <= j, so no fitted entry is overwritten before it has moved. With
    // mask {true, false, true}, k = 1 is swapped with 2, then 0 stays, and row and column 1 end up
    // zero.
    for (int j = ma - 1; j >= 0; --j) {
        if (!mask[j]) continue;
        swap_cols(covar, k, j);
        swap_rows(covar, k, j);
        --k;
    }
}

void lfit(std::span<const float> x, std::span<const float> y, std::span<const float> sig,
          std::span<float> a, const std::vector<bool>& mask, MatrixF& covar, float& chisq,
          const LfitBasis& basis) {
    const int n = assert_eq3(int(x.size()), int(y.size()), int(sig.size()), "lfit: n");
    const int ma = assert_eq4(int(mask.size()), int(a.size()), covar.rows, covar.cols, "lfit: ma");
    int mfit = 0;
    for (bool b : mask) mfit += b ? 1 : 0;
    if (mfit == 0) nrerror("lfit: no parameters to be fitted");
    // Maps the compact index of the normal equations to the coefficient number: mask {true, false,
    // true} gives {0, 2}.
    std::vector<int> fitted;
    for (int l = 0; l < ma; ++l)
        if (mask[l]) fitted.push_back(l);
    for (int j = 0; j < mfit; ++j)
        for (int k = 0; k < mfit; ++k) covar(j, k) = 0.0f;
    MatrixF beta(mfit, 1, 0.0f);
    std::vector<float> afunc(static_cast<std::size_t>(ma), 0.0f);
    for (int i = 0; i < n; ++i) {
        basis(x[i], afunc);
        float ym = y[i];
        if (mfit < ma) {
            float s = 0.0f;
            for (int l = 0; l < ma; ++l)
                if (!mask[l]) s += a[l] * afunc[l];
            // The held terms are taken off the data, so the equations contain only the free
            // coefficients.
            ym = ym - s;
        }
        const float sig2i = 1.0f / (sig[i] * sig[i]);
        int j = -1;
        for (int l = 0; l < ma; ++l) {
            if (!mask[l]) continue;
            ++j;
            const float wt = afunc[l] * sig2i;
            // Only the lower triangle is summed; the matrix is symmetric and is completed after
            // the loop.
            for (int k = 0; k <= j; ++k) covar(j, k) = covar(j, k) + wt * afunc[fitted[k]];
            beta(j, 0) = beta(j, 0) + ym * wt;
        }
    }
    // Adding the transpose below would double the diagonal, hence the halving. A diagonal sum of 6
    // becomes 3 + 3 = 6, while an off-diagonal 4 becomes 4 + 0 in both places.
    for (int j = 0; j < mfit; ++j) covar(j, j) = 0.5f * covar(j, j);
    MatrixF block(mfit, mfit);
    for (int k = 0; k < mfit; ++k)
        for (int j = 0; j < mfit; ++j) block(j, k) = covar(j, k) + covar(k, j);
    gaussj(block, beta);
    // The inverse is stored unscaled by chisq, so the covariances rely on sig holding real
    // standard deviations.
    for (int k = 0; k < mfit; ++k)
        for (int j = 0; j < mfit; ++j) covar(j, k) = block(j, k);
    for (int k = 0; k < mfit; ++k) a[fitted[k]] = beta(k, 0);
    chisq = 0.0f;
    for (int i = 0; i < n; ++i) {
        basis(x[i], afunc);
        float s = 0.0f;
        for (int l = 0; l < ma; ++l) s += a[l] * afunc[l];
        const float r = (y[i] - s) / sig[i];
        chisq = chisq + r * r;
    }
    covsrt(covar, mask);
}

void fit(std::span<const float> x, std::span<const float> y, float& a, float& b, float& siga,
         float& sigb, float& chi2, float& q, std::optional<std::span<const float>> sig) {
    // Without standard deviations every sigma counts as 1: the weights, the
    // centring and the sums are then exactly those of the unweighted fit.
    const bool weighted = sig.has_value();
    const int n = weighted ? assert_eq3(int(x.size()), int(y.size()), int(sig->size()), "fit")
                           : assert_eq2(int(x.size()), int(y.size()), "fit");
    auto sd = [&](int i) { return weighted ? (*sig)[i] : 1.0f; };
    std::vector<float> t(static_cast<std::size_t>(n));
    float ss = 0, sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) t[i] = 1.0f / (sd(i) * sd(i));
    for (int i = 0; i < n; ++i) {
        ss += t[i];
        sx += t[i] * x[i];
        sy += t[i] * y[i];
    }
    const float sxoss = sx / ss;
    // Centring x on its weighted mean makes the slope independent of the intercept. For x = 0, 1,
    // 2 and y = 1, 3, 5 without sig, t is -1, 0, 1, st2 = 2 and sty = 4, so b = 2 and a = (9 - 3 *
    // 2) / 3 = 1.
    for (int i = 0; i < n; ++i) t[i] = (x[i] - sxoss) / sd(i);
    float st2 = 0, sty = 0;
    for (int i = 0; i < n; ++i) {
        st2 += t[i] * t[i];
        sty += t[i] * y[i] / sd(i);
    }
    b = sty / st2;
    a = (sy - sx * b) / ss;
    siga = std::sqrt((1.0f + sx * sx / (ss * st2)) / ss);
    sigb = std::sqrt(1.0f / st2);
    chi2 = 0;
    for (int i = 0; i < n; ++i) {
        t[i] = (y[i] - a - b * x[i]) / sd(i);
        chi2 += t[i] * t[i];
    }
    q = 1.0f;
    if (weighted) {
        // Two points leave no degrees of freedom, and gammq_s needs a first argument above zero,
        // so q stays 1 then.
        if (n > 2) q = gammq_s(0.5f * float(n - 2), 0.5f * chi2);
    } else {
        // Uncertainties from the scatter about the line, n - 2 degrees of freedom.
        const float sigdat = std::sqrt(chi2 / float(n - 2));
        siga = siga * sigdat;
        sigb = sigb * sigdat;
    }
}

void polint(std::span<const float> xa, std::span<const float> ya, float x, float& y, float& dy) {
    const int n = assert_eq2(int(xa.size()), int(ya.size()), "polint");
    assert1(n >= 1, "polint: empty table");
    std::vector<float> c(ya.begin(), ya.end()), d(c), h(static_cast<std::size_t>(n)), e(h.size());
    for (int i = 0; i < n; ++i) h[i] = xa[i] - x;
    int ns = 0;  // 0-based position of the nearest abscissa
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i) {
        const float dist = std::fabs(x - xa[i]);
        if (dist < best) {
            best = dist;
            ns = i;
        }
    }
    y = ya[ns];
    // A single point gives a constant; dy is not written in this case.
    if (n == 1) return;
    // p is the tableau position the next correction is taken from: the
    // correction is c[p] (going up) or d[p-1] (going down).
    int p = ns;
    for (int m = 1; m < n; ++m) {
        const int cnt = n - m;
        for (int i = 0; i < cnt; ++i) {
            // h[i] - h[i + m] is the distance between two abscissae, so equal ones in the table
            // end in the fatal stop.
            e[i] = h[i] - h[i + m];
            if (e[i] == 0.0f) nrerror("polint: calculation failure");
        }
        // With xa = {0, 1}, ya = {1, 3} and x = 0.25, e[0] = (3 - 1) / -1 = -2, so c[0] = -0.25 *
        // -2 = 0.5 and y goes from 1 to 1.5.
        for (int i = 0; i < cnt; ++i) e[i] = (c[i + 1] - d[i]) / e[i];
        for (int i = 0; i < cnt; ++i) {
            d[i] = h[i + m] * e[i];
            c[i] = h[i] * e[i];
        }
        // This keeps the path near the middle of the shrinking tableau. As cnt is at least 1, p =
        // 0 always takes the first branch, and d[p - 1] is never read below index 0.
        if (2 * p < cnt) {
            dy = c[p];
        } else {
            dy = d[p - 1];
            --p;
        }
        y = y + dy;
    }
}

}  // namespace numutil
