// Single-precision minimisation of a scalar objective of n parameters: a
// steepest-descent driver with four fixed trial steps per iteration, a
// backtracking line search with a printed table of its trials, and a
// numerical gradient by forward or five-point central differences.
//
// The three routines do not call one another; a caller combines them as it
// needs.  Arrays are 0-based and of one length n (which may be 0); arrays of
// unequal length stop the run (numutil::FatalStop).
#pragma once

#include <functional>
#include <optional>
#include <span>

namespace minimise {

/// Modes of an objective call.
inline constexpr int kModeValue = 1;     // value at the parameters
inline constexpr int kModeGradient = 2;  // gradient (and value) at the parameters

/// An objective: after a kModeValue call `value` holds the objective at
/// `parameters`; after a kModeGradient call `gradient` holds the gradient
/// there and `value` the value.  The gradient is absent (nullopt) in the
/// calls of line_search.  An objective used by minimise_line_search must
/// leave the gradient alone in kModeValue calls: the driver reuses it for
/// the remaining trial steps of the iteration.
using Objective = std::function<void(std::span<const float> parameters, float& value,
                                     std::optional<std::span<float>> gradient, int mode)>;

/// A plain function of the parameters, for numerical_gradient.
using ScalarFunction = std::function<float(std::span<const float> parameters)>;

/// Steepest descent from `parameters`: per iteration one gradient, then the
/// steps 1e-3, 1e-4, 1e-5 and 1e-6 times the negative gradient, the first
/// that lowers the value strictly being taken.  Ends when no trial lowers
/// the value, when lsq_convergence_report with `tolerance` gives a stop code,
/// or after `iteration_limit` iterations; `parameters` and `value` are then
/// the last accepted point and its objective value.
void minimise_line_search(const Objective& objective, std::span<float> parameters, float& value,
                          int iteration_limit, float tolerance);

/// Outcomes of line_search.
inline constexpr int kStepAccepted = 0;
inline constexpr int kNoStepFound = 1;   // 10 trials failed, or the interpolated step is not a number
inline constexpr int kStepTooSmall = 2;  // the step length fell below the minimum allowable one

/// Backtracking search along `direction` from `parameters`, whose objective
/// value is `value` and gradient `gradient`: full step first, then quadratic
/// and cubic interpolation, each new step at least 0.1 of the one before,
/// at most 10 trials; a trial is taken when its value f is finite and
/// f <= value + 1e-5 * lambda * slope.
/// The minimum allowable step length is step_tolerance over the largest
/// |direction(i)| / max(|parameters(i)|, parameter_floor(i)).  On success
/// the parameters move to the trial point, `value` is its value and
/// `direction` becomes the step taken; otherwise all three stay as they
/// were.  `step_length` ends as the accepted step, or the one that would
/// have come next.  The trial table goes to the standard output (unit 6).
void line_search(const Objective& objective, float& step_length, float& value, std::span<float> parameters,
                 std::span<float> direction, std::span<const float> gradient, float step_tolerance,
                 std::span<const float> parameter_floor, int& status);

/// Gradient methods of numerical_gradient.
inline constexpr int kForwardDifferences = 1;
inline constexpr int kFivePointDifferences = 2;

/// The gradient of `function` at `parameters` (never written): method 1 by
/// forward differences from `value`, the function's value there; method 2 by
/// the five-point formula over h/4 and h/2.  The step h is `step` for every
/// parameter, else |parameters(i)| * 0.0049215658; a step below 1.1920929e-7
/// becomes 0.0049215658.  Another method leaves the gradient as it was.
void numerical_gradient(std::span<float> gradient, std::span<const float> parameters, float value,
                        const ScalarFunction& function, std::optional<float> step, int method);

}  // namespace minimise
