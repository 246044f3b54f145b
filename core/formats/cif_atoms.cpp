/*
 * Converts the atoms of one parsed CIF block into the core's atom list and cell, and words the
 * warnings about displacements that had to be replaced. One pass copies the atoms and settles each
 * B: from the stated isotropic value, else from an accepted tensor, else from a default for the
 * element. The warnings follow that pass, because their wording depends on how many atoms were
 * affected. Positions are converted last, over the whole list, so until then it holds the
 * coordinates as the block gave them.
 */
#include "core/formats/cif_atoms.hpp"

#include "core/crystal/displacement.hpp"
#include "core/crystal/elements.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>

namespace cif_frm {

namespace {

using unit_cell::Cell6;
using unit_cell::Mat3;
using unit_cell::Vec3;

}  // namespace

// Negative zero compares equal to 0.0f, so the test swaps it for plain zero before formatting.
std::string four_digits_text(float v) { return numfmt::short_real(double(v == 0.0f ? 0.0f : v), 4); }

std::string default_b_used_text(std::vector<float> defaults, std::string_view whose) {
    // unique drops only equal neighbours, hence the sort before it. Defaults 3, 1, 1 become 1, 3
    // and go to the element sentence, which leaves out `whose`; 1, 1 becomes 1 and is stated as
    // the single default.
    std::sort(defaults.begin(), defaults.end());
    defaults.erase(std::unique(defaults.begin(), defaults.end()), defaults.end());
    return defaults.size() == 1 ? "the default B = " + four_digits_text(defaults[0]) + " A^2" + std::string(whose) +
                                      " is used"
                                : element_defaults_text(std::move(defaults));
}

std::string default_b_text(const std::vector<std::string>& labels, std::vector<float> defaults,
                           const std::string& block, std::string_view why_one, std::string_view why_many) {
    const std::string used = default_b_used_text(std::move(defaults));
    return counted_names("Atom", "Atoms", labels) + " of " + block + ": " +
           std::string(labels.size() == 1 ? why_one : why_many) + "; " + used;
}

std::string element_defaults_text(std::vector<float> defaults) {
    // Sorted and reduced here too, since a direct caller may pass a raw list; one that comes from
    // default_b_used_text is unchanged by it.
    std::sort(defaults.begin(), defaults.end());
    defaults.erase(std::unique(defaults.begin(), defaults.end()), defaults.end());
    std::vector<std::string> values;
    for (float b : defaults) values.push_back(four_digits_text(b));
    return "the defaults of their elements, B = " + textutil::joined(values, " or ") + " A^2, are used";
}

void cif_structure_atoms(const CIF_STRUCTURE_T& s, const CifAtomOptions& options,
                         atom_basic::AtomList& atoms, unit_cell::CELL_TYPE& cell,
                         std::vector<std::string>* warnings) {
    // Overwrites `cell` before keep_cell is read, so keep_cell must point to another object;
    // otherwise the comparison of the two cells below would find them equal.
    unit_cell::cell_init_from_parameters(cell, s.cell);
    // The tensor terms refer to the axes of the file's cell, so these metrics come from s.cell
    // even when keep_cell is given.
    const Cell6 recip = unit_cell::reciprocal_cell_parameters(s.cell);
    const Vec3 recip_lengths{recip[0], recip[1], recip[2]};
    const Mat3 recip_metric = unit_cell::reciprocal_metric_from_parameters(s.cell);
    const Mat3 metric = unit_cell::metric_from_parameters(s.cell);
    atoms.clear();
    atoms.reserve(s.atoms.size());
    std::vector<std::string> set_aside_labels;
    std::vector<float> set_aside_b;  // the defaults they took
    // Atoms whose tensor is set aside for their isotropic value: "O1 (line 27)".
    std::vector<std::string> to_iso;
    std::string to_iso_alone;
    for (const CIF_ATOM_T& c : s.atoms) {
        atom_basic::ATOM_TYPE a;
        atom_basic::atom_set_position(a, {c.x, c.y, c.z});
        // Only the stored label is cut to kLabelLength; the warnings quote the full one.
        a.label = c.label.substr(0, atom_basic::kLabelLength);
        a.element_index = c.element_index;
        a.occupancy = c.occupancy;
        a.codes[0] = c.disorder_group;
        a.b_iso = c.b_iso;
        bool set_aside = false;
        if (c.has_aniso) {
            // All six terms are converted before the tensor is tested.
            const auto beta = displacement::u_to_beta(c.u_aniso, recip_metric, recip_lengths);
            // Without tensor_test every tensor is taken as it stands. A rejected one leaves a.beta
            // at its initial value, and B is then settled below.
            if (!options.tensor_test || displacement::aniso_beta_positive(beta, recip_metric, recip_lengths)) {
                a.beta = beta;
                // A stated isotropic value takes precedence over the equivalent B of the tensor.
                if (a.b_iso == kUndefined) a.b_iso = displacement::b_equivalent(a.beta, metric);
            } else {
                set_aside = true;
            }
        }
        // Still undefined here means that there is neither an isotropic value nor an accepted
        // tensor. Atoms with element index 0 get a default as well, but no warning names them.
        if (a.b_iso == kUndefined) {
            a.b_iso = cif_default_b(elements::atomic_number_of_entry(a.element_index), options.displacement_scheme);
            if (set_aside && a.element_index != 0) {
                set_aside_labels.push_back(c.label);
                set_aside_b.push_back(a.b_iso);
            }
        } else if (set_aside && a.element_index != 0) {
            const std::string row = textutil::line_note_if_known(c.aniso_line);
            const std::string name = c.label.empty() ? c.atom_id : c.label;
            to_iso.push_back(name + row);
            // Each such atom overwrites this sentence. It is used only when to_iso ends up with
            // one entry, and then it describes that atom.
            to_iso_alone = "Atom " + name + " of " + block_label(s.block_name) + ": its anisotropic row" + row +
                           " is not positive definite; its " +
                           (s.iso_tag.empty() ? std::string("isotropic displacement") : s.iso_tag) +
                           (c.iso_written.empty() ? "" : " " + c.iso_written) + " is used";
        }
        atoms.push_back(std::move(a));
    }
    if (warnings && !set_aside_labels.empty())
        warnings->push_back(default_b_text(
            set_aside_labels, std::move(set_aside_b), block_label(s.block_name),
            "its anisotropic displacements are not positive definite and no isotropic one is given",
            "their anisotropic displacements are not positive definite and no isotropic ones are given"));
    if (warnings && to_iso.size() == 1)
        warnings->push_back(to_iso_alone);
    else if (warnings && !to_iso.empty())
        warnings->push_back(counted_names("Atom", "Atoms", to_iso) + " of " + block_label(s.block_name) +
                            ": their anisotropic rows are not positive definite; their " +
                            (s.iso_tag.empty() ? std::string("isotropic displacements") : s.iso_tag) + " are used");
    const unit_cell::CELL_TYPE* target = options.keep_cell ? options.keep_cell : &cell;
    if (s.cartesian) {
        // Built from the target cell, so the fractions fit keep_cell when the caller gave one.
        const Mat3 deorth = unit_cell::cell_deorth_matrix(*target);
        for (auto& a : atoms) {
            atom_basic::atom_set_position(a, unit_cell::mat_vec(deorth, atom_basic::atom_position(a)));
        }
        // Needs the fractions of all atoms, so it comes after the loop.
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
