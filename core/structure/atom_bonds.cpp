/*
 * Finds bonds from interatomic distances and thins them out by the angles they form. A replaceable
 * table reader supplies up to three distance windows for an element pair, and covalent radii stand
 * in where the windows give no answer. The main search collects element numbers, picks its pairs
 * by a full scan or a box grid, tests each with the same pair function, and then may pass the
 * bonds to the angle-based removal. Both ways of picking pairs must offer the same partners in the
 * same order. Atom numbers in bonds and angles count from 1, and 0 means no bond or a settled
 * angle.
 */
#include "core/structure/atom_bonds.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/connect/bonds.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

namespace {

// Shared by all window lookups in the process. It has to be set before a search, otherwise
// bond_windows returns default windows.
BondTableReader table_reader = nullptr;

using atom_basic::atom_position;

// Index 0 is refused too, so an unknown element contributes a radius of 0.
float element_radius(int z) {
    if (z < 1 || z >= static_cast<int>(elements::element_table.size())) return 0.0f;
    return elements::element_table[std::size_t(z)].radius;
}

float radius_sum(int z1, int z2) { return element_radius(z1) + element_radius(z2); }

bool beyond_table(int z) { return z <= 0 || z > elements::element_count; }

std::string trimmed_label(const ATOM_TYPE& a) { return std::string(textutil::trim_both(a.label)); }

// Both ends are included. A negative lo and a positive hi widen the window: 1.40 to 1.60 with
// offsets -0.05 and 0.10 accepts 1.35 to 1.70.
bool in_window(float d, const BondWindow& w, float lo = 0.0f, float hi = 0.0f) {
    return w.dmin + lo <= d && d <= w.dmax + hi;
}

}  // namespace

// ------------------------------------------------------------ THE BOND-DISTANCE TABLE
void set_bond_table_reader(BondTableReader reader) { table_reader = reader; }

BondWindows bond_windows(int z1, int z2) { return table_reader ? table_reader(z1, z2) : BondWindows{}; }

// Tries each pair of bonds and keeps those with a common atom, which becomes the vertex c. Bonds
// 1-2 and 2-3 meet in the third case, giving c = 2, a = 1, b = 3. Both limits are exclusive, so an
// angle of exactly 0 is listed only with a negative lower limit.
std::vector<ANGLE_RECORD> build_angle_list(const BondList& bonds, const AtomList& atoms, float lower, float upper) {
    std::vector<ANGLE_RECORD> out;
    const int n = static_cast<int>(atoms.size());
    auto valid = [n](int k) { return k >= 1 && k <= n; };
    for (std::size_t i = 0; i < bonds.size(); ++i)
        for (std::size_t j = i + 1; j < bonds.size(); ++j) {
            const BOND_TYPE& p = bonds[i];
            const BOND_TYPE& q = bonds[j];
            int c = 0, a = 0, b = 0;
            if (p.atom1 == q.atom1) { c = p.atom1; a = p.atom2; b = q.atom2; }
            else if (p.atom1 == q.atom2) { c = p.atom1; a = p.atom2; b = q.atom1; }
            else if (p.atom2 == q.atom1) { c = p.atom2; a = p.atom1; b = q.atom2; }
            else if (p.atom2 == q.atom2) { c = p.atom2; a = p.atom1; b = q.atom1; }
            else continue;
            // Bonds may name atoms outside the list; this must come before the positions are
            // looked up.
            if (!valid(a) || !valid(b) || !valid(c)) continue;
            const float angle = geometry::angle_cartesian(atom_position(atoms[std::size_t(a - 1)]),
                                                          atom_position(atoms[std::size_t(c - 1)]),
                                                          atom_position(atoms[std::size_t(b - 1)])) *
                                unit_cell::kRadToDegShortF;
            if (lower < angle && angle < upper) out.push_back({a, c, b, angle, 3.0f});
        }
    return out;
}

// ------------------------------------------------------------ PAIR DISTANCE LIMITS
PairDistance pair_distance_info(const ATOM_TYPE& atom1, const ATOM_TYPE& atom2) {
    PairDistance r;
    const int z1 = atom_basic::atom_element_number(atom1), z2 = atom_basic::atom_element_number(atom2);
    r.distance = geometry::dist_cartesian(atom_position(atom1), atom_position(atom2));
    // Starts above any expected deviation. Where windows overlap, the one with the nearest
    // midpoint wins: distance 1.49 lies in 1.48 to 1.60 (midpoint 1.54, off by 0.05) and in 1.30
    // to 1.50 (midpoint 1.40, off by 0.09), so the first is chosen.
    float best = 100.0f;
    if (z1 != 0 && z2 != 0) {
        const BondWindows w = bond_windows(z1, z2);
        for (int k = 0; k < 3; ++k) {
            // Windows are taken as filled from the front; the first one without a positive dmax
            // ends the search.
            if (!(w[std::size_t(k)].dmax > 0.0f)) break;
            const float ideal = (w[std::size_t(k)].dmin + w[std::size_t(k)].dmax) / 2.0f;
            const float dev = std::fabs(ideal - r.distance);
            if (in_window(r.distance, w[std::size_t(k)]) && dev < best) {
                best = dev;
                r.order = k + 1;
                r.ideal = ideal;
                r.deviation = dev;
            }
        }
    }
    // Outside all windows the radius sum serves as the ideal length, but deviation is not computed
    // and keeps its initial value.
    if (r.order == 0) r.ideal = radius_sum(z1, z2);
    return r;
}

float typical_bond_length_z(int z1, int z2) {
    if (beyond_table(z1) || beyond_table(z2)) return 0.0f;
    const BondWindows w = bond_windows(z1, z2);
    // Only the first window counts here. A midpoint of 0 is read as no entry and the radius sum is
    // returned instead.
    const float t = (w[0].dmin + w[0].dmax) / 2.0f;
    return t != 0.0f ? t : radius_sum(z1, z2);
}

float typical_bond_length(const ATOM_TYPE& atom1, const ATOM_TYPE& atom2) {
    return typical_bond_length_z(atom_basic::atom_element_number(atom1), atom_basic::atom_element_number(atom2));
}

float max_bond_distance_z(int z1, int z2) {
    if (beyond_table(z1) || beyond_table(z2)) return 0.0f;
    const BondWindows w = bond_windows(z1, z2);
    // Without a first window the limit is the radius sum plus a margin of 0.4, so radii of 0.7 and
    // 0.7 give 1.8.
    if (!(w[0].dmax > 0.0f)) return radius_sum(z1, z2) + 0.4f;
    float r = w[0].dmax;
    if (w[1].dmax > 0.0f) {
        r = std::max(r, w[1].dmax);
        if (w[2].dmax > 0.0f) r = std::max(r, w[2].dmax);
    }
    return r;
}

float min_bond_distance_z(int z1, int z2) {
    if (beyond_table(z1) || beyond_table(z2)) return 0.0f;
    const BondWindows w = bond_windows(z1, z2);
    if (!(w[0].dmin > 0.0f)) return radius_sum(z1, z2) - 0.4f;
    float r = w[0].dmin;
    // Whether a later window exists is judged by its dmax, as in the maximum, although it is dmin
    // that is compared.
    if (w[1].dmax > 0.0f) {
        r = std::min(r, w[1].dmin);
        if (w[2].dmax > 0.0f) r = std::min(r, w[2].dmin);
    }
    return r;
}

// Lists pairs whose distance lies within tolerance of the given length, independent of the window
// table. Distances come from the metric tensor, so positions are read as fractional coordinates,
// whereas bond_between takes them as Cartesian.
void bonds_of_length(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, float length, BondList& bonds,
                     float tolerance, std::optional<int> z1, std::optional<int> z2) {
    bonds.clear();
    const int n = static_cast<int>(atoms.size());
    if (n < 2) return;
    bool filter = true;
    int f1 = 0, f2 = 0;
    // A single given element applies to both ends: z1 = 6 alone keeps only pairs of element 6 with
    // itself.
    if (z1) { f1 = *z1; f2 = z2 ? *z2 : *z1; }
    else if (z2) { f1 = f2 = *z2; }
    else filter = false;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (filter) {
                const int a = atom_basic::atom_element_number(atoms[std::size_t(i)]);
                const int b = atom_basic::atom_element_number(atoms[std::size_t(j)]);
                if (!((a == f1 && b == f2) || (a == f2 && b == f1))) continue;
            }
            const float d =
                geometry::dist_metric(atom_position(atoms[std::size_t(i)]), atom_position(atoms[std::size_t(j)]), g);
            if (std::fabs(d - length) <= tolerance) bonds.push_back({i + 1, j + 1, d, 0.03f, 0});
        }
}

// ------------------------------------------------------------ BOND SEARCH
BOND_TYPE bond_between(int i, int j, const ATOM_TYPE& atom_i, const ATOM_TYPE& atom_j, int z_i, int z_j,
                       float lower_offset, float upper_offset, bool use_radii) {
    // atom1 = 0 is the answer for no bond, and callers test it before storing the result.
    BOND_TYPE bond{0, 0, 0.0f, 0.3f, 1};
    const BondWindows w = bond_windows(z_i, z_j);
    bool have_d = false;
    float d = 0.0f;
    // The distance is computed only once a window or the radius rule needs it. Any matching window
    // gives the same record, so which of the three matched is not passed on.
    if (w[0].dmax > 0.0f) {
        d = geometry::dist_cartesian(atom_position(atom_i), atom_position(atom_j));
        have_d = true;
        if (in_window(d, w[0], lower_offset, upper_offset)) {
            bond = {i, j, d, 0.3f, 1};
        } else if (w[1].dmax > 0.0f) {
            if (in_window(d, w[1], lower_offset, upper_offset)) bond = {i, j, d, 0.3f, 1};
            if (w[2].dmax > 0.0f && in_window(d, w[2], lower_offset, upper_offset)) bond = {i, j, d, 0.3f, 1};
        }
    }
    // The radius rule also applies when windows exist but none matched. It ignores the offsets and
    // excludes its ends: a radius sum of 1.50 accepts distances between 1.23 and 1.77.
    if (use_radii && bond.atom1 == 0) {
        if (!have_d) d = geometry::dist_cartesian(atom_position(atom_i), atom_position(atom_j));
        const float s = radius_sum(z_i, z_j);
        if (0.82f * s < d && d < 1.18f * s) bond = {i, j, d, 0.3f, 1};
    }
    return bond;
}

namespace {

// The distinct elements of `z` but 0, ascending.
std::vector<int> present_elements(const std::vector<int>& z) {
    std::vector<int> present;
    for (int e : z)
        if (e != 0) present.push_back(e);
    // std::unique drops only adjacent repeats, hence the sort before it.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    return present;
}

// Items 0 .. key.size() - 1 by key (0 .. keys - 1; a negative key leaves
// its item out), in increasing order within a key: key k holds
// items[start[k] .. start[k + 1]), where `start` is returned.  The items
// are stored as `item + base`.
std::vector<int> counting_sort(const std::vector<int>& key, std::size_t keys, std::vector<int>& items, int base = 1) {
    // Keys {1, -1, 0, 1} with two keys and base 1 give start = {0, 1, 3} and items = {3, 1, 4}:
    // key 0 holds item 3, key 1 holds items 1 and 4, and the second item is left out.
    std::vector<int> start(keys + 1, 0);
    for (const int k : key)
        if (k >= 0) ++start[std::size_t(k) + 1];
    for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    items.assign(std::size_t(start[keys]), 0);
    // A separate write position for each key; advancing start itself would destroy the bounds that
    // are returned.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] >= 0) items[std::size_t(fill[std::size_t(key[i])]++)] = int(i) + base;
    return start;
}

// The farthest any pair of the present elements can bond: the widest window
// of each element pair (both orders, the upper offset added) and, with the
// radius rule, 1.18 times the radius sum.  0 when no pair can bond.
float bonding_reach(const std::vector<int>& z, const BondSearchOptions& o) {
    // Must never be smaller than a distance bond_between accepts, or the grid loses bonds without
    // notice. A change to the acceptance rules there needs the same change here; a reach that is
    // too large only costs time.
    const std::vector<int> present = present_elements(z);
    float reach = 0.0f;
    for (int a : present)
        for (int b : present) {
            // Both orders are asked because the table reader need not be symmetrical.
            const BondWindows w = bond_windows(a, b);
            if (w[0].dmax > 0.0f)
                for (const BondWindow& k : w)
                    if (k.dmax > 0.0f) reach = std::max(reach, k.dmax + o.upper_offset);
            if (o.use_radii) reach = std::max(reach, 1.18f * radius_sum(a, b));
        }
    return reach;
}

// Whether two atoms at one position can bond: a window (its lower offset
// added) or the radius rule that reaches down to a distance of 0.
bool coincident_atoms_bond(const std::vector<int>& z, const BondSearchOptions& o) {
    const std::vector<int> present = present_elements(z);
    for (int a : present)
        for (int b : present) {
            // Only windows are examined: the radius rule requires 0.82 * s < d, which cannot hold
            // at d = 0 for a sum s of 0 or more.
            const BondWindows w = bond_windows(a, b);
            if (w[0].dmax > 0.0f)
                for (const BondWindow& k : w)
                    if (k.dmax > 0.0f && in_window(0.0f, k, o.lower_offset, o.upper_offset)) return true;
        }
    return false;
}

// Candidate partners of every atom that can bond (element known, position
// finite): the atoms within `reach` of it, and a few farther ones.  Atoms
// at one position (the rows of a site shared by many atoms) are filed as
// one entry, and an atom's own position is passed over when no window lets
// two atoms bond at a distance of 0: a site of thousands of atoms then
// costs its atoms, not their pairs.  The positions are filed into boxes at
// least `reach` wide laid over the atoms, so that every partner lies in
// one of the 27 boxes around an atom's own; a box is an offset into one
// list (four bytes a box), however many boxes a sparse structure has.
class PairCandidates {
public:
    PairCandidates(const AtomList& atoms, const std::vector<int>& z, float reach, bool coincident_bond)
        : spot_of_(atoms.size(), -1), coincident_bond_(coincident_bond) {
        // The atoms that can bond, grouped by position, each position
        // numbered in the order of its first atom.
        std::vector<std::array<float, 3>> where;
        std::unordered_map<std::array<float, 3>, int, PositionHash> spot_at;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const Vec3 p = atom_position(atoms[i]);
            // Excluded atoms keep -1 in spot_of_. Infinite or NaN coordinates would make the
            // extents and box numbers below meaningless.
            if (z[i] == 0 || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            // +0.0f folds -0 into 0: one position, one spot.
            const std::array<float, 3> key{p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
            // try_emplace leaves an existing entry alone and returns it, so a later atom at the
            // same position gets the number already given out.
            const auto [it, added] = spot_at.try_emplace(key, int(where.size()));
            if (added) where.push_back(key);
            spot_of_[i] = it->second;
        }
        const std::size_t spots = where.size();
        spot_start_ = counting_sort(spot_of_, spots, spot_atoms_);
        // No boxes are built then; of() does not touch them, as every atom still has -1.
        if (spots == 0) return;

        // A little wider than the reach: the windows are compared in single
        // precision.
        const double cutoff = double(std::max(reach, 0.0f)) * 1.001 + 1.0e-3;
        // Each axis is divided separately. The cutoff stays above 0 even for a reach of 0, so the
        // division below is defined.
        for (int k = 0; k < 3; ++k) {
            double lo = where[0][std::size_t(k)], hi = lo;
            for (const auto& p : where) {
                lo = std::min(lo, double(p[std::size_t(k)]));
                hi = std::max(hi, double(p[std::size_t(k)]));
            }
            // Rounding down keeps a box at least one cutoff wide: an extent of 10 with a cutoff of
            // 3 gives 3 boxes of about 3.33.
            const double boxes = std::floor((hi - lo) / cutoff);
            // The cap is checked while the number is still a double, since a very large extent
            // would not fit an int. Fewer boxes are wider ones, so neighbouring boxes still cover
            // the reach.
            dims_[std::size_t(k)] = boxes >= kMaxBoxesPerAxis ? kMaxBoxesPerAxis : std::max(1, int(boxes));
            lo_[std::size_t(k)] = lo;
            // If all positions agree along an axis the scale is 0, which puts them in box 0
            // without dividing by zero.
            scale_[std::size_t(k)] = hi > lo ? double(dims_[std::size_t(k)]) / (hi - lo) : 0.0;
        }
        // Spots filed by box: box b holds box_spots_[box_start_[b] .. box_start_[b + 1]).
        const std::size_t n_boxes = std::size_t(dims_[0]) * std::size_t(dims_[1]) * std::size_t(dims_[2]);
        box_of_spot_.resize(spots);
        std::vector<int> box_index(spots);
        for (std::size_t s = 0; s < spots; ++s) {
            box_of_spot_[s] = box_of(where[s]);
            box_index[s] = int(index(box_of_spot_[s]));
        }
        // Base 0, because box_spots_ holds position numbers that serve directly as indices, while
        // spot_atoms_ holds atom numbers from 1.
        box_start_ = counting_sort(box_index, n_boxes, box_spots_, 0);
    }

    // The candidates of atom i (0-based) that `take` accepts, as 1-based
    // atom numbers in increasing order; empty for an atom that cannot bond.
    template <class Take>
    const std::vector<int>& of(int i, Take&& take) {
        // The result buffer is reused, so the returned reference is valid only until the next call
        // changes it; finish with one atom before asking for another.
        found_.clear();
        const int self = spot_of_[std::size_t(i)];
        if (self < 0) return found_;
        const std::array<int, 3> c = box_of_spot_[std::size_t(self)];
        // Neighbour boxes are cut off at the edges of the grid and do not wrap around, so no
        // periodic images are considered.
        const auto from = [&](int k) { return std::max(c[std::size_t(k)] - 1, 0); };
        const auto to = [&](int k) { return std::min(c[std::size_t(k)] + 1, dims_[std::size_t(k)] - 1); };
        for (int u = from(0); u <= to(0); ++u)
            for (int v = from(1); v <= to(1); ++v)
                for (int w = from(2); w <= to(2); ++w) {
                    const std::size_t b = index({u, v, w});
                    for (int m = box_start_[b]; m < box_start_[b + 1]; ++m) {
                        const int s = box_spots_[std::size_t(m)];
                        // This passes over the atom itself along with its companions at the
                        // position. When coincident bonds are possible the atom itself is offered
                        // as well, and take has to refuse it.
                        if (s == self && !coincident_bond_) continue;
                        for (int a = spot_start_[std::size_t(s)]; a < spot_start_[std::size_t(s) + 1]; ++a) {
                            const int j = spot_atoms_[std::size_t(a)];
                            if (take(j)) found_.push_back(j);
                        }
                    }
                }
        // Boxes are visited in spatial order; sorting restores the order of the plain scan, so the
        // bond list does not depend on the search method.
        std::sort(found_.begin(), found_.end());
        return found_;
    }

private:
    struct PositionHash {
        std::size_t operator()(const std::array<float, 3>& p) const {
            std::size_t h = 0;
            for (const float x : p) h = h * 1000003u ^ std::hash<float>{}(x);
            return h;
        }
    };
    // Limits the grid to 64 * 64 * 64 = 262144 boxes, which bounds the memory and lets a box
    // number fit an int.
    static constexpr int kMaxBoxesPerAxis = 64;

    std::array<int, 3> box_of(const std::array<float, 3>& p) const {
        std::array<int, 3> b{};
        for (std::size_t k = 0; k < 3; ++k)
            b[k] = std::clamp(int(std::floor((double(p[k]) - lo_[k]) * scale_[k])), 0, dims_[k] - 1);
        return b;
    }
    // The first axis varies fastest. The product is formed in std::size_t to match the box count
    // in the constructor.
    std::size_t index(const std::array<int, 3>& b) const {
        return std::size_t(b[0]) +
               std::size_t(dims_[0]) * (std::size_t(b[1]) + std::size_t(dims_[1]) * std::size_t(b[2]));
    }

    std::vector<int> spot_of_;     // atom (0-based) -> its position, -1 when it cannot bond
    std::vector<int> spot_start_;  // the atoms of position s: spot_atoms_[spot_start_[s] .. spot_start_[s + 1])
    std::vector<int> spot_atoms_;  // 1-based atom numbers, increasing within a position
    // Indexed by position number, like spot_start_.
    std::vector<std::array<int, 3>> box_of_spot_;
    std::vector<int> box_start_, box_spots_;
    std::array<int, 3> dims_{1, 1, 1};
    std::array<double, 3> lo_{}, scale_{};
    bool coincident_bond_ = false;
    std::vector<int> found_;
};

// Below this many atoms every pair is tested: the grid costs more than it saves.
constexpr int kGridFromAtoms = 64;

}  // namespace

// Gathers the element numbers once, sets up the pair source, and then lets the subset and mode
// decide which partners each atom is offered. All routes end in the same test, so a new mode needs
// only another filter.
void search_bonds_by_table(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds,
                           const BondSearchOptions& o) {
    const int n = static_cast<int>(atoms.size());
    if (n < 2) return;
    std::vector<int> z(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) z[std::size_t(i)] = atom_basic::atom_element_number(atoms[std::size_t(i)]);
    bonds.clear();
    bonds.reserve(static_cast<std::size_t>(n));
    auto test = [&](int i, int j) {  // 1-based, i becomes atom1
        const int zi = z[std::size_t(i - 1)], zj = z[std::size_t(j - 1)];
        // Element 0 never bonds; the grid leaves such atoms out too, which keeps both methods in
        // agreement.
        if (zi == 0 || zj == 0) return;
        const BOND_TYPE b = bond_between(i, j, atoms[std::size_t(i - 1)], atoms[std::size_t(j - 1)], zi, zj,
                                         o.lower_offset, o.upper_offset, o.use_radii);
        if (b.atom1 > 0) bonds.push_back(b);
    };
    auto valid = [n](int k) { return k >= 1 && k <= n; };
    // The automatic choice turns to the grid from 64 atoms on; asking for box_grid uses it at any
    // size.
    const bool grid = o.pairs == PairSearch::box_grid || (o.pairs == PairSearch::automatic && n >= kGridFromAtoms);
    std::optional<PairCandidates> near;
    // Reach and coincidence are derived from the same elements and options that the test uses;
    // other values could make the grid skip pairs that would bond.
    if (grid) near.emplace(atoms, z, bonding_reach(z, o), coincident_atoms_bond(z, o));
    // Every j of 1..n that `take` accepts, in increasing order, is tested with i.
    auto test_partners = [&](int i, auto&& take) {
        if (near) {
            for (int j : near->of(i - 1, take)) test(i, j);
        } else {
            for (int j = 1; j <= n; ++j)
                if (take(j)) test(i, j);
        }
    };
    if (!o.subset) {
        // Requiring j > i offers each pair once and makes the lower number atom1.
        for (int i = 1; i < n; ++i) test_partners(i, [i](int j) { return j > i; });
    } else {
        const std::vector<int>& s = *o.subset;
        // The first position of every atom number in the subset (s.size() when absent).
        std::vector<std::size_t> first(static_cast<std::size_t>(n) + 1, s.size());
        // Running backwards lets the earliest position overwrite later ones: the subset {5, 3, 5}
        // gives first[5] = 0. The test with p-- ends correctly at 0 for an unsigned index.
        for (std::size_t p = s.size(); p-- > 0;)
            if (valid(s[p])) first[std::size_t(s[p])] = p;
        if (o.mode == 1) {
            // Mode 1 offers pairs with at least one atom in the subset. For {4, 2}, atom 4 is
            // tested with all others and atom 2 with all but 4 and itself, so 2-4 is not tested
            // twice. Atoms outside the subset pass because their first position is s.size().
            for (std::size_t p = 0; p < s.size(); ++p) {
                if (!valid(s[p])) continue;
                test_partners(s[p], [&](int j) { return first[std::size_t(j)] > p; });
            }
        } else if (o.mode == 2) {
            // Mode 2 keeps only partners outside the subset, so bonds within it are not looked
            // for.
            for (int a : s) {
                if (!valid(a)) continue;
                test_partners(a, [&](int j) { return first[std::size_t(j)] == s.size(); });
            }
        } else if (o.mode == 3) {
            // In mode 3 the subset holds a group number for each atom instead of atom numbers.
            // With {1, 1, 2}, the pair 1-2 is tested but 1-3 and 2-3 are not. Atoms past its end
            // have group 0, and a group below 1 may bond with any group.
            auto group = [&](int k) { return std::size_t(k - 1) < s.size() ? s[std::size_t(k - 1)] : 0; };
            for (int i = 1; i < n; ++i)
                test_partners(i, [&](int j) { return j > i && (group(i) < 1 || group(j) < 1 || group(i) == group(j)); });
        }
    }
    bonds.shrink_to_fit();
    // Angles need pairs of bonds, so this has to wait until the list is complete.
    if (!bonds.empty() && o.angle_check) remove_bonds_by_angle(atoms, cell, bonds, o.angle_limit, o.report);
}

void search_bonds_between_lists(const AtomList& a, const AtomList& b, BondList& bonds, bool use_radii) {
    if (a.empty() || b.empty()) return;
    bonds.clear();
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) {
            const int zi = atom_basic::atom_element_number(a[i]), zj = atom_basic::atom_element_number(b[j]);
            if (zi == 0 || zj == 0) continue;
            // atom1 numbers an atom of a and atom2 one of b. The two count separately, so these
            // bonds must not go to functions that look up both ends in one list.
            const BOND_TYPE bd = bond_between(int(i) + 1, int(j) + 1, a[i], b[j], zi, zj, 0.0f, 0.0f, use_radii);
            if (bd.atom1 > 0) bonds.push_back(bd);
        }
}

void report_deleted_bond(const AtomList& atoms, int i, int j, const ANGLE_RECORD& angle, std::ostream& out) {
    const int n = static_cast<int>(atoms.size());
    auto label = [&](int k) {
        // A negated number is still resolved to its atom; one outside the list prints as empty
        // text.
        k = std::abs(k);
        return k >= 1 && k <= n ? trimmed_label(atoms[std::size_t(k - 1)]) : std::string();
    };
    const std::string value = numfmt::fixed_text(angle.angle, 2);
    out << "  Bond " << label(i) << "-" << label(j) << " was deleted because the angle " << label(angle.a) << "-"
        << label(angle.c) << "-" << label(angle.b) << " is " << value << "\n";
}

// Settles the angles below the limit in stages, from the most specific rule to a general one. A
// settled angle gets a = 0 and stays in the vector, so indices and references remain valid
// throughout and later stages skip it. The order matters, because each stage sees only what the
// previous ones left.
void remove_bonds_by_angle(const AtomList& atoms, const unit_cell::CELL_TYPE& /*cell*/, BondList& bonds,
                           float angle_limit, std::ostream* report) {
    // The lower limit of -1 lets angles of exactly 0 through the exclusive comparison.
    std::vector<ANGLE_RECORD> angles = build_angle_list(bonds, atoms, -1.0f, angle_limit);
    const int n = static_cast<int>(atoms.size());
    auto atom = [&](int k) -> const ATOM_TYPE& { return atoms[std::size_t(k - 1)]; };
    auto metal = [&](int k) { return k >= 1 && k <= n && !is_non_metal(atom_basic::atom_element_number(atom(k))); };
    auto live = [](const ANGLE_RECORD& r) { return r.a != 0; };
    // An arm may be stored in either direction and on either side of the vertex, hence four
    // comparisons for each angle.
    auto consume_arms = [&](int i, int j) {  // every angle with bond i-j as one arm
        for (auto& r : angles) {
            if (!live(r)) continue;
            const bool arm1 = (r.a == i && r.c == j) || (r.a == j && r.c == i);
            const bool arm2 = (r.c == i && r.b == j) || (r.c == j && r.b == i);
            if (arm1 || arm2) r.a = 0;
        }
    };
    // Deletes the bond but marks no angle; the stage that calls it must do that itself.
    auto remove = [&](int i, int j, const ANGLE_RECORD& r) {
        connect_mod::delete_bond_between(bonds, i, j);
        if (report) report_deleted_bond(atoms, i, j, r, *report);
    };

    // Metal relief: wide angles at or around metals stay.
    if (angle_limit > 30.0f)
        for (auto& r : angles)
            if (live(r) && r.angle > 30.0f && (metal(r.a) || metal(r.c) || metal(r.b))) r.a = 0;

    // Counts the settled records as well, so 0 means that no angle was below the limit at all.
    const std::size_t p_count = angles.size();
    if (p_count == 0) return;
    if (report) std::cout << "\n";

    // Partial occupancy.
    const bool partial = std::any_of(atoms.begin(), atoms.end(), [](const ATOM_TYPE& a) { return a.occupancy != 1.0f; });
    if (partial)
        for (auto& r : angles) {
            if (!live(r) || r.angle > 0.05f) continue;
            if (atom(r.c).occupancy == 1.0f && atom(r.b).occupancy == 1.0f) continue;
            const ANGLE_RECORD copy = r;
            // The outer atom with the lower occupancy loses its bond to the centre: with 0.4 at a
            // and 0.6 at b the bond a-c goes. At equal occupancy the higher atom number loses.
            const float oa = atom(r.a).occupancy, ob = atom(r.b).occupancy;
            int i = r.c, j = r.b;
            if (oa < ob || (oa == ob && !(r.a < r.b))) { i = r.a; j = r.c; }
            remove(i, j, copy);
            // Other angles using the deleted bond no longer exist and must not cause further
            // deletions. This also settles the present angle.
            consume_arms(i, j);
        }

    // Collinear bonds.
    for (auto& r : angles) {
        // An angle near 0 means that both outer atoms lie in the same direction from the centre,
        // not on opposite sides. The bond to the outer atom with the higher number goes.
        if (!live(r) || !(r.angle < 0.05f)) continue;
        if (report)
            *report << " REMOVE ANGLE= " << trimmed_label(atom(r.a)) << " " << trimmed_label(atom(r.c)) << " "
                    << trimmed_label(atom(r.b)) << "\n";
        if (r.a <= r.b) connect_mod::delete_bond_between(bonds, r.c, r.b);
        else connect_mod::delete_bond_between(bonds, r.a, r.c);
        r.a = 0;
    }

    // Angles sharing a bond.
    if (p_count != 1)
        for (std::size_t k = 0; k + 1 < p_count; ++k) {
            if (!live(angles[k])) continue;
            // Looks among the later angles for one that shares an arm with this one. Angles 1-5-2
            // and 1-5-3 share the bond 1-5, so deleting it settles both.
            const ANGLE_RECORD r = angles[k];
            bool mark_ac = false, mark_cb = false;
            for (std::size_t l = k + 1; l < p_count; ++l) {
                ANGLE_RECORD& q = angles[l];
                if (!live(q)) continue;
                if ((q.a == r.a && q.c == r.c) || (q.a == r.c && q.c == r.a)) {
                    mark_ac = true;
                    q.a = 0;
                } else if ((q.c == r.c && q.b == r.b) || (q.c == r.b && q.b == r.c)) {
                    mark_cb = true;
                    q.a = 0;
                }
            }
            if (mark_ac) remove(r.a, r.c, r);
            if (mark_cb) remove(r.c, r.b, r);
            if (mark_ac || mark_cb) angles[k].a = 0;
        }

    // Every remaining angle: the bond to the outer atom with fewer bonds goes.
    for (auto& r : angles) {
        if (!live(r)) continue;
        // Counted afresh for each angle, because deletions made earlier in this loop change the
        // numbers.
        const int na = connect_mod::atom_bond_count(bonds, r.a), nb = connect_mod::atom_bond_count(bonds, r.b);
        if (na > nb) {
            remove(r.c, r.b, r);
        } else if (nb > na) {
            remove(r.c, r.a, r);
        } else {
            // With equal counts, the bond that departs more from its ideal length goes; if the
            // deviations are equal too, it is the one to b.
            const float dev_ac = pair_distance_info(atom(r.a), atom(r.c)).deviation;
            const float dev_bc = pair_distance_info(atom(r.b), atom(r.c)).deviation;
            if (dev_ac <= dev_bc) remove(r.c, r.b, r);
            else remove(r.c, r.a, r);
        }
    }
}

int count_irregular_angles(int centre, const std::vector<int>& neighbours, const AtomList& atoms,
                           const unit_cell::CELL_TYPE& /*cell*/) {
    const std::size_t m = neighbours.size();
    if (m < 2) return 0;
    BondList temp;
    // Builds a temporary star of bonds from the centre, so that build_angle_list yields exactly
    // the angles with the centre as vertex. The zero lengths do no harm, since angles are computed
    // from positions.
    for (int k : neighbours) temp.push_back({centre, k, 0.0f, 0.3f, 1});
    int count = 0;
    for (const auto& r : build_angle_list(temp, atoms)) {
        const float a = r.angle;
        bool irregular = false;
        // The accepted range depends on the number of neighbours: an angle of 95 counts as
        // irregular with three neighbours but not with two or four. Four neighbours give up to six
        // angles, each judged on its own.
        if (m == 2) irregular = a < 55.0f;
        else if (m == 3) irregular = a < 100.0f || a > 140.0f;
        else if (m == 4) irregular = a < 60.0f || a > 150.0f;
        else irregular = a < 50.0f;
        if (irregular) ++count;
    }
    return count;
}

}  // namespace atomlist
