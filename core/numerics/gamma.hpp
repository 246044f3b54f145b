// ln Gamma and the regularised incomplete gamma functions P(a,x), Q(a,x),
// single precision (ln Gamma evaluated in double, Lanczos, 6 terms).
//
// gammln_s writes a trace record "xx" with its argument on every call; it
// goes to the debug sink of debugsink.hpp, which is off by default.
//
// Iteration limit: the series and the continued fraction allow
// 100 + 10*sqrt(a) steps, not a fixed 100, so that ordinary requests with a
// large a (a straight-line fit through hundreds of points) converge instead
// of ending in a fatal stop.  Inputs that converged within 100 steps give the
// same results as with a fixed limit of 100.
#pragma once

#include <span>
#include <vector>

namespace numutil {

float gammln_s(float xx);
std::vector<float> gammln_v(std::span<const float> xx);

// P(a,x) by its series, Q(a,x) by its continued fraction; gln, when given,
// receives ln Gamma(a) (not written when x == 0 in the scalar forms; in the
// vector forms its first n elements receive it).
float gser_s(float a, float x, float* gln = nullptr);
float gcf_s(float a, float x, float* gln = nullptr);
std::vector<float> gser_v(std::span<const float> a, std::span<const float> x,
                          std::span<float>* gln = nullptr);
std::vector<float> gcf_v(std::span<const float> a, std::span<const float> x,
                         std::span<float>* gln = nullptr);

// Q(a,x) for a > 0, x >= 0: series below x = a + 1, fraction from there on.
float gammq_s(float a, float x);
std::vector<float> gammq_v(std::span<const float> a, std::span<const float> x);

}  // namespace numutil
