/*
 * Hands the phase's own cell atoms, box grid, bump restraints and cell to the grid penalty,
 * returning zero before any grid exists.
 */
#include "core/restraint_model/phase_antibump.hpp"

#include "core/restraint_model/antibump.hpp"

namespace crystal_phase {

float phase_set_antibump(const CRYSTAL_PHASE_T& phase, float cutoff, std::ostream* trace) {
    if (phase.box_grid.empty()) return 0.0f;
    return rrestr::grid_antibump_penalty(phase.cell_atoms, phase.box_grid, phase.grid_size, phase.bump_restraints,
                                         phase.atoms, phase.cell, cutoff, trace);
}

}  // namespace crystal_phase
