// The figures of the last comparison of found atoms with a reference model
// (number of matched atoms, their mean distance and the r.m.s. distance)
// kept in the crystal phases the comparison was made for.
#pragma once

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

/// Copies the figures into the phase (the number of matches without its fraction).
void phase_store_comparison(CRYSTAL_PHASE_T& phase);
/// The same for every phase that has atoms and holds a model; the others keep theirs.
void phases_store_comparison(PhaseArray& phases);

}  // namespace crystal_phase
