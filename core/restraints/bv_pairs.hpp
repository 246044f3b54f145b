// The species-pair matrix of bond-valence parameters of a crystal phase and
// the bond windows [rmin, rmax] computed for every pair from the chemistry
// of its two species.
//
// The matrix is n x n for the n species of the phase's cell content, held
// as a vector in column order: cell (i, j), both 0-based species positions,
// is pairs[i + n*j] and describes species i (z1, val1) bonded to species j
// (z2, val2).  A cell never filled keeps the default record (z1 0); a cell
// with rmax 0.0 is a pair that never counts as bonded.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/crystal/elements.hpp"
#include "core/restraints/bond_valence.hpp"

namespace bond_valence {

using PairMatrix = std::vector<BOND_VALENCE_T>;

/// Order n of a square pair matrix (0 for an empty or non-square one).
int pair_matrix_order(const PairMatrix& pairs);
inline BOND_VALENCE_T& pair_cell(PairMatrix& pairs, int n, int i, int j) { return pairs[i + n * j]; }
inline const BOND_VALENCE_T& pair_cell(const PairMatrix& pairs, int n, int i, int j) { return pairs[i + n * j]; }

/// Valence class 1..7 of an element with a valence: 1 anion at the full
/// charge of its group, 2 anion below it, 3 / 4 transition cation at or
/// above / below its group number, 5 / 6 main-group cation at / below its
/// group valence, 7 neutral.
int valence_class(int z, int valence);
inline bool is_anion_class(int k) { return k == 1 || k == 2; }
/// Bond length of bond valence s: r0 - b ln s.
float bv_bond_length(float s, const BOND_VALENCE_T& record);

/// Species valence for the lookup: its charge, else the first listed
/// oxidation state of its element.
int species_valence(const elements::ELEMENT_TYPE& species);

/// Cell (i, j) and its mirror (j, i) from the parameter table, with the
/// window of the pair; i and j 0-based.
void bond_window_of_pair(PairMatrix& pairs, const elements::ElementList& species, int i, int j);
/// Every cell of a matrix sized n x n beforehand (n = number of species).
void bond_valence_pairs(const elements::ElementList& species, PairMatrix& pairs);
/// A species the table gives as cation in some pairs and as anion in
/// others keeps only its exactly matched pairs (codes 2 and 4) once at least
/// one exact match exists: the windows of its approximate pairs close.
void close_contradictory_windows(const elements::ElementList& species, PairMatrix& pairs);
/// The phase's set-up: keeps a matrix that already has one row per species
/// (parameters given by input survive), otherwise builds it afresh; nothing
/// without species.
void bond_valence_setup(const elements::ElementList& species, PairMatrix& pairs);

/// Upper triangle, column by column: (1,1), (1,2), (2,2), (1,3), ...
void pack_pair_triangle(const PairMatrix& pairs, std::vector<BOND_VALENCE_T>& packed);
void unpack_pair_triangle(const std::vector<BOND_VALENCE_T>& packed, PairMatrix& pairs);

/// Largest rmax of all cells; 3.0 when every window is closed or the
/// matrix is empty.
float bond_valence_max(const PairMatrix& pairs);
/// Every filled cell of the upper triangle, row by row, under the table head.
void print_bond_valence_params(const PairMatrix& pairs, std::ostream& out);

}  // namespace bond_valence
