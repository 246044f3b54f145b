// The checks of every reader's result but the lone counts (lone_counts.cpp).
#include <cmath>
#include <string>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/read_result.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

bool check_pattern_result(const PatternReadResult& r, std::string_view file, errormod::ERROR_TYPE& err) {
    const std::string name(textutil::trim_both(file));
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        if (!std::isfinite(r.points[i].x) || !std::isfinite(r.points[i].y)) {
            errormod::error_set(err, "Point " + std::to_string(i + 1) + " of the pattern is not a number (" +
                                         short_real(r.points[i].x) + ", " + short_real(r.points[i].y) +
                                         ")\nFile: " + name);
            return false;
        }
    }
    if (r.points.size() < 2) {
        errormod::error_set(err, "The file gives " + std::to_string(r.points.size()) +
                                     " point: a pattern needs two or more\nFile: " + name);
        return false;
    }
    // No diffractometer gives a 2theta outside 0 to 180 degrees (a scan
    // built from a start and a step may pass 180 by a rounding error), nor
    // a d-spacing that is not positive.
    const bool d_spacing = r.abscissa_kind == datasetmod::kAbscissaDSpacing;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const float x = r.points[i].x;
        if (d_spacing ? !(x > 0.0f) : !(x >= 0.0f && x <= 180.001f)) {
            errormod::error_set(err, (d_spacing ? "The d-spacing " : "The 2theta ") + short_real(x) + " of point " +
                                         std::to_string(i + 1) +
                                         (d_spacing ? " is not positive" : " is outside 0 to 180 degrees") +
                                         "\nFile: " + name);
            return false;
        }
    }
    // Some readers leave the step at 0 and give the abscissae alone: those
    // must rise from the first point to the last (d-spacings fall).
    const bool twotheta = r.abscissa_kind != datasetmod::kAbscissaDSpacing;
    const float rise = twotheta ? r.points.empty() ? 0.0f : r.points.back().x - r.points.front().x
                                : r.points.empty() ? 0.0f : r.points.front().x - r.points.back().x;
    if (r.points.size() >= 2 && (!std::isfinite(r.step) || (twotheta && r.step < 0.0f) || !(rise > 0.0f))) {
        errormod::error_set(err, "The step of the pattern (" + short_real(r.step) + ") is not positive\nFile: " + name);
        return false;
    }
    for (int i = 0; i < std::min(r.nwave, 3); ++i) {
        const float w = r.wavelengths[std::size_t(i)];
        if (!(w >= kMinWavelength && w <= kMaxWavelength)) {
            errormod::error_set(err, "The wavelength " + short_real(w) + " A stated by the file is outside " +
                                         short_real(kMinWavelength) + " to " + short_real(kMaxWavelength) +
                                         " A\nFile: " + name);
            return false;
        }
    }
    // One check of a K-alpha pair for every reader that gives two lines.
    if (r.nwave >= 2)
        if (const std::string why = kalpha2_mismatch(r.wavelengths[0], r.wavelengths[1]); !why.empty()) {
            errormod::error_set(err, "The second wavelength " + short_real(r.wavelengths[1]) +
                                         " A stated by the file is no K-alpha2 of the first, " +
                                         short_real(r.wavelengths[0]) + " A: it " + why +
                                         "; the wavelengths are damaged\nFile: " + name);
            return false;
        }
    return true;
}

}  // namespace patternio
