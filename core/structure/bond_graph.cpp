/*
 * Builds 1-based neighbour lists from a bond list and answers reachability, ring and pair-lookup
 * questions on them. bond_sides runs the same walk once from each end of the bond and intersects
 * the results, while BondIndex works from the bond list alone. Building and walking the lists
 * check atom numbers against the list size, because a list may hold numbers outside it.
 */
#include "core/structure/bond_graph.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/connect/graph.hpp"

namespace atomlist {

using arrayutil::CONTAINER_TYPE;

namespace {

bool valid(const Neighbours& lists, int a) { return a >= 1 && a <= static_cast<int>(lists.size()); }

CONTAINER_TYPE& of(Neighbours& lists, int a) { return lists[static_cast<std::size_t>(a - 1)]; }
const CONTAINER_TYPE& of(const Neighbours& lists, int a) { return lists[static_cast<std::size_t>(a - 1)]; }

}  // namespace

void neighbour_lists(int n, const connect_mod::BondList& bonds, Neighbours& lists) {
    arrayutil::container_array_init(lists, n);
    for (const auto& b : bonds) {
        // Each end is tested on its own, so a bond 3-99 among ten atoms still puts 99 into the
        // list of atom 3.
        if (b.atom1 >= 1 && b.atom1 <= n) arrayutil::container_push(of(lists, b.atom1), b.atom2);
        if (b.atom2 >= 1 && b.atom2 <= n) arrayutil::container_push(of(lists, b.atom2), b.atom1);
    }
}

bool atoms_connected_walk(int target, int start, Neighbours& lists) {
    return connect_mod::atoms_connected(start, target, lists);
}

namespace {

// Depth-first order of the atoms reachable from a without passing through
// excluded, a first.
void reachable(const Neighbours& lists, int a, int excluded, std::vector<int>& out) {
    out.assign(1, a);
    std::vector<char> seen(lists.size() + 1, 0);
    if (a >= 0 && a <= static_cast<int>(lists.size())) seen[static_cast<std::size_t>(a)] = 1;
    std::vector<std::pair<int, int>> stack;
    if (valid(lists, a)) stack.push_back({a, 0});
    while (!stack.empty()) {
        auto& [atom, next] = stack.back();
        const CONTAINER_TYPE& c = of(lists, atom);
        if (next >= c.count) {
            stack.pop_back();
            continue;
        }
        // next is stepped before the push below, which may move the stack and leave both
        // references dangling.
        const int g = c.items[static_cast<std::size_t>(next++)];
        if (g == excluded || g <= 0 || !valid(lists, g) || seen[static_cast<std::size_t>(g)]) continue;
        seen[static_cast<std::size_t>(g)] = 1;
        out.push_back(g);
        stack.push_back({g, 0});
    }
}

}  // namespace

bool bond_sides(const connect_mod::BOND_TYPE& bond, const Neighbours& lists, std::vector<int>& side1,
                std::vector<int>& side2) {
    reachable(lists, bond.atom1, bond.atom2, side1);
    reachable(lists, bond.atom2, bond.atom1, side2);
    std::vector<char> in1(lists.size() + 1, 0);
    for (int x : side1)
        if (x >= 0 && x <= static_cast<int>(lists.size())) in1[static_cast<std::size_t>(x)] = 1;
    for (int x : side2)
        if (x >= 0 && x <= static_cast<int>(lists.size()) && in1[static_cast<std::size_t>(x)]) return true;
    return false;
}

std::uint64_t BondIndex::key(int i, int j) {
    // Ordering the pair gives (7, 2) and (2, 7) the same key, 2 in the high half and 7 in the low.
    if (i > j) std::swap(i, j);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) | static_cast<std::uint32_t>(j);
}

BondIndex::BondIndex(const connect_mod::BondList& bonds) {
    // A later duplicate replaces an earlier one; storing k + 1 keeps 0 free to mean no bond.
    for (std::size_t k = 0; k < bonds.size(); ++k) map_[key(bonds[k].atom1, bonds[k].atom2)] = static_cast<int>(k) + 1;
}

int BondIndex::operator()(int i, int j) const {
    const auto it = map_.find(key(i, j));
    return it == map_.end() ? 0 : it->second;
}

}  // namespace atomlist
