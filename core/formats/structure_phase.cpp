#include "core/formats/structure_phase.hpp"

#include "core/crystal/cell_content.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"

namespace cif_frm {

int read_structure_phase(const std::string& file_name, const StructureReadRequest& request,
                         float wavelength, int radiation_kind, crystal_phase::CRYSTAL_PHASE_T& phase,
                         PhaseReadNames* names, StructureReadResult& result, errormod::ERROR_TYPE& err) {
    StructureReadRequest with_wavelength = request;
    with_wavelength.wavelength = wavelength;
    with_wavelength.radiation_kind = radiation_kind;
    if (read_structure_file(file_name, with_wavelength, result, err) != 0) return 1;
    if (result.cancelled) return 0;
    const CIF_STRUCTURE_T& s = result.structure;
    if (result.completed) {
        // The formats other than CIF come back complete with their bonds.
        crystal_phase::phase_set_properties(phase, &result.atoms, &result.bonds, s.block_name);
        crystal_phase::phase_set_content(phase, result.content);
        if (!request.keep_cell) crystal_phase::phase_set_symmetry_and_cell(phase, s.spacegroup, result.cell);
        if (names) *names = PhaseReadNames{};
        return 0;
    }
    spginfom::SPACEG_TYPE group;
    if (s.has_spacegroup) group = s.spacegroup;
    else spginfom::set_spacegroup(group);
    const unit_cell::CELL_TYPE& cell = request.keep_cell ? *request.keep_cell : result.cell;

    atom_basic::AtomList atoms = result.atoms;
    elements::ElementList content;
    if (!atoms.empty()) {
        atomlist::atoms_site_symmetry(atoms, group, cell, false, 0.6f);  // site fraction in doc_factor
        std::vector<int> indices;
        std::vector<float> weights;
        for (const auto& a : atoms) {
            indices.push_back(a.element_index);
            weights.push_back(a.occupancy * a.doc_factor);
        }
        elements::cell_content_merge(content, indices, wavelength, radiation_kind, false,
                                     group.n_operators, &weights);
        atomlist::atoms_set_type_all(atoms, content);
        for (auto& a : atoms) atom_basic::atom_code_from_element(a);
    }
    const connect_mod::BondList no_bonds;
    crystal_phase::phase_set_properties(phase, &atoms, &no_bonds, s.block_name);
    crystal_phase::phase_set_content(phase, content);
    if (!request.keep_cell) crystal_phase::phase_set_symmetry_and_cell(phase, group, cell);
    if (names) {
        names->compound = s.compound_name();
        names->mineral = s.name_mineral;
        names->formula = s.formula_sum;
    }
    return 0;
}

}  // namespace cif_frm
