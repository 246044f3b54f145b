// All-pairs shortest paths over the bond graph of a structure: how many
// bonds separate two atoms, and the atoms on a shortest route between them.
//
// The distance and path matrices are module-level and describe the last
// structure given to build_shortest_paths; every caller shares them, so one
// build serves one analysis at a time.  Atom numbers are 1-based, as in
// bond lists.
#pragma once

#include <vector>

#include "core/connect/bond_record.hpp"

namespace connect_mod {

inline constexpr int kNoPath = 2147483647;

/// Fills the distance matrix of n atoms (and, with record_paths, the matrix
/// of intermediate atoms) by Floyd-Warshall over the bonds; n = 0 leaves the
/// matrices as they are.  Bonds naming atoms outside 1 .. n are passed over.
void build_shortest_paths(int n, const BondList& bonds, bool record_paths = true);
/// Number of bonds between atoms i and j; 0 when i = j, when there is no
/// path, when no matrix exists or when i or j lies outside it.
int path_length(int i, int j);
/// The atoms strictly between i and j along a shortest path, in order from
/// i; count is the number of bonds minus 1 (0 for bonded atoms and for
/// i = j), -1 when j cannot be reached from i.
void shortest_path(int i, int j, std::vector<int>& path, int& count);
void free_shortest_paths();
/// Size of the matrices of the last build (0 when released).
int shortest_paths_size();

}  // namespace connect_mod
