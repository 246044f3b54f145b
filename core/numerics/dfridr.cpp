/*
 * Builds a triangular table of central differences at shrinking steps, extrapolates each new
 * column towards step zero and keeps the entry with the smallest error estimate.
 */
#include "core/numerics/dfridr.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

float dfridr(const std::function<float(float)>& f, float x, float h, float& err) {
    constexpr int kNtab = 10;
    constexpr float kShrink = 0.71428573f;  // 1/1.4
    constexpr float kTwoOverCon = 1.4285715f;  // 2/1.4
    constexpr float kSafe = 2.0f;
    assert1(h != 0.0f, "dfridr arg");
    float a[kNtab][kNtab] = {};  // a[j][i]: order j, step i (0-based)
    float hh = h;
    a[0][0] = (f(x + hh) - f(x - hh)) / (2.0f * hh);
    err = 3.4028235e38f;
    // Powers of 1.96 = 1.4 squared, because the error of a central difference runs in even powers
    // of the step.
    const std::vector<float> fac = geom_prog_r(1.96f, 1.96f, kNtab - 1);
    float ans = a[0][0];
    for (int i = 1; i < kNtab; ++i) {
        const float hn = hh * kShrink;
        a[0][i] = (f(x + hn) - f(x - hn)) / (hh * kTwoOverCon);
        hh = hn;
        for (int j = 1; j <= i; ++j)
            a[j][i] = (fac[j - 1] * a[j - 1][i] - a[j - 1][i - 1]) / (fac[j - 1] - 1.0f);
        int jm = 0;
        float emin = 0.0f;
        for (int j = 0; j < i; ++j) {
            // The error estimate is the larger distance to the two entries from which this one was
            // extrapolated.
            const float e = std::max(std::fabs(a[j + 1][i] - a[j][i]), std::fabs(a[j + 1][i] - a[j][i - 1]));
            if (j == 0 || e < emin) {
                emin = e;
                jm = j;
            }
        }
        if (emin <= err) {
            err = emin;
            ans = a[jm + 1][i];
        }
        // Stops once the diagonal entry moves by at least twice the best error, as smaller steps
        // then tend to add rounding noise; an err of 0 ends the loop too.
        if (std::fabs(a[i][i] - a[i - 1][i - 1]) >= kSafe * err) break;
    }
    return ans;
}

}  // namespace numutil
