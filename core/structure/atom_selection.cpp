/*
 * Turns text that names atoms into 1-based atom numbers, and atom numbers back into short texts.
 * Selections are resolved in parse_atom_selection, labels before elements; the parameter and list
 * parsers pass it their words, except for plain atom numbers and labels-only lists. It reports
 * failure as an empty list, which those two parsers turn into an error message. The species
 * assignment at the end stands apart: it walks density peaks from the highest down and uses up a
 * private copy of the cell content.
 */
#include "core/structure/atom_selection.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/numerics/sort.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

namespace {

// The cut comes before any matching, so a longer word, label or number alike, is judged by its
// first 20 characters alone.
constexpr std::size_t kWordLength = 20;

using textutil::trim_right;

std::vector<int> all_atoms(const AtomList& atoms) {
    std::vector<int> out(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) out[i] = int(i) + 1;
    return out;
}

std::vector<std::string> blank_words(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string_view w : getnum::words_of(text)) words.emplace_back(w.substr(0, kWordLength));
    return words;
}

}  // namespace

// ------------------------------------------------------------ SELECTIONS

std::vector<int> find_atoms_by_element(int element_index, const AtomList& atoms) {
    std::vector<int> out;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].element_index == element_index) out.push_back(int(i) + 1);
    return out;
}

std::vector<int> find_atoms_by_z(int z, const AtomList& atoms) {
    std::vector<int> out;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atom_basic::atom_element_number(atoms[i]) == z) out.push_back(int(i) + 1);
    return out;
}

// Gives the first match only; when labels repeat, the later atoms are reached through
// find_atoms_by_label.
int find_atom_by_label(std::string_view label, const AtomList& atoms) {
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (textutil::equal_ignore_case(atoms[i].label, label)) return int(i) + 1;
    return 0;
}

std::vector<int> find_atoms_by_label(std::string_view label, const AtomList& atoms) {
    std::vector<int> out;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (textutil::equal_ignore_case(atoms[i].label, label)) out.push_back(int(i) + 1);
    return out;
}

std::vector<int> parse_atom_selection(std::string_view text, const AtomList& atoms) {
    const std::string_view trimmed = trim_right(text);
    if (atoms.empty() || trimmed.empty()) return {};
    if (auto by_label = find_atoms_by_label(trimmed, atoms); !by_label.empty()) return by_label;
    // The label search above still sees the stars. With an atom labelled "C", the text "C" selects
    // by that label alone, while "C*" (if no label reads so) goes on to select by element.
    const std::string symbol(trim_right(trimmed, "*"));
    if (textutil::is_blank(symbol)) return all_atoms(atoms);
    // An entry that no atom uses does not end the search: it falls through to the atomic number,
    // which also finds atoms stored under another entry of the same element.
    if (const int entry = elements::element_entry_of_symbol(symbol); entry > 0) {
        if (auto by_entry = find_atoms_by_element(entry, atoms); !by_entry.empty()) return by_entry;
    }
    if (const int z = elements::atomic_number_of_symbol(symbol); z > 0) return find_atoms_by_z(z, atoms);
    return {};
}

AtomParameter parse_atom_parameter(std::string_view text, const AtomList& atoms, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    AtomParameter result;
    const std::string_view t = trim_right(text);
    // Clears only the atoms. The kind is still kParameterOther when the bracket checks fail,
    // because the name is read after them.
    auto fail = [&] {
        result.atoms.clear();
        errormod::error_set(error, "Error reading parameter " + std::string(t));
        return result;
    };
    const std::size_t L = t.size();
    const std::size_t open = t.find('(');
    // The last term demands one body character plus the closing bracket: "b(2)" has L = 4 and open
    // = 1, so 4 > 4 is false and it passes, while "occ()" gives 6 > 5 and fails.
    if (L <= 3 || atoms.empty() || open == std::string_view::npos || open + 3 > L) return fail();
    const std::size_t close = t.find(')');
    if (close == std::string_view::npos || close <= open) return fail();
    const std::string name = textutil::lower_case(t.substr(0, open));
    if (name == "xyz") result.kind = kParameterXyz;
    else if (name == "b") result.kind = kParameterB;
    else if (name == "occ") result.kind = kParameterOcc;
    // Everything between "(" and the last character, taken as the ")".
    const std::string_view body = t.substr(open + 1, L - open - 2);
    // An integer is final: "b(2)" means the second atom even if another atom is labelled "2", and
    // a number out of range is an error, not a label to look up.
    if (int k = 0; textutil::is_integer_text(body, k)) {
        if (k < 1 || k > int(atoms.size())) return fail();
        result.atoms = {k};
        return result;
    }
    result.atoms = parse_atom_selection(body, atoms);
    if (result.atoms.empty()) return fail();
    return result;
}

// ------------------------------------------------------------ ATOM LISTS IN TEXT

void parse_atom_list(std::string_view text, const AtomList& atoms, std::vector<int>& list, int capacity,
                     errormod::ERROR_TYPE& error, const AtomListOptions& options) {
    errormod::error_clear(error);
    list.clear();
    std::string cleaned(text);
    textutil::blank_nonprintable(cleaned);
    std::vector<float>* values = options.values;
    const std::size_t m = values ? values->size() : 0;
    // Done before the return for blank text, so the caller gets the defaults and a count of 0 in
    // that case too.
    if (values && options.defaults)
        std::copy_n(options.defaults->begin(), std::min(m, options.defaults->size()), values->begin());
    if (values && options.value_count) *options.value_count = 0;
    std::vector<std::string> words = blank_words(cleaned);
    if (words.empty()) return;

    if (values && m >= 1) {
        std::size_t taken = 0;
        std::vector<float> numbers;
        // Reads backwards until a word is no number or the values are full. With room for two, "C1
        // C2 1.5 2" collects 2, then 1.5, and leaves C1 and C2 as atoms; with room for one, 1.5
        // stays behind as an atom word. Slots not filled keep their defaults.
        while (taken < m && taken < words.size()) {
            float v = 0.0f;
            bool ok = false;
            if (!textutil::is_real_text(words[words.size() - 1 - taken], v, ok)) break;
            numbers.push_back(v);
            ++taken;
        }
        std::reverse(numbers.begin(), numbers.end());  // text order
        std::copy(numbers.begin(), numbers.end(), values->begin());
        if (options.value_count) *options.value_count = int(taken);
        words.resize(words.size() - taken);
    }

    std::string undefined;
    for (const std::string& w : words) {
        const std::vector<int> selected =
            options.selection_syntax ? parse_atom_selection(w, atoms) : find_atoms_by_label(w, atoms);
        if (selected.empty()) {
            undefined += undefined.empty() ? "Undefined atom(s) " + w : ", " + w;
            errormod::error_set(error, undefined);
            continue;
        }
        for (int a : selected) {
            // Selections can overlap: if C1 is a carbon, "C1 C*" meets it twice and stops here.
            // This test precedes the capacity test, so a repeat in a full list is reported as a
            // duplicate.
            if (options.reject_duplicates && std::find(list.begin(), list.end(), a) != list.end()) {
                errormod::error_set(error, "Duplicate atom: " + w);
                return;
            }
            if (int(list.size()) >= capacity) {
                errormod::error_set(error, "Too many atoms");
                return;
            }
            list.push_back(a);
        }
    }
}

std::string atom_list_labels_text(const std::vector<int>& list, const std::vector<std::string>& labels,
                                  bool with_numbers, std::optional<int> width) {
    if (list.empty()) return " ";
    auto item = [&](int k) {
        std::string label =
            k >= 1 && k <= int(labels.size()) ? std::string(trim_right(labels[std::size_t(k - 1)])) : std::string();
        return with_numbers ? atom_basic::atom_list_text(label, k) : label;
    };
    std::string result = item(list[0]);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::string next = item(list[i]);
        // The comma is not counted, so the joined items fill at most the width, but " ..." comes
        // on top. With width 8, "O1,O2" takes O3 (5 + 2 < 8) and reaches 8 characters; O4 then
        // gives "O1,O2,O3 ...". The first item is not checked.
        if (width && int(result.size() + next.size()) >= *width) {
            result += " ...";
            break;
        }
        result += "," + next;
    }
    return result;
}

std::string symop_code_text(const atom_basic::symop_ref& reference, const spginfom::SPACEG_TYPE& group) {
    const int k = reference.op_number;
    std::string op;
    // An operator number out of range leaves the text empty, and only the translation part is
    // written.
    if (k >= 1 && k <= int(group.operator_texts.size())) op = std::string(trim_right(group.operator_texts[std::size_t(k - 1)]));
    const auto& t = reference.lattice_shift;
    return op + " + (" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ")";
}

std::string atoms_symbol_text(const AtomList& atoms, const std::vector<int>& list, int n,
                              std::optional<std::string_view> separator, const std::vector<bool>* mask,
                              std::optional<int> q) {
    if (n <= 0) return " ";
    std::vector<std::string> symbols;
    const std::size_t count = std::min<std::size_t>(std::size_t(n), list.size());
    for (std::size_t k = 0; k < count; ++k) {
        // n counts list positions before masking, and positions beyond the end of a short mask are
        // left out.
        if (mask && !(k < mask->size() && (*mask)[k])) continue;
        const int a = list[k];
        if (a < 1 || a > int(atoms.size())) continue;
        symbols.push_back(std::string(trim_right(atom_basic::atom_element_symbol_trim(atoms[std::size_t(a - 1)]))));
    }
    if (symbols.empty()) return " ";
    if (symbols.size() == 1) return symbols[0];
    std::sort(symbols.begin(), symbols.end());  // blank-padded order: a shorter symbol first
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < symbols.size();) {
        std::size_t j = i;
        while (j < symbols.size() && symbols[j] == symbols[i]) ++j;
        const int run = int(j - i);
        // The count must exceed q: with q = 2, two C stay "C", "C" while four H become "H4". A q
        // below 2 has no effect.
        if (q && *q >= 2 && run > *q) entries.push_back(symbols[i] + std::to_string(run));
        else entries.insert(entries.end(), std::size_t(run), symbols[i]);
        i = j;
    }
    if (entries.size() == 1) return entries[0];
    std::string result = entries[0];
    for (std::size_t i = 1; i < entries.size(); ++i) result += std::string(separator.value_or("")) + entries[i];
    return result;
}

// ------------------------------------------------------------ SPECIES BY PEAK HEIGHT

void assign_species_by_height(AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                              const elements::ElementList& species, int mode) {
    if (atoms.empty()) return;
    if (species.empty()) {
        for (auto& a : atoms) atom_basic::atom_set_type_code(a, 0, species);
        return;
    }
    if (mode < 0 || mode > 2) return;
    // Sorting and counting down happen in this copy; the caller's content keeps its order and
    // counts.
    elements::ElementList ordered = species;
    elements::cell_content_by_mode(ordered, mode, -1);
    const std::size_t t = ordered.size();
    std::vector<float> w(t);
    const std::vector<float> scattering = mode == 1 ? elements::scattering_factor2(ordered, 1) : std::vector<float>{};
    for (std::size_t k = 0; k < t; ++k) {
        if (mode == 0) w[k] = float(ordered[k].atomic_number);
        else if (mode == 1) w[k] = k < scattering.size() ? std::fabs(scattering[k]) : 0.0f;
        else w[k] = ordered[k].z_real;
    }
    std::vector<float> h(atoms.size());
    // Mode 1 compares magnitudes, since the weights are absolute values too; in the other modes a
    // negative height stays negative and sorts last.
    for (std::size_t i = 0; i < atoms.size(); ++i) h[i] = mode == 1 ? std::fabs(atoms[i].height) : atoms[i].height;
    std::vector<int> index(atoms.size());
    numutil::indexx_sp(h, index);
    std::reverse(index.begin(), index.end());  // largest height first
    // With hydrogen as the only species, mode 0 has nothing to hand out and leaves the atoms as
    // they are.
    const std::size_t P = (mode == 0 && ordered.back().atomic_number == 1) ? t - 1 : t;
    if (P == 0) return;
    const float R = h[std::size_t(index[0])];
    const float S = w[0];
    for (int i : index) {
        auto& atom = atoms[std::size_t(i)];
        // Puts the peak on the weight scale, the highest peak matching the first species. With
        // weights 26, 8, 6 and a peak at 20% of the highest, s = 5.2.
        const float s = S * h[std::size_t(i)] / R;
        // Fallback when no species passes: the last eligible one is used even if its count is
        // spent.
        std::size_t c = P - 1;
        for (std::size_t k = 0; k < P; ++k) {
            // For positive s this accepts weights below 3s, so the first unspent species in order
            // that is not far too heavy wins. With s = 5.2, 26 fails (10.4 against 20.8) and 8
            // passes (10.4 against 2.8).
            if (ordered[k].number_in_cell > 0.0f && 2.0f * s > std::fabs(s - w[k])) {
                c = k;
                break;
            }
        }
        // The table index links the sorted copy to the caller's species, whose positions may
        // differ.
        atom_basic::atom_set_type_from_element(atom, species, ordered[c].table_index);
        // Takes off the whole site's atoms per cell: 8 operators at site fraction 0.5 use 4.
        // Occupancy is not considered, and the count may drop below zero, which closes the species
        // to the test above.
        ordered[c].number_in_cell -= float(group.n_operators) * atom.doc_factor;
    }
}

}  // namespace atomlist
