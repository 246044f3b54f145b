/*
 * Looks for hydrogen bonds by element, distance and the number of covalent steps between the
 * atoms. One search runs over the pairs i < j of the listed atoms and appends to the caller's
 * list; the other places symmetry and lattice images of each acceptor around one atom and refills
 * two parallel lists. Both set the element tables and need the shared path matrices before calling
 * path_length. The first search builds and frees those matrices itself, while the second leaves
 * them in place and tells later calls so through paths_ready. Candidate tests work on Cartesian
 * positions, image matching on fractional ones with the metric.
 */
#include "core/connect/hbond_paths.hpp"

#include <algorithm>
#include <cmath>

#include "core/connect/bonds.hpp"
#include "core/connect/contacts.hpp"
#include "core/connect/shortest_paths.hpp"
#include "core/crystal/geometry.hpp"

namespace connect_mod {

namespace {

using unit_cell::Vec3;

using atom_basic::atom_position;
using spginfom::apply_symop_to_point;

Vec3 cartesian(const unit_cell::CELL_TYPE& cell, const Vec3& x) { return unit_cell::mat_vec(cell.orth, x); }

}  // namespace

int find_equivalent_atom(const atom_basic::AtomList& atoms, const Vec3& x, int parent,
                         const atom_basic::symop_ref& ref, const unit_cell::Mat3& metric, int first, int last) {
    // A negative last, or one past the end, selects the whole list, while last = 0 leaves nothing
    // to search and gives 0.
    if (last < 0 || last > static_cast<int>(atoms.size())) last = static_cast<int>(atoms.size());
    for (int k = std::max(first, 1); k <= last; ++k) {
        const atom_basic::ATOM_TYPE& a = atoms[static_cast<std::size_t>(k - 1)];
        if (a.source_atom != parent) continue;
        if (atom_basic::same_symop_a(a.symop, ref)) return k;
        // A partially occupied atom also matches by place, whatever its operator. The limit is on
        // the squared distance: 0.5 gives 0.25 and matches, 0.7 gives 0.49 and does not.
        if (a.doc_factor < 1.0f) {
            const float d = geometry::dist_metric(atom_position(a), x, metric);
            if (d * d < 0.36f) return k;
        }
    }
    return 0;
}

void intramolecular_hbonds(const atom_basic::AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                           BondList& hbonds) {
    const int n = static_cast<int>(atoms.size());
    if (n == 0) return;
    build_shortest_paths(n, bonds);
    set_donor_acceptor_tables();
    std::vector<Vec3> cart(atoms.size());
    std::vector<int> z(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        cart[k] = cartesian(cell, atom_position(atoms[k]));
        z[k] = atom_basic::atom_element_number(atoms[k]);
    }
    HydrogenLists h;
    contact_hydrogen_lists(h, atoms, n, bonds);
    if (n < 2) {
        // The matrices were built before this test, so the early return has to release them too.
        free_shortest_paths();
        return;
    }
    const bool need_h = contact_settings.hbond_needs_hydrogen == 1;
    std::vector<std::pair<int, int>> pairs;  // donor, acceptor
    // The cap first matters at n = 6, where 12 of the 15 possible pairs can be kept; pairs with
    // the lowest i, then the lowest j, come first.
    const std::size_t capacity = 2 * static_cast<std::size_t>(n);
    for (int i = 1; i < n && pairs.size() < capacity; ++i) {
        const int zi = z[i - 1];
        if (!donor_element(zi) && !acceptor_element(zi)) continue;
        for (int j = i + 1; j <= n && pairs.size() < capacity; ++j) {
            const int zj = z[j - 1];
            int kind = 0;
            // When both atoms could take either role, the first test wins and the lower-numbered
            // atom i is recorded as the donor.
            if (donor_element(zi) && acceptor_element(zj)) kind = 1;
            else if (donor_element(zj) && acceptor_element(zi)) kind = 2;
            if (kind == 0) continue;
            if (need_h && !((donor_element(zi) && h[i - 1].count > 0) || (donor_element(zj) && h[j - 1].count > 0)))
                continue;
            bool inside = false;
            float d = 0.0f;
            hbond_distance_window(cart[i - 1], cart[j - 1], zi, zj, inside, d);
            const int p = path_length(i, j);
            // A path length of 0 means that no path was found, so it passes like a long one. With
            // hbond_min_path = 3, lengths 1 to 3 are dropped, and 0 or 4 are kept.
            if (!inside || !(p == 0 || p > contact_settings.hbond_min_path)) continue;
            pairs.emplace_back(kind == 1 ? i : j, kind == 1 ? j : i);
        }
    }
    free_shortest_paths();
    for (const auto& [donor, acceptor] : pairs) {
        // The search yields each pair once, so this test only catches pairs the caller's list
        // already held.
        if (find_bond(hbonds, donor, acceptor) != 0) continue;
        const float d =
            geometry::dist_metric(atom_position(atoms[donor - 1]), atom_position(atoms[acceptor - 1]), cell.metric);
        hbonds.push_back(BOND_TYPE{donor, acceptor, d, 0.3f, 0});
    }
}

void atom_hbond_partners(const atom_basic::AtomList& atoms, const BondList& bonds, int k,
                         const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group, BondList& hbonds,
                         atom_basic::AtomList& partners, bool& paths_ready) {
    hbonds.clear();
    partners.clear();
    const int n = static_cast<int>(atoms.size());
    if (k < 1 || k > n) return;
    set_donor_acceptor_tables();
    std::vector<int> z(atoms.size());
    for (std::size_t m = 0; m < atoms.size(); ++m) z[m] = atom_basic::atom_element_number(atoms[m]);
    HydrogenLists h;
    uniform_hydrogen_lists(h, n);
    const Vec3 xk = atom_position(atoms[k - 1]);
    const Vec3 e0 = cartesian(cell, xk);
    // A true flag skips the build, so the matrices must still belong to these same atoms and
    // bonds. An invalid k returns earlier and leaves the flag unchanged.
    if (!paths_ready) {
        build_shortest_paths(n, bonds);
        paths_ready = true;
    }
    atom_basic::AtomList found;  // fractional images kept so far
    // A group without operators still gets one pass, with the identity rotation set below.
    const int ops = std::max(group.n_operators, 1);
    for (int l = 1; l <= n && static_cast<int>(hbonds.size()) < kMaxHbondPartners; ++l) {
        if (!acceptor_element(z[l - 1])) continue;
        for (int o = 1; o <= ops && static_cast<int>(hbonds.size()) < kMaxHbondPartners; ++o) {
            spginfom::symmetry_operator op;
            if (group.n_operators > 0) op = group.operators[o - 1];
            else op.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            const Vec3 e = apply_symop_to_point(atom_position(atoms[l - 1]), op);
            std::array<int, 3> t0{};
            // Rounding brings the image to the cell nearest atom k, and the loops below then try
            // one cell either way. Along one axis, xk = 0.9 and e = 0.1 give a shift of 1, so 0.1,
            // 1.1 and 2.1 are tried.
            for (int a = 0; a < 3; ++a) t0[a] = static_cast<int>(std::lround(xk[a] - e[a]));
            for (int ta = -1; ta <= 1; ++ta)
                for (int tb = -1; tb <= 1; ++tb)
                    for (int tc = -1; tc <= 1; ++tc) {
                        // This leaves only the innermost loop; the two around it run on, but each
                        // new pass stops here at once.
                        if (static_cast<int>(hbonds.size()) >= kMaxHbondPartners) break;
                        atom_basic::symop_ref ref;
                        ref.op_number = o;
                        ref.lattice_shift = {t0[0] + ta, t0[1] + tb, t0[2] + tc};
                        const Vec3 e1{e[0] + ref.lattice_shift[0], e[1] + ref.lattice_shift[1],
                                      e[2] + ref.lattice_shift[2]};
                        const Vec3 e2 = cartesian(cell, e1);
                        const int q = find_equivalent_atom(atoms, e1, l, ref, cell.metric);
                        BOND_TYPE r;
                        hbond_candidate(k, l, e0, e2, z[k - 1], z[l - 1], h[k - 1], h[l - 1], r);
                        if (r.atom1 <= 0) continue;
                        if (!found.empty() && find_equivalent_atom(found, e1, l, ref, cell.metric) > 0) continue;
                        const int p = path_length(l, k);
                        // The path limit applies only when the image coincides with an atom of the
                        // list. Any other image is kept even if l and k are closely bonded there.
                        if (q >= 1 && p >= 1 && p <= contact_settings.hbond_min_path) continue;
                        hbonds.push_back(r);
                        atom_basic::ATOM_TYPE partner = atoms[l - 1];
                        atom_basic::atom_set_position(partner, e2);
                        partners.push_back(partner);
                        atom_basic::ATOM_TYPE image = atoms[l - 1];
                        atom_basic::atom_set_position(image, e1);
                        // find_equivalent_atom compares the parent number and the operator, so
                        // both must be set before the image joins found, which stays fractional to
                        // suit the metric.
                        image.source_atom = l;
                        image.symop = ref;
                        found.push_back(image);
                    }
        }
    }
    // Nearest first; partners at equal distance keep the order found.
    std::vector<int> order(hbonds.size());
    // Sorting indices instead of records lets one order rearrange both lists, so partners[m] still
    // belongs to hbonds[m].
    for (std::size_t m = 0; m < order.size(); ++m) order[m] = static_cast<int>(m);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return hbonds[static_cast<std::size_t>(a)].length < hbonds[static_cast<std::size_t>(b)].length; });
    BondList sorted_bonds;
    atom_basic::AtomList sorted_partners;
    for (int m : order) {
        sorted_bonds.push_back(hbonds[static_cast<std::size_t>(m)]);
        sorted_partners.push_back(partners[static_cast<std::size_t>(m)]);
    }
    hbonds = std::move(sorted_bonds);
    partners = std::move(sorted_partners);
}

}  // namespace connect_mod
