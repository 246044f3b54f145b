// The 2θ of many lines at once, in single precision, for a scorer that
// works in single precision: each value is exactly the float nearest to
// the double two_theta_of_sine gives, as if every line were converted on
// its own.
#pragma once

#include <cstddef>

namespace numutil {

/// out[k] = float(two_theta_of_sine(s[k])) for k < n, −1 ≤ s[k] ≤ 1.
void float_two_theta_of_sines(const double* s, float* out, std::size_t n);

}  // namespace numutil
