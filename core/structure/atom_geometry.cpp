/*
 * Finds near atoms and mean planes, merges an edited copy into an atom list, duplicates groups and
 * moves parts of a structure rigidly to reach a wanted length, angle or torsion. Atom numbers from
 * callers are 1-based and pass through one range test before they index a list. The rigid edits
 * share one path: find the bond, build neighbour lists from the current bonds, let bond_sides
 * split the graph at that bond, then move one side and refresh stored values. Positions stay
 * fractional in the lists; axes and centres are made Cartesian with the cell's orth matrix just
 * for the turn.
 */
#include "core/structure/atom_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/connect/bond_edit.hpp"
#include "core/connect/bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/util/randoms.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace atomlist {

namespace {

using atom_basic::atom_position;
using atom_basic::atom_set_position;
// Guards the 1-based numbers used throughout, so that a - 1 is a valid index whenever this holds;
// 0 and negative numbers fail as well.
bool in_range(const AtomList& atoms, int a) { return a >= 1 && a <= int(atoms.size()); }

// Turns the listed atoms about the Cartesian axis u through the Cartesian
// centre c by phi degrees.
void turn_atoms(AtomList& atoms, const std::vector<int>& list, const Vec3& c, const Vec3& u, float phi_deg,
                const unit_cell::CELL_TYPE& cell) {
    // The listed atoms are turned in a separate list because orient_group acts on a whole list. A
    // number listed twice is copied twice from the same start position, so it ends up turned once,
    // not twice.
    AtomList part;
    for (int a : list)
        if (in_range(atoms, a)) part.push_back(atoms[std::size_t(a - 1)]);
    // φ·π first, then /180: φ times a degree constant would round
    // differently, and every turned position would move in its last bits.
    orient_group(part, c, u, (phi_deg * numutil::kPiF) / 180.0f, cell);
    // k advances just for entries that pass the same range test as above, which keeps part[k]
    // paired with its atom. Only positions are written back; the other fields stay as they were.
    std::size_t k = 0;
    for (int a : list)
        if (in_range(atoms, a)) atom_set_position(atoms[std::size_t(a - 1)], atom_position(part[k++]));
}

// The side of the bond that begins with atom a.
const std::vector<int>& side_of(int a, const std::vector<int>& s1, const std::vector<int>& s2) {
    // Relies on bond_sides putting the end atom first in its side. s2 is the fallback without a
    // test of its own, so a must be one of the two ends of the bond.
    return (!s1.empty() && s1.front() == a) ? s1 : s2;
}

}  // namespace

// ------------------------------------------------------------ NEAREST ATOMS AND PLANES
void bond_to_nearest_atom(const AtomList& atoms, BondList& bonds, int a, const unit_cell::CELL_TYPE& cell) {
    if (atoms.empty() || !in_range(atoms, a)) return;
    // The metric tensor gives distances straight from fractional differences, so no atom has to be
    // converted to Cartesian.
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    int nearest = 0;
    float best = 3.4028235e38f;
    for (int i = 1; i <= int(atoms.size()); ++i) {
        if (i == a) continue;
        const float d = geometry::dist_metric(atom_position(atoms[std::size_t(i - 1)]),
                                              atom_position(atoms[std::size_t(a - 1)]), g);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // nearest stays 0 when atom a is the only one. Otherwise the distance just found becomes the
    // stored length of the new bond.
    if (nearest == 0 || connect_mod::find_bond(bonds, a, nearest) != 0) return;
    bonds.push_back(BOND_TYPE{a, nearest, best, 0.3f, 1});
}

NearestAtom nearest_position(const Vec3& point, const std::vector<Vec3>& positions) {
    NearestAtom best;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const float d = geometry::dist_cartesian(point, positions[k]);
        // The k == 0 test takes the first entry whatever its distance; after that only a strictly
        // smaller distance replaces it.
        if (k == 0 || d < best.distance) {
            best.atom = int(k) + 1;
            best.distance = d;
            best.image = positions[k];
        }
    }
    return best;
}

NearestAtom nearest_atom_by_symmetry(const Vec3& point, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                     const spginfom::SPACEG_TYPE& group) {
    NearestAtom best;
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const geometry::SymmetryImage s =
            geometry::nearest_symmetry_image_distance(atom_position(atoms[i]), point, g, group, 1);
        // The first atom has to beat the largest float value held by the default record, so an
        // empty list returns atom 0.
        if (s.distance < best.distance) {
            best.atom = int(i) + 1;
            best.distance = s.distance;
            best.image = s.image;
        }
    }
    return best;
}

std::vector<int> atoms_order_by_distance(const Vec3& point, const AtomList& atoms, std::vector<float>* distances,
                                         const std::vector<int>* leave_out) {
    // One slot more than there are atoms lets the 1-based number index the flags directly; slot 0
    // is unused.
    std::vector<char> out(atoms.size() + 1, 0);
    if (leave_out)
        for (int a : *leave_out)
            if (in_range(atoms, a)) out[std::size_t(a)] = 1;
    std::vector<int> numbers;
    std::vector<float> d;
    for (int a = 1; a <= int(atoms.size()); ++a)
        if (!out[std::size_t(a)]) {
            numbers.push_back(a);
            d.push_back(geometry::dist_cartesian(point, atom_position(atoms[std::size_t(a - 1)])));
        }
    // Indices are sorted instead of the atoms, so numbers and distances stay paired. The stable
    // sort leaves equally distant atoms in ascending number order, as they were collected.
    std::vector<int> order(numbers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return d[std::size_t(x)] < d[std::size_t(y)]; });
    std::vector<int> sorted;
    // Old contents are dropped first, so that entry k of distances belongs to entry k of the
    // returned list.
    if (distances) distances->clear();
    for (int k : order) {
        sorted.push_back(numbers[std::size_t(k)]);
        if (distances) distances->push_back(d[std::size_t(k)]);
    }
    return sorted;
}

geometry::Plane atoms_best_plane(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const std::vector<int>* list,
                                 bool cartesian) {
    std::vector<int> chosen;
    if (list) {
        for (int a : *list)
            if (in_range(atoms, a)) chosen.push_back(a);
    } else {
        chosen.resize(atoms.size());
        std::iota(chosen.begin(), chosen.end(), 1);
    }
    // Numbers out of range were already passed over, so a list of four with two bad entries also
    // ends here. Repeated numbers are not merged and count separately.
    if (chosen.size() < 3) return {0, 0, 0, 0};
    std::vector<Vec3> points;
    for (int a : chosen) {
        const Vec3 p = atom_position(atoms[std::size_t(a - 1)]);
        points.push_back(cartesian ? p : unit_cell::mat_vec(cell.orth, p));
    }
    // Three points fix the plane exactly, so the fit is needed only from four points on. A zero
    // normal is turned into the full zero plane so that the fourth term is zero too.
    if (points.size() == 3) {
        const geometry::Plane plane = geometry::plane_from_three_points(points[0], points[1], points[2], 1);
        if (plane[0] == 0.0f && plane[1] == 0.0f && plane[2] == 0.0f) return {0, 0, 0, 0};
        return plane;
    }
    return geometry::mean_plane(points);
}

// ------------------------------------------------------------ UPDATE FROM AN EDITED COPY
int atoms_update_from_copy(AtomList& atoms, const AtomList& copy, const spginfom::SPACEG_TYPE& group,
                           const unit_cell::CELL_TYPE& cell, const elements::ElementList& species) {
    int changes = 0;
    // n is the length before anything is appended. The comparison loop below runs to min(n, m), so
    // appended atoms are not compared again, and atoms beyond the end of a shorter copy are kept.
    const int n = int(atoms.size()), m = int(copy.size());
    if (m > n) {
        AtomList added(copy.begin() + n, copy.end());
        for (ATOM_TYPE& a : added) {
            atom_basic::atom_set_type_from_element(a, species, a.element_index);
            atom_basic::atom_code_from_element(a);
            a.occupancy = 1.0f;
        }
        // Only the added atoms are placed on special positions and given their site fraction;
        // atoms already in the list are not touched by this step.
        atoms_site_symmetry(added, group, cell, true, 0.6f);
        atoms.insert(atoms.end(), added.begin(), added.end());
        // Each appended atom counts as one change and each differing field below as one more: with
        // n = 3 and m = 5, a changed x and a changed label in atom 1 give 4.
        changes = m - n;
    }
    for (int i = 0; i < std::min(n, m); ++i) {
        ATOM_TYPE& a = atoms[std::size_t(i)];
        const ATOM_TYPE& c = copy[std::size_t(i)];
        // Each coordinate is tested on its own, so a move along x and y counts twice. Differences
        // below 1e-5 leave the old value in place, which keeps rounding noise from counting as an
        // edit.
        for (auto field : {&ATOM_TYPE::x, &ATOM_TYPE::y, &ATOM_TYPE::z, &ATOM_TYPE::b_iso})
            if (std::fabs(a.*field - c.*field) >= 1e-5f) {
                a.*field = c.*field;
                ++changes;
            }
        if (std::fabs(a.occupancy - c.occupancy) >= 0.001f) {
            a.occupancy = c.occupancy;
            ++changes;
        }
        if (a.element_index != c.element_index) {
            atom_basic::atom_set_type_from_element(a, species, c.element_index);
            ++changes;
        }
        // Trailing blanks do not count as a difference, but leading blanks and letter case do.
        if (textutil::trim_right(a.label) != textutil::trim_right(c.label)) {
            a.label = c.label;
            ++changes;
        }
    }
    return changes;
}

int unbonded_atom_code(int atom, const BondList& bonds, int q) {
    if (connect_mod::atom_bond_count(bonds, atom) > 0) return 0;
    return (q == 5 || q == 6 || q == 7 || q == 8 || q == 16) ? 3 : 0;
}

// ------------------------------------------------------------ DUPLICATION
void duplicate_atom_group(AtomList& atoms, BondList& bonds, const elements::ElementList& species,
                          const std::vector<int>* list, std::optional<bool> shift) {
    // Taken before anything is appended: the copies start at atom n + 1, and n is also the offset
    // for their bonds.
    const int n = int(atoms.size());
    if (n == 0) return;
    auto shift_block = [](AtomList& block) {
        // One random vector serves the whole block, so the distances inside the copy are kept. The
        // lattice translation that follows moves the block as a unit too; single atoms may still
        // lie outside the cell.
        float t[3];
        randoms::random_uniform_array(t, 3, 0.0f, 0.5f);
        for (ATOM_TYPE& a : block) atom_set_position(a, {a.x + t[0], a.y + t[1], a.z + t[2]});
        move_centroid_into_cell(block);
    };
    std::vector<int> fresh;
    if (list) {
        std::vector<int> chosen;
        for (int a : *list)
            if (in_range(atoms, a)) chosen.push_back(a);
        if (chosen.empty()) return;
        AtomList block;
        for (int a : chosen) block.push_back(atoms[std::size_t(a - 1)]);
        // Leaving shift out means shifting; only an explicit false puts the copies exactly on top
        // of their originals.
        if (shift.value_or(true)) shift_block(block);
        BondList local;
        int count = 0;
        if (!bonds.empty()) connect_mod::subset_bond_list(bonds, chosen, local, count);
        atoms.insert(atoms.end(), block.begin(), block.end());
        if (!local.empty()) connect_mod::bonds_append(bonds, local, n);
        for (int k = 1; k <= int(block.size()); ++k) fresh.push_back(n + k);
    } else {
        AtomList block = atoms;
        shift_block(block);
        atoms.insert(atoms.end(), block.begin(), block.end());
        // b is saved before the list doubles. The second half mirrors the first, with atom numbers
        // raised by n: for n = 10, a bond 2-5 gets the twin 12-15.
        const int b = int(bonds.size());
        connect_mod::bonds_resize(bonds, 2 * b);
        for (int k = 0; k < b; ++k) connect_mod::bond_copy_shifted(bonds[std::size_t(b + k)], bonds[std::size_t(k)], n);
        for (int k = 1; k <= n; ++k) fresh.push_back(n + k);
    }
    // Restricting the relabelling to the fresh atoms keeps existing labels, and the new numbers
    // continue after those in use.
    atoms_relabel_by_species(atoms, species, &fresh);
}

// ------------------------------------------------------------ RIGID EDITS
std::vector<int> ring_free_branches(int a, int b, const BondList& bonds, const Neighbours& lists) {
    // Marks instead of a growing list make each atom appear once and give the ascending order of
    // the result. Atom a itself is not added here; set_bond_length appends it.
    std::vector<char> marked(lists.size() + 1, 0);
    if (a < 1 || a > int(lists.size())) return {};
    const auto& c = lists[std::size_t(a - 1)];
    for (int q = 0; q < c.count; ++q) {
        const int o = c.items[std::size_t(q)];
        if (o == b) continue;
        const int f = connect_mod::find_bond(bonds, a, o);
        if (f == 0) continue;
        std::vector<int> s1, s2;
        // bond_sides reports true for a bond in a ring. Such a neighbour cannot be cut loose from
        // a, so its branch is left out.
        if (bond_sides(bonds[std::size_t(f - 1)], lists, s1, s2)) continue;
        for (int x : side_of(o, s1, s2))
            if (x >= 1 && x <= int(lists.size())) marked[std::size_t(x)] = 1;
    }
    std::vector<int> out;
    for (int x = 1; x <= int(lists.size()); ++x)
        if (marked[std::size_t(x)]) out.push_back(x);
    return out;
}

bool set_bond_length(AtomList& atoms, BondList& bonds, int b, float d, const Mat3& metric) {
    if (b < 1 || b > int(bonds.size())) return false;
    const BOND_TYPE bond = bonds[std::size_t(b - 1)];
    const int a1 = bond.atom1, a2 = bond.atom2;
    const float e = bond.length;
    // The length is a divisor below, so it must be positive; written this way the test also turns
    // away NaN.
    if (!in_range(atoms, a1) || !in_range(atoms, a2) || !(e > 0.0f)) return false;
    Neighbours lists;
    neighbour_lists(int(atoms.size()), bonds, lists);
    std::vector<int> s1, s2;
    const bool ring = bond_sides(bond, lists, s1, s2);
    const Vec3 r1 = atom_position(atoms[std::size_t(a1 - 1)]), r2 = atom_position(atoms[std::size_t(a2 - 1)]);
    // Scaling the bond vector works on fractional coordinates directly, as the change is linear.
    // For e = 1.5 and d = 1.2, f is -0.2, and adding s to atom 1 leaves 0.8 of the bond, which is
    // 1.2. The stored length must match the positions, since f is taken from it.
    const float f = (d - e) / e;
    const Vec3 s{(r1[0] - r2[0]) * f, (r1[1] - r2[1]) * f, (r1[2] - r2[2]) * f};
    if (ring) {
        // A ring bond has no two separate sides. Each end is taken with the branches that hang on
        // it alone, and the rest of the ring stays put.
        s1 = ring_free_branches(a1, a2, bonds, lists);
        s1.push_back(a1);
        s2 = ring_free_branches(a2, a1, bonds, lists);
        s2.push_back(a2);
    }
    const bool first = s1.size() < s2.size();
    for (int a : first ? s1 : s2) {
        if (!in_range(atoms, a)) continue;
        ATOM_TYPE& atom = atoms[std::size_t(a - 1)];
        const float sign = first ? 1.0f : -1.0f;
        atom_set_position(atom, {atom.x + sign * s[0], atom.y + sign * s[1], atom.z + sign * s[2]});
    }
    const int moved = first ? a1 : a2;
    // The moved part is rigid, so lengths can change only at its end atom; in a ring these include
    // the bonds to ring neighbours left behind.
    connect_mod::update_bond_lengths_at_atom(moved, atoms, bonds, lists[std::size_t(moved - 1)], metric);
    return true;
}

void set_bond_angle(int p, connect_mod::AngleList& angles, AtomList& atoms, const BondList& bonds, float angle,
                    const unit_cell::CELL_TYPE& cell) {
    if (p < 1 || p > int(angles.size())) return;
    connect_mod::angle_record& rec = angles[std::size_t(p - 1)];
    const int i = rec.atom1, j = rec.atom2, k = rec.atom3;
    if (!in_range(atoms, i) || !in_range(atoms, j) || !in_range(atoms, k)) return;
    const int b1 = connect_mod::find_bond(bonds, i, j), b2 = connect_mod::find_bond(bonds, j, k);
    if (b1 == 0 || b2 == 0) return;
    Neighbours lists;
    neighbour_lists(int(atoms.size()), bonds, lists);
    std::vector<int> p1, q1, p2, q2;
    const bool ring1 = bond_sides(bonds[std::size_t(b1 - 1)], lists, p1, q1);
    const bool ring2 = bond_sides(bonds[std::size_t(b2 - 1)], lists, p2, q2);
    const std::vector<int> side_i = side_of(i, p1, q1), side_k = side_of(k, p2, q2);

    const Vec3 ci = unit_cell::mat_vec(cell.orth, atom_position(atoms[std::size_t(i - 1)]));
    const Vec3 cj = unit_cell::mat_vec(cell.orth, atom_position(atoms[std::size_t(j - 1)]));
    const Vec3 ck = unit_cell::mat_vec(cell.orth, atom_position(atoms[std::size_t(k - 1)]));
    const geometry::Plane plane = geometry::plane_from_three_points(ci, cj, ck, 1);
    const Vec3 axis{plane[0], plane[1], plane[2]};
    // Positive when the angle is to shrink; i takes it as it stands and k with the opposite sign.
    // Going from 120 to 110 gives phi = 10, or 5 for i and -5 for k when both move.
    const float phi = rec.angle - angle;
    const Mat3 g = unit_cell::cell_metric_tensor(cell);

    if (ring1 && ring2) {
        turn_atoms(atoms, {i}, cj, axis, 0.5f * phi, cell);
        turn_atoms(atoms, {k}, cj, axis, -0.5f * phi, cell);
        rec.angle = angle;
        connect_mod::update_angles_at_atom(i, atoms, angles, g);
        connect_mod::update_angles_at_atom(k, atoms, angles, g);
        return;
    }
    bool turn_i;
    // With one bond in a ring, the side across the other bond turns and the ring keeps its shape.
    // With none, the smaller side turns, that of i on a tie.
    if (ring1) turn_i = false;
    else if (ring2) turn_i = true;
    else turn_i = side_i.size() <= side_k.size();
    if (turn_i) turn_atoms(atoms, side_i, cj, axis, phi, cell);
    else turn_atoms(atoms, side_k, cj, axis, -phi, cell);
    // The axis passes through j, so the turn keeps the bond lengths and the angles within each
    // side; only angles centred on j can differ.
    connect_mod::update_angles_at_atom(j, atoms, angles, g);
}

bool set_torsion_angle(connect_mod::TORSION_TYPE& torsion, AtomList& atoms, const BondList& bonds, float angle,
                       const unit_cell::CELL_TYPE& cell) {
    const int b = connect_mod::find_bond(bonds, torsion.t2, torsion.t3);
    if (b == 0 || !in_range(atoms, torsion.t2) || !in_range(atoms, torsion.t3)) return false;
    Neighbours lists;
    neighbour_lists(int(atoms.size()), bonds, lists);
    std::vector<int> s1, s2;
    if (bond_sides(bonds[std::size_t(b - 1)], lists, s1, s2)) return false;
    const Vec3 c2 = unit_cell::mat_vec(cell.orth, atom_position(atoms[std::size_t(torsion.t2 - 1)]));
    const Vec3 c3 = unit_cell::mat_vec(cell.orth, atom_position(atoms[std::size_t(torsion.t3 - 1)]));
    // The axis lies along the central bond, so t2 and t3 stay where they are and the turn alters
    // no bond length or bond angle.
    const Vec3 axis = geometry::unit_vector(c2, c3);
    const float delta = angle - torsion.angle;
    if (s2.size() < s1.size()) turn_atoms(atoms, s2, c2, axis, -delta, cell);
    else turn_atoms(atoms, s1, c2, axis, delta, cell);
    // The wrap is applied to the record only, after the turn: a request for 190 is stored as -170.
    torsion.angle = geometry::wrap_angle_deg(angle);
    return true;
}

}  // namespace atomlist
