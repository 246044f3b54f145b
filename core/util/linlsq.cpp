/*
 * Solves least-squares problems and inverts matrices. The Cholesky routines share one path: choldc
 * factors the matrix, cholesky_inverse inverts the factor, and transpose_times_self turns that
 * into the full inverse. The LU inversion works on a single-precision copy and solves for one unit
 * column at a time. The polynomial fit first scales its abscissae and signals failure through NaN
 * coefficients, where the matrix routines return a status. Its work arrays, one set per thread,
 * are the only state kept between calls.
 */
#include "core/util/linlsq.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/numerics/cholesky.hpp"
#include "core/numerics/lu.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/svd.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/stats.hpp"
#include "core/util/units.hpp"

namespace linlsq {

using numutil::MatrixD;
using numutil::MatrixF;

namespace {

// x^T x over the first n columns of x: the normal matrix of a design
// matrix, or, for a lower-triangular x, the inverse of the matrix whose
// Cholesky factor x inverts.
MatrixD transpose_times_self(const MatrixD& x, int n) {
    const int m = x.rows;
    // From A = L L^T follows A^-1 = (L^-1)^T L^-1, so one product serves both uses. Both triangles
    // are filled, so callers get a full symmetric matrix.
    MatrixD out(n, n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            double s = 0;
            for (int i = 0; i < m; ++i) s += x(i, j) * x(i, k);
            out(j, k) = s;
        }
    return out;
}

}  // namespace

void solve_normal_equations(const MatrixD& a, std::span<const double> y, std::span<double> x,
                            int& status, std::span<double> rhs, MatrixD* normal, bool want_inverse,
                            MatrixD* inverse) {
    const int m = a.rows, n = a.cols;
    std::vector<double> b(std::size_t(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < m; ++i) b[std::size_t(k)] += a(i, k) * y[std::size_t(i)];
    MatrixD nm = transpose_times_self(a, n);
    // The copies are taken before choldc, which overwrites nm with its factor. rhs must have room
    // for n values whenever normal is given.
    if (normal) {
        for (int k = 0; k < n; ++k) rhs[std::size_t(k)] = b[std::size_t(k)];
        *normal = nm;
    }
    std::vector<double> p(std::size_t(n), 0.0);
    numutil::choldc(nm, p, status);
    // Without a factor there is nothing to solve with, so x and *inverse stay as the caller left
    // them.
    if (status != 0 || n == 0) return;
    numutil::cholsl(nm, p, b, x);
    if (want_inverse) {
        numutil::assert1(inverse != nullptr, "solve_normal_equations: inverse");
        MatrixD xinv(n, n, 0.0);
        // By now nm holds L below its diagonal and p the diagonal itself, the form
        // cholesky_inverse expects.
        cholesky_inverse(xinv, n, nm, p);
        *inverse = transpose_times_self(xinv, n);
    }
}

void cholesky_inverse(MatrixD& inverse, int n, const MatrixD& a, std::span<const double> p) {
    if (n < 1) return;
    if (inverse.rows != n || inverse.cols != n) inverse.resize(n, n);
    for (int i = 0; i < n; ++i) {
        // The zeros matter: transpose_times_self sums over all rows, so anything left above the
        // diagonal would enter the result.
        for (int j = 0; j < i; ++j) inverse(j, i) = 0.0;
        inverse(i, i) = 1.0 / p[std::size_t(i)];
        for (int j = i + 1; j < n; ++j) {
            // Forward substitution for column i of L^-1, top to bottom, as each row needs the ones
            // above it. With L = (2 0; 1 3): inverse(0,0) = 0.5, then s = 1 * 0.5 and inverse(1,0)
            // = -0.5 / 3, about -0.167.
            double s = 0;
            for (int k = i; k < j; ++k) s += a(j, k) * inverse(k, i);
            inverse(j, i) = -s / p[std::size_t(j)];
        }
    }
}

bool standardise_abscissae(std::span<const float> x, std::span<float> t, float& mean, float& sd) {
    float variance = 0;
    mean = 0;
    stats::array_mean_variance(x, mean, variance);
    sd = variance == 0.0f ? 0.0f : std::sqrt(variance);
    // A NaN variance fails the first comparison and an infinite one the second, so bad input is
    // caught before any division. For x = 1, 2, 3 the mean is 2, sd is 1 and t is -1, 0, 1.
    bool scalable = sd > 0.0f && std::isfinite(sd);
    for (std::size_t i = 0; i < x.size() && scalable; ++i) {
        t[i] = (x[i] - mean) / sd;
        scalable = std::isfinite(t[i]);
    }
    return scalable;
}

void fit_polynomial_svd(std::span<const float> x, std::span<const float> y, std::span<float> a,
                        std::span<float, 2> p) {
    const int m = int(a.size());
    // Work arrays kept per thread: the peak search fits thousands of windows.
    thread_local std::vector<float> t, w;
    thread_local MatrixF v;
    t.resize(x.size());
    float mean = 0, s = 0;
    if (standardise_abscissae(x, t, mean, s)) {
        // Sized anew on each fit, because the last one on this thread may have had another number
        // of coefficients.
        v.resize(m, m, 0.0f);
        w.assign(std::size_t(m), 0.0f);
        numutil::svdfit_polynomial_unit(t, y, a, v, w);
    } else {
        // No scaled abscissae, no fit: the caller sees non-finite coefficients.
        for (float& c : a) c = std::numeric_limits<float>::quiet_NaN();
    }
    // Stored after a failed scaling too. Whoever evaluates the polynomial must scale x the same
    // way: with p = (2, 1), x = 5 is evaluated at t = 3.
    p[0] = mean;
    p[1] = s;
}

void poly_basis_values(float x, std::span<float> values) {
    if (values.empty()) return;
    // For x = 2 and three values this gives 1, 2, 4.
    const std::vector<float> v = numutil::fpoly(x, int(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = v[k];
}

void invert_matrix_cholesky(MatrixD& a, int& status) {
    const int n = a.cols;
    std::vector<double> p(std::size_t(n), 0.0);
    numutil::choldc(a, p, status);
    if (status != 0 || n < 1) return;
    MatrixD x(n, n, 0.0);
    cholesky_inverse(x, n, a, p);
    // a holds the factor until x is complete, so it can be replaced only at this point.
    a = transpose_times_self(x, n);
}

void invert_matrix_lu(const MatrixF& a, MatrixF& ainv, int& status) {
    const int n = a.cols;
    // ludcmp factors in place, so it is given a copy and the caller's matrix stays whole.
    MatrixF w(n, n, 0.0f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) w(i, j) = a(i, j);
    std::vector<int> pivots(std::size_t(n), 0);
    float sign = 1.0f;
    numutil::ludcmp(w, pivots, sign, &status);
    if (status != 0 || n < 1) return;
    // ludcmp carries on past an exactly zero pivot with 1.0e-20 in its place;
    // an inverse built on it would be huge numbers reported as success.
    for (int j = 0; j < n; ++j)
        if (w(j, j) == 1.0e-20f) {
            status = -1;
            return;
        }
    MatrixF inv(n, n, 0.0f);
    for (int j = 0; j < n; ++j) inv(j, j) = 1.0f;
    // Each column starts as a unit vector and is overwritten by the solution of a c = e_j, which
    // is column j of the inverse. Column-by-column storage makes it one contiguous span.
    for (int j = 0; j < n; ++j) numutil::lubksb(w, pivots, std::span<float>(inv.column(j), std::size_t(n)));
    // Assigned last, so a failure leaves ainv untouched, and ainv may even be the same object as
    // a.
    ainv = std::move(inv);
}

namespace {

// The self-test matrix: single-precision values widened to double.
constexpr float kTestMatrix[6][6] = {
    {1.953f, -0.096f, 2.109f, 19.333f, -5.631f, -0.313f},
    {-0.096f, 7.465f, 7.906f, -0.956f, 17.526f, 0.696f},
    {2.109f, 7.906f, 19.42f, 20.869f, -22.348f, -1.408f},
    {19.333f, -0.956f, 20.869f, 191.431f, -55.763f, -3.095f},
    {-5.631f, 17.526f, -22.348f, -55.763f, 202.516f, 0.148f},
    {-0.313f, 0.696f, -1.408f, -3.095f, 0.148f, 0.209f},
};

void write_heading(const char* text) {
    fileutil::unit_write_line(fileutil::kStderrUnit, std::string(" ") + text);
}

void write_rows(const MatrixD& m, const std::string& rowFormat) {
    for (int i = 0; i < m.rows; ++i) {
        std::vector<numfmt::FmtValue> row;
        for (int j = 0; j < m.cols; ++j) row.emplace_back(m(i, j));
        std::string line;
        numfmt::format_record(rowFormat, row, line);
        fileutil::unit_write_line(fileutil::kStderrUnit, line);
    }
}

MatrixD product(const MatrixD& a, const MatrixD& b) {
    MatrixD out(a.rows, b.cols, 0.0);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < b.cols; ++j) {
            double s = 0;
            // The sum runs over the columns of a, so b must have as many rows.
            for (int k = 0; k < a.cols; ++k) s += a(i, k) * b(k, j);
            out(i, j) = s;
        }
    return out;
}

}  // namespace

void test_matrix_inversion() {
    constexpr int n = 6;
    MatrixD m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i, j) = double(kTestMatrix[i][j]);
    // Gives "(6f10.4)": six fields of ten characters with four decimals, one for each column.
    const std::string rowFormat = "(" + std::to_string(n) + "f10.4)";
    write_heading("matrice da invertire");
    write_rows(m, rowFormat);
    // The inversion replaces m, so this copy serves both check products and the LU input.
    const MatrixD c = m;

    int status = 0;
    invert_matrix_cholesky(m, status);
    if (status != 0) {
        write_heading("matrice non invertibile con chol");
    } else {
        write_heading("matrice inversa con choldc");
        write_rows(m, rowFormat);
        write_heading("verifica di choldc");
        write_rows(product(m, c), rowFormat);
    }

    MatrixF s(n, n), t(n, n, 0.0f);
    // Read from c, since m now holds the inverse or a partly overwritten factor. A failed Cholesky
    // run is only reported; the LU half still runs.
    for (std::size_t k = 0; k < c.data.size(); ++k) s.data[k] = float(c.data[k]);
    invert_matrix_lu(s, t, status);
    // Widened back into m because write_rows and product take double matrices.
    for (std::size_t k = 0; k < t.data.size(); ++k) m.data[k] = double(t.data[k]);
    if (status != 0) {
        write_heading("matrice non invertibile con lu");
        return;
    }
    write_heading("matrice inversa con lu");
    write_rows(m, rowFormat);
    write_heading("verifica di lu");
    write_rows(product(m, c), rowFormat);
}

void fit_line_slope(std::span<const float> x, std::span<const float> y, float& b, float& chi2,
                    std::span<const float> sigma) {
    const std::size_t n = x.size();
    const bool weighted = !sigma.empty();
    float sw = 0.0f, sx = 0.0f, sy = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // Without sigma each point weighs 1 and sw becomes the number of points. A given sigma
        // needs one non-zero value per point.
        const float w = weighted ? 1.0f / (sigma[i] * sigma[i]) : 1.0f;
        sw += w;
        sx += w * x[i];
        sy += w * y[i];
    }
    const float xbar = sx / sw;
    float st2 = 0.0f, sty = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // Taking x about its weighted mean makes the weighted deviations sum to zero, so the slope
        // can be found without the intercept.
        const float t = weighted ? (x[i] - xbar) / sigma[i] : x[i] - xbar;
        st2 += t * t;
        sty += weighted ? y[i] * t / sigma[i] : y[i] * t;
    }
    // For x = 0, 1, 2 and y = 1, 3, 5: xbar = 1, st2 = 2, sty = -1 + 5 = 4, so b = 2, a = (9 - 2 *
    // 3) / 3 = 1 and chi2 = 0. At least two abscissae must differ, or st2 is zero.
    b = sty / st2;
    const float a = (sy - b * sx) / sw;
    chi2 = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float r = y[i] - a - b * x[i];
        const float q = weighted ? r / sigma[i] : r;
        chi2 += q * q;
    }
}

}  // namespace linlsq
