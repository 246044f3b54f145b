/*
 * Moves atoms by a symmetry operation or onto a regular polygon, then renews the affected bonds.
 * Positions are stored as fractional coordinates; distances and the polygon are worked out in
 * Cartesian ones through the cell matrices. Both moves first erase the bonds they invalidate and
 * then call the shared bond search, which only appends and does not look for bonds already
 * present.
 */
#include "core/connect/structure_moves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/connect/contact_search.hpp"
#include "core/crystal/geometry.hpp"
#include "core/numerics/angles.hpp"

namespace connect_mod {

namespace {

using unit_cell::Vec3;

bool listed(const std::vector<int>& group, int a) { return std::find(group.begin(), group.end(), a) != group.end(); }

using unit_cell::dot;
using unit_cell::norm;
using unit_cell::sub;

// Right-handed rotation of v about the unit axis u by angle t (radians).
Vec3 rotate(const Vec3& v, const Vec3& u, float t) {
    const float c = std::cos(t), s = std::sin(t);
    const Vec3 x = geometry::cross_product(u, v);
    const float k = dot(u, v) * (1.0f - c);
    return {v[0] * c + x[0] * s + u[0] * k, v[1] * c + x[1] * s + u[1] * k, v[2] * c + x[2] * s + u[2] * k};
}

}  // namespace

// Existing entries are not compared, so a caller must first drop the old bonds of the pairs tested
// here. Atoms with element number 0 take no part.
void append_group_bonds(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds,
                        const std::vector<int>& group, int mode) {
    const int n = static_cast<int>(atoms.size());
    std::vector<Vec3> cart(atoms.size());
    std::vector<int> z(atoms.size());
    for (int k = 0; k < n; ++k) {
        cart[k] = unit_cell::mat_vec(cell.orth, atom_basic::atom_position(atoms[k]));
        z[k] = atom_basic::atom_element_number(atoms[k]);
    }
    std::vector<int> done;
    for (int i : group) {
        // A number listed twice is handled once, which keeps its bonds from being appended again.
        if (i < 1 || i > n || listed(done, i) || z[i - 1] == 0) continue;
        done.push_back(i);
        for (int j = 1; j <= n; ++j) {
            if (j == i || z[j - 1] == 0) continue;
            const bool other_listed = listed(group, j);
            if (mode == 2 && other_listed) continue;
            // With group {5, 6} the pair is tested from 5; when 6 has its turn, 5 is already done
            // and is skipped.
            if (other_listed && listed(done, j)) continue;  // that pair was tested from j
            const float d = geometry::dist_cartesian(cart[i - 1], cart[j - 1]);
            if (table_bonded_pair(z[i - 1], z[j - 1], d)) bonds.push_back(BOND_TYPE{i, j, d, 0.3f, 1});
        }
    }
}

void move_atoms_by_symop(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         const spginfom::symmetry_operator& op, const std::array<int, 3>& lattice,
                         std::optional<int> count, const std::vector<int>& group, BondList& bonds) {
    auto move = [&](atom_basic::ATOM_TYPE& a) {
        Vec3 y = spginfom::apply_symop_to_point(atom_basic::atom_position(a), op);
        // The lattice shift is in whole cells, so it is added to the fractional coordinates after
        // the operator.
        for (int i = 0; i < 3; ++i) y[i] += static_cast<float>(lattice[i]);
        atom_basic::atom_set_position(a, y);
    };
    if (!count) {
        for (atom_basic::ATOM_TYPE& a : atoms) move(a);
        return;
    }
    const int n = static_cast<int>(atoms.size());
    for (int k = 0; k < *count && k < static_cast<int>(group.size()); ++k)
        if (group[k] >= 1 && group[k] <= n) move(atoms[group[k] - 1]);
    // The inequality is true when exactly one end is listed. For group {3, 4} a bond 3-4 stays and
    // a bond 4-5 goes; mode 2 below then searches just such mixed pairs.
    std::erase_if(bonds, [&](const BOND_TYPE& b) { return listed(group, b.atom1) != listed(group, b.atom2); });
    append_group_bonds(atoms, cell, bonds, group, 2);
}

// Works on Cartesian copies in x; each failing status is returned before atoms or bonds are
// written.
int regularise_ring(atom_basic::AtomList& atoms, const std::vector<int>& selection, float d, BondList& bonds,
                    const unit_cell::CELL_TYPE& cell) {
    const int n = static_cast<int>(selection.size());
    if (n < 3) return 1;
    for (int a : selection)
        if (a < 1 || a > static_cast<int>(atoms.size()) || std::count(selection.begin(), selection.end(), a) > 1)
            return 2;
    if (!(d > 0.0f) || !std::isfinite(d)) return 2;
    std::vector<Vec3> x(selection.size());
    for (int k = 0; k < n; ++k) {
        const atom_basic::ATOM_TYPE& a = atoms[selection[k] - 1];
        x[k] = unit_cell::mat_vec(cell.orth, atom_basic::atom_position(a));
    }
    // The fit gets its own copy, so x still holds the positions for the projection whatever the
    // fit does to its argument.
    std::vector<Vec3> scratch = x;
    const geometry::Plane plane = geometry::mean_plane(scratch);
    const Vec3 normal{plane[0], plane[1], plane[2]};
    // The projection and the rotation below both need a unit normal; the negated form also catches
    // NaN.
    if (!(std::fabs(norm(normal) - 1.0f) < 1e-3f)) return 2;
    for (Vec3& p : x) {
        // Signed distance from the plane; subtracting it along the normal drops the atom onto the
        // plane.
        const float s = dot(normal, p) + plane[3];
        for (int i = 0; i < 3; ++i) p[i] -= s * normal[i];
    }
    Vec3 c{};
    for (const Vec3& p : x)
        for (int i = 0; i < 3; ++i) c[i] += p[i] / static_cast<float>(n);
    // Atoms on one line have no plane of their own: their radial vectors are parallel.
    float spread = 0.0f, largest = 0.0f;
    for (const Vec3& p : x) largest = std::max(largest, norm(sub(p, c)));
    for (const Vec3& p : x)
        for (const Vec3& q : x) spread = std::max(spread, norm(geometry::cross_product(sub(p, c), sub(q, c))));
    // Cross products of radial vectors vanish for atoms on one line. Dividing out the squared
    // largest radius makes the limit independent of the size of the ring.
    if (largest < 1e-4f || spread < 1e-3f * largest * largest) return 2;
    // The atom nearest the centre becomes the anchor: it keeps its direction and fixes how the
    // polygon is turned.
    int r = 0;
    float delta = norm(sub(x[0], c));
    for (int k = 1; k < n; ++k)
        if (norm(sub(x[k], c)) < delta) {
            delta = norm(sub(x[k], c));
            r = k;
        }
    // An atom at the centre has no direction to keep, and the scale below would divide by almost
    // zero.
    if (delta < 1e-4f) return 2;
    // A regular polygon with side d has circumradius d / (2 sin(pi/n)). For n = 6 and d = 1.4 that
    // is 1.4, so an anchor at 1.3 is scaled by about 1.077.
    const float scale = 0.5f * d / (delta * std::sin(numutil::kPiF / static_cast<float>(n)));
    const Vec3 radial = sub(x[r], c);
    x[r] = {c[0] + radial[0] * scale, c[1] + radial[1] * scale, c[2] + radial[2] * scale};
    std::vector<bool> placed(selection.size(), false);
    placed[r] = true;
    const Vec3 from_centre = sub(x[r], c);
    // Each remaining vertex in turn takes the nearest atom not yet placed, so the outcome can
    // depend on the order of the vertices. Every vertex is turned from the anchor itself, so
    // rounding does not build up around the ring.
    for (int k = 1; k < n; ++k) {
        const Vec3 v = rotate(from_centre, normal, static_cast<float>(k) * numutil::kTwoPiF / static_cast<float>(n));
        const Vec3 vertex{c[0] + v[0], c[1] + v[1], c[2] + v[2]};
        int best = -1;
        float best_d = std::numeric_limits<float>::max();
        for (int q = 0; q < n; ++q) {
            if (placed[q]) continue;
            const float dq = norm(sub(x[q], vertex));
            if (dq < best_d) {
                best_d = dq;
                best = q;
            }
        }
        if (best < 0) continue;
        x[best] = vertex;
        placed[best] = true;
    }
    for (int k = 0; k < n; ++k) {
        atom_basic::atom_set_position(atoms[selection[k] - 1], unit_cell::mat_vec(cell.deorth, x[k]));
    }
    // Here bonds with one or both ends in the ring go, matching mode 1, which searches both kinds
    // again.
    std::erase_if(bonds, [&](const BOND_TYPE& b) { return listed(selection, b.atom1) || listed(selection, b.atom2); });
    append_group_bonds(atoms, cell, bonds, selection, 1);
    return 0;
}

}  // namespace connect_mod
