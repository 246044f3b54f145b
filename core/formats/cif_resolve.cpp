// Space group, cell, elements and default displacements of a CIF block.
#include "core/formats/cif_structure.hpp"

#include "core/crystal/cell_check.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/symcheck.hpp"
#include "core/crystal/written_values.hpp"
#include "core/formats/cif_atoms.hpp"
#include "core/formats/cif_resolve_origin.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/charclass.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace cif_frm {

namespace {

using charclass::kBlankTabOrNul;
using spginfom::Cell6;
using textutil::trim_both;

}  // namespace

const std::string& cif_atom_name(const CIF_ATOM_T& a) { return a.label.empty() ? a.atom_id : a.label; }

void cif_keep_glide_e_name(const CIF_STRUCTURE_T& s, spginfom::SPACEG_TYPE& g) {
    if (spginfom::names_by_glide_e(g, s.hm_symbol)) g.hm_symbol = spginfom::glide_e_symbol(g);
}

float cif_default_b(int z, int scheme) {
    atom_basic::ATOM_TYPE a;
    if (scheme == 1) atomlist::atom_set_default_b(a, z);
    else atomlist::atom_set_default_b_h(a, z);
    return a.b_iso;
}

namespace {

// A symmetry operation maps the lattice onto itself: the rotation of one
// written on the cell axes has entries -1, 0 or 1 and a determinant of ±1.
// Anything else ("2x", a stray run of digits after a letter) is none.
bool is_lattice_rotation(const spginfom::symmetry_operator& op) {
    for (int v : op.rotation)
        if (v < -1 || v > 1) return false;
    const int det = op.r(0, 0) * (op.r(1, 1) * op.r(2, 2) - op.r(1, 2) * op.r(2, 1)) -
                    op.r(0, 1) * (op.r(1, 0) * op.r(2, 2) - op.r(1, 2) * op.r(2, 0)) +
                    op.r(0, 2) * (op.r(1, 0) * op.r(2, 1) - op.r(1, 1) * op.r(2, 0));
    return det == 1 || det == -1;
}

// The group the file's symbols name: the Hall symbol first, then the
// Hermann-Mauguin symbol.  `tried` receives the symbol last looked up.
bool group_of_symbols(const CIF_STRUCTURE_T& s, spginfom::SPACEG_TYPE& g, std::string& tried) {
    bool found = false;
    tried.clear();
    if (!trim_both(s.hall_symbol, kBlankTabOrNul).empty()) {
        tried = std::string(trim_both(s.hall_symbol, kBlankTabOrNul));
        spginfom::get_spacegroup(g, found, std::nullopt, s.hall_symbol, nullptr, "H");
    }
    if (!found && !trim_both(s.hm_symbol, kBlankTabOrNul).empty()) {
        tried = std::string(trim_both(s.hm_symbol, kBlankTabOrNul));
        spginfom::get_spacegroup(g, found, std::nullopt, s.hm_symbol, nullptr, "M");
    }
    return found;
}

std::string symbol_text(const CIF_STRUCTURE_T& s) {
    return !trim_both(s.hm_symbol, kBlankTabOrNul).empty() ? std::string(trim_both(s.hm_symbol, kBlankTabOrNul))
                                                           : std::string(trim_both(s.hall_symbol, kBlankTabOrNul));
}

// The Hall and Hermann-Mauguin symbols of a block that name groups of other
// operators are named, with what is used: the operators when the block
// gives them, else the Hall symbol, which is looked up first.  A
// Hermann-Mauguin symbol without a setting ('F d -3 m') names each setting
// of its group.
void check_symbols_agree(CIF_STRUCTURE_T& s, bool from_operators) {
    const std::string hall(trim_both(s.hall_symbol, kBlankTabOrNul)), hm(trim_both(s.hm_symbol, kBlankTabOrNul));
    if (hall.empty() || hm.empty()) return;
    spginfom::SPACEG_TYPE by_hall, by_hm;
    bool found_hall = false, found_hm = false;
    spginfom::get_spacegroup(by_hall, found_hall, std::nullopt, s.hall_symbol, nullptr, "H");
    spginfom::get_spacegroup(by_hm, found_hm, std::nullopt, s.hm_symbol, nullptr, "M");
    if (!found_hall || !found_hm ||
        spginfom::same_operator_set(by_hall.operators.data(), by_hall.n_operators, by_hm.operators.data(),
                                    by_hm.n_operators))
        return;
    const std::string hall_group(trim_both(by_hall.hm_symbol, kBlankTabOrNul));
    if (hm.find(':') == std::string::npos && by_hall.number == by_hm.number &&
        textutil::equal_ignore_blanks(hall_group.substr(0, hall_group.find(':')), hm))
        return;
    // A symbol that names no origin of a group of two, plain or full
    // ('F 41/d -3 2/m'), names either.
    if (by_hall.number == by_hm.number && !spginfom::names_origin(hm) && cif_other_origin(by_hm) &&
        cif_other_origin(by_hall))
        return;
    if (spginfom::names_by_glide_e(by_hall, hm)) return;  // C m m e of C m m b
    s.warn("The Hall symbol '" + hall + "' (" + hall_group + ") and the Hermann-Mauguin symbol '" + hm + "' of " +
           (s.block_name.empty() ? "the file" : s.block_name) + " name groups of other operators; " +
           (from_operators ? "the symmetry operators are used" : "the Hall symbol is used"));
}

// What find_group leaves for the checks against the cell: the group the
// file's symbols name, when it differs from the one in use and may replace it.
struct GroupChoice {
    bool from_operators = false;
    bool have_symbol_group = false;
    spginfom::SPACEG_TYPE symbol_group;
    // The group is one of two origins that only a Hermann-Mauguin symbol
    // without its choice names ('F d -3 m', 'F 41/d -3 2/m'): the file's
    // coordinates may be in either.
    bool origin_unnamed = false;
};

GroupChoice find_group(CIF_STRUCTURE_T& s) {
    GroupChoice choice;
    spginfom::SPACEG_TYPE g;
    bool found = false;
    std::vector<spginfom::symmetry_operator> ops;
    for (const std::string& text : s.symop_texts) {
        spginfom::symmetry_operator op;
        int errors = 0;
        spginfom::parse_symop(text, op, &errors);
        if (errors != 0 || !is_lattice_rotation(op)) {
            s.warn("Symmetry operator '" + text + "' cannot be read; the space-group symbols are used");
            ops.clear();
            break;
        }
        ops.push_back(op);
    }
    std::string fault;
    if (!ops.empty()) {
        fault = spginfom::operator_group_fault(ops);
        if (!fault.empty()) {
            s.warn("The symmetry operators " + fault + "; the space-group symbols are used");
            ops.clear();
        }
    }
    if (!ops.empty()) {
        choice.from_operators = true;
        spginfom::get_spacegroup(g, found, std::nullopt, std::nullopt, &ops);
        std::string tried;
        spginfom::SPACEG_TYPE named;
        const bool named_found = group_of_symbols(s, named, tried);
        if (found) {
            errormod::ERROR_TYPE check;
            spginfom::check_hall_symbol(check, g, s.hall_symbol, s.hm_symbol);
            if (check.warning || check.error) {
                s.warn(check.message);
                // Another setting of the same type is only a less precise
                // symbol; a group of another type may replace the operators
                // when the cell shows they are wrong.
                if (named_found && named.number != g.number) {
                    choice.have_symbol_group = true;
                    choice.symbol_group = named;
                }
            }
        } else {
            spginfom::spaceg_from_operators(g, ops, s.hm_symbol, s.hall_symbol, s.it_number, s.cell_setting);
            found = true;
            const int n = spginfom::spacegroup_number_of(s.hm_symbol, s.hall_symbol);
            // The symbol's group with its origin elsewhere (quartz-type
            // GeO2 given in P 32 2 1 with the origin moved along c), or a
            // group the table does not list (C -1): symbol and operators
            // agree, and the operators, for which the coordinates are
            // written, are used in their order.
            const bool shifted =
                named_found && spginfom::same_operator_set_up_to_origin(ops.data(), int(ops.size()),
                                                                        named.operators.data(), named.n_operators);
            if (!shifted) {
                if (n < 0)
                    s.warn("Symbol " + std::string(trim_both(s.hall_symbol, kBlankTabOrNul)) +
                           " and symmetry operators are inconsistent");
                else if (n > 0)
                    s.warn("Symbol " + std::string(trim_both(s.hm_symbol, kBlankTabOrNul)) +
                           " and symmetry operators are inconsistent");
                else
                    s.warn("Unrecognized space group: symmetry operators from CIF file are used");
                if (named_found) {
                    choice.have_symbol_group = true;
                    choice.symbol_group = named;
                }
            }
        }
    } else if (s.has_symmetry()) {
        std::string tried;
        found = group_of_symbols(s, g, tried);
        choice.origin_unnamed = found && tried == std::string(trim_both(s.hm_symbol, kBlankTabOrNul)) &&
                                (g.hm_symbol.ends_with(":1") || g.hm_symbol.ends_with(":2")) &&
                                !spginfom::names_origin(s.hm_symbol);
        if (!found) {
            if (!fault.empty() && tried.empty())
                s.fail("The symmetry operators " + fault + ", and the file gives no space-group symbol",
                       kCodeMissingSpaceGroup);
            else if (!fault.empty())
                s.fail("The symmetry operators " + fault + ", and the space group \"" + tried + "\" is unknown",
                       kCodeUnknownSpaceGroup);
            else
                s.warn("Unknown space group name: " + tried, kCodeUnknownSpaceGroup);
        }
    }
    if (found) cif_keep_glide_e_name(s, g);
    s.has_spacegroup = found;
    if (found) s.spacegroup = g;
    if (found) check_symbols_agree(s, choice.from_operators);
    return choice;
}

std::string cell_text(const Cell6& c) {
    static const char* const names[6] = {"a=", " b=", " c=", " alpha=", " beta=", " gamma="};
    std::string out;
    for (std::size_t k = 0; k < 6; ++k) out += names[k] + numfmt::short_real(c[k], 4);
    return out;
}

// The cell as the file states it: each parameter with its allowance (three
// standard uncertainties and half its last written digit) and its text;
// a parameter the file leaves out, taken from the crystal system, with none.
spginfom::StatedCell stated_cell(const CIF_STRUCTURE_T& s) {
    spginfom::StatedCell cell;
    for (std::size_t k = 0; k < 6; ++k) {
        cell[k].value = s.cell[k];
        if (s.cell_written[k].empty()) continue;
        const written_values::WrittenPrecision p = written_values::written_precision(s.cell_written[k]);
        cell[k].allowance = spginfom::stated_allowance(p.esd, p.half_digit);
        cell[k].written = s.cell_written[k];
        cell[k].sigma = p.esd > 0.0 ? p.esd : p.half_digit / std::sqrt(3.0);
    }
    return cell;
}

// Whether the cell as the file states it fits the group, and the group's
// cell from it: the one judgement of the cell, which every later step
// (the stated volume, the card) takes as made.
spginfom::GroupCell group_fit(const CIF_STRUCTURE_T& s, const spginfom::SPACEG_TYPE& g) {
    return spginfom::group_cell(g.operators.data(), g.n_operators, stated_cell(s));
}

// How the cell as the file states it departs from the group; empty when
// it fits.
std::string stated_fault(const CIF_STRUCTURE_T& s, const spginfom::SPACEG_TYPE& g) { return group_fit(s, g).fault; }

// The group in use must keep the metric of the cell as the file states it.
// Operators that do not are replaced by the group of the file's symbol when
// that one does; otherwise the block cannot be trusted (an error in strict
// mode).
// A cell that fits becomes the group's cell.
void check_group_against_cell(CIF_STRUCTURE_T& s, const GroupChoice& choice, bool cell_given, bool strict) {
    if (!s.has_spacegroup || !cell_given) return;
    const spginfom::SPACEG_TYPE& g = s.spacegroup;
    const spginfom::GroupCell fit = group_fit(s, g);
    const std::string& fault = fit.fault;
    if (fault.empty()) {
        s.cell = fit.cell;
        return;
    }
    if (choice.have_symbol_group) {
        if (const spginfom::GroupCell other = group_fit(s, choice.symbol_group); other.fault.empty()) {
            s.warn("The symmetry operators do not fit the cell (" + fault + "); space group " +
                   std::string(trim_both(choice.symbol_group.hm_symbol, kBlankTabOrNul)) +
                   " of the file's symbol is used");
            s.spacegroup = choice.symbol_group;
            cif_keep_glide_e_name(s, s.spacegroup);
            s.cell = other.cell;
            return;
        }
    }
    // A group of operators no symbol names is named as such.
    const std::string name(trim_both(g.hm_symbol == "Unknown" ? symbol_text(s) : g.hm_symbol, kBlankTabOrNul));
    const std::string message = "The cell " + cell_text(s.cell) + " is inconsistent with " +
                                (name.empty() ? std::string("the space group of its symmetry operators")
                                              : "space group " + name) +
                                ": " + fault;
    if (strict) s.fail(message, kCodeCellInconsistent);
    else s.warn(message, kCodeCellInconsistent);
}

// The group under its other trigonal setting (":R" for ":H" and back), or
// none when the table has no such symbol; `symbol` receives the symbol
// looked up.
std::optional<spginfom::SPACEG_TYPE> other_setting(const spginfom::SPACEG_TYPE& g, const char* from, const char* to,
                                                   std::string& symbol) {
    symbol = g.hm_symbol;
    symbol.replace(symbol.find(from), 2, to);
    spginfom::SPACEG_TYPE other;
    bool found = false;
    spginfom::get_spacegroup(other, found, std::nullopt, symbol, nullptr, "M");
    if (!found) return std::nullopt;
    return other;
}

// Loose tests for a trigonal cell given slightly off its axes (angles within
// a degree, lengths within 2 %).
bool roughly_hexagonal(const Cell6& c) {
    return std::fabs(c[3] - 90.0f) + std::fabs(c[4] - 90.0f) + std::fabs(c[5] - 120.0f) < 1.0f &&
           std::fabs(c[0] - c[1]) <= 0.02f * std::max(c[0], c[1]);
}

bool roughly_rhombohedral(const Cell6& c) {
    const float amax = std::max({c[0], c[1], c[2]}), amin = std::min({c[0], c[1], c[2]});
    return std::fabs(c[3] - c[4]) + std::fabs(c[3] - c[5]) + std::fabs(c[4] - c[5]) < 1.0f && amax - amin <= 0.02f * amax;
}

// The bytes of a prime at the start of `t` (U+2032 to U+2034, U+00B4,
// U+02B9, U+02BA, or a Latin-1 acute shown as \xB4), 0 when none is.
std::size_t prime_length(std::string_view t) {
    for (std::string_view prime :
         {"\xE2\x80\xB2", "\xE2\x80\xB3", "\xE2\x80\xB4", "\xC2\xB4", "\xCA\xB9", "\xCA\xBA", "\\xB4"})
        if (t.starts_with(prime)) return prime.size();
    return 0;
}

// The setting of a trigonal group with rhombohedral and hexagonal axes
// that the cell as written takes: the symbol's when the cell fits it (as
// the file states it), else the other one when the cell fits that (a
// rhombohedral cell under ":H" takes ":R").  A cell that fits neither keeps
// the setting whose axes it is nearest to (hexagonal axes a little off
// under ":R" take ":H"), against which the check of the cell names what
// departs.  A setting the file names (by its operators, its Hall symbol or
// a suffix of its Hermann-Mauguin symbol) that is changed is said in one
// line.
void choose_trigonal_setting(CIF_STRUCTURE_T& s, const GroupChoice& choice) {
    const bool rhombohedral = s.spacegroup.hm_symbol.find(":R") != std::string::npos;
    if (!rhombohedral && s.spacegroup.hm_symbol.find(":H") == std::string::npos) return;
    if (stated_fault(s, s.spacegroup).empty()) return;
    std::string symbol;
    const std::optional<spginfom::SPACEG_TYPE> other =
        other_setting(s.spacegroup, rhombohedral ? ":R" : ":H", rhombohedral ? ":H" : ":R", symbol);
    const bool take_other = (other && stated_fault(s, *other).empty()) ||
                            (rhombohedral ? roughly_hexagonal(s.cell) : roughly_rhombohedral(s.cell));
    if (!take_other) return;
    if (!other) {
        s.warn("Unknown space group name: " + std::string(trim_both(symbol, kBlankTabOrNul)), kCodeUnknownSpaceGroup);
        return;
    }
    const bool named = choice.from_operators || !trim_both(s.hall_symbol, kBlankTabOrNul).empty() ||
                       spginfom::setting_suffix_pos(std::string(trim_both(s.hm_symbol, kBlankTabOrNul))) != 0;
    if (named)
        s.warn("The cell " + cell_text(s.cell) + " of " + block_label(s.block_name) + " has " +
               (rhombohedral ? "hexagonal" : "rhombohedral") + " axes: space group " +
               std::string(trim_both(other->hm_symbol, kBlankTabOrNul)) + " is used, not the " +
               std::string(trim_both(s.spacegroup.hm_symbol, kBlankTabOrNul)) + " that the file names");
    s.spacegroup = *other;
}

// The element a label names when the file gives no type symbol: its
// leading letters, except that "Wat" (the water oxygen of files taken from
// the American Mineralogist database, Wat1, Wat2(12MRc)) is oxygen, not
// tungsten.  A letter beyond ASCII (the Cyrillic a of "N\xD0\xB01", or a
// byte shown as \xNN) is one of the leading letters, so such a label names
// no element; a prime (O\xE2\x80\xB2) ends them, as an ASCII ' does.
int element_of_label(const std::string& label) {
    const std::string t(trim_both(label, kBlankTabOrNul));
    std::size_t letters = 0;
    while (letters < t.size() && prime_length(std::string_view(t).substr(letters)) == 0 &&
           (textutil::is_letter(t[letters]) || charclass::is_high(t[letters]) || t[letters] == '\\'))
        ++letters;
    // A prime between letters (C\xE2\x80\xB2l1) splits a symbol: the label
    // names none, as a letter beyond ASCII does.
    if (const std::size_t prime = prime_length(std::string_view(t).substr(letters));
        prime != 0 && letters + prime < t.size() && textutil::is_letter(t[letters + prime]))
        return 0;
    if (!std::all_of(t.begin(), t.begin() + static_cast<long>(letters), [](char c) { return textutil::is_letter(c); }))
        return 0;
    if (t.size() >= 3 && (t[0] == 'W' || t[0] == 'w') && (t[1] == 'a' || t[1] == 'A') && (t[2] == 't' || t[2] == 'T'))
        return elements::element_entry_of_symbol("O");
    return elements::element_lookup_partial(label);
}

// "Atom T of data_x (line 23)": a site named in a message ("An atom of
// data_x" without a label).
std::string site_text(const std::string& label, int line, const std::string& block) {
    return (label.empty() ? "An atom" : "Atom " + label) + " of " + block_label(block) +
           textutil::line_note_if_known(line);
}

// A site of a refusal that names several: "F1 (line 17: y '.')".
struct SiteFault {
    std::string label;
    int line = 0;
    std::string what;  // after the line, in the list of several
    std::string alone;  // the sentence after "Atom F1 of data_x (line 17): " when it is the only one
};

// One refusal naming the sites that cause it: the sentence of one site, or
// "Atoms F1 (line 17: y '.'), O1 (line 18: x '?') of data_x: <many>", the
// sites beyond kNamesShown counted.
std::string sites_refusal(const std::vector<SiteFault>& sites, const std::string& block, std::string_view many) {
    if (sites.size() == 1) return site_text(sites[0].label, sites[0].line, block) + ": " + sites[0].alone;
    std::vector<std::string> named;
    for (const SiteFault& f : sites) {
        std::string where = f.line > 0 ? textutil::line_ref(f.line) : std::string();
        if (!f.what.empty()) where += (where.empty() ? "" : ": ") + f.what;
        named.push_back((f.label.empty() ? std::string("(no label)") : f.label) +
                        (where.empty() ? std::string() : " (" + where + ")"));
    }
    return counted_names("Atom", "Atoms", named) + " of " + block_label(block) + ": " + std::string(many);
}


// "type symbol 'Va'" for one written form, "type symbols 'Va', 'Vac'" for
// several, each once.
std::string type_symbols_text(std::vector<std::string> forms) {
    std::vector<std::string> seen;
    for (std::string& f : forms)
        if (std::find(seen.begin(), seen.end(), f) == seen.end()) seen.push_back(std::move(f));
    for (std::string& f : seen) f = "'" + f + "'";
    return counted_names("type symbol", "type symbols", seen, seen.size());
}

// Refuses a structure with sites, other than hydrogen, empty and dummy
// ones, that have no position, naming every one.  True when it refused.
bool refuse_unplaced_sites(CIF_STRUCTURE_T& s, const CifReadOptions& options) {
    std::vector<SiteFault> unplaced;
    for (const CIF_UNPLACED_T& u : s.unplaced) {
        // An empty site, or a dummy one, has no atom to place.
        if (cif_site_kind(u.type_symbol, u.labelled ? std::string_view(u.label) : std::string_view(), {},
                          options.dummy_atoms, !u.type_symbol.empty()) != CifSiteKind::Atom)
            continue;
        int element = u.type_symbol.empty() ? 0 : elements::element_index_of_type_symbol(u.type_symbol);
        if (element == 0 && u.labelled) element = element_of_label(u.label);
        if (elements::atomic_number_of_entry(element) == 1) continue;
        unplaced.push_back({u.labelled ? u.label : u.atom_id, u.line, u.unknown,
                            "its position is not given (" + u.unknown + "); the structure is not read"});
    }
    if (unplaced.empty()) return false;
    s.fail(sites_refusal(unplaced, s.block_name, "their positions are not given; the structure is not read"),
           kCodeUnplacedSite);
    return true;
}

// The element of every atom: its type symbol's, else its label's.  A type
// symbol Va, Vac or vacancy is an empty site and dum (or a label dum) a
// dummy one, both without element.  The empty sites are named in a note,
// and the atoms whose type symbol names no element and that take their
// label's in a warning: odd type symbols of real files keep their cards,
// but never in silence.
void assign_elements(CIF_STRUCTURE_T& s, const CifReadOptions& options) {
    std::vector<const CIF_ATOM_T*> from_label, vacancies;
    for (CIF_ATOM_T& a : s.atoms) {
        a.element_index = 0;
        if (a.dummy) continue;
        const bool typed = !a.type_symbol.empty();
        if (typed) a.element_index = elements::element_index_of_type_symbol(a.type_symbol);
        const CifSiteKind kind = cif_site_kind(a.type_symbol, a.label, {}, options.dummy_atoms, a.element_index != 0);
        if (kind == CifSiteKind::Vacancy) {
            a.vacancy = true;
            vacancies.push_back(&a);
            continue;
        }
        if (kind == CifSiteKind::Dummy) {
            a.dummy = true;
            continue;
        }
        if (a.element_index != 0) continue;
        a.element_index = element_of_label(a.label);
        if (typed && a.element_index != 0) from_label.push_back(&a);
    }
    const std::string block = block_label(s.block_name);
    const auto label_of = [](const CIF_ATOM_T* a) { return cif_atom_name(*a).empty() ? std::string("(no label)") : cif_atom_name(*a); };
    if (!vacancies.empty()) {
        std::vector<std::string> labels, symbols;
        for (const CIF_ATOM_T* a : vacancies) {
            labels.push_back(label_of(a));
            symbols.push_back(a->type_symbol);
        }
        const int line = vacancies[0]->line;
        const bool one = vacancies.size() == 1;
        s.warn(counted_names("Site", "Sites", labels) + " of " + block +
               (one ? textutil::line_note_if_known(line) : std::string()) +
               (one ? " is a vacancy (" : " are vacancies (") + type_symbols_text(symbols) +
               (one ? "): it holds no atom" : "): they hold no atom"));
    }
    const auto element_of = [](const CIF_ATOM_T* a) {
        return elements::element_symbol(elements::atomic_number_of_entry(a->element_index));
    };
    if (from_label.size() == 1) {
        const CIF_ATOM_T* a = from_label[0];
        s.warn(site_text(a->label, a->line, s.block_name) + ": the type symbol '" + a->type_symbol +
               "' names no element; " + element_of(a) + " of its label is taken");
    } else if (!from_label.empty()) {
        std::vector<std::string> named;
        for (const CIF_ATOM_T* a : from_label)
            named.push_back(label_of(a) + " ('" + a->type_symbol + "': " + element_of(a) + ")");
        s.warn(counted_names("Atom", "Atoms", named) + " of " + block +
               ": their type symbols name no element; the elements of their labels are taken");
    }
}

// What of a label is no Latin letter though a screen shows it as one:
// "its letter U+0430 is not Latin" for the Cyrillic a of N\xD0\xB01, "its
// byte 0xB0 is no letter" for a byte that begins no UTF-8 character;
// empty when the label is ASCII.
std::string non_latin_text(std::string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        // A byte the reader shows as \xNN.
        if (label[i] == '\\' && i + 3 < label.size() && label[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(label[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(label[i + 3])))
            return "its byte " +
                   getnum::byte_code(
                       static_cast<unsigned char>(std::stoi(std::string(label.substr(i + 2, 2)), nullptr, 16))) +
                   " is no letter";
        if (!charclass::is_high(label[i])) continue;
        const std::string_view rest = label.substr(i);
        const std::size_t n = textutil::utf8_char_length(rest);
        if (n < 2) return "its byte " + getnum::byte_code(static_cast<unsigned char>(label[i])) + " is no letter";
        unsigned code = static_cast<unsigned char>(rest[0]) & (0x7Fu >> n);
        for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(rest[k]) & 0x3Fu);
        char text[16];
        std::snprintf(text, sizeof text, "U+%04X", code);
        return std::string("its letter ") + text + " is not Latin";
    }
    return {};
}

// Refuses a structure with sites of no element (but empty and dummy ones),
// naming every one.  True when it refused.
bool refuse_untyped_sites(CIF_STRUCTURE_T& s) {
    std::vector<SiteFault> untyped;
    for (const CIF_ATOM_T& a : s.atoms) {
        if (a.dummy || a.vacancy || a.element_index != 0) continue;
        if (a.type_symbol.empty() && a.label.empty())
            // An mmCIF row names its atom by its atom id, no label.
            untyped.push_back({cif_atom_name(a), a.line,
                               a.type_unknown.empty() ? "no type symbol" : "type symbol '" + a.type_unknown + "'",
                               (a.type_unknown.empty() ? std::string("no type symbol is given")
                                                       : "its type symbol is '" + a.type_unknown + "'") +
                                   " and it has no label; the structure is not read"});
        else if (a.type_symbol.empty()) {
            const std::string why = non_latin_text(a.label);
            untyped.push_back({cif_atom_name(a), a.line, "no type symbol" + (why.empty() ? "" : ", " + why),
                               "no type symbol is given and the label names no element" +
                                   (why.empty() ? "" : " (" + why + ")") + "; the structure is not read"});
        } else
            untyped.push_back({cif_atom_name(a), a.line, "type symbol '" + a.type_symbol + "'",
                               "the type symbol '" + a.type_symbol + "' names no element" +
                                   (a.label.empty() ? std::string() : ", nor does the label") +
                                   "; the structure is not read"});
    }
    if (untyped.empty()) return false;
    s.fail(sites_refusal(untyped, s.block_name,
                         "neither their type symbols nor their labels name an element; the structure is not read"),
           kCodeUntypedSite);
    return true;
}

// On rhombohedral axes, the lengths and angles a file leaves out are the
// ones it writes (a, alpha and beta written: b = c = a, gamma = alpha),
// also where those it writes differ a little, as refined ones do: the
// check of the cell against its group judges them as written.  Parameters
// the file writes are kept.
void fill_rhombohedral_axes(const spginfom::SPACEG_TYPE& g, Cell6& cell) {
    if (g.hm_symbol.find(":R") == std::string::npos) return;
    for (std::size_t from : {0u, 3u}) {
        const auto written = std::find_if(cell.begin() + from, cell.begin() + from + 3, [](float v) { return v > 0; });
        if (written == cell.begin() + from + 3) continue;
        for (std::size_t k = from; k < from + 3; ++k)
            if (cell[k] <= 0) cell[k] = *written;
    }
}

// The cell as the file gives it, the parameters it leaves out taken from
// the group's crystal system; a block that gives cell parameters that make
// no unit cell is refused.
void complete_cell(CIF_STRUCTURE_T& s, const GroupChoice& choice) {
    Cell6 cell = s.cell;
    const int given = s.cell_given();
    if (given == 0) {
        s.warn("Missing cell parameters", kCodeCellIncomplete);
    } else if (given < 6) {
        // Parameters the file leaves out are taken from the crystal system;
        // without a group they cannot be, and a default of 10 A would be a
        // wrong cell.
        if (s.has_spacegroup) spginfom::cell_fill_system_angles(s.spacegroup, cell);
        if (s.has_spacegroup) fill_rhombohedral_axes(s.spacegroup, cell);
        for (float v : cell)
            if (v <= 0) {
                s.warn("Reading cell from CIF failed", kCodeCellIncomplete);
                break;
            }
    }
    for (float& v : cell) v = std::fabs(v);
    s.cell = cell;
    if (given > 0 && s.has_spacegroup) choose_trigonal_setting(s, choice);
    if (given > 0) {
        const std::string fault = unit_cell::cell_parameters_fault(cell);
        if (!fault.empty())
            s.fail("The cell " + cell_text(cell) + " of " + (s.block_name.empty() ? "the file" : s.block_name) +
                   " is no unit cell: " + fault);
    }
}

// A stated volume is heard at its own precision, as a cell parameter is
// against its group: three standard uncertainties, capped at a share of
// the volume (a wide esd excuses no lost digit), and half a unit of its
// last written digit; never finer than a small share of it, which covers
// the rounding of the cell it is computed from.  Real volumes with an esd
// lie within an eighth of their three esd and half digit of the cell's; those
// without one within 0.006 % beyond their half digit (COD 9008098, whose
// volume was computed from a cell of more digits).
constexpr double kStatedVolumeFloor = 2e-4;  // relative
constexpr double kStatedVolumeBound = 2e-3;  // relative, on the three esd

// How far a value may lie from the one a file states as `written` (`stated`
// read from it): the share `relative` of it, three standard uncertainties
// and half a unit of its last written digit.
double written_allowance(std::string_view written, double stated, double relative) {
    const written_values::WrittenPrecision p = written_values::written_precision(written);
    return spginfom::stated_allowance(p.esd, p.half_digit, relative * std::fabs(stated));
}

// What a stated volume as written lets the cell's volume depart from it,
// beside the rounding of the cell (cell_rounding).
double stated_volume_allowance(std::string_view written, double stated) {
    const written_values::WrittenPrecision p = written_values::written_precision(written);
    const double share = std::fabs(stated);
    return std::max(kStatedVolumeFloor * share,
                    std::min(3.0 * p.esd, kStatedVolumeBound * share) + p.half_digit);
}

// The decimals the cell's volume is written with beside a stated one: those
// of its last written digit, at least one, so that the two volumes differ
// in the digits shown as the share between them says (45.369 beside a
// _cell_volume of 45.381, not 45.4).
int stated_volume_decimals(std::string_view written) {
    const double half = written_values::written_precision(written).half_digit;
    return half > 0.0 ? std::clamp(int(std::lround(-std::log10(2.0 * half))), 1, 6) : 1;
}

// How far the volume of `cell` moves within the rounding of the parameters
// as the block writes them (half a unit of each one's last digit): a
// volume stated from the cell before it was rounded lies that far off.  An
// angle the group fixes (90, 120 degrees) is exact, however written.
double cell_rounding(const CIF_STRUCTURE_T& s, const Cell6& cell) {
    std::array<bool, 6> exact{};
    if (s.has_spacegroup) {
        bool whole = false;
        for (const spginfom::CellCondition& c :
             spginfom::cell_conditions(s.spacegroup.operators.data(), s.spacegroup.n_operators, whole))
            if (c.fixed >= 0) exact[std::size_t(c.fixed)] = true;
    }
    double moved = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        if (s.cell_written[k].empty() || exact[k]) continue;
        const double half = written_values::written_precision(s.cell_written[k]).half_digit;
        Cell6 up = cell, down = cell;
        up[k] = float(cell[k] + half);
        down[k] = float(cell[k] - half);
        moved += 0.5 * std::fabs(unit_cell::cell_volume(up) - unit_cell::cell_volume(down));
    }
    return moved;
}

// Whether the block has a warning of `code`.
bool warned(const CIF_STRUCTURE_T& s, int code) {
    return std::any_of(s.warnings.begin(), s.warnings.end(), [&](const auto& w) { return w.second == code; });
}

}  // namespace

std::string cif_stated_volume_fault(const CIF_STRUCTURE_T& s, const Cell6& cell, bool tied) {
    if (s.stated_volume <= 0 || s.cell_given() == 0) return {};
    if (warned(s, kCodeCellIncomplete)) return {};  // no cell of the file's to compare
    const double stated = s.stated_volume;
    const double volume = unit_cell::cell_volume(cell);
    const double allowed = stated_volume_allowance(s.stated_volume_written, stated) + cell_rounding(s, cell);
    if (!(std::fabs(volume - stated) > allowed)) return {};
    return "The cell " + cell_text(cell) + " of " + (s.block_name.empty() ? "the file" : s.block_name) +
           (tied ? ", as its group ties it," : "") + " gives a volume of " +
           numfmt::fixed_text(volume, stated_volume_decimals(s.stated_volume_written)) + " A^3, " +
           numfmt::percent_text(100.0 * std::fabs(volume - stated) / stated, 100.0 * allowed / stated) + " " +
           (volume < stated ? "less" : "more") + " than its _cell_volume " + s.stated_volume_written + " A^3" +
           textutil::line_note(s.stated_volume_line);
}

namespace {

// Real files state the equivalent isotropic value of an anisotropic row
// within 4.1 % of the one the row yields, beyond three standard
// uncertainties and half a unit of the last written digit of the stated
// value: a row further off than 5 % and these has a digit lost or changed,
// or the stated value has.
constexpr double kEquivalentTolerance = 0.05;

// Atoms whose anisotropic row and stated isotropic value (U_iso_or_equiv
// or B_iso_or_equiv, which the refinement computes from that row) disagree
// are named, with both values and their lines (the card keeps the row).
void check_equivalent_displacements(CIF_STRUCTURE_T& s) {
    const unit_cell::Mat3 metric = unit_cell::metric_from_parameters(s.cell);
    const Cell6 recip = unit_cell::reciprocal_cell_parameters(s.cell);
    const unit_cell::Vec3 recip_lengths{recip[0], recip[1], recip[2]};
    const unit_cell::Mat3 recip_metric = unit_cell::reciprocal_metric_from_parameters(s.cell);
    std::vector<std::string> named;
    std::string alone;
    const bool in_b = textutil::lower_case(s.iso_tag).find("b_iso") != std::string::npos;
    for (const CIF_ATOM_T& a : s.atoms) {
        if (!a.has_aniso || a.iso_written.empty() || a.dummy || a.vacancy) continue;
        const float b_eq = displacement::b_equivalent(displacement::u_to_beta(a.u_aniso, recip_metric, recip_lengths), metric);
        const double equivalent = in_b ? b_eq : displacement::b_to_u(b_eq);
        const double stated = in_b ? a.b_iso : displacement::b_to_u(a.b_iso);
        if (!(std::fabs(equivalent - stated) > written_allowance(a.iso_written, stated, kEquivalentTolerance)))
            continue;
        const std::string value = std::string(in_b ? "B" : "U") + " = " + numfmt::short_real(equivalent, 4) + " A^2";
        const std::string row = textutil::line_note_if_known(a.aniso_line);
        const std::string at = textutil::line_note_if_known(a.line);
        alone = site_text(cif_atom_name(a), 0, s.block_name) + ": the equivalent " + value + " of its anisotropic row" +
                row + " disagrees with its " + s.iso_tag + " " + a.iso_written + at;
        named.push_back((cif_atom_name(a).empty() ? std::string("(no label)") : cif_atom_name(a)) + " (" + value +
                        (a.aniso_line > 0 ? ", " + textutil::line_ref(a.aniso_line) : std::string()) + ", against " +
                        a.iso_written + (a.line > 0 ? ", " + textutil::line_ref(a.line) : std::string()) + ")");
    }
    if (named.size() == 1) s.warn(alone);
    else if (!named.empty())
        s.warn(counted_names("Atom", "Atoms", named) + " of " + block_label(s.block_name) +
               ": the equivalent values of their anisotropic rows disagree with their " + s.iso_tag);
}

}  // namespace

namespace {

// "The byte 0xB0 in the data name '_cell_length_\xB0' of data_x (line 4)
// stands where a letter was": why values the block gives are not read.
std::string damaged_name_text(const CIF_STRUCTURE_T& s, const cif_words::CifDamagedName& d) {
    return "The byte " + getnum::byte_code(d.byte) + " in the " + (d.keyword ? "keyword '" : "data name '") +
           d.written + "' of " + block_label(s.block_name) + textutil::line_note(d.line) + " stands where a letter was";
}

}  // namespace

void cif_resolve_structure(CIF_STRUCTURE_T& s, const CifReadOptions& options) {
    if (s.error.error) return;
    GroupChoice choice = find_group(s);
    const bool cell_complete = s.cell_given() == 6;
    const bool cell_given = s.cell_given() > 0;
    complete_cell(s, choice);
    const Cell6 written = s.cell;
    check_group_against_cell(s, choice, cell_given, options.strict);
    if (s.error.error) return;
    // The stated volume hears the cell every later step takes: the group's.
    if (std::string fault = cif_stated_volume_fault(s, s.cell, s.cell != written); !fault.empty())
        s.warn(std::move(fault));
    // A damaged data name or keyword leaves what it gives unread: a block
    // without its atoms, its cell or its space group names the byte, not
    // only what is missing.
    const bool lacking = s.atoms.empty() || warned(s, kCodeCellIncomplete) || warned(s, kCodeMissingSpaceGroup);
    if (s.damaged_name.line != 0 && lacking) {
        const std::string text = damaged_name_text(s, s.damaged_name);
        if (options.strict) {
            s.fail(text + "; the structure is not read");
            return;
        }
        s.warn(text);
    }
    // A damaged data name of a word the block gives no values for otherwise
    // (the anisotropic labels, the U_iso column) is named with that word.
    for (const auto& [d, word] : s.unread_names) {
        if (lacking && d.line == s.damaged_name.line && d.written == s.damaged_name.written) continue;
        s.warn(damaged_name_text(s, d) + ": " + word + " is not read");
    }
    // On the card road a site left out, or one of no element, would give the
    // card of another compound: only hydrogen may be missing.
    if (options.strict && refuse_unplaced_sites(s, options)) return;
    if (s.atoms.empty()) {
        std::string msg = "Problems reading a CIF file: no structure found!";
        if (!s.repeated_atom_tag.empty())
            msg = std::string(kMessageLoopTagPrefix) + s.repeated_atom_tag + " is given twice" +
                  textutil::line_note(s.repeated_atom_tag_line) + "\n" + msg;
        else if (s.block_name.empty())
            msg = std::string(kMessageNoDataBlock) + "\n" + msg;
        if (cell_complete || s.has_spacegroup) s.warn(msg, kCodeNoStructure);
        else s.fail(msg, kCodeNoStructure);
        return;
    }
    // An atom whose isotropic value is no number takes its displacements
    // from its anisotropic row; on the card road a row that is not positive
    // definite is set aside, and the atom would get a made-up default.
    if (options.strict) {
        const Cell6 recip = unit_cell::reciprocal_cell_parameters(s.cell);
        const unit_cell::Vec3 recip_lengths{recip[0], recip[1], recip[2]};
        const unit_cell::Mat3 recip_metric = unit_cell::reciprocal_metric_from_parameters(s.cell);
        for (const CIF_ATOM_T& a : s.atoms) {
            if (a.iso_fault.empty() || !a.has_aniso) continue;
            const auto beta = displacement::u_to_beta(a.u_aniso, recip_metric, recip_lengths);
            if (displacement::aniso_beta_positive(beta, recip_metric, recip_lengths)) continue;
            s.fail(a.iso_fault + ", and its anisotropic displacements are not positive definite; the structure is not read");
            return;
        }
    }
    assign_elements(s, options);
    if (options.strict && refuse_untyped_sites(s)) return;
    const bool content_said = cif_choose_origin(s, !choice.origin_unnamed, options.strict);
    if (s.error.error) return;
    if (!content_said) cif_check_cell_content(s);
    // Atoms whose anisotropic row gives ? or . and that have no isotropic
    // value get a default the file does not give: they are named.
    // So are atoms other than hydrogen without any displacement when other
    // atoms have theirs: a row or a column of theirs is lost.
    // So are they when a damaged data name leaves a displacement column unread.
    const bool any_given = std::any_of(s.atoms.begin(), s.atoms.end(), [](const CIF_ATOM_T& a) {
        return !a.dummy && !a.vacancy && (a.b_iso != kUndefined || a.has_aniso);
    });
    const bool column_lost = std::any_of(s.unread_names.begin(), s.unread_names.end(), [](const auto& u) {
        const int w = u.first.word;
        return w == cif_words::kAtomSiteUIso || w == cif_words::kAtomSiteBIso ||
               (w >= cif_words::kAtomSiteAnisoU11 && w <= cif_words::kAtomSiteAnisoLabel);
    });
    std::vector<std::string> unknown, lost;
    std::vector<float> unknown_b, lost_b;
    for (CIF_ATOM_T& a : s.atoms) {
        if (a.dummy || a.vacancy || a.b_iso != kUndefined || a.has_aniso) continue;
        const int z = elements::atomic_number_of_entry(a.element_index);
        a.b_iso = cif_default_b(z, options.displacement_scheme);
        if (a.element_index == 0) continue;
        if (a.aniso_unknown) {
            unknown.push_back(a.label);
            unknown_b.push_back(a.b_iso);
        } else if ((any_given || column_lost) && z != 1) {
            lost.push_back(cif_atom_name(a).empty() ? "(no label)" : cif_atom_name(a));
            lost_b.push_back(a.b_iso);
        }
    }
    check_equivalent_displacements(s);
    const std::string block = block_label(s.block_name);
    if (!unknown.empty())
        s.warn(default_b_text(unknown, std::move(unknown_b), block,
                              "its anisotropic displacements are given as ? or . and no isotropic one is given",
                              "their anisotropic displacements are given as ? or . and no isotropic ones are given"));
    if (!lost.empty() && any_given)
        s.warn(default_b_text(lost, std::move(lost_b), block,
                              "no displacement is given for it, while other atoms have theirs",
                              "no displacements are given for them, while other atoms have theirs"));
    else if (!lost.empty())
        s.warn(default_b_text(lost, std::move(lost_b), block, "no displacement of it is read",
                              "no displacements of them are read"));
}

}  // namespace cif_frm
