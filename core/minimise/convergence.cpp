/*
 * Condenses the current point, gradient and last step of a minimisation into two scaled numbers
 * and a stop code. lsq_convergence_report checks the array sizes, takes one number from
 * gradient_measure and one from shift_measure, and compares each with its own limit. No state is
 * kept between calls, so the caller must pass arrays that belong together.
 */
#include "core/minimise/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/numerics/nrerror.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace minimise {

namespace {

// Start of both maxima; over an empty array it remains, so that test is met for a tolerance of 0
// or more.
constexpr float kLowest = -std::numeric_limits<float>::max();  // -3.4028235e38

void check_sizes(std::span<const float> parameters, std::span<const float> gradient,
                 std::span<const float> shift) {
    numutil::assert2(parameters.size() >= gradient.size(), parameters.size() >= shift.size(),
                     "lsq_convergence_report: fewer parameters than gradient or shift terms");
}

// "0.1234E-03" in 16 columns.
std::string e16(float x) { return numfmt::edit_e(x, 16, 4); }

}  // namespace

// Magnitudes throughout: a large negative parameter or objective value
// scales the gradient term just as a large positive one does.
float gradient_measure(float value, std::span<const float> parameters, std::span<const float> gradient) {
    check_sizes(parameters, gradient, {});
    // The floor of 1 avoids division by a value near 0. Value 50, parameter -4 and gradient 0.5
    // give 0.5 * 4 / 50 = 0.04.
    const float divisor = std::max(std::fabs(value), 1.0f);
    float measure = kLowest;
    for (std::size_t i = 0; i < gradient.size(); ++i) {
        const float term = std::fabs(gradient[i]) * std::max(std::fabs(parameters[i]), 1.0f) / divisor;
        measure = std::max(measure, term);
    }
    return measure;
}

float shift_measure(std::span<const float> parameters, std::span<const float> shift) {
    check_sizes(parameters, {}, shift);
    float measure = kLowest;
    for (std::size_t i = 0; i < shift.size(); ++i)
        measure = std::max(measure, std::fabs(shift[i]) / std::max(std::fabs(parameters[i]), 1.0f));
    return measure;
}

void lsq_convergence_report(float tolerance, float value, std::span<const float> parameters,
                            std::span<const float> gradient, std::span<const float> shift, int& stop_code,
                            std::optional<int> print_level) {
    check_sizes(parameters, gradient, shift);
    stop_code = kNotConverged;
    // A tolerance of 1e-6 thus asks for a gradient measure below 1e-3, but a shift measure below
    // 1e-6.
    const float gradient_tolerance = std::sqrt(tolerance);
    const float g = gradient_measure(value, parameters, gradient);
    if (gradient_tolerance > g) stop_code += kGradientConverged;
    const float s = shift_measure(parameters, shift);
    if (tolerance > s) stop_code += kShiftConverged;

    // The stop code is already set here, so the print level affects the listing alone.
    if (print_level.value_or(0) < 1) return;
    using fileutil::kListingUnit;
    fileutil::unit_write_line(kListingUnit, "   Stopping condition  " + numfmt::edit_i(stop_code, 3));
    fileutil::unit_write_line(kListingUnit, "   Norm of gradient: " + e16(g) + " Tol = " + e16(gradient_tolerance));
    fileutil::unit_write_line(kListingUnit, "   Norm of shifts  : " + e16(s) + " Tol = " + e16(tolerance));
}

}  // namespace minimise
