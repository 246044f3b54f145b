// The structure directives: the lines of a structure-definition command
// build a crystal phase from nothing.
//
//     %structure start.cif          <- inline: a structure file loaded first
//     cell 5.43 5.43 5.43 90 90 90  <- a b c alpha beta gamma (atoms keep their Cartesian places)
//     spacegroup F d -3 m
//     name silicon
//     fragment tetra Si O 1.62      <- a model part (model_parts.hpp), numfrag k n copies of line k
//     autoz                         <- repeat the atom set by the estimated copies per asymmetric unit
//     abs 4 / po 0 0 1 / radius 3.5 / standard 25% / wtrue 0.3 / noextraction
//     content Si O2 / known ref.cif / transform [symbol] / DELETEHYDRO
//     constr b(Si1) = b(O1)         <- a constraint equation on the atoms read so far
//     CUT Si1 O1                    <- anything else: a model directive, run at the end
//
// Keywords are abbreviations of at least four characters (seven for
// DELETEHYDRO and transform), never longer than the keyword.  The lines act
// in order; content, known, transform, DELETEHYDRO and the model directives
// act after the last line.
#pragma once

#include <span>

#include "core/directives/commands.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace structure_directives {

/// Empties the phase and builds it from the command's lines.  Failures are
/// reported (error_report) and left in `error`; failed_line (when given)
/// receives the 1-based directive line that failed, 0 when the failure is
/// not tied to a line.  A structure file that cannot be loaded ends the
/// lines without a report; the closing steps then run on what the phase holds.
void process_structure_directives(crystal_phase::CRYSTAL_PHASE_T& phase, const commandsmod::COMMAND_TYPE& command,
                                  int radiation, float two_theta_min, float two_theta_max,
                                  std::span<const float> wavelengths, bool sf_option, errormod::ERROR_TYPE& error,
                                  int* failed_line = nullptr);

/// Checks what can be checked before anything runs: every word selects a
/// structure or model directive, and the numbers, model parts and numfrag
/// lines read.  The message is the one the run would give.
bool check_structure_directives(const commandsmod::COMMAND_TYPE& command, errormod::ERROR_TYPE& error,
                                int* failed_line = nullptr);

/// The contacts directive: hydrogen bonds and short contacts of the phase,
/// searched on atoms_out / bonds_out (copies of the phase's atoms and bonds
/// unless use_given).  Only the lists given are searched for; with neither,
/// nothing changes.  mode 2 lets the search start at a model atom other
/// than the first; the directive starts at the first.
void contacts_directive(const crystal_phase::CRYSTAL_PHASE_T& phase, atom_basic::AtomList& atoms_out,
                        connect_mod::BondList& bonds_out, bool use_given, int mode,
                        connect_mod::BondList* hydrogen_bonds, connect_mod::BondList* contacts);

/// The structure keyword a word selects, or an empty view (a model line).
std::string_view structure_keyword_of(std::string_view word);

}  // namespace structure_directives
