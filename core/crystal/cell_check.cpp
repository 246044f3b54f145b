/*
 * Tests lengths, angles, the space the angles enclose and the final volume in that order, and
 * describes the first fault it meets. The order matters: the volume tests are reached only with
 * finite lengths above zero and angles within range.
 */
#include "core/crystal/cell_check.hpp"

#include <cmath>

#include "core/numerics/angles.hpp"
#include "core/util/numfmt.hpp"

namespace unit_cell {

namespace {
std::string number_text(float v) {
    // NaN and infinities are spelt out here, so only finite values reach short_real.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return numfmt::short_real(v, 6);
}
}  // namespace

std::string cell_parameters_fault(const Cell6& p) {
    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[std::size_t(i)]) || !(p[std::size_t(i)] > 0.0f))
            return std::string("the length ") + names[i] + " = " + number_text(p[std::size_t(i)]) +
                   " is not a positive number";
    for (int i = 3; i < 6; ++i)
        if (!std::isfinite(p[std::size_t(i)]) || !(p[std::size_t(i)] > 0.0f) || !(p[std::size_t(i)] < 180.0f))
            return std::string("the angle ") + names[i] + " = " + number_text(p[std::size_t(i)]) +
                   " is not between 0 and 180 degrees";
    // V / (a b c) = sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma)
    constexpr double kRad = numutil::kDegToRad<double>;
    const double ca = std::cos(p[3] * kRad), cb = std::cos(p[4] * kRad), cg = std::cos(p[5] * kRad);
    const double f = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    // f is the square of V / (a b c), so this bound means a millionth in volume. Right angles give
    // 1; three angles of 120 degrees put the axes in one plane and give 0, apart from rounding.
    if (!(f > 1.0e-12))
        return "the angles alpha = " + number_text(p[3]) + ", beta = " + number_text(p[4]) +
               ", gamma = " + number_text(p[5]) + " enclose no volume";
    // The cell's own single-precision formulas must give a volume too.
    const float v = cell_volume(p);
    // Valid lengths can still leave the float range: three lengths of 1e13 multiply to 1e39, above
    // the largest float.
    if (!std::isfinite(v) || !(v > 0.0f))
        return "the cell a = " + number_text(p[0]) + ", b = " + number_text(p[1]) + ", c = " + number_text(p[2]) +
               " has no finite volume";
    return {};
}

}  // namespace unit_cell
