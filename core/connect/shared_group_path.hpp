// Bond paths between two atoms that share a group: the path may not pass
// through the atoms of the groups that hold neither of the two.  Neighbour
// lists hold 1-based atom numbers, list i - 1 belonging to atom i; groups
// list atom numbers.
#pragma once

#include <vector>

#include "core/util/container.hpp"

namespace connect_mod {

/// Depth-first search from `from` to `to` over the neighbour lists; a
/// branch ends when it is deeper than 10 bonds or not shorter than the best
/// path found.  length = bonds on the shortest path found (0 when none);
/// path holds its atoms from `from` to `to`.
void find_rings(int from, int to, const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, std::vector<int>& path,
                int& length);

/// The length find_rings reports for i to j when some group among the
/// first n holds both atoms, with every member of the groups that hold
/// neither removed from the way; 0 otherwise.  The caller's lists are not
/// changed.
int path_in_shared_group(int i, int j, const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, int n,
                         const std::vector<arrayutil::CONTAINER_TYPE>& groups);

}  // namespace connect_mod
