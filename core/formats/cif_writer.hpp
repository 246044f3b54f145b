// The CIF structure block of a phase (the structure-file format code 1):
// the writer's options, the block's text, and the uncertainties of its
// geometry loops.
#pragma once

#include <array>
#include <string>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace pdcif {
struct POWDER_PROFILE_T;
}

namespace cif_frm {

struct CifWriteOptions {
    std::string creation_method;
    std::string title;        // "# title" heading; empty: a rule line
    std::string block_name;   // empty: "data_global"
    const connect_mod::BondList* bonds = nullptr;
    bool with_esd = false;    // values with their uncertainties
    // The geometry loops on molecules completed across symmetry: the given
    // atoms keep their labels, the generated ones carry their symmetry codes.
    bool expand = false;
    // With a pattern: the powder description, mu and the diffraction items.
    const pdcif::POWDER_PROFILE_T* pattern = nullptr;
};
std::string cif_structure_text(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                               const elements::ElementList& content, const CifWriteOptions& options);

// Uncertainties (degrees) of the geometry loops, from fractional positions
// and their uncertainties.  The angle 1-2-3 takes the bond lengths d12 and
// d23; the torsion 1-2-3-4 its value in degrees.  Every atom's error is
// taken as isotropic.  0 when the geometry leaves the value undefined (a
// zero bond length, a straight angle in a torsion).
float cif_angle_esd(const unit_cell::Vec3 (&x)[3], const std::array<float, 3> (&su)[3], const unit_cell::CELL_TYPE& cell,
                    float d12, float d23);
float cif_torsion_esd(const unit_cell::Vec3 (&x)[4], const std::array<float, 3> (&su)[4], const unit_cell::CELL_TYPE& cell,
                      float torsion);

}  // namespace cif_frm
