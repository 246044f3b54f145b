// The reflections of a crystal phase: generation for its cell and group,
// 2θ, angle factors, structure factors, the saved copy and the model
// structure factors.  The generators, formulas and kernels are the
// calculated pattern's; these operations fix what the phase hands them and
// what it keeps.  Wavelengths in A, at most two (one column each).
//
// The generators act only on a phase with both a cell and a space group;
// the structure factors only with a cell, atoms, species and reflections.
#pragma once

#include <span>

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// Reflections between the 2θ limits at wavelengths[0], with 2θ set for every
// wavelength.  The card computation uses 1..150 degrees at Cu Kα1.
void phase_generate_reflections(CRYSTAL_PHASE_T& p, float two_theta_min, float two_theta_max,
                                std::span<const float> wavelengths);
// Reflections up to the largest sin θ/λ, without 2θ.
void phase_generate_reflections_b(CRYSTAL_PHASE_T& p, float max_stl);
void phase_save_reflections(CRYSTAL_PHASE_T& p);
void phase_restore_reflections(CRYSTAL_PHASE_T& p);
// Growing refills the new records from the saved copy as far as it reaches.
void phase_resize_reflections(CRYSTAL_PHASE_T& p, int n);
void phase_reflections_twotheta(CRYSTAL_PHASE_T& p, std::span<const float> wavelengths);
// Angle factor of columns 1..n (n at most 2) with the mode and flag;
// mode 0 without the flag is the Lorentz-polarisation factor of the cards.
void phase_lp_factors(CRYSTAL_PHASE_T& p, int mode, bool flag, int n);
// Modulus and phase of every reflection from the phase's atoms; option is
// the radiation kind, variant the dispersion flag.
void phase_structure_factors(CRYSTAL_PHASE_T& p, int option, bool variant);
// Stores the model atoms (without hydrogen for option 0) and, when the phase
// has reflections, the model structure factors of all the given atoms with
// phases in 1..360.
void phase_set_model(CRYSTAL_PHASE_T& p, const AtomList& atoms, int option, bool variant);
void phase_stamp_reflections(CRYSTAL_PHASE_T& p, int phase_number);

}  // namespace crystal_phase
