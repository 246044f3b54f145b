// The spacing of single-precision reals, in one place for the whole core.
#pragma once

#include <limits>

namespace numutil {

/// 2^-23, the spacing of floats just above 1 (single-precision machine
/// epsilon): the threshold below which a single-precision routine takes a
/// value, a difference or a slope for zero.
inline constexpr float kEpsilonF = 1.1920929e-7f;
static_assert(kEpsilonF == std::numeric_limits<float>::epsilon());

}  // namespace numutil
