// The molecular fragments and torsional rotations of a crystal phase,
// rebuilt from its bonds.
#pragma once

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// One fragment per connected set of atoms (regrouping the atoms first when
// the bonds changed), each with its rotation-origin atom: the one atom of a
// fragment of three or more atoms that is bonded to more than one atom.
// With keep, and when the rebuilt list has as many fragments as before,
// every fragment gets back its refinement flags and rotation origin.
void phase_build_fragments(CRYSTAL_PHASE_T& phase, bool keep = false);

// The rotations of every bond outside rings, in group order (regrouping the
// atoms first when the bonds changed).  With keep, and when the rebuilt list
// has as many rotations as before, every rotation gets back its refinement
// flag.
void phase_build_rotations(CRYSTAL_PHASE_T& phase, bool keep = false);

}  // namespace crystal_phase
