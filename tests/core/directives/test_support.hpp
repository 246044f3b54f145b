// Shared helpers of the directive tests: the chemical tables loaded once
// and small structures.
#pragma once

#include <string>

#include "core/crystal/chemtables.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/temp_folder.hpp"

#include <gtest/gtest.h>

namespace directive_test {

inline void load_tables() {
    static const bool loaded = [] {
        errormod::ERROR_TYPE err;
        fragmentmod::install_connectivity_tables();
        chemtables::load_chemical_tables(std::string(VELMO_DATA_DIR) + "/", err);
        return !err.error;
    }();
    (void)loaded;
}

// The phase of the structure file `text`, written as `name` into `dir`
// and read at Cu K-alpha1.
inline crystal_phase::CRYSTAL_PHASE_T read_phase(const testfiles::TempFolder& dir, const char* name, const char* text) {
    load_tables();
    crystal_phase::CRYSTAL_PHASE_T phase;
    structure_files::StructureReadRequest request;
    request.quiet = true;
    structure_files::StructureReadResult result;
    errormod::ERROR_TYPE err;
    structure_phase::read_structure_phase(dir.file(name, text), request, 1.54056f, 0, phase, nullptr, result, err);
    EXPECT_FALSE(err.error) << err.message;
    return phase;
}

// A CIF of a cubic cell of edge `a` in `group` with the site rows `sites`
// (label, type, x, y, z, B).
inline std::string cubic_cif(const std::string& block, const std::string& a, const std::string& group,
                             const std::string& sites) {
    return "data_" + block + "\n_cell_length_a " + a + "\n_cell_length_b " + a + "\n_cell_length_c " + a +
           "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M '" +
           group +
           "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n" +
           sites;
}

// Silicon (origin choice 1) and rock salt with B = 0, so that the pair
// distribution function needs no random displacement.
inline const std::string kSiliconCifText = cubic_cif("si", "5.4307", "F d -3 m :1", "Si1 Si 0 0 0 0\n");
inline const char* const kSiliconCif = kSiliconCifText.c_str();
inline const std::string kRockSaltCifText =
    cubic_cif("nacl", "5.64056", "F m -3 m", "Na1 Na 0 0 0 0\nCl1 Cl 0.5 0.5 0.5 0\n");
inline const char* const kRockSaltCif = kRockSaltCifText.c_str();

}  // namespace directive_test
