// Per-phase work records of the profile calculation and the sizing of the
// parameter-set arrays.
//
// pd_phase_table holds one PD_PHASE_INFO per phase, at the phase's 0-based
// position.  A record's profile_constants keeps six single-precision
// quantities per reflection and wavelength, c(k, j, s) with k, j, s 0-based;
// the profile kinds write their peak-shape constants there (Pearson VII
// slots 0..3 = g, N, C, m; pseudo-Voigt slots 0..1 = eta, 1/H^2; TCH slot
// 0 = eta) and the derivative and extraction operations read them back.
#pragma once

#include <optional>
#include <vector>

#include "core/records/profile_record.hpp"

namespace profile_function {

struct PD_PHASE_INFO {
    std::vector<float> profile_constants;  // nref x nwl x 6, reflection fastest
    int nref = 0;
    int nwl = 0;
    bool allocated = false;

    float& c(int k, int j, int s) { return profile_constants[std::size_t(k + nref * (j + nwl * s))]; }
    float c(int k, int j, int s) const { return profile_constants[std::size_t(k + nref * (j + nwl * s))]; }
};

extern std::vector<PD_PHASE_INFO> pd_phase_table;
extern bool pd_phase_table_allocated;

// The table already holding n records is kept with its contents; otherwise
// it is replaced by n records without constants (n < 0 counts as 0).
void pd_phase_info_alloc(int n);
// Sizes record i to (nref, nwl, 6); the same shape keeps the values, another
// shape leaves them undefined (zero here).  A count below 1 releases it.
void pd_phase_info_set(int i, int nref, int nwl);
// True when record i exists and covers reflection nref-1 at wavelength nwl-1.
bool pd_phase_info_covers(int i, int nref, int nwl);

int profile_array_count(const ProfileSets& sets);
// n < 0 or the current count: nothing; otherwise n blank sets.
void profile_params_resize(ProfileSets& sets, int n);
// keep (default true) preserves the first min(old, n) sets; n <= 0 empties.
void profile_params_resize_keep(ProfileSets& sets, int n, std::optional<bool> keep = std::nullopt);

// A set with every number 0 and every name blank.
inline PROFILE_FUNCTION_T blank_profile_set() { return PROFILE_FUNCTION_T{}; }

}  // namespace profile_function
