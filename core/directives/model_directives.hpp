// Model directives: one line each, a keyword and its arguments, editing a
// crystal phase loaded for structure solution.
//
//     CUT C1 C2                  delete the bond C1-C2
//     DELETEHYDRO                delete every hydrogen atom
//     MOVE C1 @(0.5 0.5 0.5)     move C1's fragment so that C1 lies there
//     DOC [atoms] / NODOC [atoms]  dynamical occupancy correction on / off
//     PO h k l                   preferred-orientation direction
//     FIXED                      fix every degree of freedom
//     EXTDOF atoms [t [r]]       translation / rotation flags of fragments
//     FFTRANSLATION atoms, FFROTATION atoms
//     FIXROTATION a [v], FIXROTATION a1 a2 [v] (also INTDOF)
//     TORSION labels             checked only
//     BVCALC [file]              bond-valence analysis
//
// Keywords are matched in table order as abbreviations of at least four
// characters (seven for DELETEHYDRO, INTDOF_DISP), never longer than the
// keyword.  Directives whose machinery (rigid bodies, torsion windows,
// restraints, anti-bump restraints, constraint groups, centres of rotation)
// is not part of this build are recognised and refused with a message
// saying so.
#pragma once

#include <string_view>

#include "core/directives/commands.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace model_directives {

/// Runs one directive line.  recognised: the keyword is a model directive;
/// changed is raised (never cleared) when atoms, bonds or a fragment's
/// position changed.  `option` goes to the constraint-group handler.
void process_model_directives(std::string_view directive, crystal_phase::CRYSTAL_PHASE_T& phase, int option,
                              errormod::ERROR_TYPE& error, bool& recognised, bool& changed);
/// Lines first..ndirectives (1-based) of a command; stops at the first
/// error or unrecognised line.  failed_line receives its number (0 none).
void process_directive_lines(const commandsmod::COMMAND_TYPE& command, int first,
                             crystal_phase::CRYSTAL_PHASE_T& phase, int option, errormod::ERROR_TYPE& error,
                             bool& changed, int* failed_line = nullptr);

/// The keyword a word selects (table order), or an empty view.
std::string_view model_keyword_of(std::string_view word);

}  // namespace model_directives
