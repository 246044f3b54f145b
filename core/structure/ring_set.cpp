/*
 * Finds a set of small rings in a bond graph. Atoms on no cycle and bridge bonds are stripped
 * first, the rest is split into connected ring systems, and each system is then peeled: take the
 * smallest ring through a start atom, remove some of its atoms, repeat. A working bond list and
 * the neighbour lists go through all stages, and the lists must be rebuilt whenever the bonds
 * change, because the walks and counts read only the lists.
 */
#include "core/structure/ring_set.hpp"

#include <algorithm>

#include "core/connect/bonds.hpp"
#include "core/connect/graph.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/bond_graph.hpp"

namespace atomlist {

using arrayutil::CONTAINER_TYPE;

namespace {

// Removes the bonds with an end among the marked atoms (numbers unchanged).
void drop_bonds_of(BondList& bonds, const std::vector<char>& marked) {
    // The marks are indexed by atom number, with slot 0 unused; an atom number outside them counts
    // as unmarked, so its bond stays.
    auto hit = [&](int a) { return a >= 1 && a < static_cast<int>(marked.size()) && marked[std::size_t(a)]; };
    std::erase_if(bonds, [&](const BOND_TYPE& b) { return hit(b.atom1) || hit(b.atom2); });
}

int count_of(const Neighbours& lists, int a) { return lists[std::size_t(a - 1)].count; }

// Only the first match is changed, and the entry keeps its place, so the count of the list stays
// the same.
void hide_entry(CONTAINER_TYPE& c, int value, int replacement) {
    for (int q = 0; q < c.count; ++q)
        if (c.items[std::size_t(q)] == value) {
            c.items[std::size_t(q)] = replacement;
            return;
        }
}

// The smallest ring through m, or an empty list.
std::vector<int> ring_through(int m, Neighbours& lists) {
    std::vector<int> ring = connect_mod::smallest_ring(m, lists);
    if (ring.size() < 2) ring.clear();
    return ring;
}

}  // namespace

// The atoms serve only for their number. Without atoms, bonds or cycles the result is an empty
// array and a count of 0.
void find_ring_set(const atom_basic::AtomList& atoms, const BondList& bonds, std::vector<CONTAINER_TYPE>& rings,
                   int& ring_count) {
    ring_count = 0;
    rings.clear();
    const int n = static_cast<int>(atoms.size());
    if (n == 0 || bonds.empty()) return;

    BondList w = bonds;
    Neighbours lists;
    neighbour_lists(n, w, lists);

    // Atoms on no cycle and the bonds that touch them.
    std::vector<char> off_cycle(std::size_t(n) + 1, 0);
    int off = 0;
    for (int g = 1; g <= n; ++g)
        if (!atoms_connected_walk(g, g, lists)) {
            off_cycle[std::size_t(g)] = 1;
            ++off;
        }
    if (off == n) return;
    if (off > 0) {
        drop_bonds_of(w, off_cycle);
        neighbour_lists(n, w, lists);
    }

    // Bridges.
    std::vector<int> marks(w.size(), 0);
    bool any_bridge = false;
    for (std::size_t k = 0; k < w.size(); ++k) {
        // A bond is a bridge when, with its entries negated in both end lists, the walk no longer
        // gets from a to c. Bridges are only marked here and removed after the loop, so that k
        // keeps matching w and marks.
        const int a = w[k].atom1, c = w[k].atom2;
        if (a < 1 || a > n || c < 1 || c > n) continue;
        hide_entry(lists[std::size_t(a - 1)], c, -c);
        hide_entry(lists[std::size_t(c - 1)], a, -a);
        if (!atoms_connected_walk(a, c, lists)) {
            hide_entry(lists[std::size_t(a - 1)], c, 0);
            hide_entry(lists[std::size_t(c - 1)], a, 0);
            marks[k] = 1;
            any_bridge = true;
        }
    }
    if (any_bridge) {
        connect_mod::bonds_remove_by_mark(w, marks, 1);
        neighbour_lists(n, w, lists);
    }

    // Ring systems: the connected parts of the ring-bond graph, numbered in
    // the order of their lowest atom.
    std::vector<int> system(std::size_t(n) + 1, 0);
    int k_systems = 0;
    for (int g = 1; g <= n; ++g) {
        if (count_of(lists, g) < 1 || system[std::size_t(g)] != 0) continue;
        ++k_systems;
        std::vector<int> queue{g};
        system[std::size_t(g)] = k_systems;
        // The queue grows while it is read, hence the index; an atom gets its system number when
        // queued, so it enters only once.
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const CONTAINER_TYPE& c = lists[std::size_t(queue[q] - 1)];
            for (int e = 0; e < c.count; ++e) {
                const int l = c.items[std::size_t(e)];
                if (l < 1 || l > n || system[std::size_t(l)] != 0) continue;
                system[std::size_t(l)] = k_systems;
                queue.push_back(l);
            }
        }
    }

    // Estimate of the number of independent rings.
    int three = 0, four = 0;
    for (int g = 1; g <= n; ++g) {
        if (count_of(lists, g) == 3) ++three;
        if (count_of(lists, g) == 4) ++four;
    }
    // With two to four neighbours per atom, bonds - atoms + systems comes to exactly this sum. Two
    // fused six-rings have two atoms with three neighbours and one system: 0 + 2 / 2 + 1 = 2.
    // Atoms with five or more neighbours add nothing, so the estimate is then too low.
    const int estimate = four + three / 2 + k_systems;
    // The estimate is also the limit on stored rings. The array is not trimmed afterwards, so
    // readers must go by ring_count.
    arrayutil::container_array_init(rings, estimate);
    int found = 0;

    for (int s = 1; s <= k_systems && found < estimate; ++s) {
        std::vector<char> outside(std::size_t(n) + 1, 0);
        int v = 0;
        for (int g = 1; g <= n; ++g) {
            if (system[std::size_t(g)] == s) ++v;
            else outside[std::size_t(g)] = 1;
        }
        // From here to the end of the pass the lists describe this system alone; w stays whole for
        // the next one.
        BondList y = w;
        drop_bonds_of(y, outside);
        neighbour_lists(n, y, lists);
        // Large, densely bonded systems are passed over: one of 200 atoms is skipped above 1200
        // bonds.
        if (v >= 101 && static_cast<int>(y.size()) > 6 * v) continue;

        // p is the number of atoms still in play and must follow each removal and return, since
        // the stop tests compare against it.
        int p = v;
        int removed = 0;
        BondList removed_bonds;
        bool stop_all = false;
        while (true) {
            // Start atom: the fewest ring neighbours among those with two or more.
            int m = 0;
            for (int g = 1; g <= n; ++g) {
                const int c = count_of(lists, g);
                // The strict comparison gives a tie to the lowest atom number.
                if (c >= 2 && (m == 0 || c < count_of(lists, m))) m = g;
            }
            // count_of subtracts 1 from the atom number, so 0 must not reach it.
            if (m == 0) m = 1;
            // If even the least connected candidate has more than four neighbours, no peeling step
            // applies and the system is given up.
            if (count_of(lists, m) > 4) break;

            const std::vector<int> ring = ring_through(m, lists);
            // Tested before storing, so that found stays a valid index into rings.
            if (found >= estimate) {
                stop_all = true;
                break;
            }
            if (ring.size() >= 3) {
                CONTAINER_TYPE& out = rings[std::size_t(found++)];
                out.items = ring;
                out.count = static_cast<int>(ring.size());
            }

            // A branch atom taken out in the last pass returns only now, after this pass has
            // searched its ring without it. Its bonds to m, and to atoms left without neighbours,
            // stay out.
            if (removed != 0) {
                for (const BOND_TYPE& b : removed_bonds) {
                    const int other = b.atom1 == removed ? b.atom2 : b.atom1;
                    if (other != m && other >= 1 && other <= n && count_of(lists, other) >= 1) y.push_back(b);
                }
                neighbour_lists(n, y, lists);
                removed = 0;
                removed_bonds.clear();
                ++p;
            }

            std::vector<int> q;
            const bool branch = count_of(lists, m) == 3 || count_of(lists, m) == 4;
            if (branch) {
                removed_bonds.clear();
                // The bonds are remembered before the removal below, because the next pass puts
                // them back.
                for (const BOND_TYPE& b : y)
                    if (b.atom1 == m || b.atom2 == m) removed_bonds.push_back(b);
                removed = m;
                q = {m};
            } else {
                if (ring.empty()) break;
                const int size = static_cast<int>(ring.size());
                // Finds the longest run of two-neighbour atoms round the ring, with the modulo
                // carrying it past the end. In two fused six-rings this is the four atoms outside
                // the shared bond; removing them takes p from 10 to 6 and leaves the second ring
                // whole.
                for (int start = 0; start < size; ++start) {
                    if (count_of(lists, ring[std::size_t(start)]) != 2) continue;
                    std::vector<int> run;
                    for (int step = 0; step < size; ++step) {
                        const int atom = ring[std::size_t((start + step) % size)];
                        if (count_of(lists, atom) != 2) break;
                        run.push_back(atom);
                    }
                    if (run.size() > q.size()) q = run;
                }
            }
            // A run that covers all remaining atoms means the last ring has been stored.
            if (q.empty() || static_cast<int>(q.size()) == p) break;

            arrayutil::container_array_remove_values(lists, q);
            bool examined = false;
            for (int e : ring) {
                if (std::find(q.begin(), q.end(), e) != q.end()) continue;
                if (count_of(lists, e) >= 3) continue;
                examined = true;
                // Ring atoms that lost their cycle through the removal go as well, or they would
                // remain as loose chain ends. Clearing the count keeps later walks from leading on
                // through them.
                if (!atoms_connected_walk(e, e, lists)) {
                    lists[std::size_t(e - 1)].count = 0;
                    q.push_back(e);
                }
            }
            // Taking out a branch atom that brings no other ring atom below three neighbours ends
            // the work on this system.
            if (branch && !examined) break;
            if (p - static_cast<int>(q.size()) == 0) break;
            p -= static_cast<int>(q.size());
            std::vector<char> gone(std::size_t(n) + 1, 0);
            for (int a : q)
                if (a >= 1 && a <= n) gone[std::size_t(a)] = 1;
            drop_bonds_of(y, gone);
            // Rebuilding from y replaces the direct edits made to the lists above.
            neighbour_lists(n, y, lists);
        }
        if (stop_all) break;
    }
    ring_count = found;
}

}  // namespace atomlist
