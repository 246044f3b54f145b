/*
 * Runs the profile kind chosen for each phase and adds the scaled results into the pattern's
 * calculated curve; it also sets starting parameters and counts the refined ones.
 * profile_calc_pattern gathers one modulus per reflection and hands each phase to profile_compute,
 * which trims the ranges and dispatches on the type. The same index i selects a phase's type, its
 * parameter sets and its record in the shared pd_phase_table, so these must stay in the same
 * order. Types and sets have to be filled before a pattern is calculated, since a phase without a
 * type adds nothing.
 */
#include "core/calc/profile_frame.hpp"

#include <algorithm>

#include "core/calc/pearson7.hpp"
#include "core/calc/profile_phase.hpp"
#include "core/calc/pvoigt.hpp"
#include "core/calc/tchpv.hpp"
#include "core/crystal/element_data.hpp"
#include "core/pattern/geometry.hpp"

namespace profile_function {

void profile_compute(std::span<const float> moduli, int n, std::span<const float> x, std::vector<float>& profile,
                     std::span<REFLECTION_TYPE> refl, int nref, int nwl, std::span<const float> ratios,
                     const PROFILE_FUNCTION_T& p7, const PROFILE_FUNCTION_T& pv, const PROFILE_FUNCTION_T& tch,
                     int type, int phase, int& status) {
    n = std::clamp(n, 0, int(x.size()));
    nref = std::clamp(nref, 0, int(refl.size()));
    // The array only grows: when it is longer than n, the values past n keep their old contents.
    if (int(profile.size()) < n) profile.resize(std::size_t(n));
    const auto pts = x.first(std::size_t(n));
    const auto out = std::span<float>(profile).first(std::size_t(n));
    const auto rs = refl.first(std::size_t(nref));
    switch (type) {
        case kPearson7: pearson7_profile(p7, rs, pts, moduli, out, nwl, ratios, phase, status); break;
        case kPseudoVoigt: pvoigt_profile(pv, rs, pts, moduli, out, nwl, ratios, phase, status); break;
        case kTchPseudoVoigt: tchpv_profile(tch, rs, pts, moduli, out, nwl, ratios, phase, status); break;
        default: status = 1; break;  // no profile kind: the profile is left as it was
    }
}

void profile_calc_pattern(const ProfileOptions& options, datasetmod::DATASET_TYPE& pattern,
                          std::vector<crystal_phase::CRYSTAL_PHASE_T>& phases, int& status) {
    status = 0;
    const int nphases = int(phases.size());
    pd_phase_info_alloc(nphases);
    const int first = std::max(pattern.first, 0);
    const int last = std::min(pattern.last, int(pattern.twotheta_work.size()) - 1);
    // Both ends are inclusive and already clamped: first = -3 and last = 500 over 400 points give
    // 0..399, so n = 400. An inverted range gives 0 rather than a negative size.
    const int n = std::max(0, last - first + 1);
    pattern.calc.assign(std::size_t(n), 0.0f);
    // The phase profiles cover the active range only, point k of it being
    // pattern point first + k, as the calculated profile does.
    const std::span<const float> x =
        n > 0 ? std::span<const float>(pattern.twotheta_work).subspan(std::size_t(first), std::size_t(n))
              : std::span<const float>();
    const int nwl = pattern.nwave;
    for (int i = 0; i < nphases; ++i) {
        crystal_phase::CRYSTAL_PHASE_T& ph = phases[std::size_t(i)];
        const int nref = crystal_phase::phase_reflection_count(ph);
        pd_phase_info_set(i, nref, std::min(nwl, 2));
        // Cleared before the dispatch, so a phase whose type is not recognised is left with zeros
        // instead of an earlier profile.
        ph.profile.assign(std::size_t(n), 0.0f);
        std::vector<float> moduli(static_cast<std::size_t>(nref));
        // Both the caller's option and the phase's own flag must be set; otherwise the calculated
        // moduli are used.
        const bool observed = options.use_observed_moduli && ph.use_observed;
        for (int k = 0; k < nref; ++k) {
            const REFLECTION_TYPE& r = ph.reflections[std::size_t(k)];
            moduli[std::size_t(k)] = observed ? r.fo : r.fc;
        }
        // Returns a copy, or a default-constructed set when the phase has none. These temporaries
        // last until the profile_compute call ends, so binding them to its reference parameters is
        // valid.
        const auto at = [](const ProfileSets& sets, int phase_index) {
            return phase_index < int(sets.size()) ? sets[std::size_t(phase_index)] : PROFILE_FUNCTION_T{};
        };
        // A phase beyond the stored types gets -1, which profile_compute answers with status 1 and
        // the test below leaves out of the sum.
        const int type = i < int(pattern.profile_types.size()) ? pattern.profile_types[std::size_t(i)] : -1;
        int phase_status = 0;
        profile_compute(moduli, n, x, ph.profile, ph.reflections, nref, nwl, pattern.wave_ratio,
                        at(pattern.pearson7_sets, i), at(pattern.pvoigt_sets, i), at(pattern.tchpv_sets, i), type, i,
                        phase_status);
        // Taken before the skip below, so a phase without a profile kind still raises the overall
        // status.
        status = std::max(status, phase_status);
        // A phase without a profile kind contributes nothing (its profile
        // array holds no profile of this pattern).
        if (type < kPearson7 || type > kTchPseudoVoigt) continue;
        // The scale is applied only in the sum; ph.profile stays unscaled. Scales 2 and 0.5 with
        // profile values 3 and 4 at a point give 6 + 2 = 8.
        for (int k = 0; k < n; ++k) pattern.calc[std::size_t(k)] += ph.scale * ph.profile[std::size_t(k)];
    }
}

void profile_init_params(datasetmod::DATASET_TYPE& pattern, int n) {
    n = std::max(n, 0);
    pattern.profile_types.assign(std::size_t(n), 0);
    profile_params_resize(pattern.pearson7_sets, n);
    profile_params_resize(pattern.pvoigt_sets, n);
    profile_params_resize(pattern.tchpv_sets, n);
    const float lambda1 = datasetmod::primary_wavelength(pattern.wavelength);
    const float w = diffgeom::width_d_to_2theta(0.1f, elements::kCuKalpha1<float>, lambda1, 4.0f);
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i);
        pearson7_init_params(pattern.pearson7_sets[k]);
        pvoigt_init_params(pattern.pvoigt_sets[k]);
        tchpv_init_params(pattern.tchpv_sets[k]);
        // W is a term of H², so the width is stored squared: 0.1 becomes 0.01. This has to follow
        // the init calls, which put their own default there.
        pattern.pearson7_sets[k].params[2].value = w * w;
        pattern.pvoigt_sets[k].params[2].value = w * w;
        pattern.tchpv_sets[k].params[2].value = w * w;
    }
}

int profile_count_refined(const datasetmod::DATASET_TYPE& pattern, int n) {
    int count = 0;
    // Phases past the stored types are not counted, even when n is larger.
    for (int i = 0; i < n && i < int(pattern.profile_types.size()); ++i) {
        const ProfileSets* sets = nullptr;
        switch (pattern.profile_types[std::size_t(i)]) {
            case kPearson7: sets = &pattern.pearson7_sets; break;
            case kPseudoVoigt: sets = &pattern.pvoigt_sets; break;
            case kTchPseudoVoigt: sets = &pattern.tchpv_sets; break;
            default: break;
        }
        if (!sets || i >= int(sets->size())) continue;
        // Only the set of the active type is searched: a type 0 phase with three codes above 0 in
        // its Pearson VII set and two in its pseudo-Voigt set adds 3.
        for (const profile_param& p : (*sets)[std::size_t(i)].params) count += p.refine_code > 0 ? 1 : 0;
    }
    return count;
}

void profile_set_values(PROFILE_FUNCTION_T& set, std::span<const float> values) {
    // Values past the tenth are ignored, and a shorter list leaves the remaining parameters as
    // they were.
    const std::size_t n = std::min<std::size_t>(values.size(), 10);
    for (std::size_t i = 0; i < n; ++i) set.params[i].value = values[i];
}

void profile_init_all_params(PROFILE_FUNCTION_T* p7, PROFILE_FUNCTION_T* pv, PROFILE_FUNCTION_T* tch,
                             std::optional<float> width, std::optional<std::span<const float>> values) {
    // The order decides which input wins: width 0.2 sets W to 0.04, but a list of three or more
    // values then replaces it with its third. With two values the 0.04 stays.
    auto finish = [&](PROFILE_FUNCTION_T& s) {
        if (width) s.params[2].value = *width * *width;
        if (values) profile_set_values(s, *values);
    };
    // A null pointer means that this kind is not wanted, and it is skipped.
    if (p7) {
        pearson7_init_params(*p7);
        finish(*p7);
    }
    if (pv) {
        pvoigt_init_params(*pv);
        finish(*pv);
    }
    if (tch) {
        tchpv_init_params(*tch);
        finish(*tch);
    }
}

}  // namespace profile_function
