// Gaussian smoothing of a two-dimensional array.  Single precision, each
// weight the double-precision exponential of a single-precision exponent.
#pragma once

#include "core/numerics/matrix.hpp"

namespace numutil {

/// Gaussian smoothing over a window of round(5 sigma), cut at the edges and
/// renormalised.
void gaussian_smooth_2d(MatrixF& a, float sigma);

}  // namespace numutil
