/*
 * Builds and evaluates cubic splines. spline sets up one equation per point for the second
 * derivatives and has tridag_ser solve them by elimination and back-substitution. The caller keeps
 * the resulting y2 and hands it, with the same x and y, to splint for each evaluation.
 */
#include "core/numerics/spline.hpp"

#include <algorithm>
#include <vector>

#include "core/numerics/nrerror.hpp"
#include "core/numerics/sort.hpp"

namespace numutil {

namespace {
constexpr float kNaturalEnd = 0.99e30f;
}

void spline(std::span<const float> x, std::span<const float> y, float yp1, float ypn,
            std::span<float> y2) {
    const int n = assert_eq3(int(x.size()), int(y.size()), int(y2.size()), "spline");
    // With fewer than two points the end rows would lie outside the table.
    assert1(n >= 2, "spline: fewer than two points");
    std::vector<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n)), c(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
    for (int i = 0; i < n - 1; ++i) {
        c[i] = x[i + 1] - x[i];
        r[i] = 6.0f * ((y[i + 1] - y[i]) / c[i]);
    }
    // Runs downwards because each entry needs its lower neighbour before that one is differenced.
    // For x = 0, 1, 2 and y = 0, 1, 4, r starts as 6, 18 and r[1] becomes 12; with b[1] = 4 and
    // natural ends, y2[1] = 3.
    for (int i = n - 2; i >= 1; --i) r[i] = r[i] - r[i - 1];
    for (int i = 1; i < n - 1; ++i) {
        a[i] = c[i - 1];
        b[i] = 2.0f * (c[i] + a[i]);
    }
    b[0] = 1.0f;
    b[n - 1] = 1.0f;
    // With b[0] = 1, zeroing r[0] and c[0] turns the first row into y2[0] = 0.
    if (yp1 > kNaturalEnd) {
        r[0] = 0.0f;
        c[0] = 0.0f;
    } else {
        const float q = 1.0f / (x[1] - x[0]);
        r[0] = -3.0f * q * (yp1 - q * (y[1] - y[0]));
        c[0] = 0.5f;
    }
    if (ypn > kNaturalEnd) {
        r[n - 1] = 0.0f;
        a[n - 1] = 0.0f;
    } else {
        const float q = 1.0f / (x[n - 1] - x[n - 2]);
        r[n - 1] = 3.0f * q * (ypn - q * (y[n - 1] - y[n - 2]));
        a[n - 1] = 0.5f;
    }
    // a[0] and c[n - 1] belong to no equation; dropping them gives the n - 1 lengths the solver
    // checks.
    tridag_ser(std::span<const float>(a).subspan(1), b, std::span<const float>(c).first(n - 1), r, y2);
}

void tridag_ser(std::span<const float> a, std::span<const float> b, std::span<const float> c,
                std::span<const float> r, std::span<float> u) {
    const int n = assert_eqn(
        {int(a.size()) + 1, int(b.size()), int(c.size()) + 1, int(r.size()), int(u.size())},
        "tridag_ser");
    std::vector<float> gam(static_cast<std::size_t>(n));
    float bet = b[0];
    if (bet == 0.0f) nrerror("tridag_ser: Error at code stage 1");
    u[0] = r[0] / bet;
    if (n < 2) return;
    for (int j = 1; j < n; ++j) {
        // gam keeps the super-diagonal divided by the previous pivot, which the backward pass
        // needs.
        gam[j] = c[j - 1] / bet;
        bet = b[j] - a[j - 1] * gam[j];
        if (bet == 0.0f) nrerror("tridag_ser: Error at code stage 2");
        u[j] = (r[j] - a[j - 1] * u[j - 1]) / bet;
    }
    for (int j = n - 2; j >= 0; --j) u[j] = u[j] - gam[j + 1] * u[j + 1];
}

float splint(std::span<const float> x, std::span<const float> y, std::span<const float> y2, float t) {
    const int n = assert_eq3(int(x.size()), int(y.size()), int(y2.size()), "splint");
    assert1(n >= 2, "splint: fewer than two points");
    // The search may return -1 or n - 1 outside the table; with n = 5 these become 0 and 3, so khi
    // stays valid.
    const int klo = std::max(std::min(table_bisect(x, t), n - 2), 0);
    const int khi = klo + 1;
    const float h = x[khi] - x[klo];
    if (h == 0.0f) nrerror("bad xa input in splint");
    const float q = 1.0f / h;
    // A and B sum to 1 up to rounding; at a table point one is 1 and the other 0, so the cubic
    // terms vanish and y is reproduced.
    const float A = q * (x[khi] - t);
    const float B = q * (t - x[klo]);
    return A * y[klo] + B * y[khi] +
           ((A * A * A - A) * y2[klo] + (B * B * B - B) * y2[khi]) * (h * h) * 0.16666667f;
}

}  // namespace numutil
