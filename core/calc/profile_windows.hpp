// Whole-phase profile windows: every reflection's peak at every wavelength
// computed once over its window of pattern points and kept with the phase
// (CRYSTAL_PHASE_T::profile_info, [wavelength][reflection]), so the phase's
// pattern can be summed again after its structure factors or
// preferred-orientation factors change.
//
// x is the pattern's ascending 2θ (degrees); window points are 0-based
// indices into it.  The window routines also write each reflection's width
// and the phase's shape constants, as the per-reflection profiles do.
#pragma once

#include <span>

#include "core/records/profile_record.hpp"
#include "core/structure/crystal_phase.hpp"

namespace profile_function {

// Status 1 when a shape parameter fell outside 0.51..20 or H² below 1e-4
// (both limited), else 0.
void pearson7_profile_windows(crystal_phase::CRYSTAL_PHASE_T& phase, std::span<const float> x,
                              const PROFILE_FUNCTION_T& set, int nwl, std::span<const float> ratios,
                              int phase_number, int& status);
void pvoigt_profile_windows(crystal_phase::CRYSTAL_PHASE_T& phase, std::span<const float> x,
                            const PROFILE_FUNCTION_T& set, int nwl, std::span<const float> ratios,
                            int phase_number);
// y cleared, then every window added with weight x |F|² (x po when the
// phase's preferred-orientation flag is positive); total is the sum added.
// Windows of reflections or wavelengths the table does not hold add nothing.
void sum_profile_windows(const crystal_phase::CRYSTAL_PHASE_T& phase, std::span<float> y, float& total, int nwl);
void free_profile_windows(crystal_phase::CRYSTAL_PHASE_T& phase);

}  // namespace profile_function
