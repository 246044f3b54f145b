// The phase report on a unit of the core, with the reflection list when a
// wavelength is given (letter R, after N, S, C, E and A of crystal_name in
// core/structure/phase_report.hpp): the powder-line listing with the line
// intensities multiplicity x angle factor x |F|^2.
#pragma once

#include <optional>
#include <string_view>

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

void crystal_name(const CRYSTAL_PHASE_T& phase, int unit, std::string_view options = "NSCA", int flag = 0,
                  std::optional<float> wavelength = std::nullopt);

}  // namespace crystal_phase
