/*
 * Factors a symmetric matrix column by column into L, then solves with two triangular sweeps. The
 * diagonal of L travels separately in p, so the solver needs a and p from the same factorization.
 */
#include "core/numerics/cholesky.hpp"

#include <cmath>
#include <vector>

#include "core/numerics/nrerror.hpp"

namespace numutil {

void choldc(MatrixD& a, std::span<double> p, int& status) {
    status = 0;
    const int n = assert_eq3(a.rows, a.cols, int(p.size()), "choldc");
    if (n < 1) return;
    std::vector<double> sums(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double q = 0.0;
        for (int k = 0; k < i; ++k) q += a(i, k) * a(i, k);
        const double s = a(i, i) - q;
        if (!(s > 0.0)) {
            status = -1;
            return;
        }
        p[i] = std::sqrt(s);
        const double r = 1.0 / p[i];
        // The sums of this step first (block times row), then the update.
        for (int j = i + 1; j < n; ++j) {
            double t = 0.0;
            for (int k = 0; k < i; ++k) t += a(j, k) * a(i, k);
            sums[j] = t;
        }
        // Reads the upper element and writes its mirror below the diagonal, so the original
        // diagonal and upper triangle survive.
        for (int j = i + 1; j < n; ++j) a(j, i) = (a(i, j) - sums[j]) * r;
    }
}

void cholsl(const MatrixD& a, std::span<const double> p, std::span<const double> b,
            std::span<double> x) {
    const int n = assert_eqn({a.rows, a.cols, int(p.size()), int(b.size()), int(x.size())}, "cholsl");
    if (n < 1) return;
    // Forward sweep for L y = b, with y kept in x. b[i] is read before x[i] is written, so b and x
    // may share storage.
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < i; ++k) s += a(i, k) * x[k];
        x[i] = (b[i] - s) / p[i];
    }
    // Backward sweep with the transpose of L, hence a(k, i); x[k] for k > i must be final first.
    for (int i = n - 1; i >= 0; --i) {
        double s = 0.0;
        for (int k = i + 1; k < n; ++k) s += a(k, i) * x[k];
        x[i] = (x[i] - s) / p[i];
    }
}

}  // namespace numutil
