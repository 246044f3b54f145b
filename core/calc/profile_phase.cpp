/*
 * Holds the table of per-phase shape constants and sizes lists of profile parameter sets. The
 * table is sized first, then each record gets its reflection and wavelength counts, and the
 * coverage test tells whether a wanted range can be read. An index outside the table is ignored or
 * answered with false; it does not enlarge the table.
 */
#include "core/calc/profile_phase.hpp"

#include <algorithm>

namespace profile_function {

std::vector<PD_PHASE_INFO> pd_phase_table;
bool pd_phase_table_allocated = false;

void pd_phase_info_alloc(int n) {
    n = std::max(n, 0);
    if (pd_phase_table_allocated && int(pd_phase_table.size()) == n) return;
    pd_phase_table.assign(std::size_t(n), PD_PHASE_INFO{});
    pd_phase_table_allocated = true;
}

void pd_phase_info_set(int i, int nref, int nwl) {
    if (i < 0 || i >= int(pd_phase_table.size())) return;
    PD_PHASE_INFO& rec = pd_phase_table[std::size_t(i)];
    // An unchanged shape returns before the assign below, so constants already written survive a
    // repeated call.
    if (rec.allocated && rec.nref == nref && rec.nwl == nwl) return;
    if (nref < 1 || nwl < 1) {
        rec = PD_PHASE_INFO{};
        return;
    }
    rec.nref = nref;
    rec.nwl = nwl;
    rec.profile_constants.assign(std::size_t(nref) * std::size_t(nwl) * 6, 0.0f);
    rec.allocated = true;
}

bool pd_phase_info_covers(int i, int nref, int nwl) {
    if (i < 0 || i >= int(pd_phase_table.size())) return false;
    const PD_PHASE_INFO& rec = pd_phase_table[std::size_t(i)];
    // A count of zero or less asks for nothing, so an existing record covers it even without
    // constants.
    return nref <= 0 || nwl <= 0 || (rec.allocated && rec.nref >= nref && rec.nwl >= nwl);
}

int profile_array_count(const ProfileSets& sets) { return int(sets.size()); }

void profile_params_resize(ProfileSets& sets, int n) {
    if (n < 0 || n == int(sets.size())) return;
    sets.assign(std::size_t(n), blank_profile_set());
}

void profile_params_resize_keep(ProfileSets& sets, int n, std::optional<bool> keep) {
    if (n <= 0) {
        sets.clear();
        return;
    }
    if (n == int(sets.size())) return;
    if (keep.value_or(true)) {
        sets.resize(std::size_t(n), blank_profile_set());
    } else {
        sets.assign(std::size_t(n), blank_profile_set());
    }
}

}  // namespace profile_function
