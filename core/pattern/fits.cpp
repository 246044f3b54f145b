/*
 * Two least-squares fits: one solves a linear system through its normal equations and a Cholesky
 * factorisation, the other fits a polynomial by singular value decomposition over standardised x
 * values.
 */
#include "core/pattern/fits.hpp"

#include <cmath>

#include "core/numerics/cholesky.hpp"
#include "core/numerics/svd.hpp"

namespace datasetmod {

// Rows (1, 0), (1, 1), (1, 2) with y = 1, 3, 5 give the matrix (3, 3; 3, 5) and right side (9,
// 13), so x = (1, 2). If the factorisation fails, x keeps its old contents.
bool solve_normal_equations(const numutil::MatrixD& a, const std::vector<double>& y, std::vector<double>& x) {
    const int m = a.rows, n = a.cols;
    numutil::MatrixD ata(n, n, 0.0);
    std::vector<double> aty(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) aty[j] += a(i, j) * y[i];
        for (int k = j; k < n; ++k) {
            double s = 0.0;
            for (int i = 0; i < m; ++i) s += a(i, j) * a(i, k);
            ata(j, k) = s;
            ata(k, j) = s;
        }
    }
    std::vector<double> p(static_cast<std::size_t>(n));
    int status = 0;
    numutil::choldc(ata, p, status);
    if (status != 0) return false;
    x.assign(static_cast<std::size_t>(n), 0.0);
    numutil::cholsl(ata, p, aty, x);
    return true;
}

// The coefficients belong to (x - mean) / sd, so evaluating them needs the returned mean and sd: x
// = 1, 2, 3 is fitted as -1, 0, 1. The size of c on entry sets the number of terms.
void fit_polynomial_svd(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& c,
                        float& mean, float& sd) {
    const std::size_t n = x.size();
    float sum = 0.0f;
    for (float v : x) sum += v;
    mean = n ? sum / static_cast<float>(n) : 0.0f;
    float var = 0.0f;
    for (float v : x) var += (v - mean) * (v - mean);
    var = n > 1 ? var / static_cast<float>(n - 1) : 0.0f;
    sd = var > 0.0f ? std::sqrt(var) : 0.0f;
    std::vector<float> t(n), sig(n, 1.0f);
    for (std::size_t i = 0; i < n; ++i) t[i] = sd > 0.0f ? (x[i] - mean) / sd : 0.0f;
    const int ma = static_cast<int>(c.size());
    numutil::MatrixF v(ma, ma);
    std::vector<float> w(static_cast<std::size_t>(ma));
    float chi2 = 0.0f;
    numutil::svdfit(t, y, sig, c, v, w, chi2, numutil::fpoly);
}

}  // namespace datasetmod
