/*
 * Keeps minimum contact distances per element pair as restraint records and turns the active ones
 * into atom-pair restraints. The sign of an entry's kind is the active mark that the functions
 * share: build_bump_pair_table writes it negative, set_bump_pair and derive_bump_pair_table make
 * it positive, and expand_bump_pair_table passes over entries that are not positive. The table
 * therefore has to be built first, since the later steps change or read existing entries and add
 * none. Atom numbers appear where derive_bump_pair_table looks up distance restraints; the table
 * itself is indexed by element.
 */
#include "core/restraint_model/bump_pair_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/crystal/elements.hpp"
#include "core/structure/atom_selection.hpp"

namespace rrestr {

namespace {

// Order is ignored because an entry keeps its elements in order of first occurrence, which a
// caller need not know. Records with fewer than two atoms match nothing.
bool same_pair(const RESTRAINT_TYPE& entry, int e1, int e2) {
    if (entry.atoms.size() < 2) return false;
    return (entry.atoms[0] == e1 && entry.atoms[1] == e2) || (entry.atoms[0] == e2 && entry.atoms[1] == e1);
}

// An index outside the element table gives 0, which equals none of the default atomic numbers, so
// such an entry cannot affect the readiness state.
int atomic_number_of_entry(int entry) {
    if (entry < 0 || entry >= static_cast<int>(elements::element_table.size())) return 0;
    return elements::element_table[static_cast<std::size_t>(entry)].atomic_number;
}

// The readiness of the table for the default anti-bump elements: 1 when the
// entry of some pair of C, N, O and S atoms present is inactive, else 2.
int default_pairs_state(const RestraintList& table, const atom_basic::AtomList& atoms) {
    static const int defaults[] = {6, 7, 8, 16};
    auto present = [&](int z) {
        return std::any_of(atoms.begin(), atoms.end(),
                           [z](const atom_basic::ATOM_TYPE& a) { return atom_basic::atom_element_number(a) == z; });
    };
    for (int za : defaults)
        for (int zb : defaults) {
            // Elements missing from the structure cannot hold the state at 1. With C and O
            // present, the pairs C-C, C-O and O-O are tested, and a C-O entry of kind -4 gives 1.
            // A pair without an entry does not count as inactive.
            if (!present(za) || !present(zb)) continue;
            for (const RESTRAINT_TYPE& entry : table) {
                if (entry.atoms.size() < 2) continue;
                const int a = atomic_number_of_entry(entry.atoms[0]), b = atomic_number_of_entry(entry.atoms[1]);
                if (((a == za && b == zb) || (a == zb && b == za)) && entry.kind <= 0) return 1;
            }
        }
    return 2;
}

}  // namespace

void build_bump_pair_table(const atom_basic::AtomList& atoms, RestraintList& table) {
    table.clear();
    std::vector<int> entries;
    // The linear search keeps the elements in order of first occurrence, which fixes the order of
    // the table. Atoms with an element index of 0 or less get no entry.
    for (const auto& a : atoms)
        if (a.element_index > 0 && std::find(entries.begin(), entries.end(), a.element_index) == entries.end())
            entries.push_back(a.element_index);
    const std::size_t s = entries.size();
    // Starting j at i gives each unordered pair once, the element with itself included: three
    // elements make 3 * 4 / 2 = 6 entries.
    table.reserve(s * (s + 1) / 2);
    for (std::size_t i = 0; i < s; ++i)
        for (std::size_t j = i; j < s; ++j) {
            RESTRAINT_TYPE entry;
            entry.kind = -kAntiBump;
            entry.atoms = {entries[i], entries[j]};
            entry.target = pair_contact_radius(atomic_number_of_entry(entries[i]), atomic_number_of_entry(entries[j]));
            table.push_back(std::move(entry));
        }
}

void set_bump_pair(RestraintList& table, int element1, int element2, std::optional<float> distance) {
    for (RESTRAINT_TYPE& entry : table) {
        if (!same_pair(entry, element1, element2)) continue;
        // Taking the absolute value leaves an already active entry active, so repeated calls do no
        // harm. Without a distance the target already in the entry stays.
        entry.kind = std::abs(entry.kind);
        if (distance) entry.target = *distance;
    }
}

void expand_bump_pair_table(const RestraintList& table, RestraintList& restraints, const atom_basic::AtomList& atoms,
                            const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                            const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                            const BumpSettings& settings) {
    for (const RESTRAINT_TYPE& entry : table) {
        if (entry.kind <= 0 || entry.atoms.size() < 2) continue;
        const int e1 = entry.atoms[0], e2 = entry.atoms[1];
        const int size = static_cast<int>(elements::element_table.size());
        // Index 0 is refused although the element table has such a slot, in line with the builder,
        // which takes indices above 0.
        if (e1 < 1 || e1 >= size || e2 < 1 || e2 >= size) continue;
        // The target goes in as an explicit distance, so it is not scaled by the radius factor; a
        // target of 0 or less would instead select the default radius-based distance.
        add_bump_restraints_between_elements(restraints, atoms, bonds, cell, fragments, rotations,
                                             elements::element_table[static_cast<std::size_t>(e1)].symbol,
                                             elements::element_table[static_cast<std::size_t>(e2)].symbol, settings,
                                             entry.target);
    }
}

void derive_bump_pair_table(RestraintList& table, const RestraintList& distance_restraints,
                            const atom_basic::AtomList& atoms, BumpSettings& settings) {
    // Without distance restraints neither the table nor the settings' state is touched.
    if (distance_restraints.empty()) return;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].atoms.size() < 2) continue;
        const int e1 = table[k].atoms[0], e2 = table[k].atoms[1];
        const std::vector<int> group1 = atomlist::find_atoms_by_element(e1, atoms);
        const std::vector<int> group2 = atomlist::find_atoms_by_element(e2, atoms);
        if (group1.empty() || group2.empty()) continue;
        bool complete = true;
        // Marks that no target has been taken yet. A separate flag is needed because 0.0 could
        // itself be a restraint's target.
        bool first = true;
        float target = 0.0f;
        for (int a : group1) {
            for (int b : group2) {
                if (a == b) continue;  // an atom has no distance restraint with itself
                RESTRAINT_TYPE probe;
                probe.kind = kDistance;
                probe.atoms = {std::abs(a), b};
                // The result is a 1-based number, and anything below 1 means not found. One
                // missing pair rules out the whole element pair, since a single limit has to stand
                // for all its atoms.
                const int found = find_restraint(distance_restraints, probe);
                if (found < 1) {
                    complete = false;
                    break;
                }
                const float t = distance_restraints[static_cast<std::size_t>(found - 1)].target;
                if (first) {
                    target = t;
                    first = false;
                } else if (t != target) {
                    // Targets are compared exactly, so 2.80 and 2.81 within one element pair leave
                    // the entry as it was.
                    complete = false;
                    break;
                }
            }
            if (!complete) break;
        }
        // no pair of two atoms at all (one atom of a single element), or a zero factor: nothing to take over
        if (!complete || first || settings.radius_factor == 0.0f) continue;
        for (RESTRAINT_TYPE& entry : table)
            if (same_pair(entry, e1, e2)) {
                entry.kind = std::abs(entry.kind);
                // With a common target of 2.8 and a radius factor of 0.7 the entry gets about 4.0.
                // The zero factor was excluded above, so the division is defined.
                entry.target = target / settings.radius_factor;
            }
    }
    // Computed after the whole table has been gone through, because one inactive default pair is
    // enough to give 1.
    settings.state = default_pairs_state(table, atoms);
}

}  // namespace rrestr
