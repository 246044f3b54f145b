// Keeping a bond list consistent with changes of its atom list, and the plain
// integer forms of connectivity: the pair list ICONN (element 0 the pair
// count n, then (first, second, flag) per pair; flag < 0 disabled) and the
// connection matrix (n x n, column order, (i, j) nonzero when bonded).
// Atom and bond numbers are 1-based; numbers outside the lists given are
// passed over, never written through.  The reference number of an atom is
// its source_atom.
#pragma once

#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/connect/graph.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/numerics/matrix.hpp"

namespace connect_mod {

// ---- editing -----------------------------------------------------------------
void bonds_drop_atoms(BondList& bonds, const std::vector<int>& removed, bool renumber = false);
void bonds_renumber_by_map(BondList& bonds, const std::vector<int>& map);
void bonds_shift_atoms(BondList& bonds, int shift, int threshold);
void bonds_cut_group(const atom_basic::AtomList& atoms, BondList& bonds, const std::vector<int>& group);
void bonds_delete_listed(BondList& bonds, const std::vector<int>* numbers = nullptr);
void bonds_delete_equivalent(BondList& bonds, BondList& second, const atom_basic::AtomList& atoms,
                             const std::vector<int>& numbers);
void bonds_add_pairs(BondList& bonds, const atom_basic::AtomList& atoms, const std::vector<int>& first,
                     const std::vector<int>& second, const unit_cell::CELL_TYPE& cell);
// Bonds among the subset, numbered by positions (1-based) in the subset.
void subset_bond_list(const BondList& bonds, const std::vector<int>& subset, BondList& local, int& m);
void bonds_update_lengths(const atom_basic::AtomList& atoms, BondList& bonds, const Mat3& metric);
void update_bond_lengths_at_atom(int k, const atom_basic::AtomList& atoms, BondList& bonds,
                                 const CONTAINER_TYPE& neighbours, const Mat3& metric);
void bond_orient_by_element(const atom_basic::AtomList& atoms, BOND_TYPE& bond);
void bonds_orient_each(const atom_basic::AtomList& atoms, BondList& bonds);
void bonds_orient_by_element(const atom_basic::AtomList& atoms, BondList& bonds);
void bonds_sort_by_atoms(const atom_basic::AtomList& atoms, BondList& bonds);
// start is 1-based; m receives the number of bonds that are not duplicates.
void bonds_split_duplicates(int start, const atom_basic::AtomList& atoms, BondList& bonds, int& m);

// ---- pair lists and matrices ---------------------------------------------------
using PairList = std::vector<int>;
using ConnectionMatrix = numutil::Matrix<int>;

void neighbour_lists_from_pairs(int n, const PairList& iconn, NeighbourLists& lists);
void bonds_from_pairs(const PairList& iconn, BondList& bonds, const atom_basic::AtomList& atoms, const Mat3& metric);
void pair_list_from_bonds(const BondList& bonds, PairList& iconn);  // room given by iconn's size
void pair_list_drop_atoms(const std::vector<int>& removed, PairList& iconn);
int pair_list_from_matrix(const ConnectionMatrix& matrix, PairList& iconn, bool append = false);
void matrix_from_pair_list(ConnectionMatrix& matrix, const PairList& iconn);
void neighbour_lists_from_matrix(const ConnectionMatrix& matrix, NeighbourLists& lists);
void bonds_from_matrix(const ConnectionMatrix& matrix, const atom_basic::AtomList& atoms, const Mat3& metric,
                       float value, BondList& bonds);
void bond_index_matrix(const BondList& bonds, ConnectionMatrix& matrix);

}  // namespace connect_mod
