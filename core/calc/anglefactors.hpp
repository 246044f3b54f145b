// Angle factors of the calculated pattern: the Lorentz-polarisation factor
// of a column of 2θ values, its derivative, and the derivatives of a
// reflection's Bragg angle with respect to the cell parameters.
#pragma once

#include <array>
#include <span>

#include "core/crystal/spginfo.hpp"

namespace reflection_type_util {

// Mode 1 or flag: 1/(2·sin²θ·cosθ); otherwise (0.5 + 0.4·cos²2θ)/(sin²θ·cosθ).
// 2θ in degrees; factors and two_theta have the same length.
void reflections_angle_factors(std::span<float> factors, std::span<const float> two_theta, int mode, bool flag);
float angle_factor(float two_theta, int mode, bool flag);
// d/d(2θ in radians) of (1 + c·cos²2θ)/(sin²θ·cosθ), halved.
float theta_factor_derivative(float two_theta, float c);
// ∂θ/∂(a, b, c, α, β, γ), θ in radians, lengths per Å, angles per degree.
std::array<float, 6> twotheta_cell_derivatives(const spginfom::SPACEG_TYPE& group,
                                               const std::array<float, 6>& cell, int h, int k, int l,
                                               float two_theta, float lambda);

}  // namespace reflection_type_util
