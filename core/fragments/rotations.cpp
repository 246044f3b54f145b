/*
 * Finds the bonds about which part of a molecule can turn, and keeps for each the turning atoms, a
 * torsion angle and the angle windows. Walks over the neighbour lists split a bond into two sides;
 * sides that share an atom mean a ring, which gives no rotation. Building passes each accepted
 * bond to rotation_add, which fills the record in a fixed order: axis and turning atoms, torsion
 * atoms, angle, window, each step reading earlier ones. The records can then be ordered by nesting
 * or by size. The same bond split also yields rigid groups. Atom and rotation numbers are 1-based,
 * with 0 for none.
 */
#include "core/fragments/rotations.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/geometry.hpp"
#include "core/fragments/fragments.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/numerics/angles.hpp"

namespace rotationmod {

namespace {

using arrayutil::CONTAINER_TYPE;

bool valid_atom(const AtomList& atoms, int n) { return n >= 1 && n <= static_cast<int>(atoms.size()); }

// Does no range check: n must already have passed valid_atom.
unit_cell::Vec3 position(const AtomList& atoms, int n) {
    return atom_basic::atom_position(atoms[static_cast<std::size_t>(n - 1)]);
}

// The neighbours of atom n (1-based) in list order; none outside the lists.
std::vector<int> neighbours_of(const Neighbours& lists, int n) {
    if (n < 1 || n > static_cast<int>(lists.size())) return {};
    const CONTAINER_TYPE& c = lists[static_cast<std::size_t>(n - 1)];
    // The stored count may differ from the size of the item vector, so the smaller one bounds the
    // copy and a negative count gives an empty list.
    const int m = std::clamp(c.count, 0, static_cast<int>(c.items.size()));
    return {c.items.begin(), c.items.begin() + m};
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty inner list counts as contained, and two lists with the same atoms contain each other
// whatever their order. The nesting functions below inherit both properties.
bool all_contained(const std::vector<int>& inner, const std::vector<int>& outer) {
    return std::all_of(inner.begin(), inner.end(), [&](int a) { return contains(outer, a); });
}

// 1-based position of the value in the list, 0 when it is not there.
int position_in(const std::vector<int>& list, int value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

// The two sides of bond i-j as the depth-first walks find them (side A
// starts with i, side B with j); true when they share an atom (a ring).
bool bond_sides(int i, int j, const Neighbours& lists, std::vector<int>& a, std::vector<int>& b) {
    connect_mod::BOND_TYPE bond;
    bond.atom1 = i;
    bond.atom2 = j;
    return atomlist::bond_sides(bond, lists, a, b);
}

CONTAINER_TYPE container_of(const std::vector<int>& list) {
    CONTAINER_TYPE c;
    c.items = list;
    c.count = static_cast<int>(list.size());
    return c;
}

}  // namespace

// ------------------------------------------------------------ THE LIST
int rotation_count(const RotationList& list) { return static_cast<int>(list.size()); }

// Size 0 swaps with an empty list, which gives the storage back as well; a negative size only
// empties it. Without keep every entry is reset to defaults, with keep the old entries stay and
// added ones get defaults.
void rotations_resize(RotationList& list, int n, bool keep) {
    if (n == 0) {
        RotationList().swap(list);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    if (!keep) {
        list.assign(size, ROTATION_TYPE{});
        return;
    }
    if (list.size() != size) list.resize(size);
}

void rotation_add(const Neighbours& neighbours, int& count, RotationList& list, const std::array<int, 2>& axis,
                  const std::vector<int>& turning, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                  int refine, std::optional<float> half_width) {
    if (turning.empty()) return;
    // The caller's count, not the list size, decides where the entry goes: with count 3 the list
    // is brought to size 4 and index 3 is filled. Entries beyond that are dropped, so the same
    // count must be passed from call to call.
    count = std::max(count, 0) + 1;
    rotations_resize(list, count, true);
    ROTATION_TYPE& r = list[static_cast<std::size_t>(count - 1)];
    r.axis_atom1 = axis[0];
    r.axis_atom2 = axis[1];
    r.natoms = static_cast<int>(turning.size());
    r.atoms = turning;
    r.refine = refine;
    // The order matters: the torsion atoms are chosen from the axis and turning atoms just set,
    // the angle is measured on them, and the window is centred on that angle.
    rotation_torsion_atoms(neighbours, r);
    r.angle = rotation_torsion_angle(r, atoms, cell);
    if (half_width) {
        rotation_set_window(r, *half_width);
    } else {
        r.window_lower = -180.0f;
        r.window_upper = 180.0f;
    }
}

void rotation_torsion_atoms(const Neighbours& neighbours, ROTATION_TYPE& rotation) {
    const int a1 = rotation.axis_atom1, a2 = rotation.axis_atom2;
    auto& t = rotation.torsion_atoms;
    t[1] = a1;
    t[2] = a2;
    int t1 = 0;
    for (int n : neighbours_of(neighbours, a1))
        if (n != a2) {
            t1 = n;
            break;
        }
    // The first axis atom has no other neighbour, so no proper torsion exists. Both ends then get
    // the first turning atom, or 0 when there is none.
    if (t1 <= 0) {
        const int first = rotation.atoms.empty() ? 0 : rotation.atoms.front();
        t[0] = t[3] = first;
        return;
    }
    t[0] = t1;
    t[3] = 0;
    // The outer atoms must lie on different sides of the turn, one moving and one at rest, or the
    // torsion would not change with the rotation. For axis 2-3 with turning atoms {4, 5},
    // neighbour 1 of atom 2 rests, so neighbour 4 of atom 3 is taken. If no such neighbour exists
    // the last entry stays 0.
    const bool t1_turns = contains(rotation.atoms, t1);
    for (int n : neighbours_of(neighbours, a2)) {
        if (n == a1) continue;
        if (contains(rotation.atoms, n) != t1_turns) {
            t[3] = n;
            break;
        }
    }
}

float rotation_torsion_angle(const ROTATION_TYPE& rotation, const AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    const auto& t = rotation.torsion_atoms;
    std::array<unit_cell::Vec3, 4> p{};
    for (int k = 0; k < 4; ++k) {
        // A returned 0 can therefore also mean that no torsion is defined, not just that the
        // measured angle is zero.
        if (!valid_atom(atoms, t[std::size_t(k)])) return 0.0f;  // no fourth atom: no angle to measure
        p[std::size_t(k)] = unit_cell::mat_vec(unit_cell::cell_orth_matrix(cell), position(atoms, t[std::size_t(k)]));
    }
    return geometry::torsion_angle(p[0], p[1], p[2], p[3]);
}

void rotation_set_window(ROTATION_TYPE& rotation, float w) {
    auto& r = rotation;
    // Written as a negated comparison so that a NaN width, like zero or a negative one, opens the
    // full circle.
    if (!(w > 0.0f)) {
        r.window_lower = -180.0f;
        r.window_upper = 180.0f;
        return;
    }
    r.window_lower = r.angle - w;
    r.window_upper = r.angle + w;
    if (r.kind == 2) {
        // Measures how close the angle is to 0 or 180 degrees. At 170 with half-width 20, the
        // remainder 170 is 10 away from 180, so the kind becomes 4 and the window 150 to 190 gets
        // a partner half a turn on, 330 to 370 before wrapping. An angle of 60 is too far from
        // both, and the bounds are negated instead.
        const float d = std::fabs(std::fmod(r.angle, 180.0f));
        if (d <= 30.0f || std::fabs(d - 180.0f) <= 30.0f) {
            r.kind = 4;
            r.window2_lower = atomlist::wrap_angle_deg(r.window_lower + 180.0f);
            r.window2_upper = atomlist::wrap_angle_deg(r.window_upper + 180.0f);
        } else {
            r.window2_lower = -r.window_lower;
            r.window2_upper = -r.window_upper;
        }
    } else if (r.kind == 3) {
        // Three equal windows a third of a turn apart, not wrapped: angle 100 with half-width 20
        // gives 80 to 120, 200 to 240 and -40 to 0.
        r.window2_lower = r.window_lower + 120.0f;
        r.window2_upper = r.window_upper + 120.0f;
        r.window3_lower = r.window_lower - 120.0f;
        r.window3_upper = r.window_upper - 120.0f;
    }
}

void rotation_from_torsion(const std::array<int, 4>& torsion, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                           ROTATION_TYPE& rotation) {
    // Stores the torsion so that its second atom is the first axis atom. Reading four atoms
    // backwards leaves the torsion angle unchanged, so the reversal is only a matter of order. If
    // neither middle atom matches, the former torsion atoms stay and the angle is measured on
    // them.
    if (rotation.axis_atom1 == torsion[1])
        rotation.torsion_atoms = torsion;
    else if (rotation.axis_atom1 == torsion[2])
        rotation.torsion_atoms = {torsion[3], torsion[2], torsion[1], torsion[0]};
    rotation.kind = 1;
    rotation.window_lower = -180.0f;
    rotation.window_upper = 180.0f;
    rotation.angle = rotation_torsion_angle(rotation, atoms, cell);
}

int find_rotation(const RotationList& list, const std::array<int, 2>& pair) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& r = list[k];
        // The order of the pair does not matter: 7-4 finds the axis 4-7. The first match in the
        // list wins.
        const bool first = pair[0] == r.axis_atom1 || pair[0] == r.axis_atom2;
        const bool second = pair[1] == r.axis_atom1 || pair[1] == r.axis_atom2;
        if (first && second) return static_cast<int>(k) + 1;
    }
    return 0;
}

std::vector<int> nested_rotations(const RotationList& list, int index) {
    std::vector<int> nested;
    if (index < 1 || index > rotation_count(list)) return nested;
    const auto& outer = list[static_cast<std::size_t>(index - 1)].atoms;
    // A rotation is nested when all its turning atoms also turn with the outer one. Two rotations
    // with the same atoms are each nested in the other.
    for (int j = 1; j <= rotation_count(list); ++j)
        if (j != index && all_contained(list[static_cast<std::size_t>(j - 1)].atoms, outer)) nested.push_back(j);
    return nested;
}

// Counts ordered pairs among the refined rotations, so two with identical atom sets count twice.
int nested_rotation_pairs(const RotationList& list) {
    int pairs = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].refine <= 0) continue;
        for (std::size_t j = 0; j < list.size(); ++j)
            if (j != i && list[j].refine > 0 && all_contained(list[j].atoms, list[i].atoms)) ++pairs;
    }
    return pairs;
}

// ------------------------------------------------------------ BUILDING
void build_rotations(const AtomList& atoms, const Neighbours& neighbours, const BondList& bonds,
                     const unit_cell::CELL_TYPE& cell, int& count, RotationList& rotations, bool order) {
    rotations_resize(rotations, 0);
    count = 0;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    std::vector<int> side_a, side_b;
    for (const auto& bond : bonds) {
        const int i = bond.atom1, j = bond.atom2;
        if (!valid_atom(atoms, i) || !valid_atom(atoms, j) || i == j) continue;
        const bool ring = bond_sides(i, j, neighbours, side_a, side_b);
        // Each side includes its own axis atom, so a side of one atom is a terminal bond with
        // nothing to turn.
        if (side_a.size() < 2 || side_b.size() < 2 || ring) continue;
        int refine = 1;
        // The smaller side turns, and on a tie side B. The pivot is the axis atom on the turning
        // side.
        const bool turn_b = side_a.size() >= side_b.size();
        const int pivot = turn_b ? j : i;
        const int other = turn_b ? i : j;
        const std::vector<int>& side = turn_b ? side_b : side_a;
        // With just two neighbours, the pivot joins the other axis atom to side[1], the next atom
        // of the walk. An angle near 180 degrees there puts that atom almost on the axis: at 179
        // the bond is skipped, at 174 the rotation is kept but not refined, at 170 it is treated
        // as usual.
        if (neighbours_of(neighbours, pivot).size() == 2 && valid_atom(atoms, side[1])) {
            const float angle = geometry::angle_metric(position(atoms, other), position(atoms, pivot),
                                                       position(atoms, side[1]), g);
            const float d = std::fabs(numutil::kRadToDegShort<float> * angle - 180.0f);
            if (d <= 2.0f) continue;  // a straight line: turning it changes nothing
            if (d <= 7.0f) refine = 0;
        }
        // The first atom of the side is the pivot, which lies on the axis and does not move.
        const std::vector<int> turning(side.begin() + 1, side.end());
        rotation_add(neighbours, count, rotations, {i, j}, turning, atoms, cell, refine);
    }
    if (order) rotations_order_groups(rotations);
}

void rotations_order_groups(RotationList& rotations) {
    const int n = rotation_count(rotations);
    if (n == 0) return;
    std::vector<char> marked(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<int>> groups;  // 0-based rotation indices, head first
    // A rotation already nested in an earlier head does not become a head itself. A small one met
    // before its larger parent does, and its group is removed further down.
    for (int h = 0; h < n; ++h) {
        if (marked[std::size_t(h)]) continue;
        const auto& head = rotations[std::size_t(h)].atoms;
        std::vector<int> nested;
        for (int j = 0; j < n; ++j)
            if (j != h && all_contained(rotations[std::size_t(j)].atoms, head)) nested.push_back(j);
        // Sorts nested rotations by how early their axis atoms stand in the head's list, an atom
        // not in it counting 0. For head atoms {4, 5, 6, 7}, axis 3-4 scores 0 + 1 = 1 and comes
        // before axis 4-5 with 1 + 2 = 3.
        auto key = [&](int j) {
            const auto& r = rotations[std::size_t(j)];
            return position_in(head, r.axis_atom1) + position_in(head, r.axis_atom2);
        };
        std::stable_sort(nested.begin(), nested.end(), [&](int x, int y) { return key(x) < key(y); });
        for (int j : nested) marked[std::size_t(j)] = 1;
        std::vector<int> group{h};
        group.insert(group.end(), nested.begin(), nested.end());
        groups.push_back(std::move(group));
    }
    // A group lying wholly inside another non-empty group is dropped.
    for (std::size_t a = 0; a < groups.size(); ++a)
        for (std::size_t b = 0; b < groups.size(); ++b) {
            // Skipping emptied groups keeps one of two equal groups: once the first is cleared, it
            // can no longer remove the second.
            if (a == b || groups[b].empty()) continue;
            if (all_contained(groups[a], groups[b])) {
                groups[a].clear();
                break;
            }
        }
    std::vector<std::size_t> by_size(groups.size());
    for (std::size_t k = 0; k < by_size.size(); ++k) by_size[k] = k;
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::size_t x, std::size_t y) { return groups[x].size() < groups[y].size(); });
    // Rotations whose atom sets overlap without nesting could stand in two
    // groups; each is kept at its first place, and none is lost.
    std::vector<int> sequence;
    std::vector<char> taken(static_cast<std::size_t>(n), 0);
    // Walks the ascending order backwards, so the largest group comes first and, among equal
    // sizes, the one formed last.
    for (auto it = by_size.rbegin(); it != by_size.rend(); ++it)
        for (int r : groups[*it])
            if (!taken[std::size_t(r)]) {
                taken[std::size_t(r)] = 1;
                sequence.push_back(r);
            }
    for (int r = 0; r < n; ++r)
        if (!taken[std::size_t(r)]) sequence.push_back(r);
    RotationList ordered;
    ordered.reserve(rotations.size());
    for (int r : sequence) ordered.push_back(rotations[std::size_t(r)]);
    rotations = std::move(ordered);
}

// Sorts by the stored natoms, largest first. Reading the stable ascending order from its end
// reverses ties: counts 2, 5, 5 come out as third, second, first.
void rotations_sort_by_size(RotationList& rotations) {
    if (rotations.empty()) return;
    std::vector<std::size_t> order(rotations.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return rotations[x].natoms < rotations[y].natoms; });
    RotationList sorted;
    sorted.reserve(rotations.size());
    for (auto it = order.rbegin(); it != order.rend(); ++it) sorted.push_back(rotations[*it]);
    rotations = std::move(sorted);
}

void rotations_fill_atoms(const Neighbours& neighbours, RotationList& rotations, int n) {
    (void)n;  // the walks are bounded by the neighbour lists themselves
    std::vector<int> side_a, side_b;
    for (auto& r : rotations) {
        // Only entries without atoms are filled; existing turning lists stay. The choice of side
        // agrees with build_rotations: the smaller one, side B on a tie, without its axis atom.
        if (r.natoms != 0) continue;
        bond_sides(r.axis_atom1, r.axis_atom2, neighbours, side_a, side_b);
        const std::vector<int>& side = side_a.size() < side_b.size() ? side_a : side_b;
        r.atoms.assign(side.begin() + 1, side.end());
        r.natoms = static_cast<int>(r.atoms.size());
    }
}

// ------------------------------------------------------------ RIGID GROUPS
void rigid_groups_from_bonds(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const Neighbours& neighbours,
                             const BondList& bonds, int& count, std::vector<arrayutil::CONTAINER_TYPE>& groups) {
    count = 0;
    if (!bonds.empty()) arrayutil::container_array_init(groups, 2 * static_cast<int>(bonds.size()));
    std::vector<std::vector<int>> made;
    std::vector<int> side_a, side_b;
    for (const auto& bond : bonds) {
        // Unlike the turning lists, these groups keep the axis atom, and a terminal bond counts
        // too, giving a group of one atom. Ring bonds split nothing and are passed over.
        if (bond_sides(bond.atom1, bond.atom2, neighbours, side_a, side_b)) continue;
        made.push_back(side_a);
        made.push_back(side_b);
    }
    fragmentmod::FragmentList fragments;
    int nfrag = 0;
    fragmentmod::fragments_from_neighbours(atoms, cell, &bonds, neighbours, nfrag, fragments);
    // One element more than there are atoms, so that the 1-based atom number can be the index.
    std::vector<char> in_group(atoms.size() + 1, 0);
    for (const auto& g : made)
        for (int a : g)
            if (valid_atom(atoms, a)) in_group[std::size_t(a)] = 1;
    for (const auto& f : fragments) {
        // A fragment none of whose bonds gave a split, such as a lone ring, would have no group at
        // all. It is added whole if it has at least three atoms.
        if (f.natoms < 3) continue;
        const bool touched = std::any_of(f.atom_numbers.begin(), f.atom_numbers.end(),
                                         [&](int a) { return valid_atom(atoms, a) && in_group[std::size_t(a)]; });
        if (touched) continue;
        made.push_back(f.atom_numbers);
        for (int a : f.atom_numbers)
            if (valid_atom(atoms, a)) in_group[std::size_t(a)] = 1;
    }
    count = static_cast<int>(made.size());
    // With no bonds and no groups made, the caller's vector is left as it was and only the count
    // is set to 0.
    if (bonds.empty() && made.empty()) return;
    groups.clear();
    for (const auto& g : made) groups.push_back(container_of(g));
}

}  // namespace rotationmod
