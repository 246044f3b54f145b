// Bond-valence analysis of a crystal phase ("BVCALC"): every atom's
// bond-valence sum over all neighbour images, its bond table, and the
// global instability index GII = sqrt(sum (|V_i| - v_i)^2 / N) over the
// atoms, V_i the formal valence of atom i's species.
//
// The analysis works on the parts of a phase that it reads and prepares:
// the atoms, cell, space group and cell content, and the cell atoms, box
// grid and pair matrix that it builds.  A crystal phase hands them over as
// BvPhase{p.atoms, p.cell, p.spacegroup, p.content, p.cell_atoms,
// p.box_grid, p.box_wrap, p.grid_size, p.bval_table}.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "core/connect/cell_grid.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/bv_grid_sums.hpp"
#include "core/restraints/bv_pairs.hpp"
#include "core/util/errormod.hpp"

namespace bond_valence {

struct BvPhase {
    AtomList& atoms;
    const unit_cell::CELL_TYPE& cell;
    const spginfom::SPACEG_TYPE& group;
    const elements::ElementList& content;
    AtomList& cell_atoms;
    connect_mod::BoxGrid& grid;
    connect_mod::GridFold& fold;
    connect_mod::GridDims& dims;
    PairMatrix& pairs;
};

/// Every image of every atom: operator s (outer) and atom j (inner) give
/// entry (s - 1) N + j - 1, moved into the cell ([0, 1) per coordinate),
/// with parent atom number j and symmetry reference (s, translation).
void expand_cell_atoms(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, AtomList& cell_atoms);

/// Formal valence |V| of an atom: its species' charge, else the first
/// listed oxidation state of the species' element; 0 without a species.
int atom_formal_valence(const atom_basic::ATOM_TYPE& atom, const elements::ElementList& content);
/// GII over the atoms with the bond-valence sums v (one per atom).
float global_instability_index(const AtomList& atoms, const elements::ElementList& content,
                               const std::vector<float>& v);

/// Preparation: with mode 1 the pair matrix set-up and the cell atoms are
/// made afresh (cell atoms are made in any mode when they are missing),
/// then the grid is built for the largest bond window and filled.  With a
/// listing stream the analysis is written on it.  status 0 done, 1 nothing
/// to analyse (no atoms or no species).
void bond_valence_analysis(BvPhase& phase, int mode, std::ostream* out, int& status);

struct AtomBondValence {
    float grid_sum = 0.0f;     // every image inside its window, both ends included
    int coordination = 0;
    BondListing bonds;         // sorted by neighbour atom number
    float listed_sum = 0.0f;   // the sum that enters the GII
};
/// The per-atom figures of a prepared phase.
std::vector<AtomBondValence> bond_valence_atoms(BvPhase& phase);
/// The analysis listing of a prepared phase.
void bond_valence_gii(BvPhase& phase, std::ostream& out);

/// The "BVCALC" directive: without a file name the analysis goes to
/// `standard_output`; with one it is written to that file.  Returns the
/// status (1 and the reason in `error` when there is nothing to analyse or
/// the file cannot be written).
int bvcalc_directive(BvPhase& phase, std::string_view arguments, std::ostream& standard_output,
                     errormod::ERROR_TYPE& error);

}  // namespace bond_valence
