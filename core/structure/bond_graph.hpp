// Walks over the bond graph of an atom list that the structure tools share:
// neighbour lists, the trail test of two atoms, the two sides of a bond and
// the bond lookup by atom pair.  Every walk keeps its own stack, so a walk
// over a chain of many thousand atoms needs no deeper call stack than a
// walk over three.
//
// Atom numbers are 1-based; container i of a neighbour list belongs to
// atom i + 1 and holds the numbers of the atoms bonded to it in bond-list
// order.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/util/container.hpp"

namespace atomlist {

using Neighbours = std::vector<arrayutil::CONTAINER_TYPE>;

// Container i holds the other atom of every bond naming atom i + 1.
void neighbour_lists(int n, const connect_mod::BondList& bonds, Neighbours& lists);

// True when target can be reached from start by a walk that uses every
// neighbour entry at most once and passes over entries that are 0 or
// negative.  With start == target: whether the atom lies on a cycle.  The
// entries used are negated during the walk; on return every entry is made
// positive again (zeros stay 0).
bool atoms_connected_walk(int target, int start, Neighbours& lists);

// The sides of a bond: side 1 is atom1 followed, depth first, by every atom
// reachable from it without passing through atom2; side 2 the same from
// atom2.  Returns true when the sides share an atom (the bond lies in a ring).
bool bond_sides(const connect_mod::BOND_TYPE& bond, const Neighbours& lists, std::vector<int>& side1,
                std::vector<int>& side2);

// Number (1-based) of the last bond joining i and j in either order, 0 when
// none: the lookup of a bond-index matrix without its n x n storage.
class BondIndex {
public:
    explicit BondIndex(const connect_mod::BondList& bonds);
    int operator()(int i, int j) const;

private:
    static std::uint64_t key(int i, int j);
    std::unordered_map<std::uint64_t, int> map_;
};

}  // namespace atomlist
