/*
 * Finds the shortest bond path between two atoms by a depth-first search with backtracking,
 * optionally after clearing away atoms of unrelated groups. The recursive search extends one
 * shared path and marks its atoms, undoing both on return, and keeps the best path seen. The group
 * variant edits a private copy of the neighbour lists and hands it to the plain search.
 */
#include "core/connect/shared_group_path.hpp"

#include <algorithm>

namespace connect_mod {

namespace {

constexpr int kMaxDepth = 10;

// On entry current ends with at, and each of its atoms is marked in on_path; the caller sets up
// the start atom this way.
void search(int at, int to, const std::vector<arrayutil::CONTAINER_TYPE>& lists, std::vector<int>& current,
            std::vector<bool>& on_path, std::vector<int>& best) {
    const int depth = static_cast<int>(current.size()) - 1;  // bonds so far
    if (at == to) {
        if (best.empty() || current.size() < best.size()) best = current;
        return;
    }
    // Tested after the arrival check, so a path of exactly 10 bonds still counts.
    if (depth >= kMaxDepth) return;
    // At least one more bond is needed from here. With a best path of 3 bonds, a branch at depth 2
    // can only equal it and stops.
    if (!best.empty() && static_cast<int>(best.size()) - 1 <= depth + 1) return;  // cannot get shorter
    if (at < 1 || at > static_cast<int>(lists.size())) return;
    const arrayutil::CONTAINER_TYPE& c = lists[static_cast<std::size_t>(at - 1)];
    for (int k = 0; k < c.count && k < static_cast<int>(c.items.size()); ++k) {
        const int next = c.items[static_cast<std::size_t>(k)];
        if (next < 1 || next > static_cast<int>(on_path.size()) || on_path[next - 1]) continue;
        on_path[next - 1] = true;
        current.push_back(next);
        search(next, to, lists, current, on_path, best);
        current.pop_back();
        on_path[next - 1] = false;
    }
}

}  // namespace

void find_rings(int from, int to, const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, std::vector<int>& path,
                int& length) {
    path.clear();
    length = 0;
    const int n = static_cast<int>(neighbours.size());
    if (from < 1 || from > n || to < 1 || to > n) return;
    std::vector<bool> on_path(static_cast<std::size_t>(n), false);
    std::vector<int> current{from}, best;
    on_path[from - 1] = true;
    search(from, to, neighbours, current, on_path, best);
    // When from equals to, the search returns the start atom alone, which is reported as no path.
    if (best.size() < 2) return;
    path = best;
    length = static_cast<int>(best.size()) - 1;
}

int path_in_shared_group(int i, int j, const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, int n,
                         const std::vector<arrayutil::CONTAINER_TYPE>& groups) {
    std::vector<arrayutil::CONTAINER_TYPE> copy = neighbours;
    bool shared = false;
    for (int g = 0; g < n && g < static_cast<int>(groups.size()); ++g) {
        const arrayutil::CONTAINER_TYPE& group = groups[static_cast<std::size_t>(g)];
        const auto begin = group.items.begin(), end = group.items.begin() + std::min<std::size_t>(group.count, group.items.size());
        // Counts how many of the two atoms the group holds. For i equal to j it never reaches 2,
        // so the result is then 0.
        const int h = (std::find(begin, end, i) != end) + (i != j && std::find(begin, end, j) != end);
        // Removal wins over sharing: an atom that is also in a shared group is still taken out if
        // a group without i and j lists it.
        if (h == 0) arrayutil::container_array_remove_values(copy, std::vector<int>(begin, end));
        else if (h == 2) shared = true;
    }
    if (!shared) return 0;
    std::vector<int> path;
    int length = 0;
    find_rings(i, j, copy, path, length);
    return length;
}

}  // namespace connect_mod
