// Shared helpers of the directive tests: the chemical tables loaded once
// and small structures.
#pragma once

#include <string>

#include "core/crystal/chemtables.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/temp_folder.hpp"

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

// Silicon (origin choice 1) and rock salt with B = 0, so that the pair
// distribution function needs no random displacement.
inline const char* kSiliconCif = R"(data_si
_cell_length_a 5.4307
_cell_length_b 5.4307
_cell_length_c 5.4307
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'F d -3 m :1'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_B_iso_or_equiv
Si1 Si 0 0 0 0
)";

inline const char* kRockSaltCif = R"(data_nacl
_cell_length_a 5.64056
_cell_length_b 5.64056
_cell_length_c 5.64056
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'F m -3 m'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_B_iso_or_equiv
Na1 Na 0 0 0 0
Cl1 Cl 0.5 0.5 0.5 0
)";

}  // namespace directive_test
