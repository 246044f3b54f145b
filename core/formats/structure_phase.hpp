// A crystal phase from a structure file: the read dispatcher followed by the
// completion every reader leaves open, as the database build uses it.
//
// Completion of a read without error: the phase takes the block's cell
// (unless a kept cell was requested) and space group (P 1, undefined, when
// the block has none); then, when there are atoms, their site fractions
// from the site symmetry (atoms not moved, tolerance 0.6), the cell content
// weighted by occupancy x site fraction x general multiplicity, the atoms'
// type codes and real type values.  The block's name names the phase.
// The bond search is not run here for a CIF; the other formats come with
// the bonds the read dispatcher found.
#pragma once

#include "core/formats/structure_files.hpp"
#include "core/structure/crystal_phase.hpp"

namespace cif_frm {

struct PhaseReadNames {
    std::string compound;  // systematic name, else common name, of the chosen block
    std::string mineral;
    std::string formula;   // _chemical_formula_sum of the chosen block
};

// Returns 0 (also when the user cancelled the block choice: the phase is
// then unchanged and result.cancelled tells), or 1 with the error in err;
// on failure the phase is unchanged.  `wavelength` (A) and
// `radiation_kind` give the scattering data of the cell content.
int read_structure_phase(const std::string& file_name, const StructureReadRequest& request,
                         float wavelength, int radiation_kind, crystal_phase::CRYSTAL_PHASE_T& phase,
                         PhaseReadNames* names, StructureReadResult& result, errormod::ERROR_TYPE& err);

}  // namespace cif_frm
