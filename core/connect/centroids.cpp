/*
 * Finds the rings of a bond graph, keeps the planar ones and stores the mean position of their
 * atoms. compute_centroids drives this: bond_graph_rings supplies each ring as a list of 1-based
 * atom numbers, ring_is_planar filters them, and centroid_init does the averaging. Atom
 * coordinates are used as stored, with no cell translation applied. The remaining functions print
 * or resize the resulting list.
 */
#include "core/connect/centroids.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

#include "core/connect/graph.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/numfmt.hpp"

namespace connect_mod {

// Asks for one smallest ring per atom, so at most n rings result, and a larger ring is missed if
// each of its atoms also lies in a smaller one.
std::vector<std::vector<int>> bond_graph_rings(int n, const BondList& bonds) {
    std::vector<std::vector<int>> rings;
    if (n <= 0 || bonds.empty()) return rings;
    NeighbourLists lists;
    neighbour_lists_from_bonds(n, bonds, lists);
    std::set<std::vector<int>> seen;
    for (int a = 1; a <= n; ++a) {
        const std::vector<int> ring = smallest_ring(a, lists);
        if (ring.size() < 3) continue;
        // The same ring turns up from several of its atoms, with different starting points, so a
        // sorted copy serves as its identity. The ring itself is stored unsorted because the
        // planarity test needs neighbours next to each other.
        std::vector<int> key = ring;
        std::sort(key.begin(), key.end());
        if (seen.insert(key).second) rings.push_back(ring);
    }
    return rings;
}

bool ring_is_planar(const atom_basic::AtomList& atoms, const std::vector<int>& ring) {
    const int m = static_cast<int>(ring.size());
    // Fewer than three atoms count as not planar.
    if (m < 4) return m == 3;  // three points always lie in a plane
    float sum = 0.0f;
    for (int k = 0; k < m; ++k) {
        std::array<unit_cell::Vec3, 4> p;
        for (int q = 0; q < 4; ++q) {
            // The modulo closes the ring: with m = 5 and k = 4 the four atoms are at places 4, 0,
            // 1 and 2. Each atom thus starts one torsion.
            const atom_basic::ATOM_TYPE& a = atoms[static_cast<std::size_t>(ring[(k + q) % m] - 1)];
            p[q] = atom_basic::atom_position(a);
        }
        // Without the absolute value, torsions of alternating sign in a puckered ring would cancel
        // and make it look flat.
        sum += std::fabs(geometry::torsion_angle(p[0], p[1], p[2], p[3]));
    }
    // The mean torsion is compared, with a wider limit from six atoms on. A sum of 60 is a mean of
    // 10 in a six-membered ring, which passes, but 12 in a five-membered one, which fails.
    return sum / static_cast<float>(m) <= (m >= 6 ? 15.0f : 10.0f);
}

// Every number in ring must be a valid atom number, because the atoms are indexed without a check.
// An empty ring leaves the position at zero and skips the division.
void centroid_init(CENTROID_TYPE& c, const atom_basic::AtomList& atoms, const std::vector<int>& ring) {
    c.atoms = ring;
    c.count = static_cast<int>(ring.size());
    c.position = {};
    for (int a : ring)
        for (int i = 0; i < 3; ++i) {
            const atom_basic::ATOM_TYPE& x = atoms[static_cast<std::size_t>(a - 1)];
            c.position[i] += i == 0 ? x.x : i == 1 ? x.y : x.z;
        }
    if (c.count > 0)
        for (float& v : c.position) v /= static_cast<float>(c.count);
}

void compute_centroids(const atom_basic::AtomList& atoms, const BondList& bonds, CentroidList& centroids, int& count) {
    // Clearing comes before the early return, so empty input leaves no centroids from an earlier
    // call.
    centroids.clear();
    count = 0;
    if (atoms.empty() || bonds.empty()) return;
    for (const std::vector<int>& ring : bond_graph_rings(static_cast<int>(atoms.size()), bonds)) {
        // This must stay ahead of the planarity test and centroid_init, which both index atoms
        // with the ring's numbers unchecked.
        if (std::any_of(ring.begin(), ring.end(), [&](int a) { return a < 1 || a > static_cast<int>(atoms.size()); }))
            continue;
        if (!ring_is_planar(atoms, ring)) continue;
        CENTROID_TYPE c;
        centroid_init(c, atoms, ring);
        centroids.push_back(std::move(c));
    }
    count = static_cast<int>(centroids.size());
}

void centroid_atom_labels(const CENTROID_TYPE& c, const atom_basic::AtomList& atoms, std::ostream& out) {
    std::string line;
    for (std::size_t k = 0; k < c.atoms.size(); ++k) {
        const int a = c.atoms[k];
        if (k > 0) line += ",";
        // A number outside the atom list leaves an empty place between the commas, so the later
        // labels keep their position.
        if (a >= 1 && a <= static_cast<int>(atoms.size())) line += atom_basic::atom_label_with_index(atoms[a - 1]);
    }
    if (!c.atoms.empty()) out << line << '\n';
}

int centroid_count(const CentroidList& centroids) { return static_cast<int>(centroids.size()); }

void print_centroids(const CentroidList& centroids, const atom_basic::AtomList& atoms, std::ostream& out) {
    if (centroids.empty()) return;
    const std::string rule = " " + std::string(50, '-') + "\n";
    out << rule << std::string(12, ' ') << "List of centroids\n" << rule << "    n            Atoms\n" << rule;
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        out << numfmt::edit_i(static_cast<long long>(i) + 1, 5) << "    ";
        centroid_atom_labels(centroids[i], atoms, out);
    }
}

void centroids_resize(CentroidList& centroids, int n, bool keep) {
    // A negative n would turn into a huge size in the conversion to size_t.
    n = std::max(n, 0);
    if (!keep) {
        // Without keep every entry is reset, including those below n; with keep the list is only
        // cut or extended at its end by empty centroids.
        centroids.assign(static_cast<std::size_t>(n), CENTROID_TYPE{});
        return;
    }
    centroids.resize(static_cast<std::size_t>(n));
}

}  // namespace connect_mod
