/*
 * Turns restraint lines into records and records back into lines, and edits a restraint list from
 * text. A line is cut into words; the leading words are looked up as atom labels until the first
 * number, and how many atoms were found decides the kind and how the numbers are read. Reading a
 * file runs each restraint line through that same parser and collects the result in scratch
 * copies, which replace the caller's list and weights only at the end. Writing uses the same word
 * order, so that a written file can be read back. Atom numbers in records are 1-based, hence the
 * "- 1" wherever the atom list is indexed.
 */
#include "core/restraint_model/restraint_text.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/fragments/fragments.hpp"
#include "core/connect/bonds.hpp"
#include "core/restraints/restraint_geometry.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_selection.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace rrestr {

namespace {

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string clean_line(std::string_view text) {
    std::string line(text);
    textutil::blank_nonprintable(line);
    return std::string(textutil::trim_both(line));
}

bool read_real(const std::string& word, float& value) { return textutil::parse_real(word, value) == 0; }

// The sign of the number is dropped before the range test, so -3 and 3 give the same label. Zero
// and numbers past the end of the list give "?" instead of an access outside the list.
std::string label_of(const atom_basic::AtomList& atoms, int number) {
    const int k = std::abs(number);
    if (k < 1 || k > static_cast<int>(atoms.size())) return "?";
    return std::string(textutil::trim_right(atoms[k - 1].label));
}

}  // namespace

void parse_restraint_spec(std::string_view text, const atom_basic::AtomList& atoms, RESTRAINT_TYPE& record,
                          errormod::ERROR_TYPE& error, std::optional<float> default_sigma,
                          std::optional<float> weight, int* inter) {
    errormod::error_clear(error);
    record = RESTRAINT_TYPE{};
    const float sigma0 = default_sigma.value_or(0.01f);
    if (inter) *inter = 0;
    // Clears the record again before setting the error. It returns void, so "return fail(...)"
    // both reports and leaves the function.
    auto fail = [&](std::string_view message) {
        record = RESTRAINT_TYPE{};
        errormod::error_set(error, message);
    };
    std::vector<std::string> words = words_of(clean_line(text));
    if (words.empty()) return fail("Error");
    // The trailing word is removed before the words are counted; otherwise it would be looked up
    // as an atom or counted among the numbers. "C1 C2 1.54 0.02 inter" leaves four words, so p = 2
    // and after = 1. The second empty test below catches a line that held only this word.
    if (textutil::equal_ignore_case(words.back(), "inter")) {
        if (inter) *inter = -1;
        words.pop_back();
    }
    if (words.empty()) return fail("Error");
    const int m = static_cast<int>(words.size());
    std::vector<int> numbers;
    int p = m;  // 0-based position of the first number, m when none
    float t1 = 0.0f;
    for (int i = 0; i < m; ++i) {
        float v = 0.0f;
        bool is_number = false;
        // The number test comes before the label lookup: a word that reads as a number ends the
        // atom names even if an atom should carry that label.
        textutil::is_real_text(words[i], v, is_number);
        if (is_number) {
            t1 = v;
            p = i;
            break;
        }
        // Lookup gives a 1-based atom number, with 0 for an unknown label.
        const int a = atomlist::find_atom_by_label(words[i], atoms);
        if (a == 0) return fail("Error reading " + words[i]);
        numbers.push_back(a);
    }
    if (numbers.size() < 2) return fail("Error");
    const bool have_number = p < m;
    // Without a number p equals m and this is -1, which is why have_number is tested along with
    // it. One following word is the sigma, two are sigma and weight.
    const int after = m - 1 - p;  // words after the first number
    RESTRAINT_TYPE r;
    r.atoms = numbers;
    if (numbers.size() <= 3) {
        std::optional<float> s, w;
        if (have_number && (after == 1 || after == 2)) {
            float v = 0.0f;
            if (!read_real(words[p + 1], v)) return fail("Error reading " + words[p + 1]);
            s = v;
            if (after == 2) {
                if (!read_real(words[p + 2], v)) return fail("Error reading " + words[p + 2]);
                w = v;
            }
        }
        // The caller's default sigma and weight apply to distances only. With default_sigma 0.03,
        // "C1 C2 1.5" gets sigma 0.03, while "C1 C2 C3 109.5" still gets 2.0, since an angle's
        // sigma is on another scale than a length's.
        if (numbers.size() == 2) {
            r.kind = kDistance;
            r.target = have_number ? t1 : atomlist::typical_bond_length(atoms[numbers[0] - 1], atoms[numbers[1] - 1]);
            r.sigma = s.value_or(sigma0);
            r.weight = w ? *w : weight.value_or(1.0f);
        } else {
            r.kind = kAngle;
            r.target = have_number ? t1 : 110.0f;
            r.sigma = s.value_or(2.0f);
            r.weight = w.value_or(1.0f);
        }
    } else {
        // A plane has no target to state, so its first number is the sigma: "C1 C2 C3 C4 0.05"
        // gives target 0 and sigma 0.05. Words after that number are not looked at.
        r.kind = kPlane;
        r.target = 0.0f;
        r.sigma = have_number ? t1 : 0.1f;
        r.weight = 1.0f;
    }
    record = std::move(r);
}

// Chooses scope codes from what is known about the atoms; kinds other than distance and angle, and
// records with too few atoms, are left unchanged. The bond list and the fragments are consulted
// only when they are not empty.
void restraint_set_bond_flags(RESTRAINT_TYPE& r, const connect_mod::BondList& bonds,
                              const fragmentmod::FragmentList& fragments, bool inter) {
    auto bonded = [&](int i, int j) { return !bonds.empty() && connect_mod::find_bond(bonds, i, j) != 0; };
    if (r.kind == kDistance && r.atoms.size() >= 2) {
        const int a = r.atoms[0], b = r.atoms[1];
        if (inter) {
            r.scope1 = kScopeInter;
            return;
        }
        r.scope1 = kScopeAll;
        // This test precedes the fragment test, so an atom paired with itself, or a bonded pair,
        // gets the inter code even when both atoms lie in one fragment.
        if (a == b || bonded(a, b)) {
            r.scope1 = kScopeInter;
            return;
        }
        if (fragmentmod::fragment_count(fragments) > 0 && fragmentmod::fragment_of_atoms(fragments, {a, b}) != 0)
            r.scope1 = kScopeIntra;
    } else if (r.kind == kAngle && r.atoms.size() >= 3) {
        const int a = r.atoms[0], b = r.atoms[1], c = r.atoms[2];
        // The three codes start as intra and are then changed one by one. scope3 follows the bond
        // a-b, scope1 the bond b-c, and scope2 changes only when neither bond exists.
        r.scope1 = r.scope2 = r.scope3 = kScopeIntra;
        const bool one_fragment =
            fragmentmod::fragment_count(fragments) > 0 && fragmentmod::fragment_of_atoms(fragments, {a, b, c}) != 0;
        if (one_fragment && !inter) return;
        const int code = inter ? kScopeInter : kScopeAll;
        const bool ab = bonded(a, b);
        // With a equal to c both legs are the same pair. Leaving b-c out then gives the code to
        // scope3 alone, so that one bond does not widen two scopes.
        const bool bc = a != c && bonded(b, c);
        if (ab) r.scope3 = code;
        if (bc) r.scope1 = code;
        if (!ab && !bc) r.scope2 = kScopeAll;
    }
}

int delete_restraints_between(std::string_view text, RestraintList& list, const atom_basic::AtomList& atoms,
                              int kind) {
    const std::vector<std::string> words = words_of(clean_line(text));
    if (words.empty()) return 0;
    if (words.size() != 2) return 1;
    const std::vector<int> first = atomlist::parse_atom_selection(words[0].substr(0, 20), atoms);
    if (first.empty()) return 0;
    const std::vector<int> second = atomlist::parse_atom_selection(words[1].substr(0, 20), atoms);
    if (second.empty()) return 0;
    // Pairs are formed with the atom of the first selection in front: 3 atoms and 2 atoms give 6
    // deletion calls.
    for (int a : first)
        for (int b : second) delete_restraint_on_atoms(list, {a, b}, kind);
    return 0;
}

void read_restraint_file(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         const std::string& file_name, RestraintList& list, RestraintWeights& weights,
                         errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        errormod::error_set(error, "Open error for file " + std::string(textutil::trim_right(file_name)));
        return;
    }
    // Everything is read into scratch copies first: a file with an error changes nothing.
    RestraintList read_list;
    RestraintWeights read_weights{};
    // The scratch weights start from the reset values, so a kind without a weight line in the file
    // ends up with its reset weight, not with the caller's earlier one.
    restraints_reset(read_list, read_weights);
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        // The stream is binary, so a line ended by CR LF still carries its CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 500) line.resize(500);
        std::string clean = clean_line(line);
        if (clean.empty()) continue;
        std::string rest = clean;
        std::string word;
        // The first word is taken off rest only; clean stays whole because a restraint line needs
        // its first atom name for the parser.
        getnum::next_word_alloc(rest, &word);
        // Only the first four characters count, in either case, so "weid" and "WEID" both select
        // slot 0. Words shorter than four characters give an empty key and go on as restraints.
        const std::string key = word.size() >= 4 ? textutil::upper_case(word.substr(0, 4)) : std::string();
        const int slot = key == "WEID" ? 0 : key == "WEIA" ? 1 : key == "WEIP" ? 2 : -1;
        if (slot >= 0) {
            std::vector<float> values(100);
            int count = 0;
            getnum::GETNUM(rest, values, nullptr, count);
            // A keyword with nothing behind it is accepted and leaves the weight alone; only text
            // that yields no number is an error. Of several numbers the first is used, and a later
            // line with the same keyword replaces the value.
            if (count == 0 && !textutil::is_blank(rest)) {
                errormod::error_set(error, "Error reading restraint file " + file_name + ", " +
                                               textutil::line_ref(line_number) + ": the weight " +
                                               std::string(textutil::trim_both(rest)) + " is not a number");
                return;
            }
            if (count >= 1) read_weights[slot] = values[0];
            continue;
        }
        RESTRAINT_TYPE r;
        errormod::ERROR_TYPE line_error;
        parse_restraint_spec(clean, atoms, r, line_error);
        if (line_error.error) {
            errormod::error_set(error, "Error reading restraint file " + file_name + ", " +
                                           textutil::line_ref(line_number) + ": " +
                                           errormod::error_message(line_error) + " (" + clean + ")");
            return;
        }
        restraint_update_value(r, atoms, cell);
        restraint_insert(read_list, r);
    }
    // Reached only when no line failed; the early returns above leave list and weights untouched.
    list = std::move(read_list);
    weights = read_weights;
}

bool write_restraint_file(const std::string& file_name, const RestraintList& list, const atom_basic::AtomList& atoms,
                          const std::optional<std::array<float, 3>>& weights) {
    using numfmt::edit_f;
    // The text is composed in memory and the file is opened afterwards. Individual restraint
    // weights and scope codes are not part of it, so a restraint read back has the parser's
    // defaults for them.
    std::ostringstream out;
    if (list.empty()) {
        // An empty list gives one blank line and no weights, even if weights were passed; the
        // reader skips it and arrives at an empty list.
        out << '\n';
    } else {
        for (const RESTRAINT_TYPE& r : list) {
            if (r.kind == kDistance && r.atoms.size() >= 2) {
                out << ' ' << label_of(atoms, r.atoms[0]) << "  " << label_of(atoms, r.atoms[1]) << "  "
                    << edit_f(r.target, 12, 3) << edit_f(r.sigma, 12, 3) << '\n';
            } else if (r.kind == kAngle && r.atoms.size() >= 3) {
                out << ' ' << label_of(atoms, r.atoms[0]) << "  " << label_of(atoms, r.atoms[1]) << "  "
                    << label_of(atoms, r.atoms[2]) << "  " << edit_f(r.target, 12, 3) << edit_f(r.sigma, 12, 3)
                    << '\n';
            } else if (r.kind == kPlane) {
                std::string labels;
                for (std::size_t k = 0; k < r.atoms.size(); ++k) {
                    if (k > 0) labels += ' ';
                    labels += label_of(atoms, r.atoms[k]);
                }
                // Only the sigma follows the labels, because the parser takes a plane's first
                // number as sigma; writing the target too would make 0 the sigma on reading.
                out << ' ' << labels << "  " << edit_f(r.sigma, 12, 3) << '\n';
            }
        }
        if (weights) {
            static const char* keys[3] = {"weid ", "weia ", "weip "};
            // Index k stands for kind k + 1, in the order of the keys and of the reader's slots.
            for (int k = 0; k < 3; ++k)
                if (count_restraints_of_kind(list, k + 1) > 0) out << keys[k] << edit_f((*weights)[k], 20, 5) << '\n';
        }
    }
    std::ofstream file(file_name, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << out.str();
    // Closing before the state is tested makes a failure while the last buffered text is written
    // count in the result.
    file.close();
    return static_cast<bool>(file);
}

void set_atom_valences(std::string_view text, const atom_basic::AtomList& atoms, RestraintList& list,
                       errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    std::vector<float> values(3);
    // -999 marks a valence that was not given, while sigma and weight have usable defaults. "Ca1
    // Ca2 2.0" therefore gives both atoms target 2.0, sigma 0.3 and weight 1.0.
    const std::vector<float> defaults{-999.0f, 0.3f, 1.0f};
    int read = 0;
    atomlist::AtomListOptions options;
    options.values = &values;
    options.defaults = &defaults;
    options.value_count = &read;
    std::vector<int> numbers;
    atomlist::parse_atom_list(text, atoms, numbers, static_cast<int>(atoms.size()), error, options);
    if (error.error) return;
    // Tested before the first insertion, so the list is unchanged on this error.
    if (read == 0 || values[0] == -999.0f) {
        errormod::error_set(error, "Undefined valence");
        return;
    }
    for (int a : numbers) {
        RESTRAINT_TYPE r;
        r.kind = kBondValence;
        r.atoms = {a};
        r.target = values[0];
        r.sigma = values[1];
        r.weight = values[2];
        restraint_insert(list, r);
    }
}

}  // namespace rrestr
