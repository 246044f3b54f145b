/*
 * Evaluates, fits and differentiates truncated Chebyshev series in single precision. Fitting and
 * differentiating both yield coefficient vectors that the evaluation takes with the same a and b,
 * and no state is kept between calls.
 */
#include "core/numerics/chebyshev.hpp"

#include <cmath>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/angles.hpp"

namespace numutil {

float chebyshev_value(float a, float b, std::span<const float> c, float x) {
    const int m = int(c.size());
    if (m == 0) return 0.0f;
    // Numerator and denominator are both negated against the usual form, so a still maps to -1 and
    // b to 1: a = 0, b = 4, x = 3 gives (4 - 6) / -4 = 0.5.
    const float y = ((a + b) - 2.0f * x) / (a - b);
    const float y2 = 2.0f * y;
    float d = 0.0f, dd = 0.0f;
    for (int j = m - 1; j >= 1; --j) {
        const float sv = d;
        d = y2 * d - dd + c[j];
        dd = sv;
    }
    // The closing step uses y instead of 2y and half of c[0]; with a single coefficient the loop
    // is skipped and c[0] / 2 remains.
    return y * d - dd + 0.5f * c[0];
}

std::vector<float> chebyshev_coefficients(float a, float b, int n, const ChebyshevFunction& f) {
    const int nn = std::max(n, 0);
    const std::vector<double> half = arith_prog_d(0.5, 1.0, nn);
    std::vector<double> theta(static_cast<std::size_t>(nn));
    // n = 2 gives the angles pi/4 and 3 pi/4; for n < 1 the division by n is not reached.
    for (int k = 0; k < nn; ++k) theta[k] = half[k] * kPi * (1.0 / double(n));
    const float bma = b - a, bpa = b + a;
    std::vector<float> x(static_cast<std::size_t>(nn));
    for (int k = 0; k < nn; ++k)
        x[k] = float(0.5 * (double(bma) * std::cos(theta[k]) + double(bpa)));
    const std::vector<float> y = f(x);
    assert_eq2(int(y.size()), nn, "chebyshev_coefficients");
    const std::vector<double> jm1 = arith_prog_d(0.0, 1.0, nn);
    const MatrixD angles = outer_product_d(jm1, theta);
    std::vector<float> c(static_cast<std::size_t>(nn));
    for (int j = 0; j < nn; ++j) {
        double s = 0.0;
        for (int k = 0; k < nn; ++k) s += std::cos(angles(j, k)) * double(y[k]);
        c[j] = float((2.0 / double(n)) * s);
    }
    return c;
}

std::vector<float> chebyshev_derivative(float a, float b, std::span<const float> c) {
    const int m = int(c.size());
    std::vector<float> d(c.size());
    if (m == 0) return d;
    std::vector<float> t(c.size());
    t[0] = 0.0f;
    const std::vector<int> factors = arith_prog_i(m - 1, -1, m - 1);
    // Reversed order turns the recurrence d[k-1] = d[k+1] + 2k c[k] into two running sums over
    // alternate elements. For m = 3, t is {0, 4 c[2], 2 c[1]}, which gives d = {2 c[1], 4 c[2], 0}
    // before scaling.
    for (int i = 1; i < m; ++i) t[i] = 2.0f * float(factors[i - 1]) * c[m - i];
    std::vector<float> odd, even;
    for (int i = 0; i < m; i += 2) odd.push_back(t[i]);
    for (int i = 1; i < m; i += 2) even.push_back(t[i]);
    const std::vector<float> so = running_sum_r(odd);
    const std::vector<float> se = running_sum_r(even);
    for (std::size_t k = 0; k < so.size(); ++k) d[m - 1 - 2 * int(k)] = so[k];
    for (std::size_t k = 0; k < se.size(); ++k) d[m - 2 - 2 * int(k)] = se[k];
    // Chain rule: dy/dx is 2 / (b - a).
    const float con = (1.0f / (b - a)) * 2.0f;
    for (float& v : d) v = v * con;
    return d;
}

}  // namespace numutil
