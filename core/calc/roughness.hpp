// Surface-roughness intensity correction of a flat powder sample relative
// to 2θ = 180°: type 3 the Suortti formula, type 4 the Pitschke formula,
// any other type none (factor 1).  Parameters a1, a2; 2θ in degrees;
// single precision.  The operations check neither angles nor parameters:
// 2θ = 0 or a zero denominator gives a non-finite factor.
#pragma once

#include <array>
#include <span>

namespace profile_function {

using RoughnessParams = std::array<float, 2>;

// factors[i] for two_theta[i] (factors at least as long as two_theta).
void surface_roughness_correction(std::span<float> factors, std::span<const float> two_theta, int type,
                                  const RoughnessParams& a);
// Types 3 and 4: param_derivs[2i], [2i+1] = ∂factor/∂a1, ∂a2 at point i and
// position_derivs[i] = ∂factor/∂2θ (per degree).  Other types write nothing.
void surface_roughness_with_derivatives(std::span<const float> two_theta, int type, const RoughnessParams& a,
                                        std::span<float> param_derivs, std::span<float> position_derivs);
// The type and parameters as listing lines on a unit of the core.
void print_surface_roughness(int unit, int type, const RoughnessParams& a);

}  // namespace profile_function
