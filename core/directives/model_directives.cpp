/*
 * Turns the model directives of a command into edits of one crystal phase: its bonds, fragments,
 * rotations, rigid bodies, constraints and restraints. process_directive_lines feeds the lines in
 * order to process_model_directives, which splits off the keyword, looks it up in the table,
 * refuses overflowing numbers and calls one handler. The handlers pass results to each other only
 * through the phase, so a later line works on what earlier lines left there. Atoms, bonds,
 * fragments and rotations are numbered from 1, with 0 for not found. check_model_directive covers
 * what can be judged without a phase.
 */
#include "core/directives/model_directives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <optional>

#include "core/connect/bonds.hpp"
#include "core/directives/job_files.hpp"
#include "core/fragments/fragment_moves.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/rotations.hpp"
#include "core/restraints/bv_analysis.hpp"
#include "core/restraints/bv_input.hpp"
#include "core/restraint_model/antibump.hpp"
#include "core/restraint_model/constraint_groups.hpp"
#include "core/restraint_model/restraint_text.hpp"
#include "core/restraints/rigid_body.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_selection.hpp"
#include "core/structure/phase_grid.hpp"
#include "core/structure/phase_settings.hpp"
#include "core/phase_reflections/phase_fragments.hpp"
#include "core/util/getnum.hpp"
#include "core/util/keywords.hpp"
#include "core/util/textutil.hpp"

namespace model_directives {

namespace {

using crystal_phase::CRYSTAL_PHASE_T;

// One value per directive word. kNone has no table entry; the dispatch switch merely breaks on it.
enum Keyword {
    kCentreOfRotation, kCut, kDoc, kNoDoc, kFixed, kFixRotation, kIntDof, kIntDofDisp, kExtDof, kFfTranslation,
    kFfRotation, kRefineTf, kOptimAdp, kShiftAtom, kRigidBody, kRotateAroundAtom, kBump, kNoBump, kBWeight,
    kBScale, kBvCalc, kBvRes, kBvPar, kPo, kTorsion, kRest, kResTargetType, kDeleteHydro, kMove, kNone
};

using Entry = keywordmod::KeywordEntry<Keyword>;

// Tried in this order; the first match wins (INTD selects INTDOF, and
// INTDOF_DISP needs at least INTDOF_).
constexpr std::array<Entry, 29> kKeywords{{
    {"CENTRE_OF_ROTATION", 4, kCentreOfRotation}, {"CUT", 4, kCut}, {"DOC", 4, kDoc}, {"NODOC", 4, kNoDoc},
    {"FIXED", 4, kFixed}, {"FIXROTATION", 4, kFixRotation}, {"INTDOF", 4, kIntDof},
    {"INTDOF_DISP", 7, kIntDofDisp}, {"EXTDOF", 4, kExtDof}, {"FFTRANSLATION", 4, kFfTranslation},
    {"FFROTATION", 4, kFfRotation}, {"REFINETF", 4, kRefineTf}, {"OPTIMADP", 4, kOptimAdp},
    {"SHIFT_ATOM", 4, kShiftAtom}, {"RIGID_BODY", 4, kRigidBody}, {"ROTATE_AROUND_ATOM", 4, kRotateAroundAtom},
    {"BUMP", 4, kBump}, {"NOBUMP", 4, kNoBump}, {"BWEIGHT", 4, kBWeight}, {"BSCALE", 4, kBScale},
    {"BVCALC", 4, kBvCalc}, {"BVRES", 4, kBvRes}, {"BVPAR", 4, kBvPar}, {"PO", 4, kPo}, {"TORSION", 4, kTorsion},
    {"REST", 4, kRest}, {"RES_TARGET_TYPE", 4, kResTargetType}, {"DELETEHYDRO", 7, kDeleteHydro},
    {"MOVE", 4, kMove},
}};

// Returns a pointer into the constant table, or null. A blank word is turned away before the
// abbreviation match is tried.
const Entry* find_keyword(std::string_view word) {
    if (textutil::trim_right(word).empty()) return nullptr;
    return keywordmod::first_abbreviated(word, kKeywords);
}

// What a handler needs of its line.
struct Line {
    // Kept for the messages, which quote the line as it was given.
    std::string directive;  // the whole directive, no trailing blanks
    std::string rest;       // after the keyword, left-adjusted, no trailing blanks
};

// Replaces the message held so far, so a parser's own text is lost when a handler ends here;
// context_note and quoted_note keep that text and add the directive to it.
void general_error(errormod::ERROR_TYPE& e, const Line& l) {
    errormod::error_set(e, "Error in directive \"" + l.directive + "\"");
}
void reason_error(errormod::ERROR_TYPE& e, const Line& l, std::string_view reason) {
    errormod::error_set(e, "Error in directive " + l.directive + ":\n" + std::string(reason));
}
void plain_error(errormod::ERROR_TYPE& e, const Line& l) { errormod::error_set(e, "Error in directive " + l.directive); }
void context_note(errormod::ERROR_TYPE& e, const Line& l) { errormod::error_append_message(e, " in directive " + l.directive); }
void quoted_note(errormod::ERROR_TYPE& e, const Line& l) {
    errormod::error_append_message(e, " in directive \"" + l.directive + "\"");
}

// The group kinds of REFINETF and OPTIMADP, compared whole and with case.
bool is_group_kind(std::string_view word) {
    return word == "overall" || word == "species" || word == "molecules" || word == "atoms" || word == "groups";
}

// The result is a view into the caller's text and must not outlive it. Blank text gives an empty
// view, and a single word is returned whole because find then yields npos.
std::string_view first_word(std::string_view text) {
    text = textutil::trim_both(text);
    return text.substr(0, text.find(' '));
}

// Atom list of the rest: names (selections or exact labels) and trailing values.
struct Parsed {
    std::vector<int> atoms;
    // Starts as a copy of the defaults handed to read_atoms, so a handler that gave defaults can
    // index it without a size check.
    std::vector<float> values;
    int count = 0;  // atoms read; one more than the capacity after "Too many atoms"
};

// Common front end of the handlers that take an atom list. Without defaults the parser gets no
// place for values; with them, out.values starts as their copy and is what the parser fills.
// Whether names may be selections or must be exact labels is up to the caller.
Parsed read_atoms(const CRYSTAL_PHASE_T& p, std::string_view rest, int capacity, std::vector<float> defaults,
                  bool selections, errormod::ERROR_TYPE& error) {
    Parsed out;
    out.values = defaults;
    atomlist::AtomListOptions options;
    options.values = defaults.empty() ? nullptr : &out.values;
    options.defaults = defaults.empty() ? nullptr : &defaults;
    options.selection_syntax = selections;
    atomlist::parse_atom_list(rest, p.atoms, out.atoms, capacity, error, options);
    out.count = static_cast<int>(out.atoms.size());
    // The error is known by the start of its message. The count is forced past the capacity, so a
    // handler that wants an exact number sees a mismatch: with a capacity of 2, a third atom gives
    // 3.
    if (error.error && error.message.rfind("Too many atoms", 0) == 0) out.count = capacity + 1;
    return out;
}

// At least 1, so the parser is not given a capacity of 0 when the phase has no atoms.
int atom_capacity(const CRYSTAL_PHASE_T& p) { return std::max(static_cast<int>(p.atoms.size()), 1); }

// ------------------------------------------------------------ HANDLERS

void cut(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e, bool& changed) {
    const Parsed a = read_atoms(p, l.rest, 2, {}, true, e);
    if (a.count != 2) return general_error(e, l);
    if (e.error) return context_note(e, l);
    const int k = connect_mod::find_bond(p.bonds, a.atoms[0], a.atoms[1]);
    if (k == 0) return reason_error(e, l, "Bond cannot be found!");
    connect_mod::bonds_delete(p.bonds, k);
    // The deletion goes with both flags: bonds_valid on the phase, and changed for the caller.
    // Neither is touched on the error paths above.
    p.bonds_valid = false;
    changed = true;
}

// Constraints keep naming the atoms they were made for: a record that names
// a deleted atom goes, the others take the new atom numbers.  map holds the
// new number of each old atom (0 deleted).
void renumber_constraints(std::vector<constraints::CONSTRAINT_TYPE>& list, const std::vector<int>& map) {
    // A number outside the map counts as deleted too, so a record holding 0 or a number past the
    // old atom list is dropped rather than read out of range.
    const auto new_number = [&](int a) { return a >= 1 && a <= static_cast<int>(map.size()) ? map[a - 1] : 0; };
    // Erasing comes first because the test needs old numbers. With atom 2 of 3 deleted the map is
    // {1, 0, 2}: a record on atoms 1 and 3 becomes 1 and 2, and one that names atom 2 goes.
    std::erase_if(list, [&](const constraints::CONSTRAINT_TYPE& c) {
        return std::any_of(c.atom.begin(), c.atom.end(), [&](int a) { return new_number(a) == 0; });
    });
    for (constraints::CONSTRAINT_TYPE& c : list)
        for (int& a : c.atom) a = new_number(a);
}

// Marks each atom with its element number and deletes those marked 1, which is hydrogen. The bonds
// go through the same call, and the map it returns is then used to renumber the constraints.
void delete_hydrogen(CRYSTAL_PHASE_T& p, bool& changed) {
    const std::size_t before = p.atoms.size();
    std::vector<int> z(p.atoms.size());
    for (std::size_t i = 0; i < p.atoms.size(); ++i) z[i] = atom_basic::atom_element_number(p.atoms[i]);
    std::vector<int> map;
    atomlist::delete_marked_atoms(p.atoms, z, 1, &p.bonds, &map);
    // With no atom removed the numbering still holds, so the constraints stay untouched and no
    // change is reported.
    if (p.atoms.size() == before) return;
    renumber_constraints(p.constraints, map);
    changed = true;
}

// Moves the fragment that holds the named atom, using the three numbers in the @ bracket as the
// new place of that atom. The atom name is what is left of the line once the bracket is cut out.
void move(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e, bool& changed) {
    std::string value;
    int position = 0, span = 0;
    commandsmod::keyword_bracket_value(l.rest, "@", value, position, span);
    // Tells the two failures apart: without a bracket of exactly three numbers the message stays
    // general, and with one the name that matched no atom is added.
    bool looked_up = false;
    int atom = 0;
    std::string remaining = l.rest;
    std::vector<float> xyz(100);
    int n = 0;
    if (position > 0) {
        getnum::GETNUM(value, xyz, nullptr, n);
        if (n == 3) {
            // position counts from 1, hence the minus one. In "C1 @(0.1,0.2,0.3)" it is 4, and the
            // cut leaves "C1 ", trimmed below to C1.
            remaining.erase(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(span));
            looked_up = true;
            // Trailing blanks do not count, leading ones do.
            const std::string_view name = textutil::trim_right(remaining);
            // Stops at the first match, so with duplicate labels the atom listed first is taken.
            // Case is ignored, and an empty name matches nothing.
            for (std::size_t i = 0; i < p.atoms.size() && atom == 0; ++i)
                if (!name.empty() && textutil::equal_ignore_case(p.atoms[i].label, name)) atom = static_cast<int>(i) + 1;
        }
    }
    if (atom == 0) {
        general_error(e, l);
        if (looked_up) errormod::error_append_message(e, ". Undefined atom " + std::string(textutil::trim_right(remaining)));
        return;
    }
    // Fragments are built on demand here, since the lookup that follows would find none in an
    // empty list.
    if (p.fragments.empty()) crystal_phase::phase_build_fragments(p);
    const int f = fragmentmod::fragment_of_atom(p.fragments, atom);
    if (f == 0) return general_error(e, l);
    fragmentmod::fragment_move_to(p.fragments[static_cast<std::size_t>(f - 1)], {xyz[0], xyz[1], xyz[2]}, p.atoms,
                                  atom);
    changed = true;
}

// Switches the flag for every atom when the line names none, otherwise for the listed atoms. A
// list that parses to nothing changes nothing, so it is not mistaken for the bare form.
void doc(CRYSTAL_PHASE_T& p, const Line& l, bool on, errormod::ERROR_TYPE& e) {
    if (l.rest.empty()) return crystal_phase::phase_set_doc_all(p, on);
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {}, true, e);
    if (e.error) return errormod::error_append_message(e, on ? " in directive DOC" : " in directive NODOC");
    if (!a.atoms.empty()) crystal_phase::phase_set_doc_atoms(p, a.atoms, on);
}

// Takes the direction from the integer reading of exactly three numbers: "PO 0 0 1" gives {0, 0,
// 1}. With another count the phase keeps its setting and no error is raised.
void po(CRYSTAL_PHASE_T& p, const Line& l) {
    std::vector<float> reals(100);
    std::vector<int> ints(100);
    int n = 0;
    getnum::GETNUM(l.rest, reals, &ints, n);
    if (n != 3) return;
    p.preferred_orientation = 1;
    p.po_direction = {ints[0], ints[1], ints[2]};
}

// Clears the refinement flags of all fragments and rotations present at this point. A later EXTDOF
// or INTDOF line can set them again, so the order of the lines matters.
void fixed(CRYSTAL_PHASE_T& p) {
    p.use_observed = false;  // the extraction flag
    for (fragmentmod::FRAGMENT_TYPE& f : p.fragments) {
        f.refine_translation = {0, 0, 0};
        f.refine_rotation = {0, 0, 0};
    }
    for (crystal_phase::ROTATION_TYPE& r : p.rotations) r.refine = 0;
}

// Serves FIXROTATION and INTDOF alike: the trailing value, not the keyword, decides. Above 0 the
// rotation is refined; otherwise, and by default, it is fixed. "INTDOF C1 C2 1" refines the
// rotation about C1-C2, while "INTDOF C1 C2" fixes it.
void fix_rotation(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {0.0f}, false, e);
    if (e.error) return context_note(e, l);
    const int flag = a.values[0] > 0.0f ? 1 : 0;
    // One atom stands for its whole fragment: each rotation whose first axis atom lies in that
    // fragment takes the flag. An atom in no fragment is passed over without an error.
    if (a.count == 1) {
        const int f = fragmentmod::fragment_of_atom(p.fragments, a.atoms[0]);
        if (f == 0) return;
        for (crystal_phase::ROTATION_TYPE& r : p.rotations)
            if (fragmentmod::fragment_of_atom(p.fragments, r.axis_atom1) == f) r.refine = flag;
        return;
    }
    if (a.count == 2) {
        // In a phase without rotations the two-atom form does nothing; the error below is for an
        // axis missing from a list that has entries.
        if (p.rotations.empty()) return;
        const int r = rotationmod::find_rotation(p.rotations, {a.atoms[0], a.atoms[1]});
        if (r == 0) return reason_error(e, l, "Rotation cannot be found!");
        p.rotations[static_cast<std::size_t>(r - 1)].refine = flag;
        return;
    }
    plain_error(e, l);
}

// The first value switches translation and the second rotation, for the whole fragment of each
// named atom. "EXTDOF C1 1 0" sets the translation flags to {1, 1, 1} and the rotation flags to
// {0, 0, 0}.
void ext_dof(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {0.0f, 0.0f}, false, e);
    if (e.error) return context_note(e, l);
    const int t = a.values[0] > 0.0f ? 1 : 0;
    const int r = a.values[1] > 0.0f ? 1 : 0;
    for (int atom : a.atoms) {
        const int f = fragmentmod::fragment_of_atom(p.fragments, atom);
        if (f == 0) {
            reason_error(e, l, "Molecular fragment cannot be found!");
            continue;  // the other atoms' fragments still take their flags
        }
        p.fragments[static_cast<std::size_t>(f - 1)].refine_translation = {t, t, t};
        p.fragments[static_cast<std::size_t>(f - 1)].refine_rotation = {r, r, r};
    }
}

// Clears one set of flags, translation or rotation, and leaves the other alone. Unlike ext_dof it
// can only switch off, and it skips atoms that belong to no fragment without an error.
void fix_fragments(CRYSTAL_PHASE_T& p, const Line& l, bool translation, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {}, true, e);
    if (e.error)
        return errormod::error_append_message(e, translation ? " in directive fftranslation" : " in directive ffrotation");
    for (int atom : a.atoms) {
        const int f = fragmentmod::fragment_of_atom(p.fragments, atom);
        if (f == 0) continue;
        // Must be a reference: with a copy the zeros would never reach the phase.
        auto& flags = translation ? p.fragments[static_cast<std::size_t>(f - 1)].refine_translation
                                  : p.fragments[static_cast<std::size_t>(f - 1)].refine_rotation;
        flags = {0, 0, 0};
    }
}

// Parses into local variables only, so a bad line is reported and the phase stays as it was.
void torsion(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    Parsed a;
    atomlist::AtomListOptions options;
    std::vector<float> values(4);
    options.values = &values;
    options.selection_syntax = false;
    atomlist::parse_atom_list(l.rest, p.atoms, a.atoms, atom_capacity(p), e, options);
    if (e.error) quoted_note(e, l);
}

void bv_calc(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    // Initialised by position, so the order here must follow the declaration of BvPhase.
    bond_valence::BvPhase bv{p.atoms,    p.cell,     p.spacegroup, p.content,   p.cell_atoms,
                             p.box_grid, p.box_wrap, p.grid_size,  p.bval_table};
    // A listing file that is no regular file is refused before the analysis
    // opens it or the file it is written to first.
    const std::string_view file = first_word(l.rest);
    // A line that names no file skips the check. Otherwise both names are tested, the one given
    // and the same with .part added, and the first refusal ends the directive.
    if (!file.empty()) {
        for (const std::string& path : {std::string(file), std::string(file) + ".part"}) {
            const std::string reason = job_files::output_refusal(path);
            if (!reason.empty()) return reason_error(e, l, "cannot write " + path + ": " + reason);
        }
    }
    // Kept apart from the caller's error: the returned status decides, and what the caller sees is
    // the general message, not the text of the analysis.
    errormod::ERROR_TYPE inner;
    if (bond_valence::bvcalc_directive(bv, l.rest, std::cout, inner) >= 1) general_error(e, l);
}

// BWEIGHT also re-weights the anti-bump restraints already made.
void bweight(CRYSTAL_PHASE_T& p, const Line& l, bool weight) {
    std::vector<float> reals(100);
    int n = 0;
    getnum::GETNUM(l.rest, reals, nullptr, n);
    if (n < 1) return;
    p.restraint_reals[weight ? 0 : 1] = reals[0];  // anti-bump weight, anti-bump scale
    if (weight)
        for (rrestr::RESTRAINT_TYPE& r : p.bump_restraints) r.weight = reals[0];
}

// ------------------------------------------------------------ DEGREES OF FREEDOM

void centre_of_rotation(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    fragmentmod::parse_centre_of_rotation(l.rest, p.fragments, p.atoms, e);
}

// INTDOF_DISP a1 a2 a3 a4 [w [k]]: the rotation about a2-a3 takes a1..a4 as
// its defining torsion, rotor kind k and a window of +-|w| degrees.
void intdof_disp(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {0.0f, 1.0f}, false, e);
    if (e.error) return context_note(e, l);
    // The cast makes 2.9 a kind of 2, and -0.5 a kind of 0, which the range test then accepts.
    const int kind = static_cast<int>(a.values[1]);  // truncated toward zero
    if (a.count != 4 || kind < 0 || kind > 3) return general_error(e, l);
    const std::array<int, 4> t{a.atoms[0], a.atoms[1], a.atoms[2], a.atoms[3]};
    // The four atoms must form a bonded chain: a1-a2, a2-a3 and a3-a4 are each looked up.
    for (int i = 0; i < 3; ++i)
        if (connect_mod::find_bond(p.bonds, t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i) + 1]) == 0)
            return errormod::error_set(e, "Invalid torsion in directive " + l.directive);
    // Only a rotation already in the list can be described; none is created here. Indices 1 and 2
    // are the middle atoms a2 and a3, the axis of the torsion.
    const int r = rotationmod::find_rotation(p.rotations, {t[1], t[2]});
    if (r == 0) return reason_error(e, l, "Rotation cannot be found!");
    crystal_phase::ROTATION_TYPE& rotation = p.rotations[static_cast<std::size_t>(r - 1)];
    rotationmod::rotation_from_torsion(t, p.atoms, p.cell, rotation);
    rotation.kind = kind;
    // The sign is dropped, so 30 and -30 give the same window; without a value the window is 0.
    rotationmod::rotation_set_window(rotation, std::fabs(a.values[0]));
}

// SHIFT_ATOM [atoms] [s]: one translating one-atom rigid body per atom
// (every atom when none is named).
void shift_atom(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {0.5f}, true, e);
    if (e.error) return errormod::error_append_message(e, " in directive shift_atom");
    std::vector<int> atoms = a.atoms;
    // The parse error was handled above, so an empty list here means that no atom was named, and
    // numbers 1 to the atom count are filled in.
    if (atoms.empty())
        for (int k = 1; k <= static_cast<int>(p.atoms.size()); ++k) atoms.push_back(k);
    for (int atom : atoms) rigid_body::make_rigid_body(p.rigid_bodies, {atom}, 1, true, false, a.values[0], 0.0f, 0);
}

// RIGID_BODY atoms [s [a]] [rot(label)].  A centre label that names no atom
// and a body without atoms are refused here rather than passed over, so
// that a misspelt centre does not silently give a body turning about its
// centroid.
void rigid_body_directive(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    std::string rest = l.rest;
    std::string value;
    int position = 0, span = 0;
    commandsmod::keyword_bracket_value(rest, "rot", value, position, span);
    int centre = 0;
    if (position > 0) {
        const std::string label(textutil::trim_both(value));
        centre = atomlist::find_atom_by_label(label, p.atoms);
        if (centre == 0) return errormod::error_set(e, "Undefined atom(s) " + label + " in directive " + l.rest);
        // The centre has to leave the text before the atom list is parsed, or rot(label) would be
        // read as part of that list.
        rest.erase(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(span));
    }
    const Parsed a = read_atoms(p, rest, atom_capacity(p), {0.5f, 30.0f}, true, e);
    if (e.error) return errormod::error_append_message(e, " in directive " + l.rest);
    if (a.atoms.empty()) return general_error(e, l);
    const float s = a.values[0], angle = a.values[1];
    // A single atom has nothing to turn, so it gets translation only, and the angle and any centre
    // given are not used. With two or more atoms both motions are on.
    if (a.atoms.size() == 1)
        rigid_body::make_rigid_body(p.rigid_bodies, a.atoms, 1, true, false, s, 0.0f, 0);
    else
        rigid_body::make_rigid_body(p.rigid_bodies, a.atoms, static_cast<int>(a.atoms.size()), true, true, s, angle,
                                    centre);
}

// ROTATE_AROUND_ATOM a1 a2 [atoms] [w]: a refined rotation about a1-a2
// turning the atoms named after the axis.
void rotate_around_atom(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    const Parsed a = read_atoms(p, l.rest, atom_capacity(p), {-1.0f}, true, e);
    if (e.error) return errormod::error_append_message(e, " in directive rotate_around_axis");
    if (a.atoms.size() < 2) return general_error(e, l);  // no axis
    rotationmod::Neighbours neighbours;
    // The neighbour lists are made afresh from the current bonds, so a CUT line earlier in the
    // command is taken into account.
    atomlist::bonds_to_groups(static_cast<int>(p.atoms.size()), p.bonds, neighbours);
    const std::vector<int> turning(a.atoms.begin() + 2, a.atoms.end());
    int count = rotationmod::rotation_count(p.rotations);
    const float w = a.values[0];
    rotationmod::rotation_add(neighbours, count, p.rotations, {a.atoms[0], a.atoms[1]}, turning, p.atoms, p.cell, 1,
                              w > 0.0f ? std::optional<float>(w) : std::nullopt);
}

// ------------------------------------------------------------ RESTRAINTS

void rest(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    rrestr::RESTRAINT_TYPE r;
    int inter = 0;
    rrestr::parse_restraint_spec(l.rest, p.atoms, r, e, 0.1f, 100.0f, &inter);
    if (e.error) return quoted_note(e, l);
    rrestr::restraint_set_bond_flags(r, p.bonds, p.fragments, inter != 0);
    rrestr::restraint_insert(p.restraints, r);
}

// Hands on the two numbers that BWEIGHT and BSCALE store. A BUMP line thus uses the values in
// force when it is reached; a later BSCALE leaves restraints already made alone, whereas a later
// BWEIGHT re-weights them.
rrestr::BumpSettings bump_settings(const CRYSTAL_PHASE_T& p) {
    rrestr::BumpSettings s;
    s.default_weight = p.restraint_reals[0];
    s.radius_factor = p.restraint_reals[1];
    return s;
}

void bump(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    rrestr::RotationAxes axes;
    // Only rotations of kind 1 are handed over as axes; kinds 0, 2 and 3, which INTDOF_DISP can
    // also set, are left out. That line must come before BUMP to count.
    for (const crystal_phase::ROTATION_TYPE& r : p.rotations)
        if (r.kind == 1) axes.push_back({r.axis_atom1, r.axis_atom2});
    if (rrestr::parse_bump_spec(l.rest, p.atoms, p.bonds, p.cell, p.bump_restraints, p.fragments, axes,
                                bump_settings(p)) != 0)
        general_error(e, l);
}

// Searches the anti-bump list only, so restraints that REST put in the general list are not
// reached.
void nobump(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    if (rrestr::delete_restraints_between(l.rest, p.bump_restraints, p.atoms, rrestr::kAntiBump) != 0)
        general_error(e, l);
}

// The bond-valence setup of the phase runs before the line is read, here and in bv_parameters.
// This one hands over the general restraint list, the same one REST adds to.
void bv_restraints(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    crystal_phase::phase_bond_valence_setup(p);
    rrestr::set_atom_valences(l.rest, p.atoms, p.restraints, e);
    if (e.error) quoted_note(e, l);
}

// Works on the phase's own valence table, the one bv_calc passes to the analysis, so BVPAR lines
// have to precede the BVCALC line they are meant for.
void bv_parameters(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    crystal_phase::phase_bond_valence_setup(p);
    bond_valence::read_valence_input(l.rest, p.bval_table, p.content, e);
    if (e.error) quoted_note(e, l);
}

// REFINETF and OPTIMADP: a displacement constraint group; a non-zero option
// leaves the hydrogen atoms without their larger B shift.
void constraint_group(CRYSTAL_PHASE_T& p, const Line& l, int option, errormod::ERROR_TYPE& e) {
    // Receives the text after the keyword only, so REFINETF and OPTIMADP lines with the same rest
    // are treated alike.
    const int status = constraints::parse_constraint_group(l.rest, p.constraints, p.atoms, p.bonds, p.fragments,
                                                           p.content, option != 0);
    if (status != 0) general_error(e, l);
}

void res_target_type(CRYSTAL_PHASE_T& p, const Line& l, errormod::ERROR_TYPE& e) {
    std::vector<float> reals(100);
    std::vector<int> ints(100);
    int n = 0;
    getnum::GETNUM(l.rest, reals, &ints, n);
    // The count is tested first, so a line without a number is refused. The target type must be 1,
    // 2 or 3, and numbers after the first are ignored.
    if (n < 1 || ints[0] < 1 || ints[0] > 3) return general_error(e, l);
    p.restraint_int = ints[0];  // the restraint target type
}

}  // namespace

// The first word of the rest that reads as a number too large to be one
// (brackets and commas separate words here); empty when there is none.
std::string too_large_number(std::string_view rest) {
    // Works on a copy in which each separator becomes a blank. "C1 @(1e99,0,0)" splits into C1,
    // 1e99, 0 and 0, and 1e99 is returned because it does not fit a float. Labels do not read as
    // numbers and are passed over.
    std::string text(rest);
    for (char& c : text)
        if (c == '(' || c == ')' || c == ',' || c == '@') c = ' ';
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        // The last word has no blank after it, so find gives npos and the minimum turns that into
        // the end of the text.
        const std::size_t j = std::min(text.find(' ', i), text.size());
        if (j > i) {
            const std::string word = text.substr(i, j - i);
            float v = 0.0f;
            bool flag = false;
            if (textutil::is_real_text(word, v, flag) && !std::isfinite(v)) return word;
        }
        i = j;
    }
    return {};
}

// Numbers of a directive line (other than a file name) that overflow.
bool refuse_overflow(const Entry& k, const Line& l, errormod::ERROR_TYPE& e) {
    if (k.key == kBvCalc) return false;
    const std::string word = too_large_number(l.rest);
    if (word.empty()) return false;
    reason_error(e, l, "the number " + word + " is too large to be one");
    return true;
}

// False has two meanings: with the error set the directive is refused, without it the word is no
// model keyword. The error is not cleared here, so the caller must pass it in clear to tell them
// apart.
bool check_model_directive(std::string_view directive, errormod::ERROR_TYPE& error) {
    Line l;
    l.directive = std::string(textutil::trim_both(directive));
    const std::size_t b = l.directive.find(' ');
    const Entry* k = find_keyword(std::string_view(l.directive).substr(0, b));
    if (!k) return false;
    if (b != std::string::npos) l.rest = std::string(textutil::trim_both(std::string_view(l.directive).substr(b)));
    if (refuse_overflow(*k, l, error)) return false;
    if (k->key == kRefineTf || k->key == kOptimAdp) {
        // Calling substr with npos would throw, so a bare keyword gets an empty rest, which is no
        // group kind and is refused.
        const std::string_view rest = b == std::string::npos ? std::string_view{} : std::string_view(l.directive).substr(b);
        if (!is_group_kind(first_word(rest))) {
            general_error(error, l);
            return false;
        }
    }
    return true;
}

// Expands an abbreviation to the full word of the table; an empty view means the word is not a
// model keyword.
std::string_view model_keyword_of(std::string_view word) {
    const Entry* e = find_keyword(word);
    return e ? e->word : std::string_view{};
}

// Runs one directive on the phase. recognised turns false only when the keyword is unknown, and no
// error is set then; a known directive that fails leaves it true with the error set. changed is
// raised by CUT, DELETEHYDRO and MOVE and never lowered here, so a caller can collect it over
// several lines.
void process_model_directives(std::string_view directive, CRYSTAL_PHASE_T& phase, int option,
                              errormod::ERROR_TYPE& error, bool& recognised, bool& changed) {
    errormod::error_clear(error);
    recognised = true;
    Line l;
    l.directive = std::string(textutil::trim_both(directive));
    const std::size_t b = l.directive.find(' ');
    const std::string word = l.directive.substr(0, b);
    if (b != std::string::npos) l.rest = std::string(textutil::trim_both(std::string_view(l.directive).substr(b)));
    const Entry* k = find_keyword(word);
    if (!k) {
        recognised = false;
        return;
    }
    // Comes before the dispatch, so an overflowing number is refused before a handler can alter
    // the phase.
    if (refuse_overflow(*k, l, error)) return;
    switch (k->key) {
        case kCut: return cut(phase, l, error, changed);
        case kDoc: return doc(phase, l, true, error);
        case kNoDoc: return doc(phase, l, false, error);
        case kFixed: return fixed(phase);
        case kFixRotation:
        case kIntDof: return fix_rotation(phase, l, error);
        case kExtDof: return ext_dof(phase, l, error);
        case kFfTranslation: return fix_fragments(phase, l, true, error);
        case kFfRotation: return fix_fragments(phase, l, false, error);
        case kBWeight: return bweight(phase, l, true);
        case kBScale: return bweight(phase, l, false);
        case kBvCalc: return bv_calc(phase, l, error);
        case kPo: return po(phase, l);
        case kTorsion: return torsion(phase, l, error);
        case kResTargetType: return res_target_type(phase, l, error);
        case kDeleteHydro: return delete_hydrogen(phase, changed);
        case kMove: return move(phase, l, error, changed);
        case kCentreOfRotation: return centre_of_rotation(phase, l, error);
        case kIntDofDisp: return intdof_disp(phase, l, error);
        case kRefineTf:
        case kOptimAdp: return constraint_group(phase, l, option, error);
        case kShiftAtom: return shift_atom(phase, l, error);
        case kRigidBody: return rigid_body_directive(phase, l, error);
        case kRotateAroundAtom: return rotate_around_atom(phase, l, error);
        case kBump: return bump(phase, l, error);
        case kNoBump: return nobump(phase, l, error);
        case kBvRes: return bv_restraints(phase, l, error);
        case kBvPar: return bv_parameters(phase, l, error);
        case kRest: return rest(phase, l, error);
        case kNone: break;
    }
}

// Runs the directives from number first to the end and stops at the first error. Lines before the
// failing one have already altered the phase and are not undone. failed_line may be null;
// otherwise it receives the number of the failing directive, or 0.
void process_directive_lines(const commandsmod::COMMAND_TYPE& command, int first, CRYSTAL_PHASE_T& phase,
                             int option, errormod::ERROR_TYPE& error, bool& changed, int* failed_line) {
    errormod::error_clear(error);
    changed = false;
    if (failed_line) *failed_line = 0;
    // A phase without atoms ends the work at once: its lines are not even read, so a wrong keyword
    // among them raises no error.
    if (crystal_phase::phase_atom_count(phase) == 0) return;
    // Directives count from 1, so a first of 0 or less starts at 1; one beyond the last runs
    // nothing.
    for (int k = std::max(first, 1); k <= command.ndirectives; ++k) {
        const std::string line = commandsmod::command_directive(command, k);
        bool recognised = false;
        process_model_directives(line, phase, option, error, recognised, changed);
        // Turns an unknown keyword into an error here, since process_model_directives only reports
        // it through recognised.
        if (!recognised) errormod::error_set(error, "Error reading directive \"" + line + "\"");
        if (error.error) {
            if (failed_line) *failed_line = k;
            return;
        }
    }
}

}  // namespace model_directives
