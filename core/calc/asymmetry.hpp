// Peak asymmetry: the factor A(x) a peak profile is multiplied by at each
// offset x = 2θ_point − 2θ_peak (degrees) of its window, and on request its
// derivatives.  Types: 1 Rietveld (asym1·x²/tanθ, signed by side),
// 2 Bérar–Baldinozzi (odd functions of x/H in 1/tanθ and 1/tan2θ), 3 a form
// on the Pearson VII width term (needs the shape parameter m).  Any other
// type writes nothing.  Single precision.
//
// Derivative columns (row i belongs to offset i):
//   0 ∂A/∂θ_peak (radians, offsets moving with the peak: ∂x/∂θ = −360/π)
//   1 ∂A/∂x   2 ∂A/∂H   3..6 ∂A/∂asym1 .. ∂A/∂asym4
#pragma once

#include <array>
#include <optional>
#include <span>

#include "core/numerics/matrix.hpp"

namespace profile_function {

using AsymParams = std::array<float, 4>;

// corrections must hold at least offsets.size() elements; D, when given,
// at least offsets.size() rows and 7 columns.  The type 3 derivative form
// clears the whole of D first.
void profile_asymmetry(int type, std::span<float> corrections, std::span<const float> offsets,
                       float two_theta, float fwhm, const AsymParams& asym,
                       std::optional<float> m = std::nullopt, numutil::MatrixF* D = nullptr);

}  // namespace profile_function
