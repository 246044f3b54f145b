// Conversions of atomic displacement parameters: U (Angstrom^2, structure
// files), the dimensionless beta tensor and B (Angstrom^2, the atom record).
// Tensors travel as six values in the order 11, 22, 33, 12, 13, 23; the cell
// quantities are G* (or G) and the reciprocal lengths a*, b*, c*.
#pragma once

#include <array>

#include "core/crystal/mat3.hpp"
#include "core/numerics/angles.hpp"

namespace displacement {

using Tensor6 = std::array<float, 6>;
using unit_cell::Mat3;
using unit_cell::Vec3;

Tensor6 u_to_beta(const Tensor6& u, const Mat3& recip_metric, const Vec3& recip_lengths);
Tensor6 beta_to_u(const Tensor6& beta, const Mat3& recip_metric, const Vec3& recip_lengths);
Tensor6 beta_to_b(const Tensor6& beta, const Mat3& recip_metric, const Vec3& recip_lengths);
float b_equivalent(const Tensor6& beta, const Mat3& metric);
// True when the B tensor of beta is positive definite (a physical ellipsoid).
bool aniso_beta_positive(const Tensor6& beta, const Mat3& recip_metric, const Vec3& recip_lengths);
inline float u_to_b(float u) { return numutil::kEightPiSquaredF * u; }
inline float b_to_u(float b) { return numutil::kOneOverEightPiSquaredF * b; }

}  // namespace displacement
