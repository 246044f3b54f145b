// Phase operations of the calculated pattern's periphery: the structure
// factors with the isotropic temperature factor for every atom, and the
// surface-roughness factor of every reflection.
#pragma once

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// Only with a cell, atoms, species and reflections: modulus and phase of
// every reflection with exp(-Biso·s²) for every atom; option is the
// radiation kind, variant the dispersion flag.
void phase_structure_factors_b(CRYSTAL_PHASE_T& p, int option, bool variant);
// Roughness factor of wavelength columns 1..n (at most 2) from the
// reflections' 2θ with the phase's roughness kind and its first two
// parameters.
void phase_surface_roughness(CRYSTAL_PHASE_T& p, int n);

}  // namespace crystal_phase
