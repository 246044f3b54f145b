/*
 * Works out where the absent vertices of a hexagon lie and gives appended atoms free labels. The
 * ring routine converts the selected atoms to Cartesian coordinates, finds the bonds among them by
 * distance and picks a construction from the number of atoms and bonds. Each construction rests on
 * one primitive that places a point from a bond length, an angle and a side of a line. New
 * positions collect in a local list, and the caller's atoms and bonds change only once all of them
 * have succeeded; labelling and the bond search for the new atoms follow.
 */
#include "core/connect/ring_completion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "core/connect/contact_search.hpp"
#include "core/connect/structure_moves.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace connect_mod {

namespace {

using unit_cell::Vec3;

using unit_cell::norm;
using unit_cell::sub;

// The position bonded to A at distance d with angle new-A-B and torsion 0
// towards C (in the plane of A, B, C, on C's side of line A-B); none when
// A, B, C do not span a plane.
std::optional<Vec3> place(const Vec3& a, const Vec3& b, const Vec3& c, float d, float angle_degrees) {
    const Vec3 ab = sub(b, a);
    const float lab = norm(ab);
    // A and B coincide, so the line A-B has no direction to measure the angle from.
    if (lab < 1e-4f) return std::nullopt;
    const Vec3 u{ab[0] / lab, ab[1] / lab, ab[2] / lab};
    Vec3 n = geometry::cross_product(ab, sub(c, b));
    const float ln = norm(n);
    // The cross product has length |AB| |BC| sin(angle), so this compares the sine with 1e-4
    // whatever the bond lengths are; the inner max keeps the limit above zero when B and C
    // coincide.
    if (ln < 1e-4f * lab * std::max(norm(sub(c, b)), 1e-4f)) return std::nullopt;
    n = {n[0] / ln, n[1] / ln, n[2] / ln};
    // u points from A to B and w is perpendicular to it in the plane, on C's side. With A at the
    // origin, B at (1,0,0) and C at (1,1,0), n is +z and w is +y, so an angle of 90 degrees gives
    // (0,d,0).
    const Vec3 w = geometry::cross_product(n, u);
    const float t = angle_degrees * numutil::kDegToRadShort<float>;
    const float cs = d * std::cos(t), sn = d * std::sin(t);
    return Vec3{a[0] + cs * u[0] + sn * w[0], a[1] + cs * u[1] + sn * w[1], a[2] + cs * u[2] + sn * w[2]};
}

}  // namespace

// Works in two passes: first the highest number per species is read from the labels of the
// unlisted atoms, then the listed atoms are numbered upwards from there in list order. With C1 and
// C7 unlisted, two listed carbons become C8 and C9. When all atoms are listed, nothing is in use
// and numbering starts at 1.
void label_new_atoms(atom_basic::AtomList& atoms, const elements::ElementList& species, const std::vector<int>& numbers) {
    const int n = static_cast<int>(atoms.size());
    std::vector<int> list = numbers;
    if (list.empty())
        for (int k = 1; k <= n; ++k) list.push_back(k);
    auto symbol_of = [&](int s) {
        return s >= 1 && s <= static_cast<int>(species.size())
                   ? std::string(textutil::trim_right(species[s - 1].symbol))
                   : std::string("Q");
    };
    std::map<int, int> counter;  // species -> highest number in use
    for (int k = 1; k <= n; ++k) {
        // The present labels of listed atoms are about to be replaced, so they must not reserve
        // numbers.
        if (std::find(list.begin(), list.end(), k) != list.end()) continue;
        const atom_basic::AtomLabelParts parts = atom_basic::split_atom_label(textutil::trim_right(atoms[k - 1].label));
        // Index 0 stands for Q, which must match exactly; species symbols match without regard to
        // case.
        for (int s = 0; s <= static_cast<int>(species.size()); ++s)
            if ((s == 0 && parts.name == "Q") || (s > 0 && textutil::equal_ignore_case(parts.name, symbol_of(s))))
                counter[s] = std::max(counter[s], parts.number);
    }
    for (int k : list) {
        if (k < 1 || k > n) continue;
        const int s = atom_basic::atom_z(atoms[k - 1]);
        // Numbers outside the species list fall back to 0, so such atoms share the Q counter.
        const int species_number = s >= 1 && s <= static_cast<int>(species.size()) ? s : 0;
        atoms[k - 1].label = symbol_of(species_number) + std::to_string(++counter[species_number]);
    }
}

int complete_six_ring(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                      const elements::ElementList& species, const std::vector<int>& selection, float d,
                      BondList& bonds) {
    const int n = static_cast<int>(selection.size());
    // The negated comparison also turns away a NaN bond length.
    if (n < 3 || n > 5 || !(d > 0.0f)) return 0;
    for (int a : selection)
        if (a < 1 || a > static_cast<int>(atoms.size())) return 0;
    // Cartesian copies: work supplies the element numbers and x the coordinates, while atoms stays
    // untouched until the geometry is complete.
    atom_basic::AtomList work;
    std::vector<Vec3> x;
    for (int a : selection) {
        atom_basic::ATOM_TYPE w = atoms[a - 1];
        const Vec3 p = unit_cell::mat_vec(cell.orth, atom_basic::atom_position(w));
        atom_basic::atom_set_position(w, p);
        work.push_back(w);
        x.push_back(p);
    }
    // Bonds among the given atoms, i < j, and the neighbour lists (0-based).
    std::vector<std::pair<int, int>> local;
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int zi = atom_basic::atom_element_number(work[i]), zj = atom_basic::atom_element_number(work[j]);
            if (zi && zj && table_bonded_pair(zi, zj, geometry::dist_cartesian(x[i], x[j]))) local.emplace_back(i, j);
        }
    for (auto [i, j] : local) {
        nb[i].push_back(j);
        nb[j].push_back(i);
    }
    const int e = static_cast<int>(local.size());
    auto count = [&](int i) { return static_cast<int>(nb[i].size()); };

    // Index into the selection of the atom whose record the new atoms are copied from.
    int reference = -1;
    std::vector<Vec3> made;
    bool ok = true;
    // After one failure the later calls do nothing. A step that reads made must still test ok
    // first, because the entry it needs may not exist.
    auto put = [&](const Vec3& a, const Vec3& b, const Vec3& c, float angle) {
        if (!ok) return;
        const std::optional<Vec3> p = place(a, b, c, d, angle);
        if (p) made.push_back(*p);
        else ok = false;
    };
    // No bonds: the three atoms are taken as alternate vertices, an equilateral triangle with 60
    // degree corners. A missing vertex lies 30 degrees outside a side, hence 90 degrees from the
    // other side at that corner. The three calls fill the gaps 0-2, 0-1 and 1-2 in that order.
    if (n == 3 && e == 0) {
        reference = 0;
        put(x[0], x[1], x[2], 90.0f);
        put(x[0], x[2], x[1], 90.0f);
        put(x[1], x[0], x[2], 90.0f);
    } else if (n == 3 && e == 1) {
        const int a = local[0].first, b = local[0].second;
        // The atom without a bond; it shows on which side of the bonded pair the ring lies.
        const int lone = count(2) == 0 ? 2 : count(1) == 0 ? 1 : 0;
        reference = a;
        put(x[a], x[b], x[lone], 120.0f);
        if (ok) put(x[b], x[a], made[0], 120.0f);
        if (ok) {
            // The first two new atoms extend the pair at both ends. The lone atom is the neighbour
            // of the nearer one, so the last vertex belongs on the farther one.
            const float d1 = geometry::dist_cartesian(made[0], x[lone]), d2 = geometry::dist_cartesian(made[1], x[lone]);
            if (d1 > d2) put(made[0], x[a], x[b], 120.0f);
            else put(made[1], x[b], x[a], 120.0f);
        }
    } else if (n == 3 && e == 2) {
        // Two bonds among three atoms share one atom, the middle of the chain. The ring is then
        // continued from one end, each new atom serving as the base for the next.
        int m = 0;
        while (m < 3 && count(m) != 2) ++m;
        if (m == 3) return 0;
        const int n1 = nb[m][0], n2 = nb[m][1];
        reference = n1;
        put(x[n1], x[m], x[n2], 120.0f);
        if (ok) put(made[0], x[n1], x[m], 120.0f);
        if (ok) put(made[1], made[0], x[n1], 120.0f);
    } else if (n == 4 && e == 2) {
        // Every atom has a bond, so these are two separate pairs on opposite sides of the ring.
        // Both atoms of the first pair get a neighbour on the side of the second pair.
        if (count(0) && count(1) && count(2) && count(3)) {
            const int p1 = local[0].first, p2 = local[0].second, q = local[1].first;
            reference = p1;
            put(x[p1], x[p2], x[q], 120.0f);
            put(x[p2], x[p1], x[q], 120.0f);
        } else {
            // Otherwise the two bonds share an atom: a chain of three with the fourth atom
            // opposite its middle. The missing vertices are the outer neighbours of the two chain
            // ends.
            int m = -1;
            for (int k = 0; k < 4; ++k)
                if (count(k) == 2) m = k;
            if (m < 0) return 0;
            const int n1 = nb[m][0], n2 = nb[m][1];
            reference = n1;
            put(x[n1], x[m], x[n2], 120.0f);
            put(x[n2], x[m], x[n1], 120.0f);
        }
    } else if (n == 4 && e == 3) {
        // Looks for an end of a chain of four, an atom with a single bond. A chain has two ends,
        // so at least one is among the first three atoms.
        int a = 3;
        for (int k = 0; k < 3; ++k)
            if (count(k) == 1) {
                a = k;
                break;
            }
        if (count(a) == 0) return 0;
        const int b = nb[a][0];
        int c = -1;
        for (int k : nb[b])
            if (k != a) c = k;
        if (c < 0) return 0;
        reference = a;
        put(x[a], x[b], x[c], 120.0f);
        // The second atom continues from the first and closes the ring towards the other end of
        // the chain.
        if (ok) put(made[0], x[a], x[b], 120.0f);
    } else if (n == 5) {
        // The missing vertex adjoins a chain end, found as the atom with the largest distance sum
        // per bond. For a regular ring with side 1.4 an end scores about 9.0 with its one bond,
        // its neighbour about 8.0 / 2 = 4.0. An atom without bonds scores infinity and is taken
        // first.
        int a = 0;
        float best = -1.0f;
        for (int i = 0; i < 5; ++i) {
            float s = 0.0f;
            for (int j = 0; j < 5; ++j)
                if (j != i) s += geometry::dist_cartesian(x[i], x[j]);
            s = count(i) > 0 ? s / static_cast<float>(count(i)) : std::numeric_limits<float>::infinity();
            if (s > best) {
                best = s;
                a = i;
            }
        }
        auto nearest = [&](int from, std::vector<int> excluded) {
            int k = -1;
            float dk = std::numeric_limits<float>::infinity();
            for (int j = 0; j < 5; ++j) {
                if (std::find(excluded.begin(), excluded.end(), j) != excluded.end()) continue;
                const float dj = geometry::dist_cartesian(x[from], x[j]);
                if (dj < dk) {
                    dk = dj;
                    k = j;
                }
            }
            return k;
        };
        // The nearest atom, and the nearest to that one, stand in for the bonded neighbours, so
        // this case needs no complete bond list.
        const int b = nearest(a, {a});
        const int c = nearest(b, {a, b});
        reference = a;
        put(x[a], x[b], x[c], 120.0f);
    } else {
        return 0;
    }
    // Last exit before the caller's lists are changed.
    if (!ok || made.empty() || reference < 0) return 0;
    const int old_count = static_cast<int>(atoms.size());
    std::vector<int> numbers;
    for (const Vec3& p : made) {
        // The copy carries over the species and the other fields of the reference atom; only the
        // position, turned back into fractional coordinates, and later the label are replaced.
        atom_basic::ATOM_TYPE a = atoms[selection[reference] - 1];
        atom_basic::atom_set_position(a, unit_cell::mat_vec(cell.deorth, p));
        atoms.push_back(a);
        numbers.push_back(static_cast<int>(atoms.size()));
    }
    label_new_atoms(atoms, species, numbers);
    // Mode 1 covers bonds to the old atoms as well as those between new atoms, each new pair once.
    append_group_bonds(atoms, cell, bonds, numbers, 1);
    return static_cast<int>(atoms.size()) - old_count;
}

}  // namespace connect_mod
