// Truncated Chebyshev series on [a, b]:
//   f(x) ~ c[0]/2 + sum_{k>=1} c[k] T_k(y),  y = (2x - a - b)/(b - a).
// Single precision; no test that x lies in [a, b], none on a == b.
#pragma once

#include <functional>
#include <span>
#include <vector>

namespace numutil {

// Clenshaw's recurrence; an empty c gives 0.
float chebyshev_value(float a, float b, std::span<const float> c, float x);
// Name under which other parts of the core know chebyshev_value.
inline float chebev(float a, float b, std::span<const float> c, float x) {
    return chebyshev_value(a, b, c, x);
}

// The function takes all abscissae at once and returns as many values.
using ChebyshevFunction = std::function<std::vector<float>(std::span<const float>)>;

// n coefficients of the series interpolating f at the Chebyshev nodes of
// [a, b]; f is called exactly once (with an empty vector for n < 1).
std::vector<float> chebyshev_coefficients(float a, float b, int n, const ChebyshevFunction& f);

// Coefficients of the derivative series (same length as c).
std::vector<float> chebyshev_derivative(float a, float b, std::span<const float> c);

}  // namespace numutil
