/*
 * Passes the atoms, box grid and bond-valence table stored in a phase to the grid and valence
 * routines. The grid is built, then filled, then summed over, with the phase carrying the state
 * from one call to the next. Fills and sums do no work on an empty grid, so a call made before the
 * build leads to zero results or unchanged atoms instead of an error.
 */
#include "core/structure/phase_grid.hpp"

#include "core/connect/cell_grid.hpp"
#include "core/restraints/bv_pairs.hpp"

namespace crystal_phase {

namespace {

bond_valence::GridAtoms grid_atoms(const CRYSTAL_PHASE_T& p) {
    return {p.cell_atoms, p.box_grid, p.grid_size, p.cell};
}

bool valid_atom(const CRYSTAL_PHASE_T& p, int n) { return n >= 1 && n <= static_cast<int>(p.atoms.size()); }

}  // namespace

void phase_bond_valence_setup(CRYSTAL_PHASE_T& phase) { bond_valence::bond_valence_setup(phase.content, phase.bval_table); }

void phase_build_box_grid(CRYSTAL_PHASE_T& phase, float cutoff) {
    // The 1 is the margin in boxes. Grid, wrap table and grid size are set together here and must
    // stay matched, as the fills and sums are given the grid along with its size.
    connect_mod::build_cell_grid(phase.box_grid, phase.box_wrap, phase.cell, cutoff, 1, phase.grid_size);
}

int phase_fill_box_grid(CRYSTAL_PHASE_T& phase) {
    if (phase.box_grid.empty()) return 0;
    connect_mod::grid_fill_atoms(phase.cell_atoms, phase.box_grid, phase.grid_size);
    return static_cast<int>(phase.cell_atoms.size());
}

int phase_fill_box_grid_subset(CRYSTAL_PHASE_T& phase, const std::vector<int>& atoms) {
    if (phase.box_grid.empty()) return 0;
    connect_mod::grid_fill_atom_subset(phase.cell_atoms, phase.box_grid, phase.grid_size, atoms);
    int filed = 0;
    // Counts cell atoms, not list entries: an atom with four images in the cell adds 4. The break
    // keeps a number listed twice from counting its images twice.
    for (const auto& a : phase.cell_atoms)
        for (int n : atoms)
            if (a.source_atom == n) {
                ++filed;
                break;
            }
    return filed;
}

void phase_occupancy_correction(CRYSTAL_PHASE_T& phase, float cutoff) {
    if (phase.box_grid.empty()) return;
    bond_valence::dynamical_occupancy_correction(grid_atoms(phase), phase.atoms, cutoff);
}

float phase_occupancy_factor(CRYSTAL_PHASE_T& phase, float cutoff, const std::vector<int>& atoms) {
    // Numbers outside the phase are dropped before the call. For a phase of 10 atoms the list 3,
    // 0, 7, 99 becomes 3, 7, and the factor of atom 7 is returned. With an empty grid nothing is
    // computed and the factor already stored in that atom is returned.
    std::vector<int> listed;
    for (int n : atoms)
        if (valid_atom(phase, n)) listed.push_back(n);
    if (!phase.box_grid.empty() && !listed.empty())
        bond_valence::dynamical_occupancy_factor(grid_atoms(phase), phase.atoms, cutoff, listed);
    return listed.empty() ? 1.0f : phase.atoms[static_cast<std::size_t>(listed.back() - 1)].doc_factor;
}

void phase_bv_atom_value(const CRYSTAL_PHASE_T& phase, int atom, float& sum) {
    // Set before the checks so that the caller gets 0, not an old value, for a bad atom number or
    // an empty grid.
    sum = 0.0f;
    if (!valid_atom(phase, atom) || phase.box_grid.empty()) return;
    sum = bond_valence::atom_bond_valence_sum(grid_atoms(phase), atom, phase.atoms, phase.bval_table);
}

int phase_bv_atom_bonds(const CRYSTAL_PHASE_T& phase, int atom) {
    if (!valid_atom(phase, atom) || phase.box_grid.empty()) return 0;
    return bond_valence::atom_coordination_number(grid_atoms(phase), atom, phase.atoms, phase.bval_table);
}

void phase_bond_valence(const CRYSTAL_PHASE_T& phase, int atom, bond_valence::BondListing& bonds, float& sum,
                        int& count) {
    count = 0;
    if (!valid_atom(phase, atom) || phase.box_grid.empty()) return;
    bond_valence::atom_bonds_with_valence(grid_atoms(phase), atom, phase.atoms, phase.bval_table, bonds, sum);
    count = static_cast<int>(bonds.size());
}

void phase_print_bv_params(const CRYSTAL_PHASE_T& phase, std::ostream& out) {
    // The table is filled by phase_bond_valence_setup; until it has rows there is nothing to
    // print.
    if (phase.bval_table.empty()) return;
    bond_valence::print_bond_valence_params(phase.bval_table, out);
}

void phase_print_grid(const CRYSTAL_PHASE_T& phase, std::ostream& out) {
    connect_mod::print_cell_grid(phase.cell_atoms, phase.box_grid, phase.grid_size, out);
}

}  // namespace crystal_phase
