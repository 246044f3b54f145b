// Per-atom sums over the neighbours that the box grid finds around an atom
// of a crystal phase, all symmetry images and cell translations included:
// the dynamical occupancy correction, the bond-valence sum, the coordination
// number, and the bond listing of one atom with its bond valences.
//
// Every operation takes the phase's parts: its cell atoms (every image of
// its atoms, fractional, in [0, 1]; entry j - 1 for j <= N is atom j under
// the identity), the grid built and filled for them, the atoms, the cell and
// the species-pair matrix.  Atom numbers p are 1-based (1 .. N); a number
// outside that range gives a sum and a count of 0.  Pair cells are read as
// (neighbour's species, central atom's species); an atom whose species lies
// outside the matrix is passed over.
//
// Window ends: the bond-valence sum counts a neighbour at exactly rmin or
// rmax, the coordination number and the bond listing do not.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/connect/cell_grid.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/bv_pairs.hpp"

namespace bond_valence {

using atom_basic::AtomList;
using connect_mod::BoxGrid;
using connect_mod::GridDims;

struct GridAtoms {
    const AtomList& cell_atoms;
    const BoxGrid& grid;
    const GridDims& dims;
    const unit_cell::CELL_TYPE& cell;
};

// ---- occupancy correction ---------------------------------------------------
/// Occupancy factor of every atom: f = 1 / (1 + sum (r - d)) over the images
/// of atoms of the same type code closer than r (Angstrom).
void dynamical_occupancy_correction(const GridAtoms& g, AtomList& atoms, float r);
/// The same for the listed atoms (1-based numbers) only.
void dynamical_occupancy_factor(const GridAtoms& g, AtomList& atoms, float r, const std::vector<int>& numbers);
/// Recomputes the correction directly (all pairs, all operators, nearest
/// lattice images, r = 1.0 A) and lists every atom when a factor differs by
/// more than 0.01 from the stored one; the atoms are not changed.
void check_occupancy_factors(const AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                             const unit_cell::CELL_TYPE& cell, std::ostream& out);

// ---- bond-valence sum and coordination --------------------------------------
/// Sum of exp((r0 - d)/b) x occupancy factor x occupancy (of the neighbour's
/// parent atom) over every neighbour image with rmin <= d <= rmax.
float atom_bond_valence_sum(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs);
/// Neighbour images with rmin < d < rmax.
int atom_coordination_number(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs);

// ---- bond listing -------------------------------------------------------------
struct bond_listing_record {
    float distance = 0.0f;           // A
    int central_atom = 0;            // 1-based
    int neighbour_atom = 0;          // parent atom number of the neighbour image
    unit_cell::Vec3 central_position{};
    unit_cell::Vec3 neighbour_position{};  // cell translation of the walk included
    atom_basic::symop_ref central_ref;
    atom_basic::symop_ref neighbour_ref;   // lattice shift includes the walk's translation
    int merged = 0;                  // further images within 0.5 A merged into this one
    float valence = 0.0f;            // exp((r0 - d)/b) x occupancy of the neighbour atom
};
using BondListing = std::vector<bond_listing_record>;

/// The bonds of atom p (rmin < d < rmax); images of one species within 0.5 A
/// of an earlier listed one are merged into it.  The list is sized to the
/// bonds found (it grows when it is too short); sum = sum of their valences.
/// A number outside 1 .. N leaves list and sum untouched.
void atom_bonds_with_valence(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs,
                             BondListing& list, float& sum);
/// n new records, old contents dropped; nothing when n < 0 or the list
/// already has n records.
void alloc_bond_entries(BondListing& list, int n);
void bond_entries_resize(BondListing& list, int n, bool keep = true);
/// The bond table of a list (at least one record).
void print_bonds_for_atom(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, const BondListing& list,
                          std::ostream& out);

/// The text of a symmetry reference: the operator's text, " + (", the three
/// lattice shifts separated by "," and ")".
std::string atom_label_text(const atom_basic::symop_ref& ref, const spginfom::SPACEG_TYPE& group);

}  // namespace bond_valence
