// The stopping test of the core's iterative minimisers (the steepest-descent
// driver here and the Gauss-Newton driver of the least-squares module): after
// each accepted step it says whether the gradient or the step has become
// small enough, and on request prints three lines on the listing output.
//
// Element i of the parameters, the gradient and the shift refer to the same
// parameter (0-based); the parameters must hold at least as many elements as
// the gradient and the shift, else the run stops (numutil::FatalStop).
#pragma once

#include <optional>
#include <span>

namespace minimise {

/// Stop codes of lsq_convergence_report (bit 1: gradient, bit 2: shift).
inline constexpr int kNotConverged = 0;
inline constexpr int kGradientConverged = 1;
inline constexpr int kShiftConverged = 2;
inline constexpr int kBothConverged = 3;

/// Gradient measure: the largest |g(i)| * max(|p(i)|, 1) / max(|value|, 1);
/// shift measure: the largest |d(i)| / max(|p(i)|, 1).  Both are
/// -3.4028235e38 over an empty array.  The gradient test is met when
/// sqrt(tolerance) is strictly greater than its measure, the shift test when
/// the tolerance is; stop_code receives 0 .. 3.  With print_level >= 1 the
/// report goes to the listing output (unit 70).
void lsq_convergence_report(float tolerance, float value, std::span<const float> parameters,
                            std::span<const float> gradient, std::span<const float> shift, int& stop_code,
                            std::optional<int> print_level = std::nullopt);

/// The two measures of the test, for callers and tests that want them.
float gradient_measure(float value, std::span<const float> parameters, std::span<const float> gradient);
float shift_measure(std::span<const float> parameters, std::span<const float> shift);

}  // namespace minimise
