/*
 * Copies the shared result of the latest model comparison into phases; that state holds one
 * comparison, so every phase qualifying in the same call receives identical figures.
 */
#include "core/restraint_model/phase_comparison.hpp"

#include "core/fragments/model_compare.hpp"

namespace crystal_phase {

void phase_store_comparison(CRYSTAL_PHASE_T& phase) {
    const compare_struct::ComparisonState& last = compare_struct::comparison_state();
    phase.comparison_matches = static_cast<int>(last.peak_summary[2]);
    phase.comparison_mean_distance = last.peak_summary[3];
    phase.comparison_rms_distance = last.peak_rmsd;
}

void phases_store_comparison(PhaseArray& phases) {
    for (CRYSTAL_PHASE_T& phase : phases)
        if (phase_atom_count(phase) > 0 && phase_model_flag(phase)) phase_store_comparison(phase);
}

}  // namespace crystal_phase
