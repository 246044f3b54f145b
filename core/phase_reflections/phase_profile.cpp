/*
 * Passes the phase's data to the structure-factor and roughness kernels and stores the results in
 * its reflections, doing nothing when required data are absent.
 */
#include "core/phase_reflections/phase_profile.hpp"

#include <algorithm>
#include <vector>

#include "core/calc/roughness.hpp"
#include "core/calc/strfac.hpp"

namespace crystal_phase {

void phase_structure_factors_b(CRYSTAL_PHASE_T& p, int option, bool variant) {
    if (!p.has_cell || p.atoms.empty() || p.content.empty() || p.reflections.empty()) return;
    strfacmod::structure_factors_b(p.reflections, p.atoms, p.spacegroup, p.content, option, variant);
}

void phase_surface_roughness(CRYSTAL_PHASE_T& p, int n) {
    const std::size_t nref = p.reflections.size();
    std::vector<float> tt(nref), factors(nref);
    const profile_function::RoughnessParams a{p.roughness_params[0], p.roughness_params[1]};
    for (int col = 0; col < std::min(n, 2); ++col) {
        const std::size_t c = std::size_t(col);
        // The stored 2θ of this column must already be set. The factor replaces corr and leaves lp
        // alone, so repeating the call does not accumulate; n of zero or less changes nothing.
        for (std::size_t k = 0; k < nref; ++k) tt[k] = p.reflections[k].two_theta[c];
        profile_function::surface_roughness_correction(factors, tt, p.roughness_kind, a);
        for (std::size_t k = 0; k < nref; ++k) p.reflections[k].corr[c] = factors[k];
    }
}

}  // namespace crystal_phase
