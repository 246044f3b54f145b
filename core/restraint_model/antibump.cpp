/*
 * Builds, marks and evaluates restraints that penalise atom pairs closer than a target distance.
 * Text lines and element choices are reduced to two groups of atom numbers, from which the pair
 * restraints are added or updated; the new ones are then marked. The mark is the sign of the first
 * atom number: negative means a pair inside one fragment, whose contact within the same copy of
 * the molecule gets separate treatment. Fragments and rotations must therefore match the atoms
 * before restraints are added. One evaluator runs over the symmetry operators and stores its
 * results in the restraints, the other walks a grid of cell atoms and only returns a sum.
 */
#include "core/restraint_model/antibump.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/connect/shortest_paths.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/fragments/fragments.hpp"
#include "core/restraints/restraint_report.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_selection.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace rrestr {

namespace {

using unit_cell::Vec3;

using atom_basic::atom_position;

// Atom numbers are 1-based. Zero and negative numbers fail, so a marked first atom must go through
// abs before this test.
bool in_list(const atom_basic::AtomList& atoms, int n) { return n >= 1 && n <= static_cast<int>(atoms.size()); }

// Cuts or pads to exactly 25 characters, which keeps the trace columns aligned.
std::string label25(const atom_basic::ATOM_TYPE& a) {
    std::string s = a.label.substr(0, 25);
    s.resize(25, ' ');
    return s;
}

// Removes every "frag" of the text, closing up; returns how many there were.
int remove_frag_words(std::string& text) {
    int count = 0;
    // The search restarts at the beginning after each removal, so a word formed by closing up
    // counts too: "frfragag" gives 2.
    for (std::size_t p; (p = text.find("frag")) != std::string::npos; ++count) text.erase(p, 4);
    return count;
}

}  // namespace

// N-O and O-O pairs get 90 % of the summed radii in either order, so a sum of 3.0 becomes 2.7; N-N
// keeps the full sum.
float pair_contact_radius(int za, int zb) {
    const float sum = elements::element_contact_radius_of_z(za) + elements::element_contact_radius_of_z(zb);
    const bool reduced = (za == 7 && zb == 8) || (za == 8 && zb == 7) || (za == 8 && zb == 8);
    return reduced ? sum * 0.9f : sum;
}

// Accepts an empty line (default restraints), two fragment numbers each introduced by "frag", or
// two atom selections; the last two forms may add a distance and a weight. Returns 1 for a
// selection without atoms, 2 for a single "frag", 3 for unusable fragment numbers or a wrong count
// of numbers, and 4 for fewer than two words. The status of reading the optional numbers is
// returned as well, but by then the restraints have been added.
int parse_bump_spec(std::string_view text, const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                    const unit_cell::CELL_TYPE& cell, RestraintList& restraints,
                    const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                    const BumpSettings& settings) {
    std::string line(text);
    textutil::blank_nonprintable(line);
    line = std::string(textutil::trim_both(line));
    if (line.empty()) {
        add_default_bump_restraints(restraints, atoms, bonds, cell, fragments, rotations, settings);
        return 0;
    }
    const int frags = remove_frag_words(line);
    if (frags == 1) return 2;
    if (frags >= 3) return 0;
    if (frags == 2) {
        std::vector<float> values(100);
        std::vector<int> ints(100);
        int count = 0;
        // The words are already gone, so "frag 1 frag 2 3.2" leaves 1, 2 and 3.2: fragments 1 and
        // 2, distance 3.2, default weight.
        getnum::GETNUM(line, values, &ints, count);
        const int nf = fragmentmod::fragment_count(fragments);
        // This range test must come before the fragment list is indexed with the 1-based numbers
        // below.
        if (count < 2 || count > 4 || ints[0] < 1 || ints[0] > nf || ints[1] < 1 || ints[1] > nf) return 3;
        const std::optional<float> distance = count >= 3 ? std::optional<float>(values[2]) : std::nullopt;
        const std::optional<float> weight = count >= 4 ? std::optional<float>(values[3]) : std::nullopt;
        add_bump_restraints(restraints, atoms, bonds, cell, fragments, rotations,
                            fragments[static_cast<std::size_t>(ints[0] - 1)].atom_numbers,
                            fragments[static_cast<std::size_t>(ints[1] - 1)].atom_numbers, settings, distance,
                            weight);
        return 0;
    }
    std::vector<std::string> words(4);
    int count = 0;
    getnum::split_words(line, words, count);
    if (count < 2) return 4;
    for (auto& w : words) w = w.substr(0, 20);
    int status = 0;
    std::optional<float> numbers[2];
    for (int k = 2; k < std::min(count, 4); ++k) {
        float v = 0.0f;
        status = textutil::parse_real(words[static_cast<std::size_t>(k)], v);
        // A number that cannot be read leaves its optional empty, so the pair falls back to the
        // default distance or weight.
        if (status == 0) numbers[k - 2] = v;
        else if (status == 1) break;
    }
    const std::vector<int> first = atomlist::parse_atom_selection(words[0], atoms);
    if (first.empty()) return 1;
    const std::vector<int> second = atomlist::parse_atom_selection(words[1], atoms);
    if (second.empty()) return 1;
    add_bump_restraints(restraints, atoms, bonds, cell, fragments, rotations, first, second, settings, numbers[0],
                        numbers[1]);
    return status;
}

// Goes through every combination of the two groups. A pair that already has a restraint is updated
// in place instead of being listed twice, and numbers outside the atom list are skipped. New
// restraints are appended, so they occupy the positions after the old count and can be marked as
// one range at the end.
void add_bump_restraints(RestraintList& restraints, const atom_basic::AtomList& atoms,
                         const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                         const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                         const std::vector<int>& group1, const std::vector<int>& group2,
                         const BumpSettings& settings, std::optional<float> distance,
                         std::optional<float> weight) {
    if (group1.empty() || group2.empty()) return;
    const int before = restraint_count(restraints);
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (int a : group1) {
        if (!in_list(atoms, a)) continue;
        for (int b : group2) {
            if (!in_list(atoms, b)) continue;
            RESTRAINT_TYPE probe;
            probe.kind = kAntiBump;
            probe.atoms = {a, b};
            const int found = find_restraint(restraints, probe);
            // With 4 restraints at the start, position 3 is an old one to update, while position 6
            // was appended by this call and needs nothing more, as happens when the groups
            // overlap.
            if (found > before) continue;  // made during this call
            // A missing, zero or negative distance selects the scaled contact radius: a factor of
            // 0.9 and a radius of 3.0 give 2.7.
            const float target =
                distance && *distance > 0.0f
                    ? *distance
                    : settings.radius_factor * pair_contact_radius(atom_basic::atom_element_number(atoms[a - 1]),
                                                                   atom_basic::atom_element_number(atoms[b - 1]));
            const float w = weight && *weight > 0.0f ? *weight : settings.default_weight;
            // Only target and weight change; the last value and the sign mark of an old restraint
            // remain.
            if (found > 0) {
                restraints[static_cast<std::size_t>(found - 1)].target = target;
                restraints[static_cast<std::size_t>(found - 1)].weight = w;
                continue;
            }
            RESTRAINT_TYPE r;
            r.kind = kAntiBump;
            r.atoms = {a, b};
            // The plain distance between the listed positions, without symmetry; eval_antibump
            // later replaces it with the shortest distance over all operators.
            r.value = geometry::dist_metric(atom_position(atoms[a - 1]), atom_position(atoms[b - 1]), g);
            r.target = target;
            // Sigma scales the penalty in grid_antibump_penalty, whereas eval_antibump uses the
            // weight.
            r.sigma = 0.3f;
            r.weight = w;
            restraints.push_back(std::move(r));
        }
    }
    if (restraint_count(restraints) > before)
        mark_bump_restraints_within_molecules(atoms, bonds, fragments, rotations, restraints, before + 1,
                                              restraint_count(restraints));
}

// The same group is passed twice, so an atom is also paired with itself; such a pair stands for
// contacts with its own symmetry copies. The weight is left to the settings.
void add_bump_restraints_for_elements(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                      const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                      const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                                      const std::vector<int>& atomic_numbers, const BumpSettings& settings,
                                      std::optional<float> distance) {
    std::vector<int> group;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const int z = atom_basic::atom_element_number(atoms[k]);
        if (std::find(atomic_numbers.begin(), atomic_numbers.end(), z) != atomic_numbers.end())
            group.push_back(static_cast<int>(k) + 1);
    }
    add_bump_restraints(restraints, atoms, bonds, cell, fragments, rotations, group, group, settings, distance);
}

void add_bump_restraints_between_elements(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                          const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                          const fragmentmod::FragmentList& fragments,
                                          const RotationAxes& rotations, std::string_view symbol1,
                                          std::string_view symbol2, const BumpSettings& settings,
                                          std::optional<float> distance) {
    const int e1 = elements::element_entry_of_symbol(textutil::trim_both(symbol1));
    const int e2 = elements::element_entry_of_symbol(textutil::trim_both(symbol2));
    // An unknown symbol ends the call without adding anything and without a message to the caller.
    if (e1 < 1 || e2 < 1) return;
    const std::vector<int> group1 = atomlist::find_atoms_by_element(e1, atoms);
    const std::vector<int> group2 = atomlist::find_atoms_by_element(e2, atoms);
    if (group1.empty() || group2.empty()) return;
    add_bump_restraints(restraints, atoms, bonds, cell, fragments, rotations, group1, group2, settings, distance);
}

void add_default_bump_restraints(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                 const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                 const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                                 const BumpSettings& settings) {
    // Carbon, nitrogen, oxygen and sulfur; hydrogen is left out, as are other elements, which need
    // an explicit call.
    add_bump_restraints_for_elements(restraints, atoms, bonds, cell, fragments, rotations, {6, 7, 8, 16}, settings);
}

// Gives a negative first atom number to pairs within one fragment, unless the path between them is
// so flexible that they may really collide. The flexibility is judged by the rotation axes on the
// shortest bond path: the fourth one lifts the mark. The range is 1-based and inclusive, and is
// clipped to the list.
void mark_bump_restraints_within_molecules(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                                           const fragmentmod::FragmentList& fragments,
                                           const RotationAxes& rotations, RestraintList& restraints, int first,
                                           int last) {
    // Must run before the loop: path_length and shortest_path take no table as argument and answer
    // from what is built here.
    connect_mod::build_shortest_paths(static_cast<int>(atoms.size()), bonds, true);
    for (int i = std::max(first, 1); i <= std::min(last, restraint_count(restraints)); ++i) {
        RESTRAINT_TYPE& r = restraints[static_cast<std::size_t>(i - 1)];
        if (r.atoms.size() < 2) continue;
        // The sign is stripped first, so a restraint marked earlier can be marked again.
        const int a = std::abs(r.atoms[0]), b = r.atoms[1];
        if (fragmentmod::fragment_of_atom(fragments, a) != fragmentmod::fragment_of_atom(fragments, b)) continue;
        // Marked first and released only at the end, so each early exit below leaves the pair
        // marked.
        r.atoms[0] = -a;
        if (connect_mod::path_length(a, b) <= 3) continue;
        std::vector<int> path;
        int count = 0;
        connect_mod::shortest_path(a, b, path, count);
        if (count < 0) continue;
        path.resize(static_cast<std::size_t>(std::max(count, 0)));
        // The path comes back without its ends; they are added because an axis may include the
        // first or last atom.
        path.insert(path.begin(), a);
        path.push_back(b);
        int on_path = 0;
        for (const auto& axis : rotations) {
            const bool both = std::find(path.begin(), path.end(), axis[0]) != path.end() &&
                              std::find(path.begin(), path.end(), axis[1]) != path.end();
            // For a chain 1-2-3-4-5-6-7 with axes 2-3, 3-4, 4-5 and 5-6 the pair 1, 7 becomes
            // positive again; with only three of these axes it stays at -1.
            if (both && ++on_path == 4) {
                r.atoms[0] = a;
                break;
            }
        }
    }
}

// Takes the first atom through every symmetry operator and measures the nearest lattice image of
// the second. Each distance below the target adds weight x (d - target)^4 to the penalty: target
// 3.0, distance 2.5 and weight 10 give 0.625. The value becomes the shortest distance found,
// whether or not it is penalised.
float eval_antibump(RestraintList& restraints, const atom_basic::AtomList& atoms,
                    const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell, std::ostream* trace,
                    const std::vector<int>* selection) {
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (std::size_t i = 0; i < restraints.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        // The selection holds 1-based restraint numbers. A restraint outside it keeps its value
        // and penalty from before, and the sum at the end is still taken from the whole list.
        if (selection && std::find(selection->begin(), selection->end(), number) == selection->end()) continue;
        RESTRAINT_TYPE& r = restraints[i];
        r.penalty = 0.0f;
        // The largest float, so any real distance replaces it; a restraint with unusable atoms
        // reports it with zero penalty.
        float shortest = 3.4028235e38f;
        if (r.atoms.size() < 2 || !in_list(atoms, std::abs(r.atoms[0])) || !in_list(atoms, r.atoms[1])) {
            r.value = shortest;
            continue;
        }
        const int v = r.atoms[0];
        const atom_basic::ATOM_TYPE& first = atoms[static_cast<std::size_t>(std::abs(v) - 1)];
        const atom_basic::ATOM_TYPE& second = atoms[static_cast<std::size_t>(r.atoms[1] - 1)];
        for (int k = 0; k < group.n_operators; ++k) {
            float d = 0.0f;
            // The untransformed first atom is used here, which relies on operator 0 being the
            // identity. The remaining operators are treated alike for marked and unmarked pairs.
            if (v < 0 && k == 0) {
                d = geometry::nearest_image_distance_wrapped(atom_position(second), atom_position(first), g).distance;
            } else {
                const Vec3 image =
                    atomlist::apply_symop_to_point(atom_position(first), group.operators[std::size_t(k)]);
                d = geometry::nearest_image_distance(atom_position(second), image, g).distance;
            }
            if (d < r.target) {
                // Two atoms of the same element that both carry doc_flag and lie within 1 Å are
                // not penalised, though their distance still counts for the shortest one.
                const bool same_site_doc = first.doc_flag && second.doc_flag &&
                                           first.element_index == second.element_index && d < 1.0f;
                if (!same_site_doc) {
                    const float term = r.weight * std::pow(d - r.target, 4.0f);
                    r.penalty += term;
                    if (trace)
                        *trace << numfmt::edit_i(number, 5) << "activate bump:" << label25(first) << ' '
                               << label25(second) << numfmt::edit_f(d, 8, 4) << numfmt::edit_f(r.target, 8, 4)
                               << numfmt::edit_f(term, 8, 4) << '\n';
                }
            }
            shortest = std::min(shortest, d);
        }
        r.value = shortest;
    }
    const float total = restraint_penalty_sum(restraints);
    if (trace) *trace << " fbump= " << total << '\n';
    return total;
}

// Returns 1-based numbers in the form eval_antibump takes as its selection. Only the first atom is
// compared, with its mark removed: for atom 5, a restraint (-5, 1) is chosen and (1, 5) is not.
std::vector<int> select_bump_restraints(const RestraintList& restraints, const std::vector<int>& atom_numbers) {
    std::vector<int> selection;
    for (std::size_t i = 0; i < restraints.size(); ++i) {
        if (restraints[i].atoms.empty()) continue;
        const int a = std::abs(restraints[i].atoms[0]);
        if (std::find(atom_numbers.begin(), atom_numbers.end(), a) != atom_numbers.end())
            selection.push_back(static_cast<int>(i) + 1);
    }
    return selection;
}

void print_bump_restraints(std::ostream& out, const RestraintList& restraints, const atom_basic::AtomList& atoms,
                           const unit_cell::CELL_TYPE& cell) {
    if (restraints.empty()) return;
    print_restraints(out, restraints, kAntiBump, atoms, cell, false);
}

// Sums the penalty over contacts found by walking the grid around each leading atom. The
// restraints are read but not changed, so no value or penalty is stored per pair. The first cell
// atoms must be the listed atoms in the same order, because cell atom w is taken as the centre for
// atom w.
float grid_antibump_penalty(const atom_basic::AtomList& cell_atoms, const connect_mod::BoxGrid& grid,
                            const connect_mod::GridDims& dims, const RestraintList& restraints,
                            const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, float cutoff,
                            std::ostream* trace) {
    const int n = static_cast<int>(atoms.size());
    float total = 0.0f;
    // The restraint of each ordered pair (the last one listed) and the atoms that lead one.
    std::vector<int> pair(static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(n, 0)), 0);
    // Spares atoms that lead no restraint the neighbour walk. The pair table beside it grows with
    // the square of the atom count: 2000 atoms need 4 million entries.
    std::vector<char> leads(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (std::size_t i = 0; i < restraints.size(); ++i) {
        const RESTRAINT_TYPE& r = restraints[i];
        if (r.atoms.size() < 2 || !in_list(atoms, std::abs(r.atoms[0])) || !in_list(atoms, r.atoms[1])) continue;
        const int a = std::abs(r.atoms[0]), b = r.atoms[1];
        leads[static_cast<std::size_t>(a - 1)] = 1;
        // Row a, column b: with 10 atoms the pair 3, 7 sits at 2 x 10 + 6 = 26. The stored number
        // is 1-based, so 0 can mean no restraint.
        pair[static_cast<std::size_t>(a - 1) * n + (b - 1)] = static_cast<int>(i) + 1;
    }
    if (n > 0 && static_cast<int>(cell_atoms.size()) >= n) {
        const connect_mod::GridView view = connect_mod::make_grid_view(cell_atoms, grid, dims, cell, cutoff);
        const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
        for (int w = 1; w <= n; ++w) {
            if (!leads[static_cast<std::size_t>(w - 1)]) continue;
            const atom_basic::ATOM_TYPE& centre = cell_atoms[static_cast<std::size_t>(w - 1)];
            const Vec3 c = connect_mod::cell_atom_position(centre);
            connect_mod::grid_neighbour_walk(view, c, [&](int k, const Vec3& p, const Vec3& t) {
                // A neighbour may be a symmetry copy; its source atom leads back to the
                // restraint's atom number.
                const int parent = cell_atoms[static_cast<std::size_t>(k)].source_atom;
                if (!in_list(atoms, parent)) return;
                const int ri = pair[static_cast<std::size_t>(w - 1) * n + (parent - 1)];
                if (ri < 1) return;
                const RESTRAINT_TYPE& r = restraints[static_cast<std::size_t>(ri - 1)];
                if (std::abs(r.atoms[0]) != w || r.atoms[1] != parent || k == w - 1) return;
                // For a marked pair the neighbour's operator and total lattice shift are compared
                // with the centre's. Equality means the same copy of the molecule, which is
                // skipped; the same operator shifted by one cell is another copy and counts.
                if (r.atoms[0] < 0) {
                    atom_basic::symop_ref ref = cell_atoms[static_cast<std::size_t>(k)].symop;
                    for (int axis = 0; axis < 3; ++axis)
                        ref.lattice_shift[std::size_t(axis)] += static_cast<int>(std::lround(t[std::size_t(axis)]));
                    if (atom_basic::same_symop_a(ref, centre.symop)) return;
                }
                const float d = geometry::dist_metric(c, p, g);
                // The negated comparison also drops a NaN distance, and the sigma test prevents a
                // division by zero below.
                if (!(d < r.target) || r.sigma == 0.0f) return;
                // With target 3.0, sigma 0.3 and distance 2.7 the power is 1, so a neighbour of
                // occupancy 0.5 adds 0.5. Only the neighbour's occupancy enters, not the centre's.
                total += std::pow((d - r.target) / r.sigma, 4.0f) * atoms[static_cast<std::size_t>(parent - 1)].occupancy;
                if (trace)
                    *trace << numfmt::edit_i(w, 5) << "activate bump:" << label25(atoms[std::size_t(w - 1)]) << ' '
                           << label25(atoms[std::size_t(parent - 1)]) << numfmt::edit_f(d, 8, 4)
                           << numfmt::edit_i(std::abs(r.atoms[0]), 5) << numfmt::edit_i(k + 1, 5) << '\n';
            });
        }
    }
    if (trace) *trace << " fbump= " << total << '\n';
    return total;
}

}  // namespace rrestr
