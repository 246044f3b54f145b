/*
 * Fills a crystal phase from a structure file by running the read dispatcher and handing its
 * result on in pieces: atoms, bonds and name, then the content, then symmetry and cell. The phase
 * is touched only once the read has succeeded and was not cancelled.
 */
#include "core/formats/structure_phase.hpp"

namespace structure_phase {

using cif_frm::CIF_STRUCTURE_T;
using structure_files::StructureReadRequest;
using structure_files::StructureReadResult;
using structure_files::kStructureCIF;
using structure_files::read_structure_file;

int read_structure_phase(const std::string& file_name, const StructureReadRequest& request,
                         float wavelength, int radiation_kind, crystal_phase::CRYSTAL_PHASE_T& phase,
                         PhaseReadNames* names, StructureReadResult& result, errormod::ERROR_TYPE& err) {
    StructureReadRequest with_wavelength = request;
    with_wavelength.wavelength = wavelength;
    with_wavelength.radiation_kind = radiation_kind;
    if (read_structure_file(file_name, with_wavelength, result, err) != 0) return 1;
    if (result.cancelled) return 0;
    const CIF_STRUCTURE_T& s = result.structure;
    spginfom::SPACEG_TYPE group;
    if (s.has_spacegroup) group = s.spacegroup;
    else spginfom::set_spacegroup(group);
    crystal_phase::phase_set_properties(phase, &result.atoms, &result.bonds, s.block_name);
    crystal_phase::phase_set_content(phase, result.content);
    // With a kept cell the coordinates are already expressed in that cell, while result.cell can
    // still be the file's own; storing it would pair the atoms with the wrong axes.
    if (!request.keep_cell) crystal_phase::phase_set_symmetry_and_cell(phase, group, result.cell);
    if (names) {
        *names = PhaseReadNames{};
        if (result.format == kStructureCIF) {
            names->compound = s.compound_name();
            names->mineral = s.name_mineral;
            names->formula = s.formula_sum;
        }
    }
    return 0;
}

}  // namespace structure_phase
