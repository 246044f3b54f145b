// A crystal phase from a structure file: the read dispatcher with its
// completion (structure_files.hpp), as the database build and the directives
// use it.  The phase takes the atoms with their bonds, the cell content, the
// block's or file's name and, unless a kept cell was requested, the cell and
// space group (P 1, undefined, when a CIF block has none).
#pragma once

#include "core/formats/structure_files.hpp"
#include "core/structure/crystal_phase.hpp"

namespace structure_phase {

struct PhaseReadNames {
    std::string compound;  // systematic name, else common name, of the chosen block
    std::string mineral;
    std::string formula;   // _chemical_formula_sum of the chosen block
};

// Returns 0 (also when the user cancelled the block choice: the phase is
// then unchanged and result.cancelled tells), or 1 with the error in err;
// on failure the phase is unchanged.  `wavelength` (A) and
// `radiation_kind` give the scattering data of the cell content.
int read_structure_phase(const std::string& file_name, const structure_files::StructureReadRequest& request,
                         float wavelength, int radiation_kind, crystal_phase::CRYSTAL_PHASE_T& phase,
                         PhaseReadNames* names, structure_files::StructureReadResult& result, errormod::ERROR_TYPE& err);

}  // namespace structure_phase
