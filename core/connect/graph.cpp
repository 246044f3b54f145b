/*
 * Turns bond lists into per-atom neighbour lists and back, walks those lists to find connections
 * and rings, and derives, orients and sorts bond angles. Atom numbers are 1-based, and list a - 1
 * belongs to atom a. The neighbour lists are built first; the walks and the list-based angle
 * builder then work on them. The connection and ring walks mark bonds by turning entries of the
 * caller's own lists negative and restore them before the public call returns, so two calls must
 * not walk the same lists at once.
 */
#include "core/connect/graph.hpp"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <numeric>

#include "core/connect/bonds.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace connect_mod {

namespace {

// Largest number of atoms in the path of ring_walk, which leaves out the starting atom; the
// largest ring found therefore has 12 atoms.
constexpr int kMaxRingDepth = 11;

bool valid(const NeighbourLists& lists, int a) { return a >= 1 && a <= static_cast<int>(lists.size()); }

// The caller must have checked the atom number with valid, as there is no range test here.
CONTAINER_TYPE& of(NeighbourLists& lists, int a) { return lists[static_cast<std::size_t>(a - 1)]; }

// The count and the stored items can differ in length. Entries past the count are ignored, and a
// count beyond the items is cut back to what is there.
int entries(const CONTAINER_TYPE& c) { return std::clamp(c.count, 0, static_cast<int>(c.items.size())); }

using atom_basic::atom_position;

// Padding with blanks makes labels that differ only in trailing blanks compare as equal, up to 25
// characters; longer labels are kept whole.
std::string padded_label(const std::string& s) {
    std::string t = s;
    t.resize(std::max<std::size_t>(t.size(), 25), ' ');
    return t;
}

// Whether a walk along bonds not walked before leads from start to target
// (back to start, when target is start: a ring).  Each bond walked is marked
// by the sign of both its entries; atoms_connected clears the marks.  The
// pending atoms are a stack of their own, so a chain of any length is
// walked in constant call depth.
bool walk_connected(int target, int start, NeighbourLists& lists) {
    struct Frame {
        int atom;
        int next;  // the next entry of its list to try
    };
    std::vector<Frame> stack;
    if (valid(lists, start)) stack.push_back({start, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        CONTAINER_TYPE& c = of(lists, f.atom);
        if (f.next >= entries(c)) {
            stack.pop_back();
            continue;
        }
        const int current = f.atom;
        // The position is advanced before the neighbour is pushed, so the walk resumes with the
        // following entry when it comes back to this atom.
        const int k = f.next++;
        const int b = c.items[static_cast<std::size_t>(k)];
        if (b <= 0) continue;
        // The target is tested before the range check and before marking, so it is recognised even
        // when it has no list of its own.
        if (b == target) return true;
        // Marking bonds rather than atoms lets the walk come back to an atom by another bond,
        // which is how a ring through the start is noticed. The walk still ends, because each step
        // uses up one positive entry.
        c.items[static_cast<std::size_t>(k)] = -b;
        if (!valid(lists, b)) continue;
        CONTAINER_TYPE& back = of(lists, b);
        for (int q = 0; q < entries(back); ++q)
            if (back.items[static_cast<std::size_t>(q)] == current) {
                back.items[static_cast<std::size_t>(q)] = -current;
                break;
            }
        stack.push_back({b, 0});  // f is not used past this point
    }
    return false;
}

// Depth-first search for the shortest way back to target. path holds the atoms after the target in
// walking order, and ring the best path so far, also without the target. In a triangle 1-2-3
// started at 1, path grows to 2, 3; atom 3 then meets the target and ring becomes 2, 3.
void ring_walk(int current, int target, NeighbourLists& lists, std::vector<int>& path, std::vector<int>& ring) {
    if (!valid(lists, current)) return;
    const int d = static_cast<int>(path.size());
    CONTAINER_TYPE& c = of(lists, current);
    for (int k = 0; k < entries(c); ++k) {
        const int next = c.items[static_cast<std::size_t>(k)];
        if (next <= 0) continue;
        if (next == target) {
            if (ring.empty() || d < static_cast<int>(ring.size())) ring = path;
            // Any other neighbour of this atom would lengthen the path before it could close, so
            // no smaller ring can come from here.
            return;
        }
        // A neighbour that cannot lead to a smaller ring is skipped; the
        // other neighbours of this atom are still tried.
        if (d >= kMaxRingDepth || (!ring.empty() && d > static_cast<int>(ring.size())) ||
            std::find(path.begin(), path.end(), next) != path.end())
            continue;
        if (!valid(lists, next)) continue;
        path.push_back(next);
        CONTAINER_TYPE& n = of(lists, next);
        // The way straight back to the current atom is hidden during the descent. Without this,
        // the first neighbour would see the target at once and a single bond would pass for a
        // ring. Every matching entry is hidden, so a bond listed twice does not close a ring
        // either.
        for (int q = 0; q < entries(n); ++q)
            if (n.items[static_cast<std::size_t>(q)] == current) n.items[static_cast<std::size_t>(q)] = -current;
        ring_walk(next, target, lists, path, ring);
        // The entries are restored as soon as the branch is done, because another path may use the
        // same bond in the other direction.
        for (int q = 0; q < entries(n); ++q)
            if (n.items[static_cast<std::size_t>(q)] == -current) n.items[static_cast<std::size_t>(q)] = current;
        path.pop_back();
    }
}

}  // namespace

// Each atom scans the whole bond list, so the cost grows with atoms times bonds. A partner
// numbered above n is still entered in the list of its neighbour, which is why the walks check
// every number before using it as an owner.
void neighbour_lists_from_bonds(int n, const BondList& bonds, NeighbourLists& lists) {
    lists.assign(static_cast<std::size_t>(std::max(n, 0)), CONTAINER_TYPE{});
    for (int i = 1; i <= n; ++i) {
        int m = 0;
        atom_neighbours(bonds, i, lists[static_cast<std::size_t>(i - 1)].items, m);
        lists[static_cast<std::size_t>(i - 1)].count = m;
    }
}

// Like neighbour_lists_from_bonds, but alternative positions of a disordered atom that coincide
// are entered once. Positions are compared as Cartesian coordinates. An atom with a single
// neighbour needs no comparison and keeps it as it is.
void neighbour_lists_disorder(int n, const BondList& bonds, NeighbourLists& lists, const atom_basic::AtomList& atoms) {
    lists.assign(static_cast<std::size_t>(std::max(n, 0)), CONTAINER_TYPE{});
    const int na = static_cast<int>(atoms.size());
    for (int i = 1; i <= n; ++i) {
        std::vector<int> work;
        int m = 0;
        atom_neighbours(bonds, i, work, m);
        CONTAINER_TYPE& c = lists[static_cast<std::size_t>(i - 1)];
        if (m == 1) {
            c.items = work;
            c.count = 1;
            continue;
        }
        for (int k = 0; k < m; ++k) {
            const int g = work[static_cast<std::size_t>(k)];
            if (g < 0) continue;
            container_push(c, g);
            // Only a partly occupied neighbour hides later ones at its position; the occupancy of
            // the later atom plays no part. With neighbours 4, 7, 9, where 4 has occupancy 0.5 and
            // 9 lies within 0.01 of it, the list becomes 4, 7.
            if (g < 1 || g > na || atoms[static_cast<std::size_t>(g - 1)].occupancy >= 1.0f) continue;
            const auto pg = atom_position(atoms[static_cast<std::size_t>(g - 1)]);
            for (int q = k + 1; q < m; ++q) {
                const int h = work[static_cast<std::size_t>(q)];
                if (h < 1 || h > na) continue;
                // The negative number makes the outer loop pass over this neighbour when it gets
                // there.
                if (geometry::dist_cartesian(pg, atom_position(atoms[static_cast<std::size_t>(h - 1)])) < 0.01f)
                    work[static_cast<std::size_t>(q)] = -h;
            }
        }
    }
}

// Appends to the existing lists and enlarges them to the highest atom number in the bonds. Nothing
// checks for entries already present, so adding the same bonds twice doubles them.
void neighbour_lists_add_bonds(NeighbourLists& lists, const BondList& bonds) {
    int h = 0;
    for (const BOND_TYPE& b : bonds) h = std::max({h, b.atom1, b.atom2});
    if (static_cast<int>(lists.size()) < h) lists.resize(static_cast<std::size_t>(h));
    auto add = [&](int owner, int other) {
        if (owner < 1) return;
        CONTAINER_TYPE& c = lists[static_cast<std::size_t>(owner - 1)];
        // Items beyond the count are cut off first; otherwise the new entry would land behind them
        // and the new count would bring them back to life.
        c.items.resize(static_cast<std::size_t>(std::clamp(c.count, 0, static_cast<int>(c.items.size()))));
        c.items.push_back(other);
        c.count = static_cast<int>(c.items.size());
    };
    for (const BOND_TYPE& b : bonds) {
        add(b.atom1, b.atom2);
        add(b.atom2, b.atom1);
    }
}

// Neighbours come in bond-list order, and a bond listed twice yields its partner twice. A bond
// from an atom to itself gives one entry, because the second test is skipped.
void atom_neighbours(const BondList& bonds, int i, std::vector<int>& list, int& m) {
    list.clear();
    for (const BOND_TYPE& b : bonds) {
        if (b.atom1 == i)
            list.push_back(b.atom2);
        else if (b.atom2 == i)
            list.push_back(b.atom1);
    }
    m = static_cast<int>(list.size());
}

void atom_neighbours_with_value(const BondList& bonds, int i, const std::vector<int>& values, int v,
                                std::vector<int>& list, int& m) {
    list.clear();
    // An atom without an entry in values never matches, whatever v is.
    auto value_is = [&](int atom) {
        return atom >= 1 && atom <= static_cast<int>(values.size()) && values[static_cast<std::size_t>(atom - 1)] == v;
    };
    for (const BOND_TYPE& b : bonds) {
        if (b.atom1 == i) {
            if (value_is(b.atom2)) list.push_back(b.atom2);
        } else if (b.atom2 == i) {
            if (value_is(b.atom1)) list.push_back(b.atom1);
        }
    }
    m = static_cast<int>(list.size());
}

void bond_indices_of_atom(const BondList& bonds, int i, std::vector<int>& list, int& m) {
    std::vector<int> found;
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (bonds[k].atom1 == i || bonds[k].atom2 == i) found.push_back(static_cast<int>(k) + 1);
    m = static_cast<int>(found.size());
    // When no bond is found the list keeps its earlier contents, so callers must go by m and not
    // by the size of the list.
    if (m > 0) list = std::move(found);
}

void bonds_from_neighbour_lists(const NeighbourLists& lists, const atom_basic::AtomList& atoms, const Mat3& metric,
                                BondList& bonds, int& m, bool sort, int) {
    const int n = static_cast<int>(lists.size());
    const int na = static_cast<int>(atoms.size());
    // One flag for each ordered pair of atoms, so the memory grows with the square of the number
    // of lists.
    std::vector<bool> seen(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), false);
    BondList out;
    for (int i = 1; i <= n; ++i) {
        const CONTAINER_TYPE& c = lists[static_cast<std::size_t>(i - 1)];
        for (int k = 0; k < entries(c); ++k) {
            const int g = c.items[static_cast<std::size_t>(k)];
            if (g < 1 || g > n) continue;
            const std::size_t gi = static_cast<std::size_t>(g - 1) * n + static_cast<std::size_t>(i - 1);
            // The pair was already written from the other atom's list. Both directions are flagged
            // below, so a bond is written once whether one or both lists name it, with the atom
            // visited first as atom1.
            if (seen[gi]) continue;
            BOND_TYPE b;
            b.atom1 = i;
            b.atom2 = g;
            if (i <= na && g <= na)
                b.length = geometry::dist_metric(atom_position(atoms[static_cast<std::size_t>(i - 1)]),
                                                 atom_position(atoms[static_cast<std::size_t>(g - 1)]), metric);
            b.tolerance = 0.03f;
            out.push_back(b);
            seen[gi] = true;
            seen[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(g - 1)] = true;
        }
    }
    auto label = [&](int a) {
        return (a >= 1 && a <= na) ? atoms[static_cast<std::size_t>(a - 1)].label : std::string();
    };
    if (sort && !out.empty()) {
        // The ends are put in label order before sorting, so the key does not depend on which list
        // named the bond. Labels compare as text: a bond C2 - C10 becomes C10 - C2, with the key
        // C10C2.
        for (BOND_TYPE& b : out)
            if (padded_label(label(b.atom1)) > padded_label(label(b.atom2))) std::swap(b.atom1, b.atom2);
        auto key = [&](const BOND_TYPE& b) {
            std::string k =
                std::string(textutil::trim_right(label(b.atom1))) + std::string(textutil::trim_right(label(b.atom2)));
            // The key has a fixed width of 32 characters, so longer label pairs are cut and
            // compare by their first 32. The stable sort keeps bonds with equal keys in the order
            // they were found.
            k.resize(32, ' ');
            return k;
        };
        std::stable_sort(out.begin(), out.end(), [&](const BOND_TYPE& x, const BOND_TYPE& y) { return key(x) < key(y); });
    }
    m = static_cast<int>(out.size());
    bonds = std::move(out);
}

// visited is both input and output: atoms already in it are not entered, and new ones are appended
// in the order reached. The start is not added here, so a caller that wants it listed first must
// seed it, as bond_in_ring does. The excluded atom is never entered, which blocks every path
// through it and not just one bond.
void reachable_atoms(NeighbourLists& lists, int a, int excluded, std::vector<int>& visited) {
    // Depth first, the pending atoms on a stack of their own (any chain
    // length in constant call depth): (atom, next entry of its list).
    std::vector<std::pair<int, int>> stack;
    if (valid(lists, a)) stack.push_back({a, 0});
    while (!stack.empty()) {
        auto& [atom, next] = stack.back();
        const CONTAINER_TYPE& c = of(lists, atom);
        if (next >= entries(c)) {
            stack.pop_back();
            continue;
        }
        // The increment has to come before the push below, which may move the stack and leave the
        // two references dangling.
        const int g = c.items[static_cast<std::size_t>(next++)];
        if (g == excluded || g <= 0 || std::find(visited.begin(), visited.end(), g) != visited.end()) continue;
        visited.push_back(g);
        if (valid(lists, g)) stack.push_back({g, 0});
    }
}

bool atoms_connected(int i, int j, NeighbourLists& lists) {
    const bool result = walk_connected(j, i, lists);
    // Every stored entry is made positive, whether or not the walk touched it, so a negative entry
    // supplied by the caller does not survive the call.
    for (CONTAINER_TYPE& c : lists)
        for (int& e : c.items) e = std::abs(e);
    return result;
}

// Returns the ring in walking order with a first. A result holding only a means that no ring was
// found within the depth limit.
std::vector<int> smallest_ring(int a, NeighbourLists& lists) {
    std::vector<int> path, ring;
    ring_walk(a, a, lists, path, ring);
    ring.insert(ring.begin(), a);
    return ring;
}

// Each end is spread out with the other end blocked; an atom reached from both sides closes a ring
// over the bond. For bond 1-2 in a triangle 1-2-3 the sets are {1, 3} and {2, 3}, which share 3.
// In a chain 1-2-3 they are {1} and {2, 3}, which share nothing.
bool bond_in_ring(const BOND_TYPE& bond, NeighbourLists& lists) {
    std::vector<int> first{bond.atom1}, second{bond.atom2};
    reachable_atoms(lists, bond.atom1, bond.atom2, first);
    reachable_atoms(lists, bond.atom2, bond.atom1, second);
    for (int x : first)
        if (std::find(second.begin(), second.end(), x) != second.end()) return true;
    return false;
}

// Every consecutive pair of the sequence must be bonded with kind 4 or 5, so atoms 5, 6, 7 need
// both 5-6 and 6-7. A sequence of fewer than two atoms has no pair to fail and gives true, unless
// the bond list is empty.
bool path_on_bond_kinds(const CONTAINER_TYPE& sequence, const BondList& bonds) {
    if (bonds.empty()) return false;
    const int n = entries(sequence);
    for (int k = 0; k + 1 < n; ++k) {
        const int f = find_bond(bonds, sequence.items[static_cast<std::size_t>(k)],
                                sequence.items[static_cast<std::size_t>(k + 1)]);
        if (f == 0) return false;
        const int kind = bonds[static_cast<std::size_t>(f - 1)].kind;
        if (kind != 4 && kind != 5) return false;
    }
    return true;
}

int angle_count(const AngleList& angles) { return static_cast<int>(angles.size()); }
int torsion_count(const TorsionList& torsions) { return static_cast<int>(torsions.size()); }

void build_angle_list(const BondList& bonds, const atom_basic::AtomList& atoms, const Mat3& metric,
                      AngleList& angles, float window_min, float window_max, bool cartesian) {
    // An empty bond list leaves the angles as they were; otherwise they are replaced, even when no
    // angle passes the window.
    if (bonds.empty()) return;
    AngleList out;
    const int na = static_cast<int>(atoms.size());
    auto ok = [na](int a) { return a >= 1 && a <= na; };
    for (std::size_t i = 0; i + 1 < bonds.size(); ++i) {
        for (std::size_t k = i + 1; k < bonds.size(); ++k) {
            const int e = bonds[i].atom1, f = bonds[i].atom2, g = bonds[k].atom1, h = bonds[k].atom2;
            // v is the atom the two bonds share, x and y their other ends. Bonds 1-2 and 2-3 match
            // in the third case and give v = 2, x = 1, y = 3.
            int v, x, y;
            if (e == g) { v = e; x = f; y = h; }
            else if (e == h) { v = e; x = f; y = g; }
            else if (f == g) { v = f; x = e; y = h; }
            else if (f == h) { v = f; x = e; y = g; }
            else continue;
            if (!ok(v) || !ok(x) || !ok(y)) continue;
            const auto px = atom_position(atoms[static_cast<std::size_t>(x - 1)]);
            const auto pv = atom_position(atoms[static_cast<std::size_t>(v - 1)]);
            const auto py = atom_position(atoms[static_cast<std::size_t>(y - 1)]);
            const float rad = cartesian ? geometry::angle_cartesian(px, pv, py) : geometry::angle_metric(px, pv, py, metric);
            const float deg = rad * numutil::kRadToDegShort<float>;
            // Both ends of the window are exclusive and in degrees, so an angle exactly on a limit
            // is left out.
            if (window_min < deg && deg < window_max) out.push_back({x, v, y, deg, 3.0f});
        }
    }
    angles = std::move(out);
}

void angles_resize(AngleList& angles, int n, bool keep) { arrayutil::resize_keep(angles, n, keep); }

void torsions_resize(TorsionList& torsions, int n, bool keep) { arrayutil::resize_keep(torsions, n, keep); }

void torsions_allocate(TorsionList& torsions, int n) { arrayutil::alloc_fill(torsions, n); }

// Every pair of entries in a list gives one angle at the owner of that list, so four neighbours
// give six. There is no window here: an angle with an atom outside the atom list is still
// recorded, with the value 0.
void angles_from_neighbour_lists(const NeighbourLists& lists, const atom_basic::AtomList& atoms, const Mat3& metric,
                                 AngleList& angles, int& m, bool sort) {
    AngleList out;
    const int na = static_cast<int>(atoms.size());
    auto ok = [na](int a) { return a >= 1 && a <= na; };
    for (std::size_t t = 0; t < lists.size(); ++t) {
        const CONTAINER_TYPE& c = lists[t];
        const int n = entries(c);
        const int vt = static_cast<int>(t) + 1;
        for (int k = 0; k + 1 < n; ++k)
            for (int l = k + 1; l < n; ++l) {
                const int a = c.items[static_cast<std::size_t>(k)], b = c.items[static_cast<std::size_t>(l)];
                float deg = 0.0f;
                if (ok(a) && ok(b) && ok(vt))
                    deg = geometry::angle_metric(atom_position(atoms[static_cast<std::size_t>(a - 1)]),
                                                 atom_position(atoms[static_cast<std::size_t>(vt - 1)]),
                                                 atom_position(atoms[static_cast<std::size_t>(b - 1)]), metric) *
                          numutil::kRadToDegShort<float>;
                out.push_back({a, vt, b, deg, 3.0f});
            }
    }
    auto label = [&](int a) { return ok(a) ? atoms[static_cast<std::size_t>(a - 1)].label : std::string(); };
    if (sort && !out.empty()) {
        for (angle_record& r : out)
            if (padded_label(label(r.atom1)) > padded_label(label(r.atom3))) std::swap(r.atom1, r.atom3);
        auto key = [&](const angle_record& r) {
            std::string k = std::string(textutil::trim_right(label(r.atom1))) +
                            std::string(textutil::trim_right(label(r.atom2))) +
                            std::string(textutil::trim_right(label(r.atom3)));
            k.resize(48, ' ');
            return k;
        };
        std::stable_sort(out.begin(), out.end(),
                         [&](const angle_record& x, const angle_record& y) { return key(x) < key(y); });
    }
    m = static_cast<int>(out.size());
    angles = std::move(out);
}

// Recalculates only the angles whose vertex is k. Angles in which k is an end keep their old
// value, so after moving an atom the vertices next to it need their own call.
void update_angles_at_atom(int k, const atom_basic::AtomList& atoms, AngleList& angles, const Mat3& metric) {
    const int na = static_cast<int>(atoms.size());
    auto ok = [na](int a) { return a >= 1 && a <= na; };
    for (angle_record& r : angles)
        if (r.atom2 == k && ok(k) && ok(r.atom1) && ok(r.atom3))
            r.angle = geometry::angle_metric(atom_position(atoms[static_cast<std::size_t>(r.atom1 - 1)]),
                                             atom_position(atoms[static_cast<std::size_t>(k - 1)]),
                                             atom_position(atoms[static_cast<std::size_t>(r.atom3 - 1)]), metric) *
                      numutil::kRadToDegShort<float>;
}

namespace {
int z_of(const atom_basic::AtomList& atoms, int a) {
    return (a >= 1 && a <= static_cast<int>(atoms.size()))
               ? atom_basic::atom_element_number(atoms[static_cast<std::size_t>(a - 1)])
               : 0;
}
int ref_of(const atom_basic::AtomList& atoms, int a) {
    // angles_split_duplicates marks an angle by making atom1 negative; the sign is dropped so that
    // marked records can be looked up too.
    a = std::abs(a);
    return (a >= 1 && a <= static_cast<int>(atoms.size())) ? atoms[static_cast<std::size_t>(a - 1)].source_atom : 0;
}
}  // namespace

void angles_orient_by_element(const atom_basic::AtomList& atoms, AngleList& angles) {
    for (angle_record& r : angles)
        if (!elements::element_class_compare(z_of(atoms, r.atom1), z_of(atoms, r.atom3))) std::swap(r.atom1, r.atom3);
}

void torsions_orient_by_element(const atom_basic::AtomList& atoms, TorsionList& torsions) {
    for (TORSION_TYPE& t : torsions) {
        const int z2 = z_of(atoms, t.t2), z3 = z_of(atoms, t.t3);
        // The two middle atoms decide the direction, and the end atoms are consulted only when the
        // middle ones are the same element.
        const bool keep = z2 != z3 ? elements::element_class_compare(z2, z3)
                                   : elements::element_class_compare(z_of(atoms, t.t1), z_of(atoms, t.t4));
        if (!keep) {
            std::swap(t.t1, t.t4);
            // Both pairs are exchanged together, turning 1-2-3-4 into 4-3-2-1. The reversed
            // sequence has the same torsion angle, so the stored value needs no change.
            std::swap(t.t2, t.t3);
        }
    }
}

// Marks angles that repeat an earlier one by symmetry and has them moved to the end. Two angles
// match when their atoms have the same source atoms, with the ends in either order, and their
// values differ by at most 0.1 degrees. If atoms 11, 12, 13 have sources 1, 2, 3 and atoms 1 to 3
// name themselves, 12-11-13 at 109.50 repeats 3-1-2 at 109.45.
void angles_split_duplicates(const atom_basic::AtomList& atoms, AngleList& angles, int& m) {
    int f = 0;
    for (const auto& a : atoms) f = std::max(f, a.source_atom);
    bool marked = false;
    for (std::size_t j = 1; j < angles.size(); ++j) {
        angle_record& aj = angles[j];
        // An angle whose atoms are all numbered up to the largest source number is never marked,
        // even if it matches an earlier one.
        if (std::max({std::abs(aj.atom1), aj.atom2, aj.atom3}) <= f) continue;
        for (std::size_t k = 0; k < j; ++k) {
            const angle_record& ak = angles[k];
            // Marked angles do not serve as references, so each angle is measured against one that
            // is kept and small differences cannot add up along a series.
            if (ak.atom1 < 0) continue;
            const int e1 = ref_of(atoms, ak.atom1), e3 = ref_of(atoms, ak.atom3);
            const int g1 = ref_of(atoms, aj.atom1), g3 = ref_of(atoms, aj.atom3);
            if (ref_of(atoms, ak.atom2) == ref_of(atoms, aj.atom2) &&
                ((e1 == g1 && e3 == g3) || (e1 == g3 && e3 == g1)) && std::fabs(ak.angle - aj.angle) <= 0.1f) {
                aj.atom1 = -aj.atom1;
                marked = true;
                break;
            }
        }
    }
    m = angle_count(angles);
    if (marked) m = move_marked_last(angles);
}

std::vector<int> angles_of_bond(const AngleList& angles, int i, int j) {
    std::vector<int> out;
    for (std::size_t k = 0; k < angles.size(); ++k)
        if (angle_arm_of_bond(angles[k], i, j) > 0) out.push_back(static_cast<int>(k) + 1);
    return out;
}

// Arm 1 is the side atom1 - atom2 and arm 2 the side atom2 - atom3, in either direction. For the
// angle 4-7-9, bond 7-4 gives 1 and bond 9-7 gives 2, while 4 and 9 give 0 because they are only
// the ends.
int angle_arm_of_bond(const angle_record& a, int i, int j) {
    if ((a.atom1 == i && a.atom2 == j) || (a.atom1 == j && a.atom2 == i)) return 1;
    if ((a.atom2 == i && a.atom3 == j) || (a.atom2 == j && a.atom3 == i)) return 2;
    return 0;
}

bool torsion_bonded(int a, int b, int c, int d, const BondList& bonds) {
    return find_bond(bonds, a, b) > 0 && find_bond(bonds, b, c) > 0 && find_bond(bonds, c, d) > 0;
}

}  // namespace connect_mod
