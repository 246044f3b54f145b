#include "core/formats/cif_structure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/crystal/displacement.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace cif_frm {

using cif_lex::CifLexer;
using cif_lex::cif_parse_number;
using cif_lex::cif_read_file_text;
using namespace cif_words;
using textutil::counted_names;

namespace {

std::string cut(std::string_view s, std::size_t n) { return std::string(textutil::trim_right(s.substr(0, n))); }

const std::string& first_text(const CIFWORD_TYPE& w) {
    static const std::string empty;
    return w.found && !w.texts.empty() ? w.texts[0] : empty;
}

bool has_value(const CIFWORD_TYPE& w, std::size_t i) {
    return w.found && static_cast<int>(i) < w.count && i < w.values.size() &&
           w.values[i] != kCifUndefined;
}

bool has_text(const CIFWORD_TYPE& w, std::size_t i) {
    return w.found && static_cast<int>(i) < w.count && i < w.texts.size();
}

// What makes a value that is no number one, when a byte beyond ASCII does.
std::string byte_note(const CIFWORD_TYPE::NotNumber& n) {
    return n.byte ? " (it holds the byte " + getnum::byte_code(n.byte) + ")" : std::string();
}

// "not a number", or "out of range" for a number beyond a float's ("1e308").
const char* not_number_words(const CIFWORD_TYPE::NotNumber& n) {
    return n.out_of_range ? "out of range" : "not a number";
}

// The name of the atom of row i in messages: its label, else "row N".
std::string row_name(const CIFWORD_TYPE& label, std::size_t i) {
    return has_text(label, i) ? cut(label.texts[i], 25) : "row " + std::to_string(i + 1);
}

// "Atom Na1 of data_x (line 17): the y value '1e308' is out of range".
std::string not_number_text(const std::string& name, const std::string& block, const CIFWORD_TYPE::NotNumber& n,
                            std::string_view what) {
    return "Atom " + name + " of " + block_label(block) + textutil::line_note(n.line) + ": the " + std::string(what) +
           " value '" + n.text + "' is " + not_number_words(n) + byte_note(n);
}

// The number in front of a standard uncertainty that cannot be read
// ("0.110(l0)", "0.035(4"); false when the text before the parenthesis is
// no number either ("0.l09(5)") or none that a float holds.
bool value_before_uncertainty(std::string_view text, float& value, std::string& written) {
    const std::size_t p = text.find('(');
    if (p == std::string_view::npos || p == 0) return false;
    double v = 0.0;
    if (!cif_parse_number(text.substr(0, p), v) || !(std::fabs(v) <= double(std::numeric_limits<float>::max())))
        return false;
    value = static_cast<float>(v);
    written = std::string(textutil::trim_right(text.substr(0, p)));
    return true;
}

// The atom-site and anisotropic columns with the names their values are
// given under in messages.
struct AtomColumn {
    int word;
    int label;  // the column naming the atom of each row
    const char* item;
};

constexpr AtomColumn kAtomColumns[] = {
    {kAtomSiteFractX, kAtomSiteLabel, "x"},           {kAtomSiteFractY, kAtomSiteLabel, "y"},
    {kAtomSiteFractZ, kAtomSiteLabel, "z"},           {kAtomSiteCartnX, kAtomSiteLabel, "Cartesian x"},
    {kAtomSiteCartnY, kAtomSiteLabel, "Cartesian y"}, {kAtomSiteCartnZ, kAtomSiteLabel, "Cartesian z"},
    {kAtomSiteOccupancy, kAtomSiteLabel, "occupancy"}, {kAtomSiteUIso, kAtomSiteLabel, "U_iso"},
    {kAtomSiteBIso, kAtomSiteLabel, "B_iso"},
    {kAtomSiteAnisoU11, kAtomSiteAnisoLabel, "U_11"}, {kAtomSiteAnisoU22, kAtomSiteAnisoLabel, "U_22"},
    {kAtomSiteAnisoU33, kAtomSiteAnisoLabel, "U_33"}, {kAtomSiteAnisoU12, kAtomSiteAnisoLabel, "U_12"},
    {kAtomSiteAnisoU13, kAtomSiteAnisoLabel, "U_13"}, {kAtomSiteAnisoU23, kAtomSiteAnisoLabel, "U_23"},
    {kAtomSiteAnisoB11, kAtomSiteAnisoLabel, "B_11"}, {kAtomSiteAnisoB22, kAtomSiteAnisoLabel, "B_22"},
    {kAtomSiteAnisoB33, kAtomSiteAnisoLabel, "B_33"}, {kAtomSiteAnisoB12, kAtomSiteAnisoLabel, "B_12"},
    {kAtomSiteAnisoB13, kAtomSiteAnisoLabel, "B_13"}, {kAtomSiteAnisoB23, kAtomSiteAnisoLabel, "B_23"},
};

bool all_found(const CifWordTable& t, std::initializer_list<int> words) {
    for (int w : words)
        if (!t[w].found) return false;
    return true;
}

// The anisotropic columns in use: all six terms of U, else of B; else a
// set that gives the label and the three diagonal terms (files that list
// U_11, U_22 and U_33 alone), whose missing terms are 0.  Null when none.
const std::array<int, 7>* aniso_columns(const CifWordTable& t, bool& partial) {
    auto found = [&](const std::array<int, 7>& set, std::initializer_list<std::size_t> at) {
        for (std::size_t k : at)
            if (!t[set[k]].found) return false;
        return true;
    };
    partial = false;
    for (const auto* set : {&kAnisoUWords, &kAnisoBWords})
        if (found(*set, {0, 1, 2, 3, 4, 5, 6})) return set;
    partial = true;
    for (const auto* set : {&kAnisoUWords, &kAnisoBWords})
        if (found(*set, {0, 1, 2, 6})) return set;
    return nullptr;
}

// Whether the reader takes the values of the word: the fractional
// coordinates before the Cartesian ones, U_iso before B_iso, the
// anisotropic columns of aniso_columns.
bool column_in_use(const CifWordTable& t, int word) {
    const bool fract = all_found(t, {kAtomSiteFractX, kAtomSiteFractY, kAtomSiteFractZ});
    if (word >= kAtomSiteCartnX && word <= kAtomSiteCartnZ) return !fract;
    if (word == kAtomSiteBIso) return !t[kAtomSiteUIso].found;
    if (word >= kAtomSiteAnisoU11 && word <= kAtomSiteAnisoB23) {
        bool partial = false;
        const std::array<int, 7>* cols = aniso_columns(t, partial);
        return cols && std::find(cols->begin(), cols->begin() + 6, word) != cols->begin() + 6;
    }
    return true;
}

// Values of the atom columns written whole but with a standard uncertainty
// that cannot be read: the value is taken (into `repaired`, a copy of the
// table) and each one in use is named in a warning.  False when there is
// none, `repaired` then untouched.
bool take_values_before_uncertainties(const CifWordTable& table, CifWordTable& repaired, CIF_STRUCTURE_T& s,
                                      std::string_view file) {
    bool any = false;
    for (const AtomColumn& c : kAtomColumns) {
        const CIFWORD_TYPE& w = table[c.word];
        if (!w.found) continue;
        for (const CIFWORD_TYPE::NotNumber& n : w.not_numbers) {
            float v = 0.0f;
            std::string written;
            if (n.index >= w.values.size() || !value_before_uncertainty(n.text, v, written)) continue;
            if (!any) repaired = table;
            any = true;
            CIFWORD_TYPE& r = repaired[c.word];
            r.values[n.index] = v;
            std::erase_if(r.not_numbers, [&](const CIFWORD_TYPE::NotNumber& m) { return m.index == n.index; });
            if (!column_in_use(table, c.word)) continue;
            s.warn("Atom " + row_name(table[c.label], n.index) + " of " + block_label(s.block_name) + " (" +
                   (file.empty() ? std::string() : std::string(file) + ", ") + textutil::line_ref(n.line) + "): the " +
                   c.item + " value '" + n.text + "' has a standard uncertainty that cannot be read; its value " +
                   written + " is used");
        }
    }
    return any;
}

// The categories a structure is read from as rows: the atom sites, their
// anisotropic displacements and the symmetry operators.
constexpr int kAtomSiteWords[] = {kAtomSiteLabel, kAtomSiteTypeSymbol, kAtomSiteFractX, kAtomSiteFractY,
                                  kAtomSiteFractZ, kAtomSiteCartnX, kAtomSiteCartnY, kAtomSiteCartnZ,
                                  kAtomSiteUIso, kAtomSiteBIso, kAtomSiteOccupancy, kAtomSiteAdpType,
                                  kAtomSiteThermalDisplaceType, kAtomSiteCalcFlag, kAtomSiteDisorderGroup};
constexpr int kAnisoWords[] = {kAtomSiteAnisoU11, kAtomSiteAnisoU22, kAtomSiteAnisoU33, kAtomSiteAnisoU12,
                               kAtomSiteAnisoU13, kAtomSiteAnisoU23, kAtomSiteAnisoB11, kAtomSiteAnisoB22,
                               kAtomSiteAnisoB33, kAtomSiteAnisoB12, kAtomSiteAnisoB13, kAtomSiteAnisoB23,
                               kAtomSiteAnisoLabel};
constexpr int kOperatorWords[] = {kSymmetryEquivPosAsXyz};

// A word given as a single item: its value, or one that is no number.
bool single_item(const CIFWORD_TYPE& w) { return w.count == 0 && (w.found || !w.not_numbers.empty()); }

// A category given as single items (one atom site written as tag-value
// pairs, as CIF writers do for an element, or a lone operator) is a loop
// of one row: into `rows`, a copy of the table, each such word gets the
// count 1 and a value that is no number is kept as undefined, as in a
// loop.  A category of which any word comes from a loop is left as it is.
// False when no category is given so, `rows` then untouched.
bool single_items_as_rows(const CifWordTable& table, CifWordTable& rows) {
    bool any = false;
    for (const std::span<const int> category :
         {std::span<const int>(kAtomSiteWords), std::span<const int>(kAnisoWords), std::span<const int>(kOperatorWords)}) {
        const auto looped = [&](int w) { return table[w].count > 0 || (!table[w].found && table[w].line != 0); };
        if (std::ranges::any_of(category, looped) ||
            std::ranges::none_of(category, [&](int w) { return single_item(table[w]); }))
            continue;
        if (!any) rows = table;
        any = true;
        for (int k : category) {
            CIFWORD_TYPE& w = rows[k];
            if (!single_item(w)) continue;
            if (!w.found) {
                w.found = true;
                w.values.assign(1, kCifUndefined);
                w.line = w.not_numbers[0].line;
            }
            w.count = 1;
            w.rows = 1;
        }
    }
    return any;
}

// True when two space-group symbols of a kind ("M" Hermann-Mauguin, "H"
// Hall) name one group of the space-group table: the same setting, or one
// symbol is the other without its setting ('F d -3 m' and 'F d -3 m :1').
bool same_group_symbol(const std::string& a, const std::string& b, const char* kind) {
    spginfom::SPACEG_TYPE ga, gb;
    bool found_a = false, found_b = false;
    spginfom::get_spacegroup(ga, found_a, std::nullopt, cut(a, 40), nullptr, kind);
    if (!found_a) return false;
    spginfom::get_spacegroup(gb, found_b, std::nullopt, cut(b, 40), nullptr, kind);
    if (!found_b || ga.number != gb.number) return false;
    if (textutil::trim_both(ga.hall_symbol, charclass::kBlankTabOrNul) ==
        textutil::trim_both(gb.hall_symbol, charclass::kBlankTabOrNul))
        return true;
    const auto without_setting = [](const std::string& t) { return t.substr(0, t.find(':')); };
    const bool a_plain = a.find(':') == std::string::npos, b_plain = b.find(':') == std::string::npos;
    return *kind == 'M' && a_plain != b_plain && textutil::equal_ignore_blanks(without_setting(a), without_setting(b));
}

// The data names given more than once in the block with other values
// than the one read (the first single item, the last loop), each named.  A
// category given both as data name-value pairs and as a loop (the loop is
// read) is named once.
void warn_repeats(const CifWordTable& t, CIF_STRUCTURE_T& s) {
    const std::string block = block_label(s.block_name);
    std::vector<char> told(t.size(), 0);
    const std::pair<std::span<const int>, const char*> categories[] = {
        {std::span<const int>(kAtomSiteWords), "atom sites"},
        {std::span<const int>(kAnisoWords), "anisotropic displacements"}};
    for (const auto& [category, what] : categories) {
        int pairs = 0, loop = 0;  // the first line of each form
        bool same = true;         // every pair repeats the loop's one row
        const auto first = [](int& at, int line) { at = at == 0 ? line : std::min(at, line); };
        for (int k : category) {
            const CIFWORD_TYPE& w = t[k];
            if (!w.found) continue;
            if (w.count > 0) {
                first(loop, w.line);
            } else {
                first(pairs, w.line);
                same = false;  // a pair the loop does not give
            }
            for (const CIFWORD_TYPE::Repeat& r : w.repeats) {
                first(r.loop ? loop : pairs, r.line);
                if (!r.loop) same = same && cif_repeat_same(w, r);
            }
        }
        if (pairs == 0 || loop == 0) continue;
        for (int k : category) told[static_cast<std::size_t>(k)] = 1;
        if (!same)
            s.warn("The " + std::string(what) + " of " + block + " are given both as data name-value pairs" +
                   textutil::line_note(pairs) + " and as a loop" + textutil::line_note(loop) +
                   "; the loop is read, the pairs are not");
    }
    for (int k = kAtomSiteFractX; k <= kChemicalFormulaSum; ++k) {
        if (told[static_cast<std::size_t>(k)]) continue;
        const CIFWORD_TYPE* w = &t[static_cast<std::size_t>(k)];
        CIFWORD_TYPE other_groups;
        if ((k == kSymmetrySpaceGroupNameHM || k == kSymmetrySpaceGroupNameHall) && w->found && w->count == 0) {
            // Symbols are compared by the group they name ('F d -3 m' and
            // 'F d -3 m :1'), as numbers are by their value.
            const char* kind = k == kSymmetrySpaceGroupNameHM ? "M" : "H";
            other_groups = *w;
            std::erase_if(other_groups.repeats, [&](const CIFWORD_TYPE::Repeat& r) {
                return !r.loop && r.texts.size() == 1 && same_group_symbol(w->texts[0], r.texts[0], kind);
            });
            w = &other_groups;
        }
        if (const std::string text = cif_repeat_text(*w, block); !text.empty()) s.warn(text);
    }
    // A second _cell_volume, which the cell is checked against.
    if (const std::string text = cif_repeat_text(t[kCellVolume], block); !text.empty()) s.warn(text);
}

// The atom sites given by two loops with other rows (two structures with
// no data_ line between them): the last loop would be read with what the
// block gives of the first structure.  Names the first data name of the
// atom-site category so given, with both lines.
void refuse_atom_loops_twice(const CifWordTable& t, CIF_STRUCTURE_T& s) {
    for (int k : kAtomSiteWords) {
        const CIFWORD_TYPE& w = t[k];
        if (!w.found || w.count == 0) continue;
        for (const CIFWORD_TYPE::Repeat& r : w.repeats) {
            if (!r.loop || cif_repeat_same(w, r)) continue;
            s.fail(block_label(s.block_name) + " gives two loops of " + r.tag + " with other rows (" +
                       textutil::line_ref(r.line) + " and " + textutil::line_ref(w.line) +
                       "): two structures with no data_ line between them; the structure is not read",
                   kCodeLoopTwice);
            return;
        }
    }
}

// The coordinate columns of the atom list into `xyz`: the fractional ones,
// else the Cartesian ones (s.cartesian).  False when the block gives
// neither, or when it refuses a list of uneven rows.
bool coordinate_columns(const CifWordTable& t, CIF_STRUCTURE_T& s, std::array<int, 3>& xyz) {
    xyz = {kAtomSiteFractX, kAtomSiteFractY, kAtomSiteFractZ};
    const auto given = [&] { return t[xyz[0]].found && t[xyz[1]].found && t[xyz[2]].found; };
    if (!given()) {
        xyz = {kAtomSiteCartnX, kAtomSiteCartnY, kAtomSiteCartnZ};
        if (!given()) return false;
        s.cartesian = true;
    }
    if (t[xyz[0]].ragged || t[xyz[1]].ragged || t[xyz[2]].ragged) {
        // A tag given twice in the loop is a column without values of its
        // own: it, not a lost value, is what makes the rows uneven.
        const std::string cause = s.repeated_atom_tag.empty()
                                      ? std::string()
                                      : ": its loop tag " + s.repeated_atom_tag + " is given twice" +
                                            textutil::line_note(s.repeated_atom_tag_line);
        s.fail("The atom list of " + block_label(s.block_name) + textutil::line_note(t[xyz[0]].line) +
               " has values missing or in excess" + cause + "; the structure is not read");
        return false;
    }
    return true;
}

// The columns the rows of the atom list are read from, and their number.
struct AtomRows {
    const CIFWORD_TYPE *x, *y, *z;
    const CIFWORD_TYPE &u, &b, &occ, &group, &label, &atom_id, &type, &calc;
    // The isotropic column read (U_iso before B_iso) and its name in messages.
    const CIFWORD_TYPE& iso;
    const char* iso_item;
    std::size_t count;

    AtomRows(const CifWordTable& t, const std::array<int, 3>& xyz)
        : x(&t[xyz[0]]),
          y(&t[xyz[1]]),
          z(&t[xyz[2]]),
          u(t[kAtomSiteUIso]),
          b(t[kAtomSiteBIso]),
          occ(t[kAtomSiteOccupancy]),
          group(t[kAtomSiteDisorderGroup]),
          label(t[kAtomSiteLabel]),
          atom_id(t[kAtomSiteLabelAtomId]),
          type(t[kAtomSiteTypeSymbol]),
          calc(t[kAtomSiteCalcFlag]),
          iso(u.found ? u : b),
          iso_item(u.found ? "U_iso" : "B_iso"),
          count(static_cast<std::size_t>(std::min({x->count, y->count, z->count}))) {}

    bool placed(std::size_t i) const { return has_value(*x, i) && has_value(*y, i) && has_value(*z, i); }
    // A text given as ? or . (or not at all) tells nothing.
    static bool unknown(const CIFWORD_TYPE& w, std::size_t i) {
        return !has_text(w, i) || w.texts[i] == "?" || w.texts[i] == ".";
    }
    int line(std::size_t i) const {
        return i < label.value_lines.size()     ? label.value_lines[i]
               : i < atom_id.value_lines.size() ? atom_id.value_lines[i]
                                                : 0;
    }
};

// A value that is given but is no number ("nan", "inf") is not a missing
// one: leaving the atom out, or taking a default for it, would give another
// structure than the file's.  The first such coordinate or occupancy
// refuses the structure; a value of the isotropic column that is not read
// at all (B_iso beside U_iso) is named.  False when it refused.
bool check_values_not_numbers(const AtomRows& r, CIF_STRUCTURE_T& s) {
    const std::pair<const CIFWORD_TYPE*, const char*> checked[] = {{r.x, s.cartesian ? "Cartesian x" : "x"},
                                                                   {r.y, s.cartesian ? "Cartesian y" : "y"},
                                                                   {r.z, s.cartesian ? "Cartesian z" : "z"},
                                                                   {&r.occ, "occupancy"}};
    for (const auto& [w, what] : checked) {
        if (!w->found) continue;
        for (const CIFWORD_TYPE::NotNumber& n : w->not_numbers) {
            if (n.index >= r.count) continue;
            s.fail(not_number_text(row_name(r.label, n.index), s.block_name, n, what) + "; the structure is not read");
            return false;
        }
    }
    // The isotropic displacement is needed only when no anisotropic row
    // gives it (see cif_structure_from_block).
    const CIFWORD_TYPE& unused = r.u.found ? r.b : r.u;
    if (unused.found)
        for (const CIFWORD_TYPE::NotNumber& n : unused.not_numbers)
            if (n.index < r.count)
                s.warn(not_number_text(row_name(r.label, n.index), s.block_name, n, r.u.found ? "B_iso" : "U_iso") +
                       "; it is not used");
    return true;
}

// A row without a position, unless it is a dummy or an empty site (which
// has no atom to place): its name goes to `left_out`, and the site, unless
// the row tells nothing (? ? ? ?, as writers fill an empty loop), to
// s.unplaced with the coordinates given as ? or ..
void note_unplaced(const AtomRows& r, std::size_t i, CIF_STRUCTURE_T& s, const CifReadOptions& options,
                   std::vector<std::string>& left_out) {
    const std::string name = has_text(r.label, i) ? cut(r.label.texts[i], 25) : std::string();
    const bool untyped = AtomRows::unknown(r.type, i);
    const std::string_view type_symbol = untyped ? std::string_view() : std::string_view(r.type.texts[i]);
    const std::string_view calc_flag = has_text(r.calc, i) ? std::string_view(r.calc.texts[i]) : std::string_view();
    // A dummy site is a point the authors computed, such as a centroid.
    if (cif_site_kind(type_symbol, name, calc_flag, options.dummy_atoms, !untyped) != CifSiteKind::Atom) return;
    const std::string shown = !name.empty()            ? name
                              : has_text(r.atom_id, i) ? r.atom_id.texts[i]
                                                       : "row " + std::to_string(i + 1);
    left_out.push_back(shown);
    const CIFWORD_TYPE* coordinates[3] = {r.x, r.y, r.z};
    if (AtomRows::unknown(r.label, i) && untyped &&
        std::none_of(coordinates, coordinates + 3, [&](const CIFWORD_TYPE* w) { return has_value(*w, i); }))
        return;
    CIF_UNPLACED_T& site = s.unplaced.emplace_back();
    site.label = shown;
    if (has_text(r.atom_id, i)) site.atom_id = r.atom_id.texts[i];
    site.labelled = !name.empty();
    site.type_symbol = type_symbol;
    site.line = r.line(i);
    const char* axes[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        if (has_value(*coordinates[k], i)) continue;
        std::string written = "?";
        for (const CIFWORD_TYPE::Unknown& n : coordinates[k]->unknowns)
            if (n.index == i) written = n.text;
        site.unknown += (site.unknown.empty() ? "" : ", ") + std::string(axes[k]) + " '" + written + "'";
    }
}

// The atom of a row with a position; `number` is its 1-based number in the
// atom list.
CIF_ATOM_T atom_of_row(const AtomRows& r, std::size_t i, int number, const CIF_STRUCTURE_T& s,
                       const CifReadOptions& options) {
    CIF_ATOM_T a;
    a.x = r.x->values[i];
    a.y = r.y->values[i];
    a.z = r.z->values[i];
    a.label = has_text(r.label, i) ? cut(r.label.texts[i], 25) : std::string();
    if (has_text(r.atom_id, i)) a.atom_id = r.atom_id.texts[i];
    a.line = r.line(i);
    if (!AtomRows::unknown(r.type, i))
        a.type_symbol = r.type.texts[i];
    else if (has_text(r.type, i))
        a.type_unknown = r.type.texts[i];
    if (r.u.found) {
        if (has_value(r.u, i)) a.b_iso = displacement::u_to_b(r.u.values[i]);
    } else if (has_value(r.b, i)) {
        a.b_iso = r.b.values[i];
    }
    if (has_value(r.iso, i) && i < r.iso.written_values.size()) a.iso_written = r.iso.written_values[i];
    if (r.iso.found)
        if (const CIFWORD_TYPE::NotNumber* n = r.iso.not_number(i))
            a.iso_fault = not_number_text(row_name(r.label, i), s.block_name, *n, r.iso_item);
    if (has_value(r.occ, i)) a.occupancy = r.occ.values[i];
    if (r.group.found) {
        a.disorder_group = 1;
        if (has_value(r.group, i) && std::lround(r.group.values[i]) >= 2) a.disorder_group = number;
    }
    const std::string_view calc_flag = has_text(r.calc, i) ? std::string_view(r.calc.texts[i]) : std::string_view();
    a.dummy = cif_site_kind(a.type_symbol, a.label, calc_flag, options.dummy_atoms, true) == CifSiteKind::Dummy;
    return a;
}

// Real files place their atoms within a cell or two of the origin (the
// molecules of some reach -1.36 and 2.02, just past the cell); a
// fractional coordinate beyond -2 to 3 has lost its decimal point (0.03020
// written 003020), has a digit moved (0.302 written 3.02) or is no
// coordinate, and the card would take it modulo 1.
constexpr float kFarCoordinateLow = -2.0f;
constexpr float kFarCoordinateHigh = 3.0f;

// The atoms whose fractional coordinates lie beyond -2 to 3, in one
// warning naming each with the coordinates so given (a few, the others
// counted).
void warn_far_coordinates(CIF_STRUCTURE_T& s) {
    if (s.cartesian) return;
    std::vector<std::string> named;
    std::string alone;
    for (const CIF_ATOM_T& a : s.atoms) {
        std::string far;
        int count = 0;
        const char* axes[3] = {"x", "y", "z"};
        const float xyz[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k)
            if (!(xyz[k] >= kFarCoordinateLow && xyz[k] <= kFarCoordinateHigh))
                far += (count++ ? ", " : "") + std::string(axes[k]) + " = " + numfmt::short_real(xyz[k], 6);
        if (count == 0) continue;
        const std::string name = a.label.empty() ? (a.atom_id.empty() ? "(no label)" : a.atom_id) : a.label;
        const std::string line = a.line > 0 ? textutil::line_ref(a.line) : std::string();
        alone = "Atom " + name + " of " + block_label(s.block_name) + textutil::line_note_if_known(a.line) +
                ": its fractional " + textutil::agreeing(count, "coordinate ", "coordinates ") + far +
                textutil::agreeing(count, " lies", " lie") + " outside -2 to 3";
        named.push_back(name + " (" + line + (line.empty() ? "" : ": ") + far + ")");
    }
    if (named.size() == 1)
        s.warn(alone);
    else if (!named.empty())
        s.warn(counted_names("Atom", "Atoms", named) + " of " + block_label(s.block_name) +
               ": their fractional coordinates lie outside -2 to 3");
}

void read_atoms(const CifWordTable& t, CIF_STRUCTURE_T& s, const CifReadOptions& options) {
    std::array<int, 3> xyz{};
    if (!coordinate_columns(t, s, xyz)) return;
    const AtomRows rows(t, xyz);
    if (!check_values_not_numbers(rows, s)) return;
    s.iso_tag = rows.iso.tag;
    std::vector<std::string> left_out;
    for (std::size_t i = 0; i < rows.count; ++i) {
        if (!rows.placed(i)) {
            note_unplaced(rows, i, s, options, left_out);
            continue;
        }
        s.atoms.push_back(atom_of_row(rows, i, static_cast<int>(s.atoms.size()) + 1, s, options));
    }
    if (!left_out.empty())
        s.warn(textutil::counted(left_out.size(), "atom", "atoms") + " of " + block_label(s.block_name) +
               " with a coordinate given as ? or . left out: " + counted_names("", "", left_out));
    warn_far_coordinates(s);
}

void read_aniso(const CifWordTable& t, CIF_STRUCTURE_T& s) {
    bool partial = false;
    const std::array<int, 7>* cols = aniso_columns(t, partial);
    if (!cols && !s.atoms.empty()) {
        // Terms without their labels (a damaged _atom_site_aniso_label)
        // belong to no atom: the atoms keep their isotropic values.
        for (const auto* set : {&kAnisoUWords, &kAnisoBWords})
            if (t[(*set)[0]].found && t[(*set)[0]].count > 0 && !t[(*set)[6]].found) {
                s.warn("The anisotropic displacements of " + block_label(s.block_name) +
                       textutil::line_note(t[(*set)[0]].line) + " give no " + t[(*set)[6]].name +
                       ": they belong to no atom and are not read");
                break;
            }
    }
    if (!cols || s.atoms.empty()) return;
    const float scale = cols == &kAnisoUWords ? 1.0f : displacement::b_to_u(1.0f);
    if (partial) {
        std::string missing;
        long long absent = 0;
        for (std::size_t k = 3; k < 6; ++k)
            if (!t[(*cols)[k]].found) {
                missing += (missing.empty() ? "" : ", ") + t[(*cols)[k]].name.substr(std::string_view("_atom_site_aniso_").size());
                ++absent;
            }
        s.warn("The anisotropic displacements of " + block_label(s.block_name) +
               textutil::line_note(t[(*cols)[0]].line) + " give no " + missing + "; " +
               textutil::agreeing(absent, "it is", "they are") + " taken as 0");
    }
    // Atoms by label, in list order.  A label that several atoms share (two
    // sites both called Al2, as files converted from other databases have)
    // gives its k-th row to its k-th atom; rows beyond its atoms are dropped.
    std::unordered_map<std::string, std::vector<std::size_t>> by_label;
    for (std::size_t k = 0; k < s.atoms.size(); ++k) by_label[textutil::lower_case(s.atoms[k].label)].push_back(k);
    std::unordered_map<std::string, std::size_t> rows_seen;
    int rows = t[(*cols)[0]].count;
    for (int c : *cols)
        if (t[c].found) rows = std::min(rows, t[c].count);
    const CIFWORD_TYPE& lab = t[(*cols)[6]];
    // Rows of a site the atom list gives but leaves out (no position, a
    // dummy or an empty site) are passed over; a row of a label that names
    // no site is named.
    const CIFWORD_TYPE& site_labels = t[kAtomSiteLabel];
    // The atom list's labels in lower case, gathered at the first row whose
    // label names no atom.
    std::unordered_set<std::string> site_keys;
    bool keys_gathered = false;
    const auto names_site = [&](const std::string& key) {
        if (!site_labels.found) return false;
        if (!keys_gathered) {
            const auto n = static_cast<std::size_t>(std::min<long>(site_labels.count, long(site_labels.texts.size())));
            for (std::size_t k = 0; k < n; ++k) site_keys.insert(textutil::lower_case(site_labels.texts[k]));
            keys_gathered = true;
        }
        return site_keys.count(key) > 0;
    };
    std::vector<std::string> strays;
    for (int i = 0; i < rows; ++i) {
        const std::string key = textutil::lower_case(lab.texts[static_cast<std::size_t>(i)]);
        const auto atoms_of_label = by_label.find(key);
        if (atoms_of_label == by_label.end()) {
            // A row labelled ? or . (a placeholder some programs write) names no atom to look for.
            if (key != "?" && key != "." && !names_site(key)) {
                const auto row = static_cast<std::size_t>(i);
                strays.push_back(
                    "'" + lab.texts[row] + "'" +
                    (row < lab.value_lines.size() ? textutil::line_note(lab.value_lines[row]) : std::string()));
            }
            continue;
        }
        const std::size_t nth = rows_seen[key]++;
        if (nth >= atoms_of_label->second.size()) continue;
        std::array<float, 6> u{};
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k) {
            const CIFWORD_TYPE& w = t[(*cols)[static_cast<std::size_t>(k)]];
            if (!w.found) continue;  // an off-diagonal term the file does not give
            ok = has_value(w, static_cast<std::size_t>(i));
            if (ok) u[static_cast<std::size_t>(k)] = w.values[static_cast<std::size_t>(i)] * scale;
        }
        CIF_ATOM_T& a = s.atoms[atoms_of_label->second[nth]];
        for (int k = 0; k < 6; ++k) {
            const CIFWORD_TYPE& w = t[(*cols)[static_cast<std::size_t>(k)]];
            if (const CIFWORD_TYPE::NotNumber* n = w.not_number(static_cast<std::size_t>(i))) {
                s.fail(not_number_text(a.label, s.block_name, *n,
                                       w.name.substr(std::string_view("_atom_site_aniso_").size())) +
                       "; the structure is not read");
                return;
            }
        }
        a.has_aniso = ok;
        a.aniso_unknown = !ok;
        a.u_aniso = ok ? u : std::array<float, 6>{};
        if (static_cast<std::size_t>(i) < lab.value_lines.size()) a.aniso_line = lab.value_lines[static_cast<std::size_t>(i)];
    }
    if (!strays.empty())
        s.warn("The anisotropic " + counted_names("row of label", "rows of labels", strays) + " of " +
               block_label(s.block_name) +
               textutil::agreeing(static_cast<long long>(strays.size()), " names no atom; it is",
                                  " name no atom; they are") +
               " not read");
}

void read_single_items(const CifWordTable& t, CIF_STRUCTURE_T& s) {
    const int cell_words[6] = {kCellLengthA, kCellLengthB, kCellLengthC,
                               kCellAngleAlpha, kCellAngleBeta, kCellAngleGamma};
    static const char* const cell_names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int k = 0; k < 6; ++k) {
        const CIFWORD_TYPE& w = t[cell_words[k]];
        // A fraction is a coordinate's way of writing; a cell parameter
        // written so ("1/4") is a slip, not a length of 0.25 A.
        if (w.found && !w.fraction.empty()) {
            s.fail("The cell parameter " + std::string(cell_names[k]) + " is written as a fraction ('" +
                   w.fraction + "')");
            continue;
        }
        // A parameter given as no number, or as 0 or below, makes no cell;
        // taking it as not given would complete the cell with another value.
        if (!w.not_numbers.empty() && w.not_numbers[0].index == 0) {
            s.fail("The cell parameter " + std::string(cell_names[k]) + " of " + block_label(s.block_name) +
                   textutil::line_note(w.not_numbers[0].line) + " is '" + w.not_numbers[0].text + "', " +
                   not_number_words(w.not_numbers[0]) + byte_note(w.not_numbers[0]));
            continue;
        }
        if (!w.found || w.values.empty() || w.values[0] == kCifUndefined) continue;
        if (!(w.values[0] > 0)) {
            const std::string value = numfmt::short_real(w.values[0], 6);
            s.fail("The cell parameter " + std::string(cell_names[k]) + " of " + block_label(s.block_name) +
                   textutil::line_note(w.line) + " is " + value + "; it must be above 0");
            continue;
        }
        s.cell[static_cast<std::size_t>(k)] = w.values[0];
        s.cell_written[static_cast<std::size_t>(k)] = w.written;
    }
    const CIFWORD_TYPE& num = t[kSymmetryIntTablesNumber];
    // A number beyond any int counts as not given (its conversion is undefined).
    if (num.found && !num.values.empty() && num.values[0] != kCifUndefined && std::fabs(num.values[0]) < 2.0e9)
        s.it_number = static_cast<int>(num.values[0]);
    s.cell_setting = first_text(t[kSymmetryCellSetting]);
    s.hall_symbol = cut(first_text(t[kSymmetrySpaceGroupNameHall]), 40);
    s.hm_symbol = cut(first_text(t[kSymmetrySpaceGroupNameHM]), 40);
    // The same symbol given again with its setting ('F d -3 m' beside
    // _space_group_name_H-M_alt 'F d -3 m :1') names the setting the plain
    // one leaves to the default.
    if (s.hm_symbol.find(':') == std::string::npos)
        for (const CIFWORD_TYPE::Repeat& r : t[kSymmetrySpaceGroupNameHM].repeats) {
            if (r.loop || r.texts.size() != 1 || r.texts[0].find(':') == std::string::npos) continue;
            const std::string plain = r.texts[0].substr(0, r.texts[0].find(':'));
            if (!textutil::equal_ignore_blanks(plain, s.hm_symbol)) continue;
            s.hm_symbol = cut(r.texts[0], 40);
            break;
        }
    const CIFWORD_TYPE& ops = t[kSymmetryEquivPosAsXyz];
    if (ops.found) {
        const auto n = static_cast<std::size_t>(ops.count);
        s.symop_texts.assign(ops.texts.begin(), ops.texts.begin() + static_cast<long>(std::min(n, ops.texts.size())));
        if (s.symop_texts.size() > static_cast<std::size_t>(kMaxSymmetryOperators)) {
            s.warn(std::to_string(s.symop_texts.size()) +
                   " symmetry operators are more than a space group has; they are not used");
            s.symop_texts.clear();
        }
    }
    s.name_systematic = first_text(t[kChemicalNameSystematic]);
    s.name_common = first_text(t[kChemicalNameCommon]);
    s.name_mineral = first_text(t[kChemicalNameMineral]);
    s.formula_sum = first_text(t[kChemicalFormulaSum]);
    s.cod_code = first_text(t[kCodDatabaseCode]);
    s.cod_code_line = t[kCodDatabaseCode].line;
    s.formula_units_written = first_text(t[kCellFormulaUnitsZ]);
    s.formula_units_line = t[kCellFormulaUnitsZ].line;
    const CIFWORD_TYPE& volume = t[kCellVolume];
    if (volume.found && !volume.values.empty() && volume.values[0] > 0) {
        s.stated_volume = volume.values[0];
        s.stated_volume_written = volume.written;
        s.stated_volume_line = volume.line;
    } else if (volume.found && !volume.values.empty() && volume.values[0] != kCifUndefined) {
        s.warn("The _cell_volume " + volume.written + " of " + block_label(s.block_name) +
               textutil::line_note(volume.line) + " is not above 0; the cell is not checked against it");
    }
}

// How the structure reader takes the values of a data name: those of its
// table as numbers or texts, the others not at all.
cif_lex::CifValueUse structure_value_use(std::string_view tag) {
    static const CifWordTable table = [] {
        CifWordTable t;
        cif_init_words(t);
        return t;
    }();
    const int pos = cif_find_tag(tag, table);
    // The database code makes no part of the structure: a damaged one is
    // named, it refuses nothing.
    if (pos < 0 || pos == kCodDatabaseCode) return cif_lex::CifValueUse::Unread;
    return table[static_cast<std::size_t>(pos)].kind == kCifNumeric ? cif_lex::CifValueUse::Number
                                                                    : cif_lex::CifValueUse::Text;
}

// UTF-16 text, which a CIF is not read as.
bool utf16_text(std::string_view t) {
    std::size_t mark = 0;
    return textutil::utf16_order(t, mark) != textutil::Utf16Order::None;
}

}  // namespace

std::string block_label(std::string_view block_name) {
    return block_name.empty() ? std::string("the file") : std::string(block_name);
}

bool cif_dummy_label(std::string_view label) {
    label = textutil::trim_right(label);
    if (label.size() < 3 || !textutil::equal_ignore_case(label.substr(0, 3), "dum")) return false;
    return std::all_of(label.begin() + 3, label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool cif_vacancy_symbol(std::string_view t) {
    t = textutil::trim_right(t);
    for (std::string_view word : {"va", "vac", "vacancy"})
        if (textutil::equal_ignore_case(t, word)) return true;
    return false;
}

CifSiteKind cif_site_kind(std::string_view type_symbol, std::string_view label, std::string_view calc_flag,
                          bool dummy_atoms, bool type_names_element) {
    const auto is_dum = [](std::string_view t) { return textutil::equal_ignore_case(textutil::trim_right(t), "dum"); };
    if (dummy_atoms && is_dum(calc_flag)) return CifSiteKind::Dummy;
    if (!type_symbol.empty() && cif_vacancy_symbol(type_symbol)) return CifSiteKind::Vacancy;
    if (dummy_atoms && is_dum(type_symbol)) return CifSiteKind::Dummy;
    if (type_names_element) return CifSiteKind::Atom;
    return dummy_atoms && cif_dummy_label(label) ? CifSiteKind::Dummy : CifSiteKind::Atom;
}

int CIF_STRUCTURE_T::cell_given() const {
    int n = 0;
    for (float v : cell) n += v > 0 ? 1 : 0;
    return n;
}

namespace {

// The structure reader's own warnings: those coded 1001 to 1004 and those
// about space-group symbols that disagree with the operators.
bool reader_warning(const std::string& message, int code) {
    if (code >= kCodeMissingSpaceGroup && code <= kCodeNoStructure) return true;
    for (std::string_view start : {"Symbol ", "Hall symbol '", "Unrecognized space group: "})
        if (message.starts_with(start)) return true;
    return false;
}

// The warnings joined by line feeds.  When they are longer than an error
// record holds, the reader's own warnings are kept whole and the others
// share what is left, in their order, the last one taken cut ("...").
std::string joined_warnings(const std::vector<std::pair<std::string, int>>& warnings) {
    std::size_t total = 0, own = 0;
    for (const auto& [msg, c] : warnings) {
        total += msg.size() + 1;
        if (reader_warning(msg, c)) own += msg.size() + 1;
    }
    std::size_t room = total <= errormod::kErrorMessageLength + 1 ? total
                       : errormod::kErrorMessageLength + 1 > own  ? errormod::kErrorMessageLength + 1 - own
                                                                  : 0;
    std::string text;
    for (const auto& [msg, c] : warnings) {
        std::string piece = msg;
        if (!reader_warning(msg, c)) {
            if (room <= 1) continue;
            if (piece.size() + 1 > room) piece = room > 4 ? piece.substr(0, room - 4) + "..." : std::string();
            room -= std::min(room, piece.size() + 1);
            if (piece.empty()) continue;
        }
        if (!text.empty()) text += '\n';
        text += piece;
    }
    return text;
}

}  // namespace

errormod::ERROR_TYPE CIF_STRUCTURE_T::status(bool strict) const {
    errormod::ERROR_TYPE e;
    if (error.error) return error;
    if (warnings.empty()) return e;
    const std::string text = joined_warnings(warnings);
    int code = 0;
    for (const auto& w : warnings)
        if (w.second != 0) code = w.second;
    errormod::error_set_warning(e, text, code);
    if (strict && code >= kCodeMissingSpaceGroup && code <= kCodeNoStructure)
        errormod::error_warning_to_error(e);
    return e;
}

CIF_STRUCTURE_T cif_structure_from_block(const CifWordTable& table, const std::string& block_name,
                                         const errormod::ERROR_TYPE& block_error,
                                         const CifReadOptions& options, std::string_view source) {
    CIF_STRUCTURE_T s;
    s.block_name = block_name;
    if (block_error.warning || block_error.error) s.warn(block_error.message, 0);
    CifWordTable rows, repaired;
    const CifWordTable* t = single_items_as_rows(table, rows) ? &rows : &table;
    warn_repeats(table, s);
    read_single_items(*t, s);
    if (!s.has_symmetry()) s.warn("Missing space group!", kCodeMissingSpaceGroup);
    for (int w : {kAtomSiteLabel, kAtomSiteTypeSymbol, kAtomSiteFractX, kAtomSiteFractY, kAtomSiteFractZ,
                  kAtomSiteCartnX, kAtomSiteCartnY, kAtomSiteCartnZ, kAtomSiteUIso, kAtomSiteBIso,
                  kAtomSiteOccupancy, kAtomSiteAdpType, kAtomSiteThermalDisplaceType, kAtomSiteCalcFlag,
                  kAtomSiteDisorderGroup}) {
        const CIFWORD_TYPE& word = table[w];
        if (word.repeated.empty()) continue;
        if (s.repeated_atom_tag.empty() || word.repeated_line < s.repeated_atom_tag_line) {
            s.repeated_atom_tag = word.repeated;
            s.repeated_atom_tag_line = word.repeated_line;
        }
    }
    const std::size_t slash = source.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? source : source.substr(slash + 1);
    if (take_values_before_uncertainties(*t, repaired, s, file)) t = &repaired;
    refuse_atom_loops_twice(*t, s);
    if (s.error.error) return s;
    read_atoms(*t, s, options);
    read_aniso(*t, s);
    for (const CIF_ATOM_T& a : s.atoms) {
        if (a.iso_fault.empty()) continue;
        if (!a.has_aniso) {
            s.fail(a.iso_fault + "; the structure is not read");
            break;
        }
        s.warn(a.iso_fault + "; its anisotropic displacements are used");
    }
    return s;
}

std::vector<CIF_STRUCTURE_T> read_cif_blocks(fileutil::TEXT_SOURCE source, const CifReadOptions& options) {
    std::vector<CIF_STRUCTURE_T> blocks;
    if (source.text().find_first_not_of(textutil::kWhiteSpace) == std::string_view::npos) {
        blocks.emplace_back().fail(kMessageEmptyFile, kCodeNoStructure);
        return blocks;
    }
    if (utf16_text(source.text())) {
        blocks.emplace_back().fail(
            "The file is UTF-16 text; a CIF is read as ASCII or UTF-8 text, so save it as such; the structure is not "
            "read");
        return blocks;
    }
    if (const cif_lex::CifDamage damage = cif_lex::cif_find_damage(source.text(), structure_value_use);
        damage) {
        blocks.emplace_back().fail("The file is damaged: " + cif_lex::cif_damage_text(source.text(), damage) +
                                   "; the structure is not read");
        return blocks;
    }
    CifLexer lexer(std::move(source));
    CifWordTable table;
    cif_init_words(table);
    bool stop = false;
    do {
        int lines = 0;
        std::string name;
        errormod::ERROR_TYPE err;
        CifDamagedName damaged;
        std::vector<CifDamagedName> every_damaged;
        cif_read_loop(table, lexer, stop, lines, name, err, &damaged, &every_damaged);
        blocks.push_back(cif_structure_from_block(table, name, err, options, lexer.source()));
        blocks.back().damaged_name = std::move(damaged);
        for (CifDamagedName& d : every_damaged) {
            if (d.word < 0 || table[static_cast<std::size_t>(d.word)].found) continue;
            std::string word = table[static_cast<std::size_t>(d.word)].name;
            blocks.back().unread_names.emplace_back(std::move(d), std::move(word));
        }
    } while (stop);
    return blocks;
}

std::vector<CIF_STRUCTURE_T> read_cif_structure(fileutil::TEXT_SOURCE source, const CifReadOptions& options) {
    std::vector<CIF_STRUCTURE_T> blocks = read_cif_blocks(std::move(source), options);
    for (CIF_STRUCTURE_T& b : blocks) cif_resolve_structure(b, options);
    return blocks;
}

std::vector<CIF_STRUCTURE_T> read_cif_blocks_text(std::string text, const std::string& source,
                                                  const CifReadOptions& options) {
    return read_cif_blocks(fileutil::TEXT_SOURCE::own(std::move(text), source), options);
}

std::vector<CIF_STRUCTURE_T> read_cif_blocks(const std::string& file_name,
                                             const CifReadOptions& options) {
    std::string text, message;
    if (!cif_read_file_text(file_name, text, message)) {
        std::vector<CIF_STRUCTURE_T> one(1);
        one[0].fail("Cannot open: " + file_name + "\nMessage: " + message);
        return one;
    }
    return read_cif_blocks(fileutil::TEXT_SOURCE::own(std::move(text), file_name), options);
}

std::vector<CIF_STRUCTURE_T> read_cif_structure(const std::string& file_name,
                                                const CifReadOptions& options) {
    std::vector<CIF_STRUCTURE_T> blocks = read_cif_blocks(file_name, options);
    for (CIF_STRUCTURE_T& b : blocks) cif_resolve_structure(b, options);
    return blocks;
}

namespace {
TableChooser& default_chooser() {
    static TableChooser chooser;
    return chooser;
}
}  // namespace

void set_default_table_chooser(TableChooser chooser) { default_chooser() = std::move(chooser); }
const TableChooser& default_table_chooser() { return default_chooser(); }

int cif_choose_block(const std::vector<CIF_STRUCTURE_T>& blocks, bool strict, bool choose,
                     const TableChooser& chooser) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!blocks[i].atoms.empty() && !blocks[i].status(strict).error) candidates.push_back(i);
    if (candidates.empty()) return 0;
    if (candidates.size() == 1 || !choose || !chooser) return static_cast<int>(candidates[0]);
    std::vector<std::vector<std::string>> cells;
    for (std::size_t i : candidates) {
        const CIF_STRUCTURE_T& b = blocks[i];
        const std::string symbol = b.has_spacegroup ? b.spacegroup.hm_symbol
                                   : b.hm_symbol.empty() ? b.hall_symbol : b.hm_symbol;
        cells.push_back({b.block_name, std::string(textutil::trim_both(symbol, charclass::kBlankTabOrNul))});
    }
    const int row = chooser("CIF File",
                            std::to_string(candidates.size()) +
                                " crystal structures. Select one of them.",
                            {"Data block name", "Space group"}, cells, 1);
    if (row <= 0 || row > static_cast<int>(candidates.size())) return -1;
    return static_cast<int>(candidates[static_cast<std::size_t>(row - 1)]);
}

}  // namespace cif_frm
