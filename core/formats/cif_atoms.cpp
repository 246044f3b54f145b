#include "core/formats/cif_atoms.hpp"

#include "core/crystal/displacement.hpp"
#include "core/crystal/elements.hpp"
#include "core/structure/atom_frames.hpp"

#include <cmath>
#include <cstdio>

namespace cif_frm {

namespace {

using unit_cell::Cell6;
using unit_cell::Mat3;
using unit_cell::Vec3;

}  // namespace

void cif_structure_atoms(const CIF_STRUCTURE_T& s, const CifAtomOptions& options,
                         atom_basic::AtomList& atoms, unit_cell::CELL_TYPE& cell,
                         std::vector<std::string>* warnings) {
    unit_cell::cell_init_from_parameters(cell, s.cell);
    const Cell6 recip = unit_cell::reciprocal_cell_parameters(s.cell);
    const Vec3 recip_lengths{recip[0], recip[1], recip[2]};
    const Mat3 recip_metric = unit_cell::reciprocal_metric_from_parameters(s.cell);
    const Mat3 metric = unit_cell::metric_from_parameters(s.cell);
    atoms.clear();
    atoms.reserve(s.atoms.size());
    for (const CIF_ATOM_T& c : s.atoms) {
        atom_basic::ATOM_TYPE a;
        atom_basic::atom_set_position(a, {c.x, c.y, c.z});
        a.label = c.label.substr(0, atom_basic::kLabelLength);
        a.element_index = c.element_index;
        a.occupancy = c.occupancy;
        a.codes[0] = c.disorder_group;
        a.b_iso = c.b_iso;
        bool set_aside = false;
        if (c.has_aniso) {
            // All six terms are converted before the tensor is tested.
            const auto beta = displacement::u_to_beta(c.u_aniso, recip_metric, recip_lengths);
            if (!options.tensor_test || displacement::aniso_beta_positive(beta, recip_metric, recip_lengths)) {
                a.beta = beta;
                if (a.b_iso == kUndefined) a.b_iso = displacement::b_equivalent(a.beta, metric);
            } else {
                set_aside = true;
            }
        }
        if (a.b_iso == kUndefined) {
            a.b_iso = cif_default_b(elements::atomic_number_of_entry(a.element_index), options.displacement_scheme);
            if (set_aside && warnings && a.element_index != 0) {
                char b[32];
                std::snprintf(b, sizeof b, "%g", double(a.b_iso));
                warnings->push_back("Atom " + c.label + " of " + (s.block_name.empty() ? "the file" : s.block_name) +
                                    ": its anisotropic displacements are not positive definite and no isotropic "
                                    "one is given; the default B = " + b + " A^2 is used");
            }
        }
        atoms.push_back(std::move(a));
    }
    const unit_cell::CELL_TYPE* target = options.keep_cell ? options.keep_cell : &cell;
    if (s.cartesian) {
        const Mat3 deorth = unit_cell::cell_deorth_matrix(*target);
        for (auto& a : atoms) {
            atom_basic::atom_set_position(a, unit_cell::mat_vec(deorth, atom_basic::atom_position(a)));
        }
        atomlist::move_centroid_into_cell(atoms);
    } else if (options.keep_cell && unit_cell::cell_get_parameters(*options.keep_cell) != s.cell) {
        // The same Cartesian positions in the caller's cell.
        const Mat3 m = unit_cell::mat_mul(unit_cell::cell_deorth_matrix(*options.keep_cell),
                                          unit_cell::cell_orth_matrix(cell));
        for (auto& a : atoms) {
            atom_basic::atom_set_position(a, unit_cell::mat_vec(m, atom_basic::atom_position(a)));
        }
    }
}

}  // namespace cif_frm
