// Centroids of the planar rings of a structure: one record per planar ring
// with the mean position of its atoms and their numbers, and their listing.
// Positions are in the coordinates of the atom list (fractional or
// Cartesian); atom numbers are 1-based.
#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"

namespace connect_mod {

struct CENTROID_TYPE {
    std::array<float, 3> position{};
    std::vector<int> atoms;  // ring order
    int count = 0;
};
using CentroidList = std::vector<CENTROID_TYPE>;

/// The rings of the bond graph: the smallest ring through each ring atom
/// (at most 12 atoms), each ring once, in ring order.
std::vector<std::vector<int>> bond_graph_rings(int n, const BondList& bonds);
/// Mean absolute torsion over the ring's consecutive quadruples (cyclic) at
/// most 15 degrees for six or more atoms, at most 10 for smaller rings.
bool ring_is_planar(const atom_basic::AtomList& atoms, const std::vector<int>& ring);

/// Replaces the list by the centroids of the planar rings; count = their number.
void compute_centroids(const atom_basic::AtomList& atoms, const BondList& bonds, CentroidList& centroids, int& count);
void centroid_init(CENTROID_TYPE& centroid, const atom_basic::AtomList& atoms, const std::vector<int>& ring);
/// The labels of the centroid's atoms joined by "," on one line.
void centroid_atom_labels(const CENTROID_TYPE& centroid, const atom_basic::AtomList& atoms, std::ostream& out);
int centroid_count(const CentroidList& centroids);
void print_centroids(const CentroidList& centroids, const atom_basic::AtomList& atoms, std::ostream& out);
void centroids_resize(CentroidList& centroids, int n, bool keep = true);

}  // namespace connect_mod
