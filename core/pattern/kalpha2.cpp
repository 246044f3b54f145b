/*
 * Subtracts a modelled K-alpha2 from a pattern in place, and decides whether and with what spread
 * that model fits the pattern. Each point, once cleared of what lower angles cast on it, serves as
 * the K-alpha1 intensity for the points above. The stripping does not itself check eligibility.
 */
#include "core/pattern/kalpha2.hpp"

#include <algorithm>
#include <cmath>
#include "core/numerics/angles.hpp"

namespace datasetmod {

namespace {

struct Component {
    float ratio, fraction;
};
constexpr Component kModel[3] = {{1.0023535f, 0.15276647f}, {1.0024536f, 0.2686876f}, {1.0025789f, 0.1101731f}};
constexpr float kCopperKa1 = 1.540598f, kCopperKa2 = 1.544426f;

}  // namespace

void dataset_strip_kalpha2(DATASET_TYPE& p, float spread) {
    auto& y = p.intensity;
    const auto& x = p.twotheta;
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    if (n == 0) return;
    const float m = *std::min_element(y.begin(), y.begin() + n);
    for (int i = 0; i < n; ++i) y[i] -= m;
    for (int k = 0; k < n; ++k) {
        // Copied because the first bracket may start at k itself, so the subtraction below can
        // change y[k].
        const float yk = y[k];
        if (yk < 0.0f) continue;
        const float s = std::sin(x[k] * numutil::kHalfDegToRadShortF);
        if (k + 2 >= n) break;
        // Not reset per component: the ratios ascend, so with a positive spread each search
        // resumes where the last ended.
        int j = k + 1;
        bool beyond = false;
        for (const auto& c : kModel) {
            const float r = 1.0f + (c.ratio - 1.0f) * spread;
            const float thc = std::asin(r * s) * numutil::kRadToDegShort<float>;
            while (j <= n - 2 && !(x[j] / 2.0f > thc)) ++j;
            // An asin of more than 1 gives NaN, which fails the comparison and also ends here.
            if (j > n - 2 || !(x[j] / 2.0f > thc)) {
                beyond = true;
                break;
            }
            const float lo = x[j - 1] / 2.0f, hi = x[j] / 2.0f;
            const float w = 1.0f / (hi - lo);
            // Linear sharing between the bracketing points: lo 20.00, hi 20.02 and thc 20.005 give
            // 0.75 of the component here and 0.25 to y[j].
            y[j - 1] = y[j - 1] - c.fraction * yk * (hi - thc) * w;
            y[j] = y[j] - c.fraction * yk * (thc - lo) * w;
        }
        if (beyond) break;
    }
    for (int i = 0; i < n; ++i) y[i] += m;
}

bool kalpha2_spread_for(const DATASET_TYPE& p, float& spread, std::string& why) {
    spread = 1.0f;
    if (p.kalpha2_stripped) {
        why = "K-alpha2 has already been stripped from this pattern";
        return false;
    }
    if (p.radtype != elements::kXray || p.synchrotron) {
        why = "K-alpha2 stripping applies to laboratory X-ray patterns only";
        return false;
    }
    const float l1 = p.wavelength.empty() ? 0.0f : p.wavelength[0];
    const bool second = p.nwave >= 2 && p.wavelength.size() >= 2 && p.wavelength[1] > l1 &&
                        p.wave_ratio.size() >= 2 && p.wave_ratio[1] > 0.0f;
    // Wavelengths 1.000 and 1.004 give 0.004 / 0.002485, a spread of about 1.61.
    if (second) {
        // Move the copper model to this anode's doublet separation.
        spread = (p.wavelength[1] / l1 - 1.0f) / (kCopperKa2 / kCopperKa1 - 1.0f);
        return true;
    }
    // The tolerance is narrower than the 0.003828 doublet gap, so copper K-alpha2 alone does not
    // pass as K-alpha1.
    if (std::fabs(l1 - kCopperKa1) < 0.002f) return true;  // copper Kα1 with its doublet implied
    why = "The pattern states no K-alpha2 wavelength, so its K-alpha2 cannot be stripped";
    return false;
}

}  // namespace datasetmod
