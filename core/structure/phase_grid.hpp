// The bond-valence table and the box grid of a crystal phase, and the
// neighbour sums that run through them: occupancy correction, bond-valence
// sums, coordination numbers and the bond listing of one atom.
//
// The sums work on what has been built: phase_expand_cell_atoms (in
// phase_settings.hpp) and phase_build_box_grid first, then one of the fills;
// the bond-valence ones also need phase_bond_valence_setup.  None of them
// builds what it needs itself.  Atom numbers are 1-based (1 .. atom count);
// a number outside gives 0 and changes nothing.
#pragma once

#include <ostream>
#include <vector>

#include "core/restraints/bv_grid_sums.hpp"
#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// The species-pair table of bond-valence parameters with the bond windows;
// a table that already has one row per species is kept (parameters given by
// input survive).  Nothing without species.
void phase_bond_valence_setup(CRYSTAL_PHASE_T& phase);
// Boxes at least one cut-off (A) wide with a margin of one box; the grid is
// made anew only when its dimensions change.
void phase_build_box_grid(CRYSTAL_PHASE_T& phase, float cutoff);
// Files every cell atom (or the images of the listed atoms) into its box;
// returns the number of cell atoms filed.
int phase_fill_box_grid(CRYSTAL_PHASE_T& phase);
int phase_fill_box_grid_subset(CRYSTAL_PHASE_T& phase, const std::vector<int>& atoms);

void phase_occupancy_correction(CRYSTAL_PHASE_T& phase, float cutoff);
// The correction of the listed atoms only; returns the factor of the last
// listed atom (1 when none is listed).
float phase_occupancy_factor(CRYSTAL_PHASE_T& phase, float cutoff, const std::vector<int>& atoms);

void phase_bv_atom_value(const CRYSTAL_PHASE_T& phase, int atom, float& sum);
int phase_bv_atom_bonds(const CRYSTAL_PHASE_T& phase, int atom);
void phase_bond_valence(const CRYSTAL_PHASE_T& phase, int atom, bond_valence::BondListing& bonds, float& sum,
                        int& count);

// The parameter table (nothing before phase_bond_valence_setup).
void phase_print_bv_params(const CRYSTAL_PHASE_T& phase, std::ostream& out);
// The non-empty boxes with their atoms.
void phase_print_grid(const CRYSTAL_PHASE_T& phase, std::ostream& out);

}  // namespace crystal_phase
