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
//     REFINETF kind [selections], OPTIMADP kind [selections]
//                                displacement constraint group: kind overall,
//                                species, molecules, atoms or groups
//     TORSION labels             checked only
//     BVCALC [file]              bond-valence analysis
//     CENTRE_OF_ROTATION ...     the atoms fragments turn about
//     INTDOF_DISP a1 a2 a3 a4 [w [k]]  defining torsion, rotor kind and window
//     SHIFT_ATOM [atoms] [s], RIGID_BODY atoms [s [a]] [rot(label)]
//     ROTATE_AROUND_ATOM a1 a2 [atoms] [w]
//     REST atoms [target [sigma [weight]]] [inter]
//     BUMP [pairs], NOBUMP sel1 sel2, BWEIGHT w, BSCALE s
//     BVRES atoms valence [sigma [weight]], BVPAR s1 s2 r0 b [rmin rmax]
//     RES_TARGET_TYPE k
//
// A number too large to be one (1e39) on any line but BVCALC's is refused:
//     "Error in directive BWEIGHT 1e39:\nthe number 1e39 is too large to be one"
// A BVCALC file that is no regular file is refused before it is opened.
//
// Keywords are matched in table order as abbreviations of at least four
// characters (seven for DELETEHYDRO, INTDOF_DISP), never longer than the
// keyword.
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

/// What can be checked of a directive line before the phase exists: its
/// keyword, and the group kind of REFINETF and OPTIMADP.  False when the
/// keyword is none of the model directives (error untouched) or when the
/// line is refused (error set with the message the run would give).
bool check_model_directive(std::string_view directive, errormod::ERROR_TYPE& error);

/// The keyword a word selects (table order), or an empty view.
std::string_view model_keyword_of(std::string_view word);

}  // namespace model_directives
