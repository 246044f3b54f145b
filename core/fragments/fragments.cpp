#include "core/fragments/fragments.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "core/connect/bond_order.hpp"
#include "core/connect/bonds.hpp"
#include "core/crystal/geometry.hpp"
#include "core/numerics/sort.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/util/arrayutil.hpp"
#include "core/numerics/angles.hpp"

namespace fragmentmod {

namespace {

constexpr float kNoScore = 3.4028235e38f;

bool valid_atom(const AtomList& atoms, int n) { return n >= 1 && n <= static_cast<int>(atoms.size()); }

using atom_basic::atom_position;

AtomList atoms_by_number(const AtomList& atoms, const std::vector<int>& numbers) {
    AtomList out;
    out.reserve(numbers.size());
    for (int n : numbers)
        if (valid_atom(atoms, n)) out.push_back(atoms[static_cast<std::size_t>(n - 1)]);
    return out;
}

// A square length that no lattice image of a fractional difference comes
// below: on each axis the distance of the coordinate to the nearest whole
// number times the spacing of the lattice planes across that axis
// (1 / |a*|), the largest of the three, somewhat lowered; 0 when the cell
// gives no such bound.
class ImageBound {
public:
    explicit ImageBound(const unit_cell::CELL_TYPE& cell) {
        const unit_cell::Mat3 gstar = unit_cell::cell_reciprocal_metric_tensor(cell);
        for (int k = 0; k < 3; ++k) {
            const double astar2 = double(unit_cell::at(gstar, k, k));  // |a*_k|^2
            if (!(astar2 > 0.0 && std::isfinite(1.0 / astar2))) return;
            spacing2_[k] = float(0.998 / astar2);
        }
    }
    float square(const Vec3& difference) const {
        float most = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float v = difference[k];
            if (!(std::fabs(v) < 1.0e6f)) return 0.0f;
            const float f = v - float(static_cast<long>(v + (v < 0.0f ? -0.5f : 0.5f)));
            most = std::max(most, f * f * spacing2_[k]);
        }
        return most;
    }

private:
    std::array<float, 3> spacing2_{};
};

bool bonded_by_table(int z1, int z2, float d) {
    int order = 0;
    float ideal = 0.0f;
    connect_mod::bond_order_from_distance(z1, z2, d, order, ideal);
    return order > 0;
}

}  // namespace

int nearest_whole(float v) { return static_cast<int>(std::trunc(v + std::copysign(0.49999997f, v))); }

int fragment_count(const FragmentList& list) { return static_cast<int>(list.size()); }

void fragments_resize(FragmentList& list, int n, bool keep) {
    if (n == 0) {
        fragments_free(list);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    if (!keep) {
        list.assign(size, FRAGMENT_TYPE{});
        return;
    }
    if (list.size() != size) list.resize(size);
}

void fragments_allocate(FragmentList& list, int n) { arrayutil::alloc_fill(list, n); }

void fragments_free(FragmentList& list) { arrayutil::free_array(list); }

void fragment_add(FragmentList& list, const AtomList& atoms, const std::vector<int>& numbers) {
    std::vector<int> kept;
    for (int n : numbers)
        if (valid_atom(atoms, n)) kept.push_back(n);
    const int k = static_cast<int>(kept.size());
    if (k < 1) return;
    FRAGMENT_TYPE f;
    f.natoms = k;
    f.atom_numbers = kept;
    f.atom_copies = atoms_by_number(atoms, kept);
    double s[3] = {0, 0, 0};
    for (const ATOM_TYPE& a : f.atom_copies) {
        s[0] += a.x;
        s[1] += a.y;
        s[2] += a.z;
    }
    for (int i = 0; i < 3; ++i) f.centre[i] = static_cast<float>(s[i] / k);
    f.refine_translation = {1, 1, 1};
    if (k >= 2) f.refine_rotation = {1, 1, 1};
    f.box_max = {1.0f, 1.0f, 1.0f};
    f.reserved_high = 1.0f;
    list.push_back(std::move(f));
}

void fragment_append(FragmentList& list, const FRAGMENT_TYPE& fragment) { list.push_back(fragment); }

void fragment_copy(const FRAGMENT_TYPE& source, FRAGMENT_TYPE& destination) {
    if (&source != &destination) destination = source;
}

void fragment_swap(FRAGMENT_TYPE& a, FRAGMENT_TYPE& b) { std::swap(a, b); }

void fragment_merge(const FRAGMENT_TYPE& source, FRAGMENT_TYPE& destination) {
    std::vector<int> numbers = source.atom_numbers;
    numbers.insert(numbers.end(), destination.atom_numbers.begin(), destination.atom_numbers.end());
    AtomList copies = source.atom_copies;
    copies.insert(copies.end(), destination.atom_copies.begin(), destination.atom_copies.end());
    destination.atom_numbers = std::move(numbers);
    destination.atom_copies = std::move(copies);
    destination.natoms = static_cast<int>(destination.atom_numbers.size());
}

bool fragment_has_free_dofs(const FRAGMENT_TYPE& f) {
    for (int i = 0; i < 3; ++i)
        if (f.refine_translation[i] > 0 || f.refine_rotation[i] > 0) return true;
    return false;
}

int fragment_of_atom(const FragmentList& list, int atom) {
    for (std::size_t f = 0; f < list.size(); ++f)
        if (std::find(list[f].atom_numbers.begin(), list[f].atom_numbers.end(), atom) != list[f].atom_numbers.end())
            return static_cast<int>(f) + 1;
    return 0;
}

int fragment_of_atoms(const FragmentList& list, const std::vector<int>& numbers) {
    if (numbers.empty()) return 0;
    const int f = fragment_of_atom(list, numbers[0]);
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (fragment_of_atom(list, numbers[i]) != f) return 0;
    return f;
}

int fragment_size_of_atom(const FragmentList& list, int atom) {
    const int f = fragment_of_atom(list, atom);
    return f > 0 ? list[static_cast<std::size_t>(f - 1)].natoms : 0;
}

void fragment_list_build(const AtomList& atoms, const unit_cell::CELL_TYPE&, const BondList& bonds, int& count,
                         FragmentList& fragments) {
    fragments_free(fragments);
    count = 0;
    const int n = static_cast<int>(atoms.size());
    std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
    BondList usable;
    for (const auto& b : bonds) {
        if (!valid_atom(atoms, b.atom1) || !valid_atom(atoms, b.atom2)) continue;
        usable.push_back(b);
        neighbours[static_cast<std::size_t>(b.atom1 - 1)].push_back(b.atom2);
        if (b.atom2 != b.atom1) neighbours[static_cast<std::size_t>(b.atom2 - 1)].push_back(b.atom1);
    }
    std::vector<int> group(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        if (neighbours[static_cast<std::size_t>(i)].empty()) group[static_cast<std::size_t>(i)] = ++count;
    for (const auto& b : usable) {
        if (group[static_cast<std::size_t>(b.atom1 - 1)] > 0) continue;
        ++count;
        std::vector<int> stack{b.atom1};
        group[static_cast<std::size_t>(b.atom1 - 1)] = count;
        while (!stack.empty()) {
            const int a = stack.back();
            stack.pop_back();
            for (int m : neighbours[static_cast<std::size_t>(a - 1)]) {
                if (group[static_cast<std::size_t>(m - 1)] > 0) continue;
                group[static_cast<std::size_t>(m - 1)] = count;
                stack.push_back(m);
            }
        }
    }
    for (int f = 1; f <= count; ++f) {
        std::vector<int> members;
        for (int i = 0; i < n; ++i)
            if (group[static_cast<std::size_t>(i)] == f) members.push_back(i + 1);
        fragment_add(fragments, atoms, members);
    }
}

void fragments_from_neighbours(const AtomList& atoms, const unit_cell::CELL_TYPE&, const BondList* bonds,
                               const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, int& count,
                               FragmentList& fragments) {
    fragments_free(fragments);
    count = 0;
    const int n = static_cast<int>(atoms.size());
    auto neighbour_count = [&](int a) {
        if (a < 1 || a > static_cast<int>(neighbours.size())) return 0;
        const auto& c = neighbours[static_cast<std::size_t>(a - 1)];
        return std::clamp(c.count, 0, static_cast<int>(c.items.size()));
    };
    std::vector<int> number(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i)
        if (neighbour_count(i) == 0) number[static_cast<std::size_t>(i)] = ++count;
    BondList working;
    if (bonds) {
        working = *bonds;
    } else {
        // One bond per neighbour pair, in atom order.
        std::vector<std::pair<int, int>> taken;
        for (int i = 1; i <= n; ++i)
            for (int k = 0; k < neighbour_count(i); ++k) {
                const int j = neighbours[static_cast<std::size_t>(i - 1)].items[static_cast<std::size_t>(k)];
                const std::pair<int, int> pair{std::min(i, j), std::max(i, j)};
                if (std::find(taken.begin(), taken.end(), pair) != taken.end()) continue;
                taken.push_back(pair);
                connect_mod::BOND_TYPE b;
                b.atom1 = i;
                b.atom2 = j;
                working.push_back(b);
            }
    }
    std::vector<int> side1, side2;
    for (const auto& b : working) {
        if (!valid_atom(atoms, b.atom1) || !valid_atom(atoms, b.atom2)) continue;
        if (number[static_cast<std::size_t>(b.atom1)] > 0) continue;
        ++count;
        atomlist::bond_sides(b, neighbours, side1, side2);
        for (const auto* side : {&side1, &side2})
            for (int a : *side)
                if (valid_atom(atoms, a)) number[static_cast<std::size_t>(a)] = count;
    }
    for (int f = 1; f <= count; ++f) {
        std::vector<int> members;
        for (int i = 1; i <= n; ++i)
            if (number[static_cast<std::size_t>(i)] == f) members.push_back(i);
        fragment_add(fragments, atoms, members);
    }
    count = fragment_count(fragments);  // differs only for neighbour lists that disagree with the bonds
}

namespace {

// fragment_nearest_image for a caller that takes only a score below
// `ceiling`: an image that scores no lower may be returned with a score
// that is not its own.
struct Candidate {
    float d = -10.0f;  // below 0: none
    std::array<int, 3> t{};
};

// Of two large fragments, the nearest image of b (its atoms under one
// operator, `moved`) to each of the first `na` atoms of a: the first atom
// of b at the least distance and the translation to it.  The atom of b
// nearest to the atom before is measured first, as a bound.
void nearest_of_each(const AtomList& a, int na, const std::vector<Vec3>& moved, const unit_cell::Mat3& g,
                     const ImageBound& bound, std::vector<Candidate>& out) {
    out.assign(static_cast<std::size_t>(na), Candidate{});
    std::size_t hint = 0;
    for (int l = 0; l < na; ++l) {
        Candidate& best = out[static_cast<std::size_t>(l)];
        const Vec3 xa = atom_position(a[static_cast<std::size_t>(l)]);
        float limit = -1.0f;
        if (!moved.empty()) {
            const float d = geometry::nearest_image_distance(xa, moved[hint], g).distance;
            if (std::isfinite(d)) limit = d;
        }
        for (std::size_t m = 0; m < moved.size(); ++m) {
            const Vec3& xb = moved[m];
            if (best.d >= 0.0f && (limit < 0.0f || best.d < limit)) limit = best.d;
            if (limit >= 0.0f &&
                bound.square({xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]}) > limit * limit * 1.0001f)
                continue;
            const auto img = geometry::nearest_image_distance(xa, xb, g);
            const float d = img.distance;
            if (!std::isfinite(d) || !(best.d < 0.0f || d < best.d)) continue;
            best.d = d;
            for (int k = 0; k < 3; ++k) best.t[k] = nearest_whole(img.difference[k] + xa[k] - xb[k]);
            hint = m;
        }
    }
}

// The score of two large fragments under operator `op` (1-based) from the
// nearest images of a's atoms: the atoms whose images share a translation
// form a group, scored by the mean of its distances up to their mean (at
// most 4 A); `best` takes the first group of a lower score than it holds.
void score_groups(const std::vector<Candidate>& cand, int op, NearestImage& best) {
    // The atoms with an image, by translation and, within one, in their
    // order: each group is a run, met in the order of its first atom.
    std::vector<int> order;
    order.reserve(cand.size());
    for (std::size_t h = 0; h < cand.size(); ++h)
        if (cand[h].d >= 0.0f) order.push_back(static_cast<int>(h));
    std::stable_sort(order.begin(), order.end(), [&](int u, int v) { return cand[u].t < cand[v].t; });
    std::vector<std::pair<int, int>> runs;  // [begin, end) in `order`, by first atom
    for (std::size_t r = 0; r < order.size();) {
        std::size_t e = r + 1;
        while (e < order.size() && cand[order[e]].t == cand[order[r]].t) ++e;
        runs.emplace_back(static_cast<int>(r), static_cast<int>(e));
        r = e;
    }
    std::sort(runs.begin(), runs.end(), [&](const auto& u, const auto& v) { return order[u.first] < order[v.first]; });
    for (const auto& [from, to] : runs) {
        double sum = 0;
        for (int r = from; r < to; ++r) sum += cand[order[r]].d;
        const float f = std::min(static_cast<float>(sum / (to - from)), 4.0f);
        double kept = 0;
        int nkept = 0;
        for (int r = from; r < to; ++r)
            if (const float d = cand[order[r]].d; d <= f) {
                kept += d;
                ++nkept;
            }
        if (nkept == 0) continue;  // not a number: cannot become the best
        const float e = static_cast<float>(kept / nkept);
        if (e < best.score) {
            best.score = e;
            best.op = op;
            const std::array<int, 3>& t = cand[order[from]].t;
            for (int k = 0; k < 3; ++k) best.translation[k] = static_cast<float>(t[k]);
        }
    }
}

NearestImage nearest_image_below(const FRAGMENT_TYPE& a, const FRAGMENT_TYPE& b, const AtomList& atoms_a,
                                 const AtomList& atoms_b, bool bond_check, const unit_cell::CELL_TYPE& cell,
                                 const spginfom::SPACEG_TYPE& group, float ceiling) {
    NearestImage best;
    const int na = std::min(a.natoms, static_cast<int>(atoms_a.size()));
    const int nb = std::min(b.natoms, static_cast<int>(atoms_b.size()));
    const int nops = std::clamp(group.n_operators, 0, static_cast<int>(group.operators.size()));
    if (na < 1 || nb < 1) return best;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    std::vector<int> za(static_cast<std::size_t>(na)), zb(static_cast<std::size_t>(nb));
    for (int l = 0; l < na; ++l) za[l] = atom_basic::atom_element_number(atoms_a[l]);
    for (int m = 0; m < nb; ++m) zb[m] = atom_basic::atom_element_number(atoms_b[m]);
    const bool small = na < 10 || nb < 10;
    bool found = false;
    // Without the bond test only the nearest image of each atom counts (of
    // all atoms, when one fragment is small): a pair that no image brings
    // closer than the nearest one found so far is passed over, which leaves
    // every choice as the full scan makes it.
    const ImageBound bound(cell);
    auto nearer = [](float u, float v) { return u < 0.0f ? v : v < 0.0f ? u : std::min(u, v); };

    std::vector<Candidate> bonded(static_cast<std::size_t>(na)), other(static_cast<std::size_t>(na));
    std::vector<Vec3> moved(static_cast<std::size_t>(nb));
    for (int i = 1; i <= nops; ++i) {
        const spginfom::symmetry_operator& op = group.operators[static_cast<std::size_t>(i - 1)];
        for (int m = 0; m < nb; ++m) moved[m] = spginfom::apply_symop_to_point(atom_position(atoms_b[m]), op);
        if (!bond_check && !small) {
            nearest_of_each(atoms_a, na, moved, g, bound, other);
            score_groups(other, i, best);
            continue;
        }
        int bonds = 0;
        const float below = std::min(best.score, ceiling);
        float nearest = below < kNoScore ? below : -1.0f;
        for (int l = 0; l < na; ++l) {
            bonded[l] = Candidate{};
            other[l] = Candidate{};
            const Vec3 xa = atom_position(atoms_a[l]);
            for (int m = 0; m < nb; ++m) {
                const Vec3& xb = moved[m];
                const float limit = nearer(other[l].d, nearest);
                if (!bond_check && limit >= 0.0f &&
                    bound.square({xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]}) > limit * limit * 1.0001f)
                    continue;
                const auto img = geometry::nearest_image_distance(xa, xb, g);
                const float d = img.distance;
                if (!std::isfinite(d)) continue;
                nearest = nearer(nearest, d);
                std::array<int, 3> t{};
                for (int k = 0; k < 3; ++k) t[k] = nearest_whole(img.difference[k] + xa[k] - xb[k]);
                if (bond_check && bonded_by_table(za[l], zb[m], d)) {
                    ++bonds;
                    found = true;
                    if (bonded[l].d < 0.0f || d < bonded[l].d) bonded[l] = {d, t};
                    continue;
                }
                if (other[l].d < 0.0f || d < other[l].d) other[l] = {d, t};
            }
        }
        const std::vector<Candidate>& cand = found ? bonded : other;
        if (small || found) {
            float dmin = kNoScore;
            int first = -1;
            for (int l = 0; l < na; ++l)
                if (cand[l].d >= 0.0f && cand[l].d < dmin) {
                    dmin = cand[l].d;
                    first = l;
                }
            const float score = std::fma(-0.2f, static_cast<float>(bonds), dmin);
            if (first >= 0 && score < best.score) {
                best.score = score;
                best.op = i;
                for (int k = 0; k < 3; ++k) best.translation[k] = static_cast<float>(cand[first].t[k]);
            }
        } else {
            score_groups(cand, i, best);
        }
    }
    return best;
}

// The nearest image, per operator, of any atom of `b` to any atom of `a`
// (distance and lattice translation), as the scan of nearest_image_below
// without the bond test finds it for a small fragment: the first pair in
// the order of a's atoms, then b's, of the least distance (none: d < 0).
struct OperatorNearest {
    float d = -1.0f;
    std::array<int, 3> t{};
};

bool nearest_counts(const OperatorNearest& x);

// With `within`, only an image no farther than within[i] counts for
// operator i where that one counts: the pairs that no image brings so near
// are passed over, and what is found beyond it (or d < 0) is no image the
// caller takes.
std::vector<OperatorNearest> nearest_by_operator(const AtomList& a, const AtomList& b, const unit_cell::Mat3& g,
                                                 const spginfom::SPACEG_TYPE& group, const ImageBound& bound,
                                                 const std::vector<OperatorNearest>* within = nullptr) {
    const int nops = std::clamp(group.n_operators, 0, static_cast<int>(group.operators.size()));
    std::vector<OperatorNearest> out(static_cast<std::size_t>(nops));
    std::vector<Vec3> moved(b.size());
    for (int i = 0; i < nops; ++i) {
        const spginfom::symmetry_operator& op = group.operators[static_cast<std::size_t>(i)];
        for (std::size_t m = 0; m < b.size(); ++m) moved[m] = spginfom::apply_symop_to_point(atom_position(b[m]), op);
        OperatorNearest& best = out[static_cast<std::size_t>(i)];
        const float ceiling =
            within && std::size_t(i) < within->size() && nearest_counts((*within)[std::size_t(i)])
                ? (*within)[std::size_t(i)].d
                : -1.0f;
        for (const ATOM_TYPE& atom : a) {
            const Vec3 xa = atom_position(atom);
            for (const Vec3& xb : moved) {
                const float limit = best.d < 0.0f ? ceiling : ceiling < 0.0f ? best.d : std::min(best.d, ceiling);
                if (limit >= 0.0f &&
                    bound.square({xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]}) > limit * limit * 1.0001f)
                    continue;
                const auto img = geometry::nearest_image_distance(xa, xb, g);
                if (!std::isfinite(img.distance) || !(best.d < 0.0f || img.distance < best.d)) continue;
                best.d = img.distance;
                for (int k = 0; k < 3; ++k) best.t[k] = nearest_whole(img.difference[k] + xa[k] - xb[k]);
            }
        }
    }
    return out;
}

bool nearest_counts(const OperatorNearest& x) { return x.d >= 0.0f && x.d < kNoScore; }

// The image a fragment takes: the first operator of the least distance.
NearestImage image_by_operator(const std::vector<OperatorNearest>& nearest) {
    NearestImage best;
    for (std::size_t i = 0; i < nearest.size(); ++i)
        if (nearest_counts(nearest[i]) && nearest[i].d < best.score) {
            best.score = nearest[i].d;
            best.op = static_cast<int>(i) + 1;
            for (int k = 0; k < 3; ++k) best.translation[k] = static_cast<float>(nearest[i].t[k]);
        }
    return best;
}

}  // namespace

NearestImage fragment_nearest_image(const FRAGMENT_TYPE& a, const FRAGMENT_TYPE& b, const AtomList& atoms_a,
                                    const AtomList& atoms_b, bool bond_check, const unit_cell::CELL_TYPE& cell,
                                    const spginfom::SPACEG_TYPE& group) {
    return nearest_image_below(a, b, atoms_a, atoms_b, bond_check, cell, group, kNoScore);
}

void atoms_move_by_symop(AtomList& atoms, const spginfom::symmetry_operator& op, const Vec3& t) {
    for (ATOM_TYPE& a : atoms) {
        const Vec3 o = spginfom::apply_symop_to_point(atom_position(a), op);
        atom_basic::atom_set_position(a, {o[0] + t[0], o[1] + t[1], o[2] + t[2]});
        // beta as a symmetric matrix: 11, 22, 33, 12, 13, 23
        const auto& s = a.beta;
        const float b[3][3] = {{s[0], s[3], s[4]}, {s[3], s[1], s[5]}, {s[4], s[5], s[2]}};
        float rb[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rb[i][j] = float(op.r(i, 0)) * b[0][j] + float(op.r(i, 1)) * b[1][j] + float(op.r(i, 2)) * b[2][j];
        float out[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = rb[i][0] * float(op.r(j, 0)) + rb[i][1] * float(op.r(j, 1)) + rb[i][2] * float(op.r(j, 2));
        a.beta = {out[0][0], out[1][1], out[2][2], out[0][1], out[0][2], out[1][2]};
    }
}

void arrange_fragments(FragmentList& fragments, AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& group) {
    const int n = fragment_count(fragments);
    if (n < 2) return;
    std::vector<int> sizes(static_cast<std::size_t>(n)), index(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) sizes[i] = fragments[i].natoms;
    numutil::indexx_int(sizes, index);
    std::vector<int> order(index.rbegin(), index.rend());  // largest first
    std::vector<const FRAGMENT_TYPE*> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[i] = &fragments[static_cast<std::size_t>(order[i])];

    auto fixed = [](const FRAGMENT_TYPE& x) {
        return x.refine_translation[0] + x.refine_translation[1] + x.refine_translation[2] == 0;
    };
    std::vector<bool> placed(static_cast<std::size_t>(n), false);
    int first_fixed = -1;
    for (int i = 0; i < n; ++i)
        if (fixed(*f[i])) {
            placed[i] = true;
            if (first_fixed < 0) first_fixed = i;
        }
    if (first_fixed > 0) {
        std::swap(f[0], f[static_cast<std::size_t>(first_fixed)]);
        std::vector<bool>::swap(placed[0], placed[static_cast<std::size_t>(first_fixed)]);
    }
    placed[0] = true;

    // The assembly is read by its atom numbers alone: the last fragment
    // joined first, as fragment_merge orders them.
    std::vector<int> assembly = f[0]->atom_numbers;
    auto join = [&assembly](const FRAGMENT_TYPE& x) {
        assembly.insert(assembly.begin(), x.atom_numbers.begin(), x.atom_numbers.end());
    };
    for (int i = 1; i < n; ++i)
        if (placed[i]) join(*f[i]);
    // The atoms of each fragment that the list holds: their count never changes.
    std::vector<int> valid_count(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j)
        valid_count[std::size_t(j)] = static_cast<int>(std::count_if(
            f[j]->atom_numbers.begin(), f[j]->atom_numbers.end(), [&](int a) { return valid_atom(atoms, a); }));
    // nearest_image_below reads a fragment's count of atoms only.
    auto counted = [](std::size_t count) {
        FRAGMENT_TYPE view;
        view.natoms = static_cast<int>(count);
        return view;
    };

    const int nops = std::clamp(group.n_operators, 0, static_cast<int>(group.operators.size()));
    // A fragment of fewer than 10 atoms scores by its nearest pair of atoms:
    // its nearest images are kept from pass to pass, each fragment joined
    // to the assembly (before its atoms) compared with them once.
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    const ImageBound bound(cell);
    std::vector<std::vector<OperatorNearest>> nearest(static_cast<std::size_t>(n));
    std::vector<char> known(static_cast<std::size_t>(n), 0);
    // A fragment of 10 atoms or more, beside an assembly of as many, scores
    // by the nearest image of it to each atom of the assembly: these are
    // kept too, per operator, and those to each fragment joined put first.
    std::vector<std::vector<std::vector<Candidate>>> each(static_cast<std::size_t>(n));
    auto images_of_each = [&](const AtomList& a, const AtomList& b) {
        std::vector<std::vector<Candidate>> out(static_cast<std::size_t>(nops));
        std::vector<Vec3> moved(b.size());
        for (int i = 0; i < nops; ++i) {
            for (std::size_t m = 0; m < b.size(); ++m)
                moved[m] = spginfom::apply_symop_to_point(atom_position(b[m]), group.operators[std::size_t(i)]);
            nearest_of_each(a, static_cast<int>(a.size()), moved, g, bound, out[std::size_t(i)]);
        }
        return out;
    };
    while (std::find(placed.begin(), placed.end(), false) != placed.end()) {
        // The atoms of the assembly, taken from the list once a pass needs them.
        std::optional<AtomList> assembly_atoms;
        auto assembly_list = [&]() -> const AtomList& {
            if (!assembly_atoms) assembly_atoms = atoms_by_number(atoms, assembly);
            return *assembly_atoms;
        };
        std::size_t assembly_count = 0;
        for (int a : assembly)
            if (valid_atom(atoms, a)) ++assembly_count;
        // Smallest score, the first among equal ones; a pass of scores that
        // are all not a number takes its first candidate.
        int chosen = -1;
        NearestImage chosen_image;
        float best = std::numeric_limits<float>::infinity();
        for (int j = 0; j < n; ++j) {
            if (placed[j]) continue;
            const std::size_t size_j = std::size_t(valid_count[std::size_t(j)]);
            NearestImage img;
            if (size_j < 10) {
                if (!known[j])
                    nearest[j] =
                        nearest_by_operator(assembly_list(), atoms_by_number(atoms, f[j]->atom_numbers), g, group, bound);
                known[j] = 1;
                img = image_by_operator(nearest[j]);
            } else if (assembly_count >= 10) {
                if (!known[j]) each[j] = images_of_each(assembly_list(), atoms_by_number(atoms, f[j]->atom_numbers));
                known[j] = 1;
                for (int i = 0; i < nops; ++i) score_groups(each[j][std::size_t(i)], i + 1, img);
            } else {
                // Only a fragment nearer than the nearest one so far is taken.
                img = nearest_image_below(counted(assembly_count), counted(size_j), assembly_list(),
                                          atoms_by_number(atoms, f[j]->atom_numbers), false, cell, group, best);
            }
            if (chosen < 0) {
                chosen = j;
                chosen_image = img;
            }
            if (img.score < best) {
                best = img.score;
                chosen = j;
                chosen_image = img;
            }
        }
        const FRAGMENT_TYPE& move = *f[chosen];
        if (chosen_image.op >= 1 && chosen_image.op <= nops && chosen_image.score < 3.4028235e38f) {
            AtomList moved = atoms_by_number(atoms, move.atom_numbers);
            atoms_move_by_symop(moved, group.operators[static_cast<std::size_t>(chosen_image.op - 1)],
                                chosen_image.translation);
            std::size_t k = 0;
            for (int number : move.atom_numbers)
                if (valid_atom(atoms, number)) atoms[static_cast<std::size_t>(number - 1)] = moved[k++];
        }
        placed[chosen] = true;
        const AtomList joined = atoms_by_number(atoms, move.atom_numbers);
        for (int j = 0; j < n; ++j) {
            if (placed[j] || !known[j]) continue;
            const AtomList fj = atoms_by_number(atoms, f[j]->atom_numbers);
            if (fj.size() >= 10) {
                const std::vector<std::vector<Candidate>> by_joined = images_of_each(joined, fj);
                for (int i = 0; i < nops; ++i) {
                    std::vector<Candidate>& kept = each[j][std::size_t(i)];
                    kept.insert(kept.begin(), by_joined[std::size_t(i)].begin(), by_joined[std::size_t(i)].end());
                }
                continue;
            }
            // Only an image as near as the one kept can take its place.
            const std::vector<OperatorNearest> by_joined = nearest_by_operator(joined, fj, g, group, bound, &nearest[j]);
            for (std::size_t i = 0; i < by_joined.size(); ++i)
                if (nearest_counts(by_joined[i]) &&
                    (!nearest_counts(nearest[j][i]) || by_joined[i].d <= nearest[j][i].d))
                    nearest[j][i] = by_joined[i];
        }
        join(move);
    }
    // The records themselves were never moved: the list is as it came in.
}

void fragment_bonds(const FRAGMENT_TYPE& fragment, const BondList& bonds, BondList& out) {
    if (bonds.empty()) return;
    BondList result;
    const auto& nums = fragment.atom_numbers;
    for (const auto& b : bonds) {
        const auto p = std::find(nums.begin(), nums.end(), b.atom1);
        if (p == nums.end()) continue;
        const auto q = std::find(nums.begin(), nums.end(), b.atom2);
        if (q == nums.end()) continue;
        connect_mod::BOND_TYPE r = b;
        r.atom1 = static_cast<int>(p - nums.begin()) + 1;
        r.atom2 = static_cast<int>(q - nums.begin()) + 1;
        result.push_back(r);
    }
    out = std::move(result);
}

namespace {
bool is_metal(const AtomList& atoms, int n) {
    if (!valid_atom(atoms, n)) return false;
    switch (atom_basic::atom_element_number(atoms[static_cast<std::size_t>(n - 1)])) {
        case 1: case 2: case 6: case 7: case 8: case 9: case 10: case 15: case 16: case 17: case 18: case 35:
        case 36: case 53: case 54: case 86:
            return false;
        default:
            return true;
    }
}
}  // namespace

bool bond_angles_acceptable(int i, int j, const BondList& bonds, int nb, const AtomList& atoms, float limit) {
    if (!valid_atom(atoms, i) || !valid_atom(atoms, j)) return true;
    const bool metal = is_metal(atoms, i) || is_metal(atoms, j);
    nb = std::min(nb, static_cast<int>(bonds.size()));
    auto p = [&](int n) { return atom_position(atoms[static_cast<std::size_t>(n - 1)]); };
    auto passes = [&](int end, int vertex, int other, int partner) {
        if (!valid_atom(atoms, end)) return true;
        const float threshold = (metal || is_metal(atoms, partner)) ? 30.0f : limit;
        const float angle = geometry::angle_cartesian(p(end), p(vertex), p(other)) * numutil::kRadToDegShort<float>;
        return threshold < angle;
    };
    for (int k = 0; k < nb; ++k) {
        const int u = bonds[static_cast<std::size_t>(k)].atom1, v = bonds[static_cast<std::size_t>(k)].atom2;
        if (u == i && !passes(v, i, j, v)) return false;
        if (u == j && !passes(i, j, v, v)) return false;
        if (v == i && !passes(u, i, j, u)) return false;
        if (v == j && !passes(i, j, u, u)) return false;
    }
    return true;
}

void bonds_between_fragments(const FragmentList& fragments, const AtomList& atoms, BondList& bonds,
                             const unit_cell::CELL_TYPE& cell, bool use_radii) {
    if (fragment_count(fragments) < 2) return;
    AtomList cart = atoms;
    atomlist::atoms_frac_to_cart(cart, cell);
    for (std::size_t f = 0; f + 1 < fragments.size(); ++f)
        for (std::size_t g = f + 1; g < fragments.size(); ++g)
            for (int l : fragments[f].atom_numbers)
                for (int m : fragments[g].atom_numbers) {
                    if (!valid_atom(cart, l) || !valid_atom(cart, m)) continue;
                    const ATOM_TYPE& al = cart[static_cast<std::size_t>(l - 1)];
                    const ATOM_TYPE& am = cart[static_cast<std::size_t>(m - 1)];
                    const connect_mod::BOND_TYPE b =
                        atomlist::bond_between(l, m, al, am, atom_basic::atom_element_number(al),
                                               atom_basic::atom_element_number(am), 0.0f, 0.0f, use_radii);
                    if (b.atom1 > 0 && bond_angles_acceptable(l, m, bonds, static_cast<int>(bonds.size()), cart, 55.0f))
                        bonds.push_back(b);
                }
}

}  // namespace fragmentmod
