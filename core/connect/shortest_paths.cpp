/*
 * Computes bond counts between all pairs of atoms once and answers later queries from the stored
 * matrices. The build fills the distances and, on request, an intermediate atom for each pair; the
 * route query splits a pair at its intermediate again and again until only direct bonds remain. A
 * build must come before the queries, and releasing the matrices makes them return their empty
 * results.
 */
#include "core/connect/shortest_paths.hpp"

namespace connect_mod {

namespace {

// Also the column stride of both matrices, so it must be set before any cell is addressed.
int size_n = 0;
std::vector<int> distance_matrix;  // (i, j) at i + n*j, 0-based
std::vector<int> path_matrix;      // 1-based intermediate atom, 0 none

bool inside(int i) { return i >= 1 && i <= size_n; }
int& dist(int i, int j) { return distance_matrix[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(size_n) * (j - 1)]; }
int& via(int i, int j) { return path_matrix[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(size_n) * (j - 1)]; }

// Appends the intermediates of (a, b); false when b cannot be reached.
bool walk(int a, int b, std::vector<int>& path, int& count) {
    if (dist(a, b) == kNoPath) return false;
    // For a chain 1-2-3-4, via(1,4) is 3 and via(1,3) is 2, so the recursion appends 2, then 3.
    const int k = via(a, b);
    if (k == 0) return true;
    if (!walk(a, k, path, count)) return false;
    path.push_back(k);
    ++count;
    return walk(k, b, path, count);
}

}  // namespace

void build_shortest_paths(int n, const BondList& bonds, bool record_paths) {
    if (n <= 0) return;
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    if (size_n != n) path_matrix.clear();
    size_n = n;
    distance_matrix.assign(cells, kNoPath);
    for (const BOND_TYPE& b : bonds)
        if (inside(b.atom1) && inside(b.atom2)) {
            dist(b.atom1, b.atom2) = 1;
            dist(b.atom2, b.atom1) = 1;
        }
    // Written after the bonds, so that a bond from an atom to itself cannot leave 1 on the
    // diagonal.
    for (int i = 1; i <= n; ++i) dist(i, i) = 0;
    if (record_paths) path_matrix.assign(cells, 0);
    const bool paths = record_paths && path_matrix.size() == cells;
    if (bonds.empty()) return;
    for (int k = 1; k <= n; ++k)
        for (int j = 1; j <= n; ++j) {
            const int kj = dist(k, j);
            // kNoPath is the largest int, so adding to it would overflow; unreachable pairs are
            // skipped before the sum.
            if (kj == kNoPath) continue;
            for (int i = 1; i <= n; ++i) {
                const int ik = dist(i, k);
                if (ik == kNoPath) continue;
                // The strict comparison, with zeros on the diagonal, means k is never i or j, so
                // the recursion in walk always works on shorter pieces.
                if (ik + kj < dist(i, j)) {
                    dist(i, j) = ik + kj;
                    if (paths) via(i, j) = k;
                }
            }
        }
}

int path_length(int i, int j) {
    if (distance_matrix.empty() || !inside(i) || !inside(j)) return 0;
    const int d = dist(i, j);
    return d == kNoPath ? 0 : d;
}

void shortest_path(int i, int j, std::vector<int>& path, int& count) {
    path.clear();
    count = 0;
    if (path_matrix.empty() || distance_matrix.empty() || i == j || !inside(i) || !inside(j)) return;
    if (!walk(i, j, path, count)) {
        path.clear();
        count = -1;
    }
}

void free_shortest_paths() {
    distance_matrix.clear();
    distance_matrix.shrink_to_fit();
    path_matrix.clear();
    path_matrix.shrink_to_fit();
    size_n = 0;
}

int shortest_paths_size() { return distance_matrix.empty() ? 0 : size_n; }

}  // namespace connect_mod
