// Bond-valence input of the structure-model directives and the bond-valence
// sum of one atom taken directly over the symmetry images of all atoms.
#pragma once

#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/bv_pairs.hpp"
#include "core/util/errormod.hpp"

namespace bond_valence {

/// "BVPAR symbol1 symbol2 r0 b [rmin rmax]": sets both cells of the pair of
/// species (found by symbol, case ignored) in the matrix set up for them.
/// Errors: "Error reading <symbol>" for an unknown species, "Error" for
/// another count of numbers than 2 or 4, or rmin > rmax; the matrix is then
/// unchanged.
void read_valence_input(std::string_view line, PairMatrix& pairs, const elements::ElementList& species,
                        errormod::ERROR_TYPE& error);

/// Bond-valence sum of atom m (1-based) over every distinct neighbour image
/// with 0.5 < d <= dmax (Angstrom) over all lattice translations, images of
/// one species closer than 0.1 A
/// counted once; parameters from cell (neighbour species, central species)
/// of the matrix, whose windows are not consulted.  positions[(f, c, i)] =
/// coordinate c of atom f under operator i, atom fastest (see
/// symmetry_positions).  0 for m outside the atoms.
float atom_bv_sum_images(int m, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                         const unit_cell::CELL_TYPE& cell, const PairMatrix& pairs, float dmax,
                         const std::vector<float>& positions);
/// The positions atom_bv_sum_images reads: R x + t of every atom under every operator.
std::vector<float> symmetry_positions(const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group);

}  // namespace bond_valence
