/*
 * Computes the factors that depend on the diffraction angle: an intensity factor for one 2θ or a
 * column of them, the slope of a related factor, and how far a reflection's θ moves when a cell
 * parameter changes. Angles come in as degrees of 2θ and are converted to radians just before the
 * trigonometry. The functions hold no state, and the column form applies the single-value form
 * element by element. Their divisors contain sin θ, cos θ or sin 2θ, so 2θ has to lie strictly
 * between 0° and 180°.
 */
#include "core/calc/anglefactors.hpp"

#include <cmath>
#include "core/numerics/angles.hpp"

namespace reflection_type_util {

// At 60° sin²θ·cosθ is 0.2165, so mode 1 gives 1/0.433 = 2.31 and another mode gives (0.5 +
// 0.4·0.25)/0.2165 = 2.77. A set flag overrides the mode.
float angle_factor(float two_theta, int mode, bool flag) {
    const float th = two_theta * numutil::kHalfDegToRadShortF;
    const float s = std::sin(th);
    const float c = std::cos(th);
    if (mode == 1 || flag) return 1.0f / (2.0f * (s * s) * c);
    const float c2 = std::cos(two_theta * numutil::kDegToRadShort<float>);
    return (0.5f + 0.4f * (c2 * c2)) / ((s * s) * c);
}

void reflections_angle_factors(std::span<float> factors, std::span<const float> two_theta, int mode, bool flag) {
    // The shorter span sets the count; factors beyond it keep their old values.
    const std::size_t n = std::min(factors.size(), two_theta.size());
    for (std::size_t i = 0; i < n; ++i) factors[i] = angle_factor(two_theta[i], mode, flag);
}

float theta_factor_derivative(float two_theta, float c) {
    const float th = two_theta * numutil::kHalfDegToRadShortF;
    const float s = std::sin(th);
    const float co = std::cos(th);
    // Since cos 2θ = 1 − 2·sin²θ, the factor equals (1 + c)/(sin²θ·cosθ) − 4c·cosθ, and the
    // bracket is its derivative in θ. The leading 0.5 turns that into a slope per radian of 2θ.
    return 0.5f * ((1.0f + c) * s / (co * co) + 4.0f * c * s - (1.0f + c) * (2.0f / (s * s * s) - 1.0f / s));
}

std::array<float, 6> twotheta_cell_derivatives(const spginfom::SPACEG_TYPE& group, const std::array<float, 6>& p,
                                               int ih, int ik, int il, float two_theta, float lambda) {
    std::array<float, 6> d{};
    // Bragg's law gives sin²θ = Q·λ²/4 with Q = 1/d², hence dθ = λ²/(4·sin 2θ)·dQ. The cases below
    // work out ∂Q/∂p and scale it by o.
    const float o = lambda * lambda / (4.0f * std::sin(two_theta * numutil::kDegToRadShort<float>));
    const float h = float(ih), k = float(ik), l = float(il);
    const float a = p[0], b = p[1], c = p[2];
    switch (spginfom::crystal_system_of_group(group, p)) {
        case 1: {
            const float al = p[3] * numutil::kDegToRadShort<float>, be = p[4] * numutil::kDegToRadShort<float>,
                        ga = p[5] * numutil::kDegToRadShort<float>;
            const float ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
            const float sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
            const float den = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
            const float num = h * h * sa * sa / (a * a) + k * k * sb * sb / (b * b) + l * l * sg * sg / (c * c) +
                              2.0f * k * l * (cb * cg - ca) / (b * c) + 2.0f * h * l * (cg * ca - cb) / (a * c) +
                              2.0f * h * k * (ca * cb - cg) / (a * b);
            // ∂num/∂p and ∂den/∂p; angles in radians here.
            const float dnum_a = -2.0f * h * h * sa * sa / (a * a * a) - 2.0f * h * l * (cg * ca - cb) / (a * a * c) -
                                 2.0f * h * k * (ca * cb - cg) / (a * a * b);
            const float dnum_b = -2.0f * k * k * sb * sb / (b * b * b) - 2.0f * k * l * (cb * cg - ca) / (b * b * c) -
                                 2.0f * h * k * (ca * cb - cg) / (a * b * b);
            const float dnum_c = -2.0f * l * l * sg * sg / (c * c * c) - 2.0f * k * l * (cb * cg - ca) / (b * c * c) -
                                 2.0f * h * l * (cg * ca - cb) / (a * c * c);
            const float dnum_al = 2.0f * h * h * sa * ca / (a * a) + 2.0f * k * l * sa / (b * c) -
                                  2.0f * h * l * cg * sa / (a * c) - 2.0f * h * k * sa * cb / (a * b);
            const float dnum_be = 2.0f * k * k * sb * cb / (b * b) - 2.0f * k * l * sb * cg / (b * c) +
                                  2.0f * h * l * sb / (a * c) - 2.0f * h * k * ca * sb / (a * b);
            const float dnum_ga = 2.0f * l * l * sg * cg / (c * c) - 2.0f * k * l * cb * sg / (b * c) -
                                  2.0f * h * l * sg * ca / (a * c) + 2.0f * h * k * sg / (a * b);
            const float dden_al = 2.0f * ca * sa - 2.0f * sa * cb * cg;
            const float dden_be = 2.0f * cb * sb - 2.0f * ca * sb * cg;
            const float dden_ga = 2.0f * cg * sg - 2.0f * ca * cb * sg;
            // The lengths do not occur in den, so ∂num/den is enough for a, b and c. The angles
            // change both parts and need the quotient rule, ∂Q = (∂num − Q·∂den)/den.
            const float q = num / den;
            d[0] = o * dnum_a / den;
            d[1] = o * dnum_b / den;
            d[2] = o * dnum_c / den;
            d[3] = o * (dnum_al - q * dden_al) / den;
            d[4] = o * (dnum_be - q * dden_be) / den;
            d[5] = o * (dnum_ga - q * dden_ga) / den;
            break;
        }
        case 2: {
            const float be = p[4] * numutil::kDegToRadShort<float>;
            const float cb = std::cos(be), sb = std::sin(be);
            const float s2 = sb * sb;
            // Q is t/sin²β + k²/b² here; the k term does not depend on β, so it is left out of t
            // and d[1] is not divided by s2.
            const float t = h * h / (a * a) + l * l / (c * c) - 2.0f * h * l * cb / (a * c);
            d[0] = o * (-2.0f * h * h / (a * a * a) + 2.0f * h * l * cb / (a * a * c)) / s2;
            d[1] = o * (-2.0f * k * k / (b * b * b));
            d[2] = o * (-2.0f * l * l / (c * c * c) + 2.0f * h * l * cb / (a * c * c)) / s2;
            d[4] = o * ((2.0f * h * l * sb / (a * c)) / s2 - t * 2.0f * cb / (s2 * sb));
            break;
        }
        case 3:
            d[0] = o * (-2.0f * h * h / (a * a * a));
            d[1] = o * (-2.0f * k * k / (b * b * b));
            d[2] = o * (-2.0f * l * l / (c * c * c));
            break;
        case 4:
            // b is tied to a, so d[0] carries the h² and k² terms together and d[1] stays 0.
            d[0] = o * (-2.0f * (h * h + k * k) / (a * a * a));
            d[2] = o * (-2.0f * l * l / (c * c * c));
            break;
        case 5:
            d[0] = o * (-8.0f * (h * h + h * k + k * k) / (3.0f * a * a * a));
            d[2] = o * (-2.0f * l * l / (c * c * c));
            break;
        case 6:
            // With a = 4 Å, λ = 2 Å and reflection 1 0 0, sin θ is 0.25, o is 2.066 and d[0] is
            // about −0.0645 rad per Å, which agrees with −tanθ/a.
            d[0] = o * (-2.0f * (h * h + k * k + l * l) / (a * a * a));
            break;
        default:
            break;
    }
    // The angle derivatives were taken per radian; this makes them per degree, the unit of p[3] to
    // p[5]. Entries a case did not set remain 0.
    for (int i = 3; i < 6; ++i) d[std::size_t(i)] *= numutil::kDegToRadShort<float>;
    return d;
}

}  // namespace reflection_type_util
