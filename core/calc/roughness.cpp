/*
 * Computes the roughness factor as a formula in u = 1/sin θ divided by its own value at u = 1. The
 * derivative routine recomputes the same u and normaliser instead of calling the factor routine,
 * so a change to either formula must be made in both. The print routine only lists the parameters.
 */
#include "core/calc/roughness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/util/numfmt.hpp"
#include "core/util/units.hpp"
#include "core/numerics/angles.hpp"

namespace profile_function {

void surface_roughness_correction(std::span<float> factors, std::span<const float> tt, int type,
                                  const RoughnessParams& p) {
    // The shortest span sets the count, so surplus factors keep their old values.
    const std::size_t n = std::min(factors.size(), tt.size());
    if (n < 1) return;
    const float a1 = p[0], a2 = p[1];
    if (type == 3) {
        const float D = a1 + (1.0f - a1) * std::exp(-a2);
        for (std::size_t i = 0; i < n; ++i) {
            const float u = 1.0f / std::sin(tt[i] * numutil::kHalfDegToRadShortF);
            factors[i] = (a1 + (1.0f - a1) * std::exp(-a2 * u)) / D;
        }
    } else if (type == 4) {
        // The numerator below at u = 1. With a1 = 0.2 and a2 = 0.5, D is 0.9; at 2θ = 60, u is 2
        // and the factor 1.0 / 0.9 = 1.111.
        const float D = 1.0f - a1 + a1 * a2;
        for (std::size_t i = 0; i < n; ++i) {
            const float u = 1.0f / std::sin(tt[i] * numutil::kHalfDegToRadShortF);
            factors[i] = (1.0f - a1 * u + a1 * a2 * u * u) / D;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) factors[i] = 1.0f;
    }
}

void surface_roughness_with_derivatives(std::span<const float> tt, int type, const RoughnessParams& p,
                                        std::span<float> pd, std::span<float> xd) {
    const std::size_t n = std::min({tt.size(), pd.size() / 2, xd.size()});
    if (n < 1 || (type != 3 && type != 4)) return;
    const float a1 = p[0], a2 = p[1];
    if (type == 3) {
        const float ea2 = std::exp(a2), ema2 = std::exp(-a2);
        const float D = a1 + (1.0f - a1) * ema2;
        // E is D · exp(a2): both parameter derivatives have numerator and denominator multiplied
        // by exp(2 a2), which gives E² below.
        const float E = 1.0f + a1 * (ea2 - 1.0f);
        const float E2 = E * E;
        for (std::size_t i = 0; i < n; ++i) {
            const float th = tt[i] * numutil::kHalfDegToRadShortF;
            const float u = 1.0f / std::sin(th);
            // Chain rule through du/dθ = -cos θ · u²; its minus sign cancels the one from exp(-a2
            // u).
            xd[i] = numutil::kHalfDegToRadShortF * a2 * (1.0f - a1) * std::cos(th) * u * u * std::exp(-a2 * u) / D;
            pd[2 * i] = (ea2 - std::exp(a2 * (2.0f - u))) / E2;
            pd[2 * i + 1] = (1.0f - a1) * std::exp(a2 * (1.0f - u)) *
                            ((1.0f - u) - a1 * (1.0f + (ea2 - 1.0f) * u - std::exp(a2 * u))) / E2;
        }
    } else {
        const float D = 1.0f - a1 + a1 * a2;
        const float D2 = D * D;
        for (std::size_t i = 0; i < n; ++i) {
            const float th = tt[i] * numutil::kHalfDegToRadShortF;
            const float u = 1.0f / std::sin(th);
            xd[i] = numutil::kHalfDegToRadShortF * a1 * std::cos(th) * u * u * (1.0f - 2.0f * a2 * u) / D;
            // Quotient rule with D also depending on a1 and a2; the numerators vanish at u = 1,
            // where the factor is fixed at 1.
            pd[2 * i] = ((1.0f - u) + a2 * (u * u - 1.0f)) / D2;
            pd[2 * i + 1] = a1 * ((u * u - 1.0f) + a1 * (u - u * u)) / D2;
        }
    }
}

// A positive type other than 3 or 4 still lists both parameters, without a title line.
void print_surface_roughness(int unit, int type, const RoughnessParams& p) {
    if (type <= 0) return;
    if (type == 3) fileutil::unit_write_line(unit, "Absorption correction, Suortti formula");
    if (type == 4) fileutil::unit_write_line(unit, "Absorption correction, Pitschke formula");
    for (int i = 0; i < 2; ++i) {
        fileutil::unit_write_line(
            unit, "a" + numfmt::int_text(i + 1) + "          " + numfmt::fixed_text(p[std::size_t(i)], 3, 8));
    }
}

}  // namespace profile_function
