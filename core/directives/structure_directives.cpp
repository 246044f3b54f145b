/*
 * Builds a crystal phase from the lines of a structure command. One pass can check the lines
 * without a phase, and a second one applies them; both split a line into keyword and rest and
 * share the same tests of values. While applying, directives that set plain properties or load
 * atoms act at once in the order written, so later lines see what earlier ones made. Hydrogen
 * removal, model lines, setting change, content formula and known model are only noted and run
 * afterwards in a fixed order, because they depend on the completed structure. Failures are passed
 * back through the error record together with a 1-based line number.
 */
#include "core/directives/structure_directives.hpp"

#include <array>
#include <cmath>
#include <iostream>

#include "core/connect/contact_search.hpp"
#include "core/directives/model_directives.hpp"
#include "core/directives/model_parts.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/restraints/constraint_record.hpp"
#include "core/restraint_model/constraint_equations.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_settings.hpp"
#include "core/phase_reflections/phase_fragments.hpp"
#include "core/phase_reflections/phase_reflections.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/keywords.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace structure_directives {

namespace {

using crystal_phase::CRYSTAL_PHASE_T;

// kModelLine has no keyword in the table; it stands for a line whose first word matches none and
// which is therefore left to the model directives.
enum Key {
    kAutoz, kAbs, kCell, kNoExtraction, kFile, kFragment, kKnown, kName, kSpacegroup, kNumfrag, kRadius, kPo,
    kConstr, kStandard, kWtrue, kContent, kDeleteHydro, kTransform, kModelLine
};

using Entry = keywordmod::KeywordEntry<Key>;

// A new directive needs an enumerator, an entry here and a case in process_structure_directives.
// That switch has no default, so a key without a case would be accepted and do nothing.
constexpr std::array<Entry, 18> kKeywords{{
    {"autoz", 4, kAutoz}, {"abs", 4, kAbs}, {"cell", 4, kCell}, {"noextraction", 4, kNoExtraction},
    {"file", 4, kFile}, {"fragment", 4, kFragment}, {"known", 4, kKnown}, {"name", 4, kName},
    {"spacegroup", 4, kSpacegroup}, {"numfrag", 4, kNumfrag}, {"radius", 4, kRadius}, {"po", 4, kPo},
    {"constr", 4, kConstr}, {"standard", 4, kStandard}, {"wtrue", 4, kWtrue}, {"content", 4, kContent},
    {"DELETEHYDRO", 7, kDeleteHydro}, {"transform", 7, kTransform},
}};

// A misspelt keyword is not refused here. It comes back as kModelLine, and the model directive
// code then decides whether the line is recognised.
Key key_of(std::string_view word) {
    if (word.empty()) return kModelLine;
    const Entry* e = keywordmod::first_abbreviated(word, kKeywords);
    return e ? e->key : kModelLine;
}

// Splits at the first blank and trims the rest, so "cell  5 5 5 90 90 90" gives "cell" and "5 5 5
// 90 90 90". A single word gives an empty rest. Copies are returned, so the parts do not depend on
// the line's lifetime.
std::pair<std::string, std::string> split_first(std::string_view line) {
    const std::string_view t = textutil::trim_both(line);
    const std::size_t b = t.find(' ');
    if (b == std::string_view::npos) return {std::string(t), std::string()};
    return {std::string(t.substr(0, b)), std::string(textutil::trim_both(t.substr(b)))};
}

// Reads at most 100 numbers. When asked for, the integer readings are cut to the same length, so
// both vectors match index by index. Text without numbers gives empty vectors.
std::vector<float> reals_of(std::string_view text, std::vector<int>* ints = nullptr) {
    std::vector<float> reals(100);
    int n = 0;
    if (ints) ints->assign(100, 0);
    getnum::GETNUM(text, reals, ints, n);
    reals.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (ints) ints->resize(reals.size());
    return reals;
}

constexpr float kMaxCellEdge = 10000.0f;  // A

// Why six cell parameters make no cell; empty when they make one.
std::string cell_refusal(const std::vector<float>& p) {
    // Expects six values, three edges and then three angles; value_refusal tests the count before
    // it calls. Overflow is tested first so that it gets its own message rather than the one about
    // the edge length.
    for (float v : p)
        if (!std::isfinite(v)) return "the value is too large to be a number";
    for (int i = 0; i < 3; ++i)
        if (!(p[i] > 0.0f) || p[i] > kMaxCellEdge) return "a cell edge must lie above 0 and at most 10000 Angstrom";
    for (int i = 3; i < 6; ++i)
        if (!(p[i] > 0.0f && p[i] < 180.0f)) return "a cell angle must lie between 0 and 180 degrees";
    // The volume of a unit cell is abc times the square root of this factor.
    const double ca = std::cos(p[3] * numutil::kDegToRad<double>);
    const double cb = std::cos(p[4] * numutil::kDegToRad<double>);
    const double cg = std::cos(p[5] * numutil::kDegToRad<double>);
    // Three right angles give 1. Angles of 60, 60 and 120 give 1 - 0.75 - 0.25 = 0: the third
    // equals the sum of the other two, so the axes lie in one plane.
    const double factor = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    // The limit stands above 0 to refuse nearly flat cells as well: a factor of 1e-6 means a
    // volume of a thousandth of abc. The negated comparison also refuses a result that is not a
    // number.
    if (!(factor > 1.0e-6))
        return "the angles make no cell (each must be smaller than the sum of the other two, and all three "
               "together smaller than 360 degrees)";
    return {};
}

// Why a value of a structure directive that reads as a number is refused;
// empty when it is taken.
std::string value_refusal(Key key, std::string_view rest) {
    // Text that cannot be read as a value gives an empty answer here, not a refusal; both callers
    // report that case themselves with the plain message.
    switch (key) {
        case kCell: {
            const std::vector<float> p = reals_of(rest);
            // A wrong number of values is left to the caller.
            return p.size() == 6 ? cell_refusal(p) : std::string();
        }
        case kRadius: {
            float v = 0.0f;
            if (textutil::parse_real(rest, v) != 0) return {};
            if (!std::isfinite(v)) return "the value is too large to be a number";
            if (v < 0.0f) return "a radius cannot be negative";
            return {};
        }
        case kStandard:
        case kWtrue: {
            float v = 0.0f;
            if (textutil::parse_percent(rest, v) == 2) return "a weight fraction must lie between 0 and 1 (0% and 100%)";
            return {};
        }
        case kPo: {
            // Only three values that are all zero are refused; a different count of values gets no
            // reason here.
            std::vector<int> ints;
            if (reals_of(rest, &ints).size() == 3 && ints[0] == 0 && ints[1] == 0 && ints[2] == 0)
                return "0 0 0 is no direction";
            return {};
        }
        default: return {};
    }
}

// Collects what the closing steps need while the lines are read. A single blank in a text field
// means nothing was given, which is why the closing steps test with is_blank. Line numbers are
// 1-based, so 0 means there was no hydrogen line.
struct Working {
    std::string name = " ";
    bool name_given = false;
    std::string content = " ";
    std::string known = " ";
    std::string transform = " ";
    bool transform_requested = false;
    int hydrogen_line = 0;
    std::vector<int> model_lines;
    int fragment_count = 0;
};

// One constraint equation against the atoms the phase holds now; the new
// records follow the phase's constraints.  A refused equation adds nothing.
void add_constraints(CRYSTAL_PHASE_T& phase, std::string_view equation, errormod::ERROR_TYPE& error) {
    constraints::ConstraintList added;
    constraints::read_constraints(equation, phase.atoms, added, error);
    if (!error.error) constraints::constraint_copy(phase.constraints, added);
}

// Runs one model directive of the closing steps; false when it failed.
bool run_model_line(CRYSTAL_PHASE_T& phase, const std::string& line, int radiation, errormod::ERROR_TYPE& error) {
    // A line the model code does not recognise sets no success of its own, so it is turned into an
    // error here; the return value then covers both kinds of failure.
    bool recognised = false, changed = false;
    model_directives::process_model_directives(line, phase, radiation, error, recognised, changed);
    if (!recognised) errormod::error_set(error, "Error reading directive " + line);
    return !error.error;
}

}  // namespace

// Completes an abbreviation by going through its key back to the table. Words that are no
// structure keyword map to kModelLine, which no entry carries, and so give an empty result.
std::string_view structure_keyword_of(std::string_view word) {
    const Key k = key_of(word);
    for (const Entry& e : kKeywords)
        if (e.key == k) return e.word;
    return {};
}

void contacts_directive(const CRYSTAL_PHASE_T& phase, atom_basic::AtomList& atoms_out,
                        connect_mod::BondList& bonds_out, bool use_given, int mode,
                        connect_mod::BondList* hydrogen_bonds, connect_mod::BondList* contacts) {
    if (!hydrogen_bonds && !contacts) return;
    // print_contacts takes both lists by reference, so this one fills the place of a list the
    // caller did not ask for. The two flags passed along tell which lists are wanted.
    connect_mod::BondList working;
    connect_mod::print_contacts(phase.atoms, phase.bonds, phase.cell, phase.spacegroup,
                                hydrogen_bonds ? *hydrogen_bonds : working, contacts ? *contacts : working,
                                atoms_out, bonds_out, use_given, mode, hydrogen_bonds != nullptr, contacts != nullptr,
                                1);
}

// Tests the lines one after another without a phase and stops at the first failure. Conditions
// that depend on the atoms present are therefore left to process_structure_directives.
bool check_structure_directives(const commandsmod::COMMAND_TYPE& command, errormod::ERROR_TYPE& error,
                                int* failed_line) {
    errormod::error_clear(error);
    if (failed_line) *failed_line = 0;
    std::vector<std::string> lines;
    for (int j = 1; j <= command.ndirectives; ++j) lines.push_back(commandsmod::command_directive(command, j));
    for (int j = 1; j <= command.ndirectives; ++j) {
        // An inline first line names a structure file and carries no keyword, so there is nothing
        // to split or test.
        if (j == 1 && command.inline_directive) continue;
        const std::string& line = lines[static_cast<std::size_t>(j - 1)];
        const auto [word, rest] = split_first(line);
        bool bad = false;
        switch (key_of(word)) {
            case kAbs: {
                int v = 0, status = 0;
                textutil::parse_integer(rest, v, status);
                bad = status != 0;
                break;
            }
            case kCell: bad = reals_of(rest).size() != 6; break;
            case kRadius: {
                float v = 0.0f;
                bad = textutil::parse_real(rest, v) != 0;
                break;
            }
            case kStandard:
            case kWtrue: {
                float v = 0.0f;
                const int status = textutil::parse_percent(rest, v);
                bad = status != 0 && status != 2;  // 2: read, outside 0..1 (refused below with the reason)
                break;
            }
            // The line is parsed on its own only to find errors; the number of copies is thrown
            // away.
            case kNumfrag: {
                int copies = 0;
                model_parts::parse_structure_directive({line}, 0, copies, error);
                if (error.error) {
                    if (failed_line) *failed_line = j;
                    return false;
                }
                break;
            }
            // A part written as SMILES goes on to refuse_line_notation, so an objection to the
            // notation appears before any phase is built.
            case kFragment: {
                model_parts::ModelPartLine part;
                model_parts::parse_model_part_line(rest, part, {}, 0, error);
                if (!error.error && part.kind == model_parts::kPartSmiles)
                    model_parts::refuse_line_notation(part.notation, error);
                if (error.error) {
                    if (failed_line) *failed_line = j;
                    return false;
                }
                break;
            }
            case kModelLine:
                // The model check can set a message of its own. The plain message is used only
                // when it fails without one, so a more exact text is not overwritten.
                bad = !model_directives::check_model_directive(line, error) && !error.error;
                break;
            default: break;
        }
        if (error.error) {
            if (failed_line) *failed_line = j;
            return false;
        }
        if (bad) {
            errormod::error_set(error, "Error reading directive " + line);
            if (failed_line) *failed_line = j;
            return false;
        }
        // Comes after the test for readability, so only values that were read get a reason. The
        // apply pass asks in the opposite order with the same outcome, as unreadable text has no
        // reason.
        if (const std::string why = value_refusal(key_of(word), rest); !why.empty()) {
            errormod::error_set(error, "Error reading directive " + line + ": " + why);
            if (failed_line) *failed_line = j;
            return false;
        }
    }
    return true;
}

// The phase is reset first, so nothing of its former content survives. A failure returns at once
// and leaves the phase as the lines before it made it; it is not rolled back.
void process_structure_directives(CRYSTAL_PHASE_T& phase, const commandsmod::COMMAND_TYPE& command, int radiation,
                                  float two_theta_min, float two_theta_max, std::span<const float> wavelengths,
                                  bool sf_option, errormod::ERROR_TYPE& error, int* failed_line) {
    errormod::error_clear(error);
    if (failed_line) *failed_line = 0;
    phase = crystal_phase::default_phase();
    Working w;
    const int n = command.ndirectives;
    std::vector<std::string> lines;
    for (int j = 1; j <= n; ++j) lines.push_back(commandsmod::command_directive(command, j));
    // Used by the closing steps for the content formula and the known model; the other loaders
    // receive the whole list of wavelengths.
    const float lambda = datasetmod::primary_wavelength(wavelengths);

    const auto fail_at = [&](int j) {
        if (failed_line) *failed_line = j;
        errormod::error_report(error);
    };
    // Sets the plain message for a line that cannot be read, then reports it.
    const auto e_at = [&](int j) {
        errormod::error_set(error, "Error reading directive " + lines[static_cast<std::size_t>(j - 1)]);
        fail_at(j);
    };

    // A failed load ends the reading of lines but not the function, unlike the other errors, which
    // return through fail_at.
    bool load_failed = false;
    for (int j = 1; j <= n && !load_failed; ++j) {
        const std::string& line = lines[static_cast<std::size_t>(j - 1)];
        if (j == 1 && command.inline_directive) {
            model_parts::load_model_structure(phase, line, wavelengths, radiation, false, false, error);
            if (error.error) {
                if (failed_line) *failed_line = j;
                load_failed = true;
                break;
            }
            // Kept as a fallback name; it is given to the phase at the very end, and only if no
            // name line was read.
            w.name = fileutil::file_base_name(line);
            continue;
        }
        const auto [word, rest] = split_first(line);
        const Key key = key_of(word);
        if (const std::string why = value_refusal(key, rest); !why.empty()) {
            errormod::error_set(error, "Error reading directive " + line + ": " + why);
            return fail_at(j);
        }
        switch (key) {
            // The rounded estimate is the total number of copies, so 3 appends two more to the
            // atoms already there. It rests on the atoms, cell and space group set by the lines
            // above this one.
            case kAutoz: {
                const int k = static_cast<int>(
                    std::lround(atomlist::estimate_copies_per_asu(phase.atoms, phase.cell, phase.spacegroup)));
                if (k > 1) {
                    // The atoms and bonds are copied before the loop because appending changes the
                    // phase's own lists. Appending those lists themselves would double the atoms
                    // at every turn instead of adding one set.
                    const atom_basic::AtomList atoms = phase.atoms;
                    const connect_mod::BondList bonds = phase.bonds;
                    for (int c = 1; c < k; ++c) crystal_phase::phase_append_atoms(phase, atoms, &bonds);
                }
                break;
            }
            case kAbs: {
                int v = 0, status = 0;
                textutil::parse_integer(rest, v, status);
                if (status != 0) return e_at(j);
                phase.roughness_kind = v;
                break;
            }
            case kCell: {
                const std::vector<float> p = reals_of(rest);
                if (p.size() != 6) return e_at(j);
                unit_cell::CELL_TYPE cell;
                unit_cell::cell_init_from_parameters(cell, {p[0], p[1], p[2], p[3], p[4], p[5]});
                // This has to run before phase_set_cell, since it needs the old cell and the new
                // one together.
                if (!phase.atoms.empty()) atomlist::atoms_to_cell_frame(phase.atoms, phase.cell, cell);
                crystal_phase::phase_set_cell(phase, cell);
                break;
            }
            case kNoExtraction: phase.use_observed = false; break;
            case kFile:
                model_parts::load_model_structure(phase, rest, wavelengths, radiation, false, false, error);
                if (error.error) {
                    if (failed_line) *failed_line = j;
                    load_failed = true;
                } else {
                    phase.constraints.clear();  // earlier equations named the atoms the file replaced
                }
                break;
            // The running number of the fragment line and all lines, including those still to
            // come, are passed to find its number of copies. The part is then set up that many
            // times, stopping at the first error.
            case kFragment: {
                ++w.fragment_count;
                int copies = 1;
                model_parts::parse_structure_directive(lines, w.fragment_count, copies, error);
                for (int c = 0; c < copies && !error.error; ++c)
                    model_parts::setup_model_from_directives(phase, rest, wavelengths, radiation, error);
                break;
            }
            case kKnown: w.known = rest; break;
            case kName:
                crystal_phase::phase_set_name(phase, rest);
                w.name_given = true;
                break;
            case kSpacegroup: crystal_phase::phase_set_spacegroup_symbol(phase, rest, error); break;
            case kNumfrag: continue;  // read by the fragment lines
            case kRadius: {
                float v = 0.0f;
                if (textutil::parse_real(rest, v) != 0) return e_at(j);
                phase.radius = v;
                phase.radius_given = true;
                break;
            }
            case kPo: {
                std::vector<int> ints;
                if (reals_of(rest, &ints).size() == 3) {
                    phase.preferred_orientation = 1;
                    phase.po_direction = {ints[0], ints[1], ints[2]};
                }
                break;
            }
            // The equation is read against the atoms present at this point, so the line must
            // follow those that load its atoms.
            case kConstr: add_constraints(phase, rest, error); break;
            case kStandard:
            case kWtrue: {
                float v = 0.0f;
                const int status = textutil::parse_percent(rest, v);
                // Status 2, a value outside the range, has already been refused with a reason by
                // value_refusal before the switch.
                if (status != 0 && status != 2) return e_at(j);
                if (key == kStandard)
                    crystal_phase::phase_set_standard(phase, v);
                else
                    crystal_phase::phase_set_wtrue(phase, v);
                break;
            }
            case kContent: w.content = rest.empty() ? " " : rest; break;
            // Only the position is kept, so with several such lines the last one is run.
            case kDeleteHydro: w.hydrogen_line = j; break;
            case kTransform:
                w.transform = rest.empty() ? " " : rest;
                // The flag tells a transform line without argument, which asks for the standard
                // setting, from no transform line at all.
                w.transform_requested = true;
                break;
            // Put off until all lines are read, because model directives work on the fragments and
            // rotations built from the full set of atoms.
            case kModelLine: w.model_lines.push_back(j); break;
        }
        if (load_failed) break;  // closing steps on what the phase holds, no report
        // Catches errors set by the calls in the switch that do not return themselves, such as
        // those of the space group, fragment and constraint cases.
        if (error.error) return fail_at(j);
    }

    // Closing steps.
    if (w.hydrogen_line > 0 && crystal_phase::phase_atom_count(phase) > 0) {
        if (!run_model_line(phase, lines[static_cast<std::size_t>(w.hydrogen_line - 1)], radiation, error))
            return fail_at(w.hydrogen_line);
    }
    if (!w.model_lines.empty()) {
        if (crystal_phase::phase_atom_count(phase) == 0) return e_at(w.model_lines.front());
        // Fragments and rotations are built once, before the first model line, and the lines then
        // run in the order written.
        crystal_phase::phase_build_fragments(phase, false);
        crystal_phase::phase_build_rotations(phase, false);
        for (int j : w.model_lines)
            if (!run_model_line(phase, lines[static_cast<std::size_t>(j - 1)], radiation, error)) return fail_at(j);
    }
    // Follows the model lines, so these still refer to the setting in which the structure was
    // given.
    if (w.transform_requested) {
        if (textutil::is_blank(w.transform)) {
            int status = 0;
            crystal_phase::phase_to_standard_setting(phase, status, &std::cout);
        } else {
            spginfom::SPACEG_TYPE g;
            spginfom::set_spacegroup(g, std::string_view(w.transform));
            crystal_phase::phase_change_setting(phase, g, &std::cout);
        }
    }
    // Runs after the change of setting, so the reflections belong to the final cell and space
    // group. Equal or reversed limits generate none.
    if (two_theta_max > two_theta_min)
        crystal_phase::phase_generate_reflections(phase, two_theta_min, two_theta_max, wavelengths);
    // The formula counts only for a phase that has no species yet; otherwise it is ignored without
    // a message.
    if (!textutil::is_blank(w.content) && crystal_phase::phase_species_count(phase) == 0) {
        int status = 0;
        crystal_phase::phase_set_content_from_formula(phase, w.content, lambda, radiation, status);
        if (status != 0) {
            errormod::error_set(error, "Error reading directive content " + w.content);
            return fail_at(0);
        }
    }
    // The known model is read into a phase of its own, and only its atoms are handed on, not its
    // cell or space group. Reading errors go to a separate record and do not fail the command; a
    // file that yields no atoms leaves the phase unchanged.
    if (!textutil::is_blank(w.known)) {
        crystal_phase::CRYSTAL_PHASE_T known;
        structure_files::StructureReadRequest request;
        structure_files::StructureReadResult result;
        errormod::ERROR_TYPE ignored;
        structure_phase::read_structure_phase(std::string(textutil::trim_both(w.known)), request, lambda, radiation, known,
                                      nullptr, result, ignored);
        if (!known.atoms.empty()) crystal_phase::phase_set_model(phase, known.atoms, radiation, sf_option);
    }
    if (!w.name_given && !textutil::is_blank(w.name)) crystal_phase::phase_set_name(phase, w.name);
}

}  // namespace structure_directives
