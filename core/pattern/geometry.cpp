/*
 * Applies Bragg's law to move positions between 2θ and d, and its derivative to move peak widths;
 * the functions share no state.
 */
#include "core/pattern/geometry.hpp"

#include <algorithm>
#include <cmath>
#include "core/numerics/angles.hpp"

namespace diffgeom {

float d_from_2theta(float twotheta, float lambda) {
    return numutil::d_from_2theta(twotheta, lambda);
}

float twotheta_from_d(float d, float lambda) {
    const float x = lambda * 0.5f / d;
    // The negated test refuses a NaN ratio as well as a sine above 1.
    if (!(x <= 1.0f)) return kUnreachable;
    return numutil::two_theta_of_sine_f(x);
}

std::vector<pointmod::POINT_TYPE> twotheta_from_d_array(const std::vector<pointmod::POINT_TYPE>& points,
                                                          float lambda) {
    std::vector<pointmod::POINT_TYPE> out = points;
    for (auto& p : out) p.x = twotheta_from_d(p.x, lambda);
    if (!out.empty() && out.front().x > out.back().x) std::reverse(out.begin(), out.end());
    return out;
}

float width_2theta_to_d(float d, float width2theta, float lambda) {
    // The root is cos θ, so this is Δd = d² cos θ Δ2θ / λ: d = 2, λ = 2 and 0.1 degrees give about
    // 0.00302.
    return width2theta * numutil::kDegToRad<float> * d * d * std::sqrt(1.0f - lambda * lambda / (4.0f * d * d)) /
           lambda;
}

float width_2theta_from_d_width(float d, float widthd, float lambda) {
    return lambda * widthd / (numutil::kDegToRad<float> * d * d * std::sqrt(1.0f - lambda * lambda / (4.0f * d * d)));
}

float width_d_to_2theta(float width, float lambda1, float lambda2, float d) {
    // The common d width cancels between the two conversions, leaving this ratio.
    const float d4 = 4.0f * d * d;
    return width * (lambda2 / lambda1) * std::sqrt((d4 - lambda1 * lambda1) / (d4 - lambda2 * lambda2));
}

}  // namespace diffgeom
