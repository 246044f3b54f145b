/*
 * Minimises a scalar objective by trial steps and estimates gradients by differences.
 * minimise_line_search requests its own gradients and moves downhill until no trial helps,
 * lsq_convergence_report stops it or the iterations run out. line_search makes one search along a
 * supplied direction; the value and gradient passed in must belong to the starting point. Both
 * searches build trial points in local buffers, so the caller's parameters change only on
 * acceptance.
 */
#include "core/minimise/steepest_descent.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/minimise/convergence.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/units.hpp"

namespace minimise {

// ------------------------------------------------------------ STEEPEST DESCENT

void minimise_line_search(const Objective& objective, std::span<float> parameters, float& value,
                          int iteration_limit, float tolerance) {
    const std::size_t n = parameters.size();
    std::vector<float> g(n), d(n), t(n);
    const std::span<float> gs(g);
    // Done before the limit is tested, so the caller gets the starting value even when no
    // iteration is allowed.
    objective(parameters, value, gs, kModeValue);
    if (iteration_limit < 1) return;

    for (int iteration = 1; iteration <= iteration_limit; ++iteration) {
        objective(parameters, value, gs, kModeGradient);
        bool accepted = false;
        float trial = 0.0f;
        // The gradient is not normalised: a component of 20 gives a shift of -0.02 first, then
        // -0.002. Each iteration starts again at 1e-3.
        for (int power = 3; power <= 6 && !accepted; ++power) {
            const float s = std::pow(0.1f, static_cast<float>(power));
            for (std::size_t i = 0; i < n; ++i) {
                d[i] = -s * g[i];
                t[i] = parameters[i] + d[i];
            }
            objective(t, trial, gs, kModeValue);
            // A NaN trial value fails this comparison and so counts as no improvement.
            accepted = trial < value;
        }
        if (!accepted) return;
        std::copy(t.begin(), t.end(), parameters.begin());
        value = trial;

        int stop = kNotConverged;
        // The parameters and value are the new ones, while g is still the gradient at the point
        // the step started from.
        lsq_convergence_report(tolerance, value, parameters, g, d, stop, 0);
        if (stop > 0) return;
    }
}

// ------------------------------------------------------------ LINE SEARCH

namespace {

constexpr float kDecreaseFactor = 1.0e-5f;
constexpr float kLowestFactor = 0.1f;
constexpr float kCubicZero = numutil::kEpsilonF;
constexpr int kMaxTrials = 10;

void write_row(float lambda, float f, float difference, const char* kind = nullptr) {
    std::string row = "     " + numfmt::edit_f(lambda, 12, 4) + "  " + numfmt::edit_f(f, 16, 4) + "  " +
                      numfmt::edit_f(difference, 16, 4);
    if (kind) row += std::string(8, ' ') + kind;
    fileutil::unit_write_line(fileutil::kStdoutUnit, row);
}

void write_header(float lambda_min) {
    using fileutil::kStdoutUnit;
    fileutil::unit_write_line(kStdoutUnit, "");
    fileutil::unit_write_line(kStdoutUnit, "   Line search");
    fileutil::unit_write_line(kStdoutUnit, "   Minimum allowable steplenght: " + numfmt::edit_g(lambda_min, 12, 4));
    fileutil::unit_write_line(kStdoutUnit, "");
    fileutil::unit_write_line(kStdoutUnit, "     Steplenght          Chisquared         Difference       Info");
    fileutil::unit_write_line(kStdoutUnit, "");
}

}  // namespace

void line_search(const Objective& objective, float& step_length, float& value, std::span<float> parameters,
                 std::span<float> direction, std::span<const float> gradient, float step_tolerance,
                 std::span<const float> parameter_floor, int& status) {
    const std::size_t n = parameters.size();
    numutil::assert_eq4(static_cast<int>(n), static_cast<int>(direction.size()),
                        static_cast<int>(gradient.size()), static_cast<int>(parameter_floor.size()),
                        "line_search");
    status = kStepAccepted;
    step_length = 1.0f;

    // Largest relative change made by the full step: direction 2 on parameter 4 with floor 1 gives
    // 0.5, so a step_tolerance of 1e-6 makes lambda_min 2e-6.
    float test = -std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i)
        test = std::max(test, std::fabs(direction[i]) / std::max(std::fabs(parameters[i]), parameter_floor[i]));
    const float lambda_min = step_tolerance / test;
    write_header(lambda_min);

    // Rate of change of the objective along the direction. It should be negative, since a positive
    // slope would let the acceptance test admit a rise.
    float slope = 0.0f;
    for (std::size_t i = 0; i < n; ++i) slope += gradient[i] * direction[i];

    const float f_old = value;
    std::vector<float> shift(n), trial(n);
    float lambda = 1.0f, lambda2 = 0.0f, f2 = 0.0f;
    for (int k = 1; k <= kMaxTrials; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            shift[i] = lambda * direction[i];
            trial[i] = parameters[i] + shift[i];
        }
        float f = 0.0f;
        objective(trial, f, std::nullopt, kModeValue);
        const float difference = f - f_old;

        // A trial whose value is not finite (an infinite step, an objective
        // that overflows) is never taken: it would hand back a broken point.
        if (std::isfinite(f) && f <= f_old + kDecreaseFactor * lambda * slope) {
            write_row(lambda, f, difference, "success");
            value = f;
            std::copy(trial.begin(), trial.end(), parameters.begin());
            std::copy(shift.begin(), shift.end(), direction.begin());
            return;
        }
        // Tested after the evaluation, so a step below the minimum still gets one trial.
        if (lambda < lambda_min) {
            write_row(lambda, f, difference, "too small");
            status = kStepTooSmall;
            return;
        }
        float lambda_new = 0.0f;
        if (k == 1) {
            write_row(lambda, f, difference);
            // Minimum of the parabola through f_old with this slope and through f; the short form
            // holds because lambda is 1 here. With f_old = 10, slope = -4 and f = 12 it gives 4 /
            // 12 = 0.333.
            lambda_new = -slope / (2.0f * (f - f_old - slope));
            write_row(lambda_new, f, difference, "quadric");
        } else {
            // r1 and r2 are what the last two trials exceed the straight line by; a and b are the
            // cubic and quadratic coefficients that reproduce both. If the example goes on with f
            // = 10.667 at 0.333, then r1 = 2, r2 = 6, a = -18, b = 24 and the new step is about
            // 0.093.
            const float r1 = f - f_old - lambda * slope;
            const float r2 = f2 - f_old - lambda2 * slope;
            const float a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
            const float b = (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) /
                            (lambda - lambda2);
            // Without a cubic term the other formula would divide by zero, so the parabola's
            // minimum is used.
            if (std::fabs(a) <= kCubicZero)
                lambda_new = -slope / (2.0f * b);
            else
                lambda_new = (std::sqrt(b * b - 3.0f * a * slope) - b) / (3.0f * a);
            write_row(lambda_new, f, difference, "cubic");
            if (std::isnan(lambda_new)) {
                status = kNoStepFound;
                return;
            }
        }
        // Also replaces a zero or negative interpolated step.
        if (lambda_new <= kLowestFactor * lambda) {
            write_row(kLowestFactor * lambda, f, difference, "modified");
            lambda_new = kLowestFactor * lambda;
        }
        step_length = lambda_new;
        // Must precede the assignment to lambda, as the next cubic needs this trial's step and
        // value.
        lambda2 = lambda;
        f2 = f;
        lambda = lambda_new;
    }
    status = kNoStepFound;
}

// ------------------------------------------------------------ NUMERICAL GRADIENT

namespace {
constexpr float kRelativeStep = 0.0049215658f;
constexpr float kSmallestStep = numutil::kEpsilonF;
}  // namespace

void numerical_gradient(std::span<float> gradient, std::span<const float> parameters, float value,
                        const ScalarFunction& function, std::optional<float> step, int method) {
    const std::size_t n = parameters.size();
    if (n < 1) return;
    numutil::assert_eq2(static_cast<int>(gradient.size()), static_cast<int>(n), "numerical_gradient");
    std::vector<float> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A parameter of 0 would give a step of 0 and a division by zero; the next line
        // substitutes a fixed step.
        h[i] = step ? *step : std::fabs(parameters[i]) * kRelativeStep;
        if (h[i] < kSmallestStep) h[i] = kRelativeStep;
    }
    std::vector<float> x(parameters.begin(), parameters.end());
    if (method == kForwardDifferences) {
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = parameters[i] + h[i];
            gradient[i] = (function(x) - value) / h[i];
            x[i] = parameters[i];
        }
    } else if (method == kFivePointDifferences) {
        for (std::size_t i = 0; i < n; ++i) {
            const float p = parameters[i];
            x[i] = p + h[i] / 4.0f;
            const float f1 = function(x);
            x[i] = p - h[i] / 4.0f;
            const float f2 = function(x);
            x[i] = p + h[i] / 2.0f;
            const float f3 = function(x);
            x[i] = p - h[i] / 2.0f;
            const float f4 = function(x);
            x[i] = p;
            // The outer pair cancels the cubic error of the inner one. For x * x at p = 1 with h =
            // 4 the values 4, 0, 9, 1 give (32 - 9 + 1) / 12 = 2.
            gradient[i] = (8.0f * (f1 - f2) - f3 + f4) / (3.0f * h[i]);
        }
    }
}

}  // namespace minimise
