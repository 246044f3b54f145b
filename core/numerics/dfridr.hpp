// First derivative by Ridders' extrapolation of central differences
// (single precision).
#pragma once

#include <functional>

namespace numutil {

// Derivative of f at x from the initial step h (h == 0 is a fatal stop);
// err receives the error estimate.  When no estimate is ever accepted (f
// returning NaN) the first central difference is returned.
float dfridr(const std::function<float(float)>& f, float x, float h, float& err);

}  // namespace numutil
