/*
 * Works on the reflection list inside the phase: generation fills it, and the later steps write
 * 2θ, angle factors and structure factors into the same records. The order matters, because the
 * angle factors read the stored 2θ. The saved copy is a second list that restoring copies back and
 * growing draws on. Model structure factors are computed in a scratch list and land in separate
 * fields.
 */
#include "core/phase_reflections/phase_reflections.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/calc/anglefactors.hpp"
#include "core/calc/reflection.hpp"
#include "core/calc/reflgen.hpp"
#include "core/calc/reflpos.hpp"
#include "core/calc/strfac.hpp"
#include "core/structure/atom_lists.hpp"

namespace crystal_phase {

namespace {
bool can_generate(const CRYSTAL_PHASE_T& p) { return p.has_cell && p.has_spacegroup; }
}  // namespace

void phase_generate_reflections(CRYSTAL_PHASE_T& p, float two_theta_min, float two_theta_max,
                                std::span<const float> wavelengths) {
    if (!can_generate(p) || wavelengths.empty()) return;
    const Cell6 cell = unit_cell::cell_get_parameters(p.cell);
    reflection_type_util::generate_reflections_for_phase(two_theta_min, two_theta_max, cell, p.spacegroup,
                                                         wavelengths.first(std::min<std::size_t>(wavelengths.size(), 2)),
                                                         p.reflections);
    if (!p.reflections.empty()) phase_reflections_twotheta(p, wavelengths);
}

void phase_generate_reflections_b(CRYSTAL_PHASE_T& p, float max_stl) {
    // Written as a negated comparison so that a NaN limit is turned away together with zero and
    // negative ones.
    if (!can_generate(p) || !(max_stl > 0.0f)) return;
    static constexpr float kNoWavelength[1] = {-1.0f};
    // From sin θ/λ = 1/(2d): a limit of 0.5 gives a smallest spacing of 1 Å.
    const float dmin = 1.0f / (2.0f * max_stl);
    reflection_type_util::generate_reflections_alt(dmin, unit_cell::cell_get_parameters(p.cell), p.spacegroup,
                                                   kNoWavelength, p.reflections);
}

void phase_save_reflections(CRYSTAL_PHASE_T& p) { reflection_type_util::reflections_assign(p.saved_reflections, p.reflections); }
void phase_restore_reflections(CRYSTAL_PHASE_T& p) { reflection_type_util::reflections_assign(p.reflections, p.saved_reflections); }

void phase_resize_reflections(CRYSTAL_PHASE_T& p, int n) {
    const int old = phase_reflection_count(p);
    if (n == old) return;
    reflection_type_util::reflections_resize(p.reflections, n);
    if (n > old && !p.saved_reflections.empty()) {
        // With 5 records, a new size of 10 and 8 saved ones, positions 5 to 7 come from the copy;
        // 8 and 9 stay as the resize made them.
        const int reach = std::min(n, static_cast<int>(p.saved_reflections.size()));
        for (int i = old; i < reach; ++i) p.reflections[std::size_t(i)] = p.saved_reflections[std::size_t(i)];
    }
}

void phase_reflections_twotheta(CRYSTAL_PHASE_T& p, std::span<const float> wavelengths) {
    reflection_type_util::reflections_twotheta(p.reflections, unit_cell::cell_get_parameters(p.cell),
                                               wavelengths.first(std::min<std::size_t>(wavelengths.size(), 2)));
}

void phase_lp_factors(CRYSTAL_PHASE_T& p, int mode, bool flag, int n) {
    const std::size_t count = p.reflections.size();
    std::vector<float> tt(count), factors(count);
    for (int column = 0; column < std::min(n, 2); ++column) {
        for (std::size_t j = 0; j < count; ++j) tt[j] = p.reflections[j].two_theta[std::size_t(column)];
        reflection_type_util::reflections_angle_factors(factors, tt, mode, flag);
        for (std::size_t j = 0; j < count; ++j) p.reflections[j].lp[std::size_t(column)] = factors[j];
    }
}

void phase_structure_factors(CRYSTAL_PHASE_T& p, int option, bool variant) {
    if (!p.has_cell || p.atoms.empty() || p.content.empty() || p.reflections.empty()) return;
    strfacmod::structure_factors(p.reflections, p.atoms, p.spacegroup, p.content, option, variant);
}

void phase_set_model(CRYSTAL_PHASE_T& p, const AtomList& atoms, int option, bool variant) {
    if (atoms.empty()) return;
    p.model_atoms = atoms;
    if (option == 0) {
        // The element indices themselves serve as marks, so mark 1 picks out hydrogen. Only the
        // stored list shrinks; the calculation below still uses the full argument.
        std::vector<int> marks;
        for (const auto& a : p.model_atoms) marks.push_back(a.element_index);
        atomlist::delete_marked_atoms(p.model_atoms, marks, 1);
    }
    // Without reflections the atoms are kept, but has_model stays as it was.
    if (p.reflections.empty()) return;
    // The kernel writes into this copy, so fc and ph of the phase's own reflections survive.
    ReflectionList scratch = p.reflections;
    strfacmod::calc_structure_factors(scratch, atoms, p.spacegroup, p.content, option, variant);
    for (std::size_t j = 0; j < p.reflections.size(); ++j) {
        p.reflections[j].fv = scratch[j].fc;
        const int ph = scratch[j].ph;
        // Integer division truncates towards zero, so r keeps the sign of ph and the next line
        // lifts zero and negative values: 725 gives 5, -30 gives 330, and 0 gives 360.
        const int r = ph - 360 * (ph / 360);
        p.reflections[j].phv = r > 0 ? r : r + 360;
    }
    p.has_model = true;
}

void phase_stamp_reflections(CRYSTAL_PHASE_T& p, int phase_number) {
    for (auto& r : p.reflections) r.phase_id = phase_number;
}

}  // namespace crystal_phase
