// The CIF file of a whole-pattern fit: one structure block per crystal
// phase (data_global for one phase, data_phase_1, data_phase_2, ...), the
// fitted powder profile, then the reflection list with its _reflns_ summary.
//
// The reflection list takes each reflection's intensity from F^2 times its
// weight (multiplicity, preferred orientation, angle and roughness factors
// of the first wavelength), F being Fo while the phase's extraction flag
// (use_observed) is set and Fc otherwise.  The first phase's flag chooses
// the layout: measured (intensities as computed) or calculated (scaled so
// that the strongest reflection has 1000).  Several phases are joined and
// listed by ascending d, their Fo scaled by the phase's sum of Fc over its
// sum of Fo.
//
// A value that cannot be formed is written as "?": an Fo scaled by a phase
// whose Fo sum to 0, the calculated intensities when the largest is 0, the
// d-spacings without a wavelength, and the limits and resolutions of a
// single phase without reflections.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/pattern/pdcif.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace cif_frm {

using crystal_phase::PhaseArray;

// Every phase's reflections one list after the other, phase 1 first, with
// the 1-based phase number of each and, when asked for, its 1-based
// position in its phase's list.  Returns the total.
int join_phase_reflections(const PhaseArray& phases, crystal_phase::ReflectionList& joined,
                           std::vector<int>& phase_numbers, std::vector<int>* positions = nullptr);

// The _reflns_ items and the reflection loop; nothing for no phases, or for
// several phases without any reflection.  `wavelength` (A) gives the
// d-spacings.
void write_cif_reflections(std::ostream& out, const PhaseArray& phases, float wavelength);

// The whole file as text; the creation method is program_text().
std::string cif_phase_block_text(const PhaseArray& phases, const pdcif::POWDER_PROFILE_T& pattern, bool with_esd = false,
                                 const pdcif::PROFILE_FIT_FIGURES* figures = nullptr);
// Writes it to `path` (a failed write leaves no part and any earlier file as
// it was).  Returns 0, or 1 with "Cannot open: ..." or "Cannot write: ..."
// in err.
int write_cif_phase_block(const std::string& path, const PhaseArray& phases, const pdcif::POWDER_PROFILE_T& pattern,
                          errormod::ERROR_TYPE& err, bool with_esd = false,
                          const pdcif::PROFILE_FIT_FIGURES* figures = nullptr);

}  // namespace cif_frm
