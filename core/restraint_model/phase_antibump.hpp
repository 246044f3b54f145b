// The anti-bump penalty of a crystal phase through its own box grid.
#pragma once

#include <ostream>

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// Total grid penalty of the phase's anti-bump restraints over its cell
// atoms.  The grid must have been built with `cutoff` and filled with all
// cell atoms (phase_expand_cell_atoms, phase_build_box_grid,
// phase_fill_box_grid); 0 when no grid is built.
float phase_set_antibump(const CRYSTAL_PHASE_T& phase, float cutoff, std::ostream* trace = nullptr);

}  // namespace crystal_phase
