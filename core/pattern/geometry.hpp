// Bragg's law and peak-width conversions between 2θ and d.
//
// 2θ and widths in 2θ are in degrees; d, Δd and λ in Å.  Everything is
// single precision, with the constants of core/numerics/angles.hpp, so
// results match to the last bit wherever the core compares positions.
#pragma once

#include <vector>

#include "core/util/pointmod.hpp"
#include "core/numerics/angles.hpp"

namespace diffgeom {

// Marker of a d-spacing that no 2θ reaches at the given wavelength.
inline constexpr float kUnreachable = -999.0f;

/// d = λ / (2 sin θ); 2θ = 0 gives an infinite d.
float d_from_2theta(float twotheta, float lambda);
/// 2θ of a d-spacing, or kUnreachable when λ/(2d) exceeds 1 (or is not a number).
float twotheta_from_d(float d, float lambda);
/// Converts (d, y) points to (2θ, y); the list comes out reversed when the
/// first converted 2θ is above the last one (only the ends are compared).
std::vector<pointmod::POINT_TYPE> twotheta_from_d_array(const std::vector<pointmod::POINT_TYPE>& points,
                                                        float lambda);
/// Width in d at d of a width in 2θ (degrees).
float width_2theta_to_d(float d, float width2theta, float lambda);
/// Width in 2θ at d of a width in d.
float width_2theta_from_d_width(float d, float widthd, float lambda);
/// A 2θ width measured at lambda1 moved to lambda2 with the d width kept.
float width_d_to_2theta(float width, float lambda1, float lambda2, float d);

}  // namespace diffgeom
