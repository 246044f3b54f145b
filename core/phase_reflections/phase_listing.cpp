/*
 * Renders the phase report into a string, writes it line by line to the unit, and appends the
 * reflection listing only when a wavelength was passed and the options hold R; the Kα1 fallback
 * serves the report text alone.
 */
#include "core/phase_reflections/phase_listing.hpp"

#include <sstream>
#include <string>
#include <vector>

#include "core/calc/refllist.hpp"
#include "core/structure/phase_report.hpp"
#include "core/util/units.hpp"

namespace crystal_phase {

void crystal_name(const CRYSTAL_PHASE_T& phase, int unit, std::string_view options, int flag,
                  std::optional<float> wavelength) {
    std::ostringstream text;
    crystal_name(phase, text, options, flag, wavelength.value_or(elements::kCuKalpha1<float>));
    const std::string all = text.str();
    // Empty lines are kept and a final newline adds none: "a\n\nb" gives three lines, "a\n" gives
    // one.
    for (std::size_t pos = 0; pos < all.size();) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        fileutil::unit_write_line(unit, std::string_view(all).substr(pos, end - pos));
        pos = end + 1;
    }
    if (wavelength && options.find('R') != std::string_view::npos) {
        // The line intensity of every reflection: multiplicity x angle factor x |F|^2.
        std::vector<float> intensities;
        intensities.reserve(phase.reflections.size());
        // Reads the stored first-column factor, so lp must be set beforehand; a record still at
        // its default of 1 gives multiplicity x |F|^2.
        for (const auto& r : phase.reflections) intensities.push_back(float(r.mult) * r.lp[0] * r.fc * r.fc);
        reflection_type_util::ListingOptions listing;
        listing.lambda = *wavelength;
        listing.intensities = &intensities;
        reflection_type_util::write_reflection_list(unit, phase.reflections, 5, listing);
    }
}

}  // namespace crystal_phase
