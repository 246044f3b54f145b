/*
 * Inverts a double-precision matrix by applying the same row operations to a working copy and to
 * an identity matrix, which thereby turns into the inverse.
 */
#include "core/numerics/gauss_jordan.hpp"

#include <cmath>
#include <utility>

namespace numutil {

bool gauss_jordan_inverse(int n, const MatrixD& a, MatrixD& ainv) {
    MatrixD w = a, inv(n, n, 0.0);
    for (int i = 0; i < n; ++i) inv(i, i) = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(w(r, c)) > std::fabs(w(p, c))) p = r;
        const double pivot = w(p, c);
        // A NaN in row c also ends here, since no comparison in the search can displace it.
        if (pivot == 0.0 || !std::isfinite(pivot)) return false;
        if (p != c)
            for (int j = 0; j < n; ++j) {
                std::swap(w(p, j), w(c, j));
                std::swap(inv(p, j), inv(c, j));
            }
        const double s = 1.0 / pivot;
        for (int j = 0; j < n; ++j) {
            w(c, j) *= s;
            inv(c, j) *= s;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c || w(r, c) == 0.0) continue;
            const double t = w(r, c);
            for (int j = 0; j < n; ++j) {
                w(r, j) -= t * w(c, j);
                inv(r, j) -= t * inv(c, j);
            }
        }
    }
    // ainv is assigned only after the whole result proves finite, so a failure on overflow leaves
    // it untouched too.
    for (double v : inv.data)
        if (!std::isfinite(v)) return false;
    ainv = std::move(inv);
    return true;
}

}  // namespace numutil
