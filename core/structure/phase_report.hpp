// Text reports of a crystal phase for the core's listings: the phase report
// (name, space group, cell, content, atoms), the connectivity tables and the
// state of the dynamical occupancy correction.  The phase report with the
// reflection list, which needs a wavelength, is in
// core/phase_reflections/phase_reflections.hpp.
#pragma once

#include <ostream>
#include <string_view>

#include "core/crystal/element_data.hpp"
#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// For each of the letters N, S, C, E, A present in `options` (upper case; in
// this order, each once): N the name line, S the space-group report, C the
// cell, E the cell content (counts recomputed from the atoms when there are
// atoms) with the radiation kind `flag` at `wavelength` (the cards' Cu Kα1
// by default), A the atom table.
// Other letters write nothing.
void crystal_name(const CRYSTAL_PHASE_T& phase, std::ostream& out, std::string_view options = "NSCA",
                  int flag = 0, float wavelength = elements::kCuKalpha1<float>);

// B the bond table, C the neighbour table of the bonded groups (when built),
// R the rotation list with its heading.
void phase_print_connectivity(const CRYSTAL_PHASE_T& phase, std::ostream& out, std::string_view options = "B");
// The fragment list with the refined degrees of freedom (nothing without fragments).
void phase_print_fragments(const CRYSTAL_PHASE_T& phase, std::ostream& out);

// Nothing while no atom is marked; otherwise one line naming all atoms or
// the marked ones.
void print_occupancy_correction(const CRYSTAL_PHASE_T& phase, std::ostream& out);

}  // namespace crystal_phase
