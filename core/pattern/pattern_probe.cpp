// The range and wavelength of a pattern file without keeping its points.
#include <string>

#include "core/pattern/dataset.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/reader_blocks.hpp"

namespace patternio {

void load_pattern_by_name(std::string_view name, float& first, float& last, float& wavelength, int& error,
                          errormod::ERROR_TYPE& err) {
    // Failure is assumed until the last line, so each early return reports it. first and last are
    // set only on success, but wavelength may already be changed when a later check fails.
    error = 1;
    PatternReadResult r;
    read_observed_pattern(name, pattern_format_from_extension(name), r, err);
    if (err.error) return;
    wavelength = datasetmod::primary_wavelength(std::span<const float>(r.wavelengths.data(), std::size_t(r.nwave)));
    if (r.abscissa_kind == datasetmod::kAbscissaDSpacing)
        r.points = diffgeom::twotheta_from_d_array(r.points, wavelength);
    // Must precede the front() and back() calls below, which need at least one point.
    if (r.points.empty()) {
        errormod::error_set(err, error_reading_file(name));
        return;
    }
    // sin θ = λ/(2d) has no solution for such a d: λ = 1.54 with d = 0.70 would need 1.1.
    if (r.points.front().x == diffgeom::kUnreachable || r.points.back().x == diffgeom::kUnreachable) {
        errormod::error_set(err, "The d-spacings of the pattern reach below half the wavelength\nFile: " +
                                     std::string(name));
        return;
    }
    first = r.points.front().x;
    last = r.points.back().x;
    error = 0;
}

}  // namespace patternio
