// Structure building by whole molecules: pieces gathered at an anchor atom,
// and the packing picture of a crystal (every symmetry image of every
// molecule that meets the unit cell widened by margins).
//
// Positions are fractional; atom numbers are 1-based.  Symmetry moves turn
// the anisotropic displacement tensors with the atoms (beta' = R beta R^T).
#pragma once

#include <array>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace fragmentmod {

using atom_basic::AtomList;
using connect_mod::BondList;

// Splits the listed atoms into pieces (listed atoms bonded among themselves)
// and moves every piece without the anchor onto its symmetry image nearest
// to the anchor; a moved piece's bonds to the rest are searched again.
// Status 0 when some piece moved (the bond list is then replaced), 1 when
// nothing moved (atoms and bonds unchanged).
int move_fragments_to_anchor(AtomList& atoms, BondList& bonds, const spginfom::SPACEG_TYPE& group,
                             const std::vector<int>& list, int anchor, const unit_cell::CELL_TYPE& cell);

// Every image (operator, then lattice translation) of every molecule that
// passes the box test against the cell widened by the margins (fractional):
//   mode 1  its atoms inside the box (only those are kept),
//   mode 2  its centroid inside, mode 3 any atom inside, mode 4 all atoms inside.
// Atoms that repeat an atom already output (same parent within 0.3 A) are
// left out.  Output atoms carry their parent atom (source_atom) and image
// code (operator, translation); the output bonds are those inside each image
// and those found between neighbouring images (below 300 atoms).  Returns 0,
// or 1 with empty outputs for a mode other than 1 to 4.
int pack_molecules(const AtomList& atoms, AtomList& out_atoms, const BondList& bonds, BondList& out_bonds,
                   const std::array<float, 3>& margins, int mode, const unit_cell::CELL_TYPE& cell,
                   const spginfom::SPACEG_TYPE& group);

}  // namespace fragmentmod
