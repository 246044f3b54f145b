/*
 * Solves dense linear systems in two stages and uses them to compute smoothing weights. ludcmp
 * overwrites the matrix with its triangular factors and notes the row exchanges in indx; lubksb
 * needs both as ludcmp left them and changes neither, so one factorisation can serve many
 * right-hand sides. savgol sets up a small system of power sums, runs it through both and
 * evaluates the solution at each offset.
 */
#include "core/numerics/lu.hpp"

#include <cmath>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

void ludcmp(MatrixF& a, std::vector<int>& indx, float& d, int* status) {
    constexpr float kTiny = 1.0e-20f;
    if (status) *status = 0;
    const int n = assert_eq3(a.rows, a.cols, int(indx.size()), "ludcmp");
    d = 1.0f;
    std::vector<float> vv(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a(i, j)));
        vv[i] = big;
    }
    // All rows are checked before the first change to a, which is what keeps it intact on this
    // exit and the reciprocals below finite for a zero row.
    for (int i = 0; i < n; ++i) {
        if (vv[i] == 0.0f) {
            if (status) {
                *status = -1;
                return;
            }
            nrerror("singular matrix in ludcmp");
        }
    }
    for (int i = 0; i < n; ++i) vv[i] = 1.0f / vv[i];
    std::vector<float> rowJ(static_cast<std::size_t>(n)), rowMax(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        int imax = j;
        // Pivots are compared relative to the largest element of their row, so multiplying a whole
        // row by a large factor does not make it the preferred pivot.
        float best = vv[j] * std::fabs(a(j, j));
        for (int i = j + 1; i < n; ++i) {
            const float v = vv[i] * std::fabs(a(i, j));
            if (v > best) {
                best = v;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k) {
                rowMax[k] = a(imax, k);
                rowJ[k] = a(j, k);
            }
            swap_real_vec(rowMax, rowJ);
            for (int k = 0; k < n; ++k) {
                a(imax, k) = rowMax[k];
                a(j, k) = rowJ[k];
            }
            d = -d;
            // One direction is enough: row j is finished and its scale is not read again.
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        if (a(j, j) == 0.0f) a(j, j) = kTiny;
        const float r = 1.0f / a(j, j);
        for (int i = j + 1; i < n; ++i) a(i, j) = a(i, j) * r;
        // Trailing block minus the outer product of column j and row j.
        for (int k = j + 1; k < n; ++k) {
            const float ajk = a(j, k);
            for (int i = j + 1; i < n; ++i) a(i, k) = a(i, k) - a(i, j) * ajk;
        }
    }
}

void lubksb(const MatrixF& a, const std::vector<int>& indx, std::span<float> b) {
    const int n = assert_eq3(a.rows, a.cols, int(indx.size()), "lubksb");
    assert1(int(b.size()) >= n, "lubksb: b too short");
    if (n < 1) return;
    // ii marks the first nonzero element of the permuted b. Until it is found the sums would be
    // zero and are skipped, which pays off for unit vectors such as the one from savgol.
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        const int ll = indx[i];
        float t = b[ll];
        b[ll] = b[i];
        if (ii >= 0) {
            float s = 0.0f;
            for (int k = ii; k < i; ++k) s += a(i, k) * b[k];
            t = t - s;
        } else if (t != 0.0f) {
            ii = i;
        }
        b[i] = t;
    }
    for (int i = n - 1; i >= 0; --i) {
        float s = 0.0f;
        for (int k = i + 1; k < n; ++k) s += a(i, k) * b[k];
        b[i] = (b[i] - s) / a(i, i);
    }
}

void savgol(std::span<float> c, int nl, int nr, int ld, int m) {
    assert4(nl >= 0, nr >= 0, ld <= m, nl + nr >= m, "savgol args");
    // A negative derivative order has no meaning and would place the unit
    // right-hand side outside its vector.
    assert1(ld >= 0, "savgol args");
    const int np = nl + nr + 1;
    assert1(int(c.size()) >= np, "savgol: c too short");

    const std::vector<float> right = arith_prog_r(1.0f, 1.0f, nr);
    const std::vector<float> left = arith_prog_r(-1.0f, -1.0f, nl);
    MatrixF a(m + 1, m + 1);
    for (int p = 0; p <= 2 * m; ++p) {
        const float fp = float(p);
        float sl = 0.0f, sr = 0.0f;
        for (float k : left) sl += std::pow(k, fp);
        for (float k : right) sr += std::pow(k, fp);
        float s = sl + sr;
        // The centre point, offset 0, adds 1 to the zeroth power sum and nothing to the others.
        if (p == 0) s = s + 1.0f;
        for (int i = 0; i <= m; ++i) {
            // Element (i, j) depends only on i + j, so each sum fills one antidiagonal.
            const int j = p - i;
            if (j >= 0 && j <= m) a(i, j) = s;
        }
    }
    std::vector<int> indx(static_cast<std::size_t>(m + 1));
    float d;
    ludcmp(a, indx, d);
    std::vector<float> b(static_cast<std::size_t>(m + 1), 0.0f);
    b[ld] = 1.0f;
    lubksb(a, indx, b);

    for (int k = 0; k < np; ++k) c[k] = 0.0f;
    const std::vector<int> irng = arith_prog_i(-nl, 1, np);
    std::vector<float> offsets(irng.begin(), irng.end());
    const std::vector<float> wt = poly_values_r(offsets, b);
    // For nl = nr = 2, offsets -2, -1, 0, 1, 2 go to c[2], c[1], c[0], c[4], c[3].
    for (int k = 0; k < np; ++k) c[((np - irng[k]) % np)] = wt[k];
}

}  // namespace numutil
