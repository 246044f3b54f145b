/*
 * Decides bond orders by a sequence of rules, from the most certain evidence to the least.
 * assign_bond_orders works on a copy of the usable bonds and passes it through element rules,
 * linear groups, templates, planar rings and quinones; the kind stored in each bond is the state
 * these steps share, and several of them touch a bond only while it is undecided. Bonds still open
 * are judged by length and geometry, and the resulting candidates go to resolve_conjugated_bonds,
 * which tries alternations and keeps the best scoring one. Temporary kinds are turned into final
 * orders just before the result is copied back.
 */
#include "core/structure/bond_orders.hpp"

#include <algorithm>
#include <cmath>

#include "core/connect/bond_order.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/ring_set.hpp"
#include "core/numerics/angles.hpp"

namespace atomlist {

using arrayutil::CONTAINER_TYPE;

namespace {

// The atom number must lie in 1..size; neither this nor the neighbour helpers below check it.
Vec3 pos(const AtomList& atoms, int a) { return atom_basic::atom_position(atoms[std::size_t(a - 1)]); }

using unit_cell::dot;
using unit_cell::sub;

// Angle a-b-c at b in degrees.
float angle_at(const AtomList& cart, int a, int b, int c) {
    return geometry::angle_cartesian(pos(cart, a), pos(cart, b), pos(cart, c)) * numutil::kRadToDegShort<float>;
}

const CONTAINER_TYPE& nb(const Neighbours& lists, int a) { return lists[std::size_t(a - 1)]; }
int nbc(const Neighbours& lists, int a) { return nb(lists, a).count; }
int nbi(const Neighbours& lists, int a, int k) { return nb(lists, a).items[std::size_t(k)]; }

// An atom number outside the list yields 0, which matches no element number tested here.
int zof(const std::vector<int>& z, int a) { return a >= 1 && a <= int(z.size()) ? z[std::size_t(a - 1)] : 0; }

bool halogen_like(int z) { return z == 1 || z == 9 || z == 17 || z == 35 || z == 53; }

// Kinds 0 to 10 and 20 count as settled or not taking part, so -20 passes. Once a walk has written
// 10 or 20 the bond no longer qualifies, which is what keeps it from being entered twice.
bool is_candidate_code(int kind) { return !((kind >= 0 && kind <= 9) || kind == 10 || kind == 20); }

// Rows must stay in the order of TemplateId, whose values index this table. Within a row, position
// order matters too, since matching is greedy. The trailing zeros of three-neighbour rows are
// padding that is not read, because k is 3.
const std::array<GroupTemplate, 12> kTemplates{{
    {4, 15, {8, 8, 8, 8}, {20, 20, 20, 1}, {1, 1, 1, 2}},   // phosphate
    {4, 15, {8, 8, 8, 6}, {20, 20, 20, 1}, {1, 1, 1, 4}},   // phosphonate
    {4, 16, {8, 8, 7, 6}, {2, 2, 1, 1}, {1, 1, 3, 4}},      // sulfonyl amide
    {3, 6, {8, 7, 6, 0}, {2, 1, 1, 0}, {1, 3, 4, 0}},       // amide
    {3, 6, {6, 8, 6, 0}, {1, 2, 1, 0}, {4, 1, 4, 0}},       // ketone
    {3, 6, {8, 8, 6, 0}, {2, 1, 1, 0}, {1, 2, 4, 0}},       // carboxyl
    {3, 6, {7, 7, 6, 0}, {20, 20, 1, 0}, {2, 3, 4, 0}},     // amidine
    {3, 6, {7, 7, 7, 0}, {2, 1, 1, 0}, {2, 3, 3, 0}},       // guanidine
    {3, 6, {8, 7, 7, 0}, {2, 1, 1, 0}, {1, 3, 3, 0}},       // urea
    {3, 6, {7, 6, 6, 0}, {2, 1, 1, 0}, {2, 3, 3, 0}},       // imine
    {3, 6, {8, 7, 8, 0}, {2, 1, 1, 0}, {1, 3, 2, 0}},       // carbamate
    {3, 7, {6, 8, 8, 0}, {1, 2, 2, 0}, {4, 1, 1, 0}},       // nitro
}};

}  // namespace

// ------------------------------------------------------------ GEOMETRIC TESTS
bool points_coplanar(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // The triple product is the base parallelogram's area times the height of b above it. With c -
    // a and d - a perpendicular and 1.5 Å long the area is 2.25, so a height of 0.3 gives 0.675
    // and passes, while 0.5 gives 1.125 and fails.
    const Vec3 n = geometry::cross_product(sub(c, a), sub(d, a));
    const float s = dot(sub(b, a), n);
    return 0.9f >= std::fabs(s);  // NaN compares false
}

bool angle_is_linear(const Vec3& a, const Vec3& b, const Vec3& c) {
    return geometry::angle_cartesian(a, b, c) * numutil::kRadToDegShort<float> >= 155.0f;
}

bool angles_are_linear(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    return angle_is_linear(a, b, c) && angle_is_linear(b, c, d);
}

float ring_mean_torsion(const AtomList& cart, const CONTAINER_TYPE& ring) {
    const int m = ring.count;
    if (m <= 0) return 0.0f;
    auto r = [&](int k) { return pos(cart, ring.items[std::size_t(k - 1)]); };  // k 1-based
    float sum = 0.0f;
    for (int i = 0; i < m; ++i) {
        // Wraps the quadruple around the ring: with m = 6, i = 0 gives atoms 6, 1, 2, 3 and i = 5
        // gives 5, 6, 1, 2. Absolute values are summed so that puckers of opposite sign do not
        // cancel.
        const int p = i > 0 ? i : m;
        const int q = ((i + 1) % m) + 1, s = ((i + 2) % m) + 1;
        sum += std::fabs(geometry::torsion_angle(r(p), r(i + 1), r(q), r(s)));
    }
    return sum / float(m);
}

bool ring_is_planar(const AtomList& cart, const CONTAINER_TYPE& ring) {
    if (ring.count <= 0) return false;
    const float limit = ring.count < 6 ? 10.0f : 15.0f;
    return limit >= ring_mean_torsion(cart, ring);
}

// ------------------------------------------------------------ GROUP TEMPLATES
const GroupTemplate& group_template(TemplateId id) { return kTemplates[std::size_t(id)]; }

bool match_group_template(const AtomList& cart, const std::vector<int>& z, BondList& bonds, const Neighbours& lists,
                          const BondIndex& index, int c, const GroupTemplate& t) {
    if (zof(z, c) != t.centre) return false;
    const int k = std::min(t.k, 4);
    // Just the first k neighbours are examined below, so this test also keeps nbi inside the list.
    // The callers here pass centres with exactly k neighbours.
    if (nbc(lists, c) < k) return false;
    std::array<int, 4> matched{};
    for (int p = 0; p < k; ++p) {
        int hit = 0;
        // Takes the first neighbour that has the right element, few enough neighbours of its own
        // and no earlier position. There is no backtracking: an atom given to one position is not
        // released for a later one.
        for (int e = 0; e < k && hit == 0; ++e) {
            const int a = nbi(lists, c, e);
            if (a < 1 || a > int(lists.size())) continue;
            if (zof(z, a) != t.element[std::size_t(p)] || nbc(lists, a) > t.limit[std::size_t(p)]) continue;
            if (std::find(matched.begin(), matched.begin() + p, a) != matched.begin() + p) continue;
            hit = a;
        }
        if (hit == 0) return false;
        matched[std::size_t(p)] = hit;
    }
    // Kinds are written while positions are still being tested, so a double bond that fails its
    // length check must undo earlier writes. In the ketone row, for example, the first carbon's
    // bond is already single when the oxygen is tested.
    std::vector<int> saved(bonds.size());
    for (std::size_t b = 0; b < bonds.size(); ++b) saved[b] = bonds[b].kind;
    std::array<bool, 4> handled{};
    for (int p = 0; p < k; ++p) {
        if (handled[std::size_t(p)]) continue;
        const int code = t.code[std::size_t(p)];
        const int b = index(c, matched[std::size_t(p)]);
        if (b == 0) continue;
        BOND_TYPE& bond = bonds[std::size_t(b - 1)];
        if (code == 1 || code == 3) {
            bond.kind = code;
        } else if (code == 2) {
            if (connect_mod::bond_matches_order(bond, 2, zof(z, matched[std::size_t(p)]), zof(z, c), 0.15f)) {
                bond.kind = 2;
            } else {
                for (std::size_t q = 0; q < bonds.size(); ++q) bonds[q].kind = saved[q];
                return false;
            }
        } else if (code == 20) {
            // The first position with code 20 settles the whole set and marks the others handled.
            // In the phosphate row, position 0 collects three oxygens, the nearest gets 2 and the
            // other two get 1.
            std::vector<int> candidates;
            for (int q = p; q < k; ++q)
                if (t.code[std::size_t(q)] == 20) {
                    handled[std::size_t(q)] = true;
                    candidates.push_back(matched[std::size_t(q)]);
                }
            int nearest = candidates.front();
            if (candidates.size() >= 2) {
                float best = geometry::dist_cartesian(pos(cart, c), pos(cart, nearest));
                for (std::size_t q = 1; q < candidates.size(); ++q) {
                    const float d = geometry::dist_cartesian(pos(cart, c), pos(cart, candidates[q]));
                    // The strict comparison keeps the earlier position when two distances are
                    // equal, so one bond at most becomes double.
                    if (d < best) {
                        best = d;
                        nearest = candidates[q];
                    }
                }
            }
            for (int a : candidates) {
                const int cb = index(c, a);
                if (cb != 0) bonds[std::size_t(cb - 1)].kind = (candidates.size() >= 2 && a == nearest) ? 2 : 1;
            }
        }
    }
    return true;
}

// ------------------------------------------------------------ CONJUGATION
void assign_alternating_bonds(BondList& bonds, const Neighbours& lists, int s, std::vector<int>& state,
                              std::vector<int>& visited, bool reverse) {
    const int m = int(bonds.size());
    auto order = [&](int step) { return reverse ? m - step : step + 1; };  // 1-based bond number
    auto state_of = [&](int a) -> int& { return state[std::size_t(a - 1)]; };
    // One frame per level of the walk: the bond it walks from and how far
    // its scan over the bond list has come.
    struct Frame {
        int from;
        int step;
    };
    // An explicit stack replaces recursion. The start bond is not changed here, so the caller sets
    // its kind and its visited flag beforehand.
    std::vector<Frame> stack{{s, 0}};
    while (!stack.empty()) {
        Frame& level = stack.back();
        if (level.step >= m) {
            stack.pop_back();
            continue;
        }
        // The scan position is advanced before a deeper level is pushed, so this level resumes
        // with the next bond. The push may move the stack, so level is not used after it.
        const int f = order(level.step++);
        BOND_TYPE& bond = bonds[std::size_t(f - 1)];
        const int a1 = bond.atom1;
        if (a1 < 1 || a1 > int(lists.size()) || nbc(lists, a1) == 0) {
            stack.pop_back();
            continue;
        }
        if (f == level.from || !is_candidate_code(bond.kind)) continue;
        const BOND_TYPE& from = bonds[std::size_t(level.from - 1)];
        if (bond.atom1 != from.atom1 && bond.atom1 != from.atom2 && bond.atom2 != from.atom1 &&
            bond.atom2 != from.atom2)
            continue;
        // Around a six-ring with bonds listed in order and bond 1 fixed single, bond 2 finds both
        // atoms free and becomes 20, bond 3 finds atom 3 taken and becomes 10, and so on: 10, 20,
        // 10, 20, 10, 20. An atom therefore gets no second double bond in one walk.
        if (state_of(bond.atom1) != 2 && state_of(bond.atom2) != 2) {
            state_of(bond.atom1) = 2;
            state_of(bond.atom2) = 2;
            bond.kind = kBondConjugatedDouble;
        } else {
            bond.kind = kBondFixedSingle;
        }
        // The changed kind already prevents a second visit; this flag tells the caller which bonds
        // belong to the group.
        visited[std::size_t(f - 1)] = 1;
        stack.push_back({f, 0});
    }
}

float double_bond_score(const BondList& bonds, const std::vector<int>& z) {
    static const BOND_TYPE cc{6, 6, 1.33f, 0.3f, 20}, cn{6, 7, 1.33f, 0.3f, 20};
    float score = 0.0f;
    for (const BOND_TYPE& b : bonds) {
        // A C=C bond outweighs one C=N, but two C=N bonds (12) beat a single C=C (8). Other
        // element pairs add nothing.
        if (connect_mod::same_bond_kind(b, cc, z)) score += 8.0f;
        else if (connect_mod::same_bond_kind(b, cn, z)) score += 6.0f;
    }
    return score;
}

void resolve_conjugated_bonds(BondList& bonds, const std::vector<int>& z, int n) {
    // The candidates are copied in bond-list order, and the final loop relies on that order to
    // hand the kinds back. The neighbour lists are built from the copy, so their counts cover
    // candidate bonds alone.
    BondList c;
    for (const BOND_TYPE& b : bonds)
        if (b.kind == kBondCandidate) c.push_back(b);
    if (c.empty()) return;
    Neighbours lists;
    neighbour_lists(n, c, lists);
    const int m = int(c.size());
    std::vector<char> branch(std::size_t(m), 0);
    for (int k = 0; k < m; ++k) {
        const int a = c[std::size_t(k)].atom1, b = c[std::size_t(k)].atom2;
        // Three candidate bonds at one atom mean a branch or ring fusion, where the choice of
        // start bond can change how many double bonds fit.
        branch[std::size_t(k)] = (a >= 1 && a <= n && nbc(lists, a) == 3) || (b >= 1 && b <= n && nbc(lists, b) == 3);
    }
    std::vector<int> state(std::size_t(std::max(n, 0)), 1), visited(std::size_t(m), 0);
    auto walk = [&](int start, bool reverse) {
        // The start bond is held single for the whole walk, so each start can yield a different
        // alternation. States are reset to 1, meaning no double bond at the atom yet, or marks
        // from the previous attempt would block new ones.
        c[std::size_t(start - 1)].kind = kBondFixedSingle;
        std::fill(state.begin(), state.end(), 1);
        std::fill(visited.begin(), visited.end(), 0);
        visited[std::size_t(start - 1)] = 1;
        assign_alternating_bonds(c, lists, start, state, visited, reverse);
    };
    for (int s = 1; s <= m; ++s) {
        // Bonds of a group that was settled from an earlier start no longer hold the candidate
        // kind, so each connected group is handled once.
        if (c[std::size_t(s - 1)].kind != kBondCandidate) continue;
        walk(s, false);
        std::vector<int> group;  // 1-based numbers in c, list order
        bool nitrogen = false, branched = false;
        for (int k = 1; k <= m; ++k)
            if (visited[std::size_t(k - 1)]) {
                group.push_back(k);
                const BOND_TYPE& b = c[std::size_t(k - 1)];
                nitrogen = nitrogen || zof(z, b.atom1) == 7 || zof(z, b.atom2) == 7;
                branched = branched || branch[std::size_t(k - 1)];
            }
        // A candidate with no candidate neighbour has nothing to alternate with and becomes
        // double, replacing the fixed single that walk gave it.
        if (group.size() == 1) {
            c[std::size_t(s - 1)].kind = 2;
            continue;
        }
        auto kinds_of_group = [&] {
            std::vector<int> kinds;
            for (int k : group) kinds.push_back(c[std::size_t(k - 1)].kind);
            return kinds;
        };
        auto score_of_group = [&] {
            BondList part;
            for (int k : group) part.push_back(c[std::size_t(k - 1)]);
            return double_bond_score(part, z);
        };
        float best = score_of_group();
        std::vector<int> best_kinds = kinds_of_group();
        // Groups with nitrogen or a branch try the other starts forwards and then every start in
        // reverse: ten bonds make 1 + 9 + 10 = 20 walks. A plain group stops after one alternative
        // start.
        const bool full = nitrogen || branched;
        for (int pass = 0; pass < 2; ++pass) {
            bool ended = false;
            int tried = 0;
            for (int t : group) {
                if (pass == 0 && t == s) continue;
                // The walk enters candidates only, so the kinds left by the last attempt must be
                // cleared first.
                for (int k : group) c[std::size_t(k - 1)].kind = kBondCandidate;
                walk(t, pass == 1);
                const float score = score_of_group();
                // Take three C-C bonds in a chain, listed end to end. The first walk gives 10, 20,
                // 10 and scores 8; starting from the middle one gives 20, 10, 20 and scores 16,
                // which wins. On equal scores the earlier attempt stays.
                if (score > best) {
                    best = score;
                    best_kinds = kinds_of_group();
                }
                ++tried;
                if (!full && pass == 0 && tried == 1) {
                    ended = true;
                    break;
                }
            }
            if (ended) break;
        }
        // The last walk need not have been the best, so the remembered kinds are put back.
        for (std::size_t q = 0; q < group.size(); ++q) c[std::size_t(group[q] - 1)].kind = best_kinds[q];
    }
    // The k-th candidate in bonds is the k-th entry of c, which holds because no kind in bonds has
    // changed since the copy.
    int k = 0;
    for (BOND_TYPE& b : bonds)
        if (b.kind == kBondCandidate) b.kind = c[std::size_t(k++)].kind;
}

// ------------------------------------------------------------ THE ASSIGNMENT
int multiple_bond_order(const AtomList& cart, const BOND_TYPE& bond, const Neighbours& lists) {
    const int a = bond.atom1, b = bond.atom2;
    const int ca = nbc(lists, a), cb = nbc(lists, b);
    // An atom with four or more neighbours is taken as saturated, whatever the bond length says.
    if (ca > 3 || cb > 3) return 1;
    if (ca != 1 && cb != 1) {
        float smallest = 1e30f;
        for (int p = 0; p < ca; ++p) {
            const int m = nbi(lists, a, p);
            if (m == b) continue;
            for (int q = 0; q < cb; ++q) {
                const int o = nbi(lists, b, q);
                if (o == a) continue;
                const float tau = geometry::torsion_angle(pos(cart, m), pos(cart, a), pos(cart, b), pos(cart, o));
                // Measures how far the torsion is from flat, cis or trans: 170 degrees gives 10
                // and passes the limit of 15, while 60 gives 60 and fails. One flat torsion is
                // enough. If no neighbour pair exists the huge start value stays and the result is
                // single.
                smallest = std::min({smallest, std::fabs(tau), std::fabs(180.0f - tau), std::fabs(-180.0f - tau)});
            }
        }
        return smallest <= 15.0f ? 2 : 1;
    }
    const int za = atom_basic::atom_element_number(cart[std::size_t(a - 1)]);
    const int zb = atom_basic::atom_element_number(cart[std::size_t(b - 1)]);
    if (ca == 1 && cb == 1) {
        if (elements::is_organic_element(za) && elements::is_organic_element(zb))
            return connect_mod::bond_order_by_length(bond, za, zb);
        return 0;
    }
    // Exactly one end is terminal here, so the other atom, g, carries the geometric evidence:
    // planarity with three neighbours, or an angle near 120 degrees with two. An angle of 122
    // gives 2, one of 116 gives 1.
    const int g = ca == 1 ? b : a;
    if (nbc(lists, g) == 3)
        return points_coplanar(pos(cart, g), pos(cart, nbi(lists, g, 0)), pos(cart, nbi(lists, g, 1)),
                               pos(cart, nbi(lists, g, 2)))
                   ? 2
                   : 1;
    if (nbc(lists, g) == 2) {
        const float angle = angle_at(cart, nbi(lists, g, 0), g, nbi(lists, g, 1));
        return std::fabs(angle - 120.0f) <= 3.0f ? 2 : 1;
    }
    return 1;
}

void assign_bond_orders(const AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                        std::vector<CONTAINER_TYPE>* rings_out, int* ring_count_out) {
    // Outputs are reset before the early returns, so a caller sees no rings rather than stale
    // ones.
    if (rings_out) rings_out->clear();
    if (ring_count_out) *ring_count_out = 0;
    const int n = int(atoms.size()), nb_count = int(bonds.size());
    if (n == 0 || nb_count == 0) return;

    std::vector<int> z(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) z[std::size_t(i)] = atom_basic::atom_element_number(atoms[std::size_t(i)]);
    for (BOND_TYPE& b : bonds) b.kind = kBondUndecided;
    // Bonds naming atoms outside the list take no part and stay single.
    auto valid_bond = [&](const BOND_TYPE& b) { return b.atom1 >= 1 && b.atom1 <= n && b.atom2 >= 1 && b.atom2 <= n; };
    // Without carbon, nitrogen, phosphorus or sulphur, or without a usable bond, the remaining
    // rules are skipped and all bonds are single.
    if (std::none_of(z.begin(), z.end(), [](int v) { return v == 6 || v == 7 || v == 15 || v == 16; }) ||
        std::none_of(bonds.begin(), bonds.end(), valid_bond)) {
        for (BOND_TYPE& b : bonds) b.kind = 1;
        return;
    }
    // The helpers index by atom number unchecked, so the work list holds only bonds with both ends
    // in range.
    BondList work;
    std::vector<int> where;  // position of each valid bond in the caller's list
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (valid_bond(bonds[k])) {
            work.push_back(bonds[k]);
            where.push_back(int(k));
        }

    Neighbours lists;
    neighbour_lists(n, work, lists);
    // The index stores positions in work, so bonds must not be added, removed or reordered from
    // here on; only their kinds may change.
    const BondIndex index(work);
    AtomList cart;
    atoms_copy(atoms, cart, cell.orth);
    auto zat = [&](int a) { return z[std::size_t(a - 1)]; };
    auto set_kind = [&](int i, int j, int kind) {
        // Overwrites whatever kind is there, so a later rule that uses this takes precedence over
        // an earlier one.
        const int b = index(i, j);
        if (b != 0) work[std::size_t(b - 1)].kind = kind;
    };
    auto coplanar_centre = [&](int a) {
        return points_coplanar(pos(cart, a), pos(cart, nbi(lists, a, 0)), pos(cart, nbi(lists, a, 1)),
                               pos(cart, nbi(lists, a, 2)));
    };

    // Elements that take no multiple bond here; terminal and saturated ends.
    static const std::vector<int> multiple{1, 9, 17, 35, 53, 6, 7, 8, 15, 16};
    for (BOND_TYPE& b : work)
        if (!connect_mod::bond_within_list(b, multiple, z)) b.kind = 1;
    // Hydrogen is included with the halogens: one bond is what these elements form here. These
    // passes come before the linear groups, which skip bonds already decided.
    for (BOND_TYPE& b : work)
        if (halogen_like(zat(b.atom1)) || halogen_like(zat(b.atom2))) b.kind = 1;
    auto saturated = [&](int a) { return (zat(a) == 8 || zat(a) == 16) && nbc(lists, a) == 2; };
    for (BOND_TYPE& b : work)
        if (saturated(b.atom1) || saturated(b.atom2)) b.kind = 1;

    // Linear groups: nitriles, alkynes, diazo groups, azides, isothiocyanates.
    for (std::size_t k = 0; k < work.size(); ++k) {
        // A bond settled by an earlier turn of this loop is passed over, so the bond-list order
        // decides which bond of a linear chain is judged first.
        if (work[k].kind != kBondUndecided) continue;
        int t = work[k].atom1, u = work[k].atom2;
        if (nbc(lists, t) != 2 && nbc(lists, u) != 2) continue;
        if (nbc(lists, t) + nbc(lists, u) == 3) {
            // The counts are 1 and 2 here. After the swap t is the terminal atom, u the middle one
            // and v the atom beyond it.
            if (nbc(lists, u) != 2) std::swap(t, u);
            const int v = nbi(lists, u, 0) != t ? nbi(lists, u, 0) : nbi(lists, u, 1);
            if (angle_at(cart, v, u, t) >= 155.0f) {
                // A terminal N-N on a three-coordinated carbon gets C=N=N. Other linear ends get a
                // single and a triple bond, as in the nitrile C-C≡N.
                if (zat(u) == 7 && zat(t) == 7 && zat(v) == 6 && nbc(lists, v) == 3) {
                    set_kind(u, v, 2);
                    set_kind(t, u, 2);
                } else {
                    set_kind(u, v, 1);
                    set_kind(t, u, 3);
                }
            }
        } else if (nbc(lists, t) == 2 && nbc(lists, u) == 2) {
            const int v = nbi(lists, t, 0) != u ? nbi(lists, t, 0) : nbi(lists, t, 1);
            const int w = nbi(lists, u, 0) != t ? nbi(lists, u, 0) : nbi(lists, u, 1);
            // Both inner angles must be straight, since the three bonds of v-t-u-w are set
            // together.
            if (angle_at(cart, v, t, u) < 155.0f || angle_at(cart, t, u, w) < 155.0f) continue;
            auto three = [&](int vt, int tu, int uw) {
                set_kind(v, t, vt);
                set_kind(t, u, tu);
                set_kind(u, w, uw);
            };
            if (zat(t) == 6 && zat(u) == 6) {
                three(1, 3, 1);
            } else if (zat(t) == 7 && zat(u) == 7) {
                if (zat(w) == 7 && nbc(lists, w) == 1) three(1, 2, 2);
                else if (zat(v) == 7 && nbc(lists, v) == 1) three(2, 2, 1);
            } else if ((zat(t) == 6 && zat(u) == 7) || (zat(t) == 7 && zat(u) == 6)) {
                if (zat(v) == 16) three(2, 2, 1);
                else if (zat(w) == 16) three(1, 2, 2);
            }
        }
    }

    // Four-coordinated P and S.
    for (int a = 1; a <= n; ++a) {
        if (nbc(lists, a) != 4) continue;
        if (zat(a) == 15) {
            // The phosphonate row is tried only after the phosphate row fails, which is possible
            // because a failed match leaves the kinds untouched.
            if (!match_group_template(cart, z, work, lists, index, a, group_template(kPhosphate)))
                match_group_template(cart, z, work, lists, index, a, group_template(kPhosphonate));
        } else if (zat(a) == 16) {
            match_group_template(cart, z, work, lists, index, a, group_template(kSulfonylAmide));
        }
    }

    // Rings and planar rings.
    std::vector<CONTAINER_TYPE> rings;
    int ring_count = 0;
    find_ring_set(atoms, work, rings, ring_count);
    if (rings_out && ring_count_out) {
        arrayutil::container_array_copy(*rings_out, rings);
        *ring_count_out = ring_count;
    }
    std::vector<int> mark(std::size_t(n), 0);
    auto marked = [&](int a) { return mark[std::size_t(a - 1)] == 1; };
    for (int r = 0; r < ring_count; ++r) {
        const CONTAINER_TYPE& ring = rings[std::size_t(r)];
        const int m = ring.count;
        bool crowded = false;
        for (int q = 0; q < m; ++q) crowded = crowded || nbc(lists, ring.items[std::size_t(q)]) >= 4;
        // A ring with a four-coordinated member is not treated as conjugated, even if its torsions
        // are small.
        if (crowded || !ring_is_planar(cart, ring)) continue;
        for (int q = 0; q < m; ++q) {
            // The modulus closes the ring, pairing item 5 of a six-ring with item 0. Bonds already
            // decided by the element or template rules keep their kind.
            const int b = index(ring.items[std::size_t(q)], ring.items[std::size_t((q + 1) % m)]);
            if (b != 0 && work[std::size_t(b - 1)].kind == kBondUndecided) work[std::size_t(b - 1)].kind = kBondCandidate;
        }
        for (int q = 0; q < m; ++q) mark[std::size_t(ring.items[std::size_t(q)] - 1)] = 1;
        for (int q = 0; q < m; ++q) {
            const int a = ring.items[std::size_t(q)];
            // A member whose own three neighbours are not coplanar is unmarked and its bonds
            // become single, replacing the candidate kind just given. The count test comes first
            // because the planarity test reads three neighbours.
            if (nbc(lists, a) != 3 || coplanar_centre(a)) continue;
            mark[std::size_t(a - 1)] = 0;
            for (int e = 0; e < 3; ++e) set_kind(a, nbi(lists, a, e), 1);
        }
    }
    if (ring_count > 0)
        for (int a = 1; a <= n; ++a) {
            if (!marked(a)) continue;
            // Three-coordinated nitrogen and sulphur in a planar ring take no double bond. Kind 10
            // keeps their bonds out of both the length test and the conjugation step, yet a
            // template below can still overwrite it.
            if ((zat(a) == 7 && nbc(lists, a) == 3) || zat(a) == 16)
                for (int e = 0; e < nbc(lists, a); ++e) set_kind(a, nbi(lists, a, e), kBondFixedSingle);
        }

    // Three-coordinated planar atoms.
    for (int a = 1; a <= n; ++a) {
        if (nbc(lists, a) != 3 || !coplanar_centre(a)) continue;
        // The first matching template wins, so the order of the ids is part of the rule.
        auto try_in_turn = [&](std::initializer_list<TemplateId> ids) {
            for (TemplateId id : ids)
                if (match_group_template(cart, z, work, lists, index, a, group_template(id))) return true;
            return false;
        };
        if (zat(a) == 6) {
            // The carbonyl rows also apply to planar-ring atoms. The rows with C=N alternatives
            // are withheld from them, leaving ring bonds to the conjugation step.
            if (!try_in_turn({kAmide, kKetone, kCarboxyl}) && !marked(a))
                try_in_turn({kAmidine, kGuanidine, kUrea, kImine, kCarbamate});
        } else if (zat(a) == 7 && !marked(a)) {
            try_in_turn({kNitro});
        }
    }

    // Quinones.
    for (int r = 0; r < ring_count; ++r) {
        const CONTAINER_TYPE& ring = rings[std::size_t(r)];
        if (ring.count != 6) continue;
        std::vector<int> carbons;
        for (int q = 0; q < 6; ++q) {
            const int a = ring.items[std::size_t(q)];
            if (zat(a) != 6 || nbc(lists, a) != 3) continue;
            bool keto = false;
            for (int e = 0; e < 3; ++e) {
                const int o = nbi(lists, a, e);
                // The oxygen must be terminal and outside a planar ring to count as a keto group.
                keto = keto || (zat(o) == 8 && !marked(o) && nbc(lists, o) == 1);
            }
            if (keto) carbons.push_back(a);
        }
        if (carbons.size() != 2) continue;
        for (int a : carbons)
            for (int e = 0; e < 3; ++e) {
                const int o = nbi(lists, a, e);
                // Bonds to marked neighbours become single and the rest double. In a planar
                // para-quinone this leaves two separate C-C bonds as candidates; each then forms a
                // group of one and becomes double.
                set_kind(a, o, marked(o) ? 1 : 2);
            }
    }

    // What the rules left open: by length, or a conjugation candidate.
    for (BOND_TYPE& b : work) {
        if (b.kind != kBondUndecided) continue;
        const int l = connect_mod::bond_order_by_length(b, zat(b.atom1), zat(b.atom2));
        // A bond too long for a multiple bond is settled here; a 0 stays undecided and becomes
        // single in the last pass.
        if (l < 2) {
            b.kind = l;
            continue;
        }
        const int c = multiple_bond_order(cart, b, lists);
        // Code 0, an isolated non-organic pair, joins the candidates along with code 2. Neither is
        // final: the conjugation step may still make the bond single.
        b.kind = (c == 0 || c == 2) ? kBondCandidate : c == 3 ? 3 : 1;
    }
    resolve_conjugated_bonds(work, z, n);
    // Must follow the conjugation step, whose kinds 10 and 20 are working values that callers
    // should not receive.
    for (BOND_TYPE& b : work) {
        if (b.kind == kBondFixedSingle) b.kind = 1;
        else if (b.kind == kBondConjugatedDouble) b.kind = 2;
        else if (b.kind == kBondUndecided) b.kind = 1;
    }
    // Only the kind is copied back, through where, so the caller's bond order and other fields
    // stay as they were.
    for (std::size_t k = 0; k < where.size(); ++k) bonds[std::size_t(where[k])].kind = work[k].kind;
    for (BOND_TYPE& b : bonds)
        if (!valid_bond(b)) b.kind = 1;
}

}  // namespace atomlist
