/*
 * Converts between internal coordinates (length, angle, dihedral) and Cartesian positions. One
 * direction puts the first three atoms in a fixed frame and places the others in ascending order,
 * overwriting the table in place, so later atoms build on columns already converted. The other
 * direction picks reference atoms from the bond lengths, falling back on low atom numbers where
 * bonds are lacking, and measures the coordinates against them.
 */
#include "core/structure/zmatrix.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/crystal/geometry.hpp"
#include "core/numerics/angles.hpp"

namespace atomlist {

using unit_cell::Vec3;

namespace {

bool finite3(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

using unit_cell::norm;
using unit_cell::sub;

}  // namespace

// n is limited to the shorter of the two tables. The loop goes on after a failure, and the result
// keeps the first failing number.
int zmatrix_to_cartesian(int n, InternalTable& g, ReferenceTable& r) {
    n = std::min({n, int(g.size()), int(r.size())});
    if (n < 1) return 0;
    int bad = 0;
    g[0] = {0, 0, 0};
    r[0] = {0, 0, 0};
    if (n >= 2) {
        g[1] = {g[1][0], 0, 0};
        r[1] = {1, 0, 0};
    }
    if (n >= 3) {
        const float rr = g[2][0], t = g[2][1] * numutil::kDegToRadShort<float>;
        if (r[2][0] == 1) {
            r[2] = {1, 2, 0};
            g[2] = {rr * std::cos(t), rr * std::sin(t), 0};
        } else {
            r[2] = {2, 1, 0};
            // With atom 2 as vertex the angle opens from the direction back to atom 1, hence the
            // supplement. For atom 2 at x = 1.5, rr = 1 and t = 120 degrees, v is 60 degrees and
            // atom 3 lands at about (2.0, 0.87, 0).
            const float v = numutil::kPiF - t;
            g[2] = {g[1][0] + rr * std::cos(v), rr * std::sin(v), 0};
        }
    }
    for (int i = 4; i <= n; ++i) {
        const auto ref = r[std::size_t(i - 1)];
        if (ref[0] == 0 || ref[1] == 0 || ref[2] == 0) continue;
        if (std::any_of(ref.begin(), ref.end(), [n](int k) { return k < 1 || k > n; })) {
            if (bad == 0) bad = i;
            continue;
        }
        // Columns are read as they stand, so a reference must be below i to deliver a position
        // already converted.
        auto at = [&](int k) { return g[std::size_t(k - 1)]; };
        const auto placed = geometry::zmatrix_place_atom(g[std::size_t(i - 1)][0], g[std::size_t(i - 1)][1],
                                                         g[std::size_t(i - 1)][2], at(ref[0]), at(ref[1]), at(ref[2]));
        // A position that is not finite is stored all the same; only the number is noted.
        if (!finite3(placed) && bad == 0) bad = i;
        g[std::size_t(i - 1)] = placed;
    }
    return bad;
}

void cartesian_to_zmatrix(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds, InternalTable& g,
                          ReferenceTable& r) {
    const int n = int(atoms.size());
    g.assign(std::size_t(n), {0, 0, 0});
    r.assign(std::size_t(n), {0, 0, 0});
    if (n == 0) return;
    // Bond lengths by pair; a later bond of a pair overwrites an earlier one.
    std::vector<std::map<int, float>> len(std::size_t(n) + 1);
    for (const auto& b : bonds) {
        if (b.atom1 < 1 || b.atom1 > n || b.atom2 < 1 || b.atom2 > n || b.atom1 == b.atom2) continue;
        len[std::size_t(b.atom1)][b.atom2] = b.length;
        len[std::size_t(b.atom2)][b.atom1] = b.length;
    }
    auto p_of = [&](int k) { return atom_basic::atom_position(atoms[std::size_t(k - 1)]); };
    // The earlier (below i) bonded atom of x, not excluded, with the shortest
    // bond; the lowest number on ties.  0 when none.
    auto nearest = [&](int x, int i, const std::set<int>& excluded) {
        int best = 0;
        float shortest = 0.0f;
        for (const auto& [k, l] : len[std::size_t(x)]) {
            // The negated test also passes over NaN lengths. The map runs through ascending atom
            // numbers, so the strict comparison below leaves a tie with the lowest.
            if (k >= i || !(l > 0.0f) || excluded.count(k)) continue;
            if (best == 0 || l < shortest) {
                best = k;
                shortest = l;
            }
        }
        return best;
    };
    // x is bonded to an atom below both x and i that is not excluded.
    auto lower_link = [&](int x, int i, const std::set<int>& excluded) {
        for (const auto& entry : len[std::size_t(x)])
            if (entry.first < i && entry.first < x && !excluded.count(entry.first)) return true;
        return false;
    };
    int partner3 = 1;
    for (int i = 1; i <= n; ++i) {
        int p = nearest(i, i, {});
        if (p == 0) p = 1;
        if (i == 3) partner3 = p;
        if (i < 4) continue;
        int q;
        // References follow the bonds where possible: in a chain 1-2-3-4, atom 4 gets p = 3, q = 2
        // and t = 1. p needs no exclusion in this search, because bonds of an atom with itself
        // never enter len.
        if (lower_link(p, i, {p})) q = nearest(p, i, {});
        else if (nearest(i, i, {p}) != 0) q = nearest(i, i, {p});
        else q = p != 1 ? 1 : 2;
        int t;
        if (lower_link(q, i, {p, q})) t = nearest(q, i, {p, q});
        else if (lower_link(p, i, {p, q})) t = nearest(p, i, {p, q});
        else if (nearest(i, i, {p, q}) != 0) t = nearest(i, i, {p, q});
        else {
            // Only two numbers are taken, so t stops at 3 at the latest and stays below i.
            t = 1;
            while (t == p || t == q) ++t;
        }
        r[std::size_t(i - 1)] = {p, q, t};
        const Vec3 ic = geometry::zmatrix_internal_coords(p_of(i), p_of(p), p_of(q), p_of(t));
        g[std::size_t(i - 1)] = {ic[0], ic[1], ic[2]};
    }
    r[0] = {1, 0, 0};
    if (n >= 2) {
        r[1] = {1, 0, 0};
        g[1] = {norm(sub(p_of(2), p_of(1))), 0, 0};
    }
    if (n >= 3) {
        // The angle of atom 3 has its vertex at the partner found in the loop, or at atom 1 when
        // it has no bond to an earlier atom.
        const int a = partner3 == 1 ? 1 : 2, b = partner3 == 1 ? 2 : 1;
        r[2] = {a, b, 0};
        const Vec3 pa = sub(p_of(3), p_of(a)), ba = sub(p_of(b), p_of(a));
        const float d = norm(pa);
        const float cosine = (pa[0] * ba[0] + pa[1] * ba[1] + pa[2] * ba[2]) / (d * norm(ba));
        g[2] = {d, std::acos(cosine) * numutil::kRadToDegShort<float>, 0};
    }
}

}  // namespace atomlist
