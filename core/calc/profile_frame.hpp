// The profile frame: default parameter sets, the dispatch to the profile
// kind a phase has chosen, and the sum of every phase's profile into the
// observed pattern's calculated profile.
//
// A phase is given by its 0-based position in the pattern's per-phase
// settings and in pd_phase_table.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/records/profile_record.hpp"
#include "core/records/reflection_record.hpp"
#include "core/pattern/dataset.hpp"
#include "core/structure/crystal_phase.hpp"

namespace profile_function {

using reflection_type_util::REFLECTION_TYPE;

// Type 0 Pearson VII, 1 pseudo-Voigt, 2 TCH over the first nref reflections
// and the first n points; any other type: status 1, the profile untouched.
void profile_compute(std::span<const float> moduli, int n, std::span<const float> x, std::vector<float>& profile,
                     std::span<REFLECTION_TYPE> reflections, int nref, int nwl, std::span<const float> ratios,
                     const PROFILE_FUNCTION_T& pearson7, const PROFILE_FUNCTION_T& pvoigt,
                     const PROFILE_FUNCTION_T& tchpv, int type, int phase, int& status);

struct ProfileOptions {
    bool use_observed_moduli = false;
};

// Every phase's profile over the pattern's active range, scaled and summed
// into pattern.calc (one value per point of the active range).  Status 1
// when any phase's profile was doubtful or had no profile kind; such a
// phase adds nothing.
void profile_calc_pattern(const ProfileOptions& options, datasetmod::DATASET_TYPE& pattern,
                          std::vector<crystal_phase::CRYSTAL_PHASE_T>& phases, int& status);

// n phases of defaults: W from a 0.1° width at Cu Kα1 for d = 4 Å moved
// to the pattern's first wavelength, profile type 0.  n = 0 empties them.
void profile_init_params(datasetmod::DATASET_TYPE& pattern, int n);
// Parameters with refine_code > 0 over phases 0..n-1 in the set of each
// phase's own type.
int profile_count_refined(const datasetmod::DATASET_TYPE& pattern, int n);
// Defaults for every set given; W = width² when a width is given, then the
// first min(values, 10) values copied in.
void profile_init_all_params(PROFILE_FUNCTION_T* pearson7, PROFILE_FUNCTION_T* pvoigt, PROFILE_FUNCTION_T* tchpv,
                             std::optional<float> width = std::nullopt,
                             std::optional<std::span<const float>> values = std::nullopt);
void profile_set_values(PROFILE_FUNCTION_T& set, std::span<const float> values);

}  // namespace profile_function
