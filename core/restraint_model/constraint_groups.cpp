/*
 * Turns a choice of atoms into tied B shifts: a set of several atoms becomes one constraint
 * record, while a lone atom just has its B code switched on. Text enters through the keyword
 * parser and numeric modes through a switch, and both end in the same builders. The molecule and
 * group forms run the whole-phase builder on a copied subset and then carry codes and atom numbers
 * back to the phase. The species form builds its records directly, because hydrogen atoms join the
 * species they are bonded to. Refinement codes and records change together, so the atom list and
 * the record list must belong to the same phase.
 */
#include "core/restraint_model/constraint_groups.hpp"

#include <string>

#include "core/connect/graph.hpp"
#include "core/structure/atom_selection.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"

namespace constraints {

namespace {

bool is_hydrogen(const atom_basic::ATOM_TYPE& a) { return atom_basic::atom_element_number(a) == 1; }

// Overwrites whatever B code the atom had with 1; a number outside the list is ignored. No record
// is made, as there is nothing to tie the atom to.
void refine_alone(atom_basic::AtomList& atoms, int number) {
    if (number >= 1 && number <= static_cast<int>(atoms.size()))
        atoms[static_cast<std::size_t>(number - 1)].codes[kParB - 1] = 1;
}

// Every entry of the record refers to the B parameter, so only the atom numbers and factors
// differ. When coef is given it must run parallel to numbers; a null pointer means no factors are
// supplied.
void add_b_tie(ConstraintList& list, atom_basic::AtomList& atoms, const std::vector<int>& numbers,
               const std::vector<float>* coef) {
    constraint_add(list, kTiedB, std::vector<int>(numbers.size(), kParB), numbers, atoms, coef, 1, kOriginInput);
}

// The selection words after the keyword: at most four, each cut to 20 characters.
std::vector<std::string> selection_words(std::string rest) {
    std::vector<std::string> words(4);
    int count = 0;
    getnum::split_words(rest, words, count);
    words.resize(static_cast<std::size_t>(count));
    for (std::string& w : words) w = w.substr(0, 20);
    return words;
}

}  // namespace

// Makes at most one record, which constraint_b_atom_group relies on when it renumbers the last
// one.
void constraint_b_overall(ConstraintList& list, atom_basic::AtomList& atoms, bool no_hydrogen_factor) {
    const int n = static_cast<int>(atoms.size());
    if (n == 1) {
        refine_alone(atoms, 1);
        return;
    }
    int hydrogens = 0;
    for (const auto& a : atoms) hydrogens += is_hydrogen(a);
    std::vector<int> numbers;
    if (hydrogens < 1 || no_hydrogen_factor) {
        for (int i = 1; i <= n; ++i) numbers.push_back(i);
        add_b_tie(list, atoms, numbers, nullptr);
        return;
    }
    std::vector<float> coef;
    // The first pass collects the hydrogen atoms and the second the others, so numbers and coef
    // stay parallel. For C, H, O the numbers are 2, 1, 3 with the factors 1.2, 1, 1.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= n; ++i)
            if (is_hydrogen(atoms[static_cast<std::size_t>(i - 1)]) == (pass == 0)) {
                numbers.push_back(i);
                coef.push_back(pass == 0 ? kHydrogenBFactor : 1.0f);
            }
    add_b_tie(list, atoms, numbers, &coef);
}

// Copies the listed atoms into a small list and lets constraint_b_overall treat that as a complete
// phase. Its results then count within the subset and have to be translated back.
void constraint_b_atom_group(ConstraintList& list, atom_basic::AtomList& atoms, const std::vector<int>& numbers,
                             bool no_hydrogen_factor) {
    if (numbers.size() == 1) {
        refine_alone(atoms, numbers[0]);
        return;
    }
    atom_basic::AtomList subset;
    for (int k : numbers)
        if (k >= 1 && k <= static_cast<int>(atoms.size())) subset.push_back(atoms[static_cast<std::size_t>(k - 1)]);
    if (subset.size() != numbers.size()) return;  // a number outside the phase: no set
    const std::size_t before = list.size();
    constraint_b_overall(list, subset, no_hydrogen_factor);
    // The codes were registered on the copies, so they are written back to the real atoms. For an
    // atom listed twice the later copy's code stays.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        atoms[static_cast<std::size_t>(numbers[i] - 1)].codes[kParB - 1] = subset[i].codes[kParB - 1];
    // Without a new record, the last one in the list is someone else's and must not be renumbered.
    if (list.size() == before) return;
    // Subset positions become phase numbers: with numbers 5, 8, 9 the entry 2 turns into 8.
    for (int& a : list.back().atom) a = numbers[static_cast<std::size_t>(a - 1)];
}

// Each fragment is a set of its own, so the hydrogen factor is decided per fragment: one without
// hydrogen atoms gets a plain tie.
void constraint_b_by_molecule(ConstraintList& list, atom_basic::AtomList& atoms,
                              const fragmentmod::FragmentList& fragments, bool no_hydrogen_factor) {
    for (const fragmentmod::FRAGMENT_TYPE& f : fragments)
        constraint_b_atom_group(list, atoms, f.atom_numbers, no_hydrogen_factor);
}

void constraint_b_by_species(ConstraintList& list, atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                             const elements::ElementList& species, bool no_hydrogen_factor) {
    bool any_hydrogen = false;
    for (const auto& a : atoms) any_hydrogen = any_hydrogen || is_hydrogen(a);
    if (any_hydrogen && !no_hydrogen_factor) {
        std::vector<int> z_of_atoms;
        for (const auto& a : atoms) z_of_atoms.push_back(atom_basic::atom_element_number(a));
        for (const elements::ELEMENT_TYPE& s : species) {
            // Hydrogen makes no set of its own here; its atoms enter through the bonds of the
            // other species, and one without such a bond is not tied.
            if (s.atomic_number == 1) continue;
            const std::vector<int> members = atomlist::find_atoms_by_element(s.table_index, atoms);
            if (members.empty()) continue;
            std::vector<int> hydrogens;
            for (int a : members) {
                std::vector<int> bonded;
                int m = 0;
                // The value 1 is matched against the atomic numbers in z_of_atoms, so only
                // hydrogen neighbours come back.
                connect_mod::atom_neighbours_with_value(bonds, a, z_of_atoms, 1, bonded, m);
                hydrogens.insert(hydrogens.end(), bonded.begin(), bonded.end());
            }
            if (!hydrogens.empty()) {
                std::vector<int> numbers = hydrogens;
                numbers.insert(numbers.end(), members.begin(), members.end());
                std::vector<float> coef(hydrogens.size(), kHydrogenBFactor);
                // The hydrogen factors come first and resize fills the rest with 1, matching the
                // order of numbers. A carbon with three hydrogen atoms gives 1.2, 1.2, 1.2, 1.
                coef.resize(numbers.size(), 1.0f);
                add_b_tie(list, atoms, numbers, &coef);
            } else if (members.size() == 1) {
                refine_alone(atoms, members[0]);
            } else {
                add_b_tie(list, atoms, members, nullptr);
            }
        }
        return;
    }
    // With no hydrogen present or the factor switched off, bonds play no part, and hydrogen is
    // tied like any other species in the list.
    for (const elements::ELEMENT_TYPE& s : species) {
        const std::vector<int> members = atomlist::find_atoms_by_element(s.table_index, atoms);
        if (members.size() == 1) refine_alone(atoms, members[0]);
        else if (members.size() > 1) add_b_tie(list, atoms, members, nullptr);
    }
}

// Offers only the forms that need no selection words, since a mode number cannot carry any.
void constraint_group_by_mode(int mode, ConstraintList& list, atom_basic::AtomList& atoms,
                              const connect_mod::BondList& bonds, const fragmentmod::FragmentList& fragments,
                              const elements::ElementList& species, bool no_hydrogen_factor) {
    switch (mode) {
    case 2: constraint_b_overall(list, atoms, no_hydrogen_factor); break;
    case 3: constraint_b_by_species(list, atoms, bonds, species, no_hydrogen_factor); break;
    case 4: constraint_b_by_molecule(list, atoms, fragments, no_hydrogen_factor); break;
    default: break;
    }
}

int parse_constraint_group(std::string_view text, ConstraintList& list, atom_basic::AtomList& atoms,
                           const connect_mod::BondList& bonds, const fragmentmod::FragmentList& fragments,
                           const elements::ElementList& species, bool no_hydrogen_factor) {
    std::string rest(text);
    std::string word;
    int length = 0;
    getnum::next_word(rest, nullptr, &word, &length);
    if (length == 0) return 1;
    word = std::string(textutil::trim_right(word));
    if (word == "overall") {
        constraint_b_overall(list, atoms, no_hydrogen_factor);
    } else if (word == "species") {
        constraint_b_by_species(list, atoms, bonds, species, no_hydrogen_factor);
    } else if (word == "molecules") {
        constraint_b_by_molecule(list, atoms, fragments, no_hydrogen_factor);
    } else if (word == "atoms") {
        const std::vector<std::string> words = selection_words(rest);
        if (words.empty()) return 3;
        // Words take effect one by one: if the second names no atom, status 3 is returned but the
        // atoms of the first already have code 1.
        for (const std::string& w : words) {
            const std::vector<int> selected = atomlist::parse_atom_selection(w, atoms);
            if (selected.empty()) return 3;
            for (int a : selected) refine_alone(atoms, a);
        }
    } else if (word == "groups") {
        const std::vector<std::string> words = selection_words(rest);
        if (words.empty()) return 4;
        std::vector<int> numbers;
        // All words are resolved before anything is changed, so a failing one leaves atoms and
        // records as they were. Overlapping selections keep their duplicates.
        for (const std::string& w : words) {
            const std::vector<int> selected = atomlist::parse_atom_selection(w, atoms);
            if (selected.empty()) return 4;
            numbers.insert(numbers.end(), selected.begin(), selected.end());
        }
        if (!numbers.empty()) constraint_b_atom_group(list, atoms, numbers, no_hydrogen_factor);
    } else {
        return 2;
    }
    return 0;
}

}  // namespace constraints
