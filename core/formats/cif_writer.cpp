// The CIF structure block: heading, formula, atom types, cell, density, the
// symmetry block, atom sites, anisotropic displacements and, with a bond
// list, the bond, angle and torsion loops.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/connect/graph.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/geometry.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace cif_frm {

namespace {

const std::string kRule = "#" + std::string(77, '=');

std::string quoted(std::string_view t) { return "'" + std::string(textutil::trim_right(t)) + "'"; }

std::string pad(std::string s, std::size_t w) {
    if (s.size() < w) s.resize(w, ' ');
    return s;
}

unit_cell::Vec3 xyz(const atom_basic::ATOM_TYPE& a) { return {a.x, a.y, a.z}; }

std::string right(std::string s, std::size_t w) {
    if (s.size() > w) s.resize(w);
    return std::string(w - s.size(), ' ') + s;
}

}  // namespace

std::string cif_structure_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                               const ElementList& content, const CifWriteOptions& options) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line(options.title.empty() ? kRule : "# " + trimmed(options.title));
    line(options.block_name.empty() ? std::string("data_global") : options.block_name);
    line(kRule);
    line("");
    // A bare value must be one word: a name with its version is quoted.
    const std::string method = trimmed(options.creation_method);
    line("_audit_creation_method              " +
         (method.empty() ? std::string("?") : method.find_first_of(" \t'") != std::string::npos ? quoted(method) : method));
    line("");
    line("_chemical_name_systematic     ?");

    const int m = std::max(group.n_operators, 1);
    int z = 1;
    if (!content.empty() && !atoms.empty()) {
        ElementList formula;
        z = atomlist::phase_formula_counts(atoms, m, &formula);
        elements::FormulaOptions fo;
        fo.separator_mode = 2;
        const std::string text = elements::formula_from_content(formula, fo);
        std::vector<int> idx;
        std::vector<float> cnt;
        for (const auto& e : formula) {
            idx.push_back(elements::element_entry_of_symbol(e.symbol));
            cnt.push_back(e.number_in_cell);
        }
        const float weight = formula.empty() ? 0.0f : elements::sum_element_property(idx, cnt);
        line("_chemical_formula_moiety      " + quoted(text));
        line("_chemical_formula_sum         " + quoted(text));
        line("_chemical_formula_weight      " + textutil::real_text(weight, 3));
    } else {
        line("_chemical_formula_moiety      ?");
        line("_chemical_formula_sum         ?");
        line("_chemical_formula_weight      ?");
    }

    line("");
    line("loop_");
    line("     _atom_type_symbol");
    line("     _atom_type_description");
    line("     _atom_type_scat_source");
    const std::string source = !content.empty() && content[0].radiation == 2
                                   ? "Doyle, P. A. and Turner, P. S. Acta Cryst. (1968), A24, 390-397"
                                   : "International Tables Vol C Tables 4.2.6.8 and 6.1.1.4";
    for (const auto& e : content)
        line("    " + quoted(e.symbol) + "   " + quoted(e.element_name) + "   " + quoted(source));

    const auto p = unit_cell::cell_get_parameters(cell);
    const auto s = unit_cell::cell_get_esds(cell);
    static constexpr const char* kCellTags[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                                "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    line("");
    for (int i = 0; i < 6; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        std::string value = options.with_esd ? textutil::value_esd_text(p[k], s[k], i < 3 ? 5 : 3)
                            : i < 3 ? fmt_f(p[k], 15, 5) : "     " + fmt_f(p[k], 10, 3);
        line(pad(kCellTags[i], 33) + value);
    }
    const float volume = unit_cell::cell_get_volume(cell);
    line(pad("_cell_volume", 33) + (options.with_esd ? textutil::value_esd_text(volume, unit_cell::cell_volume_esd(volume, p, s))
                                                     : "     " + fmt_f(volume, 10, 3)));
    line(pad("_cell_formula_units_Z", 33) + std::to_string(z));
    line("_exptl_crystal_description      ?");
    line("_exptl_crystal_colour           ?");
    if (!content.empty() && !atoms.empty()) {
        std::vector<int> idx;
        std::vector<float> w;
        for (const auto& a : atoms) {
            idx.push_back(a.element_index);
            w.push_back(a.occupancy * a.doc_factor);
        }
        const float mass = elements::sum_element_property(idx, w);
        line("_cell_measurement_temperature    ?");
        line("");
        line("_exptl_crystal_density_diffrn    " + fmt_f(atomlist::density_from_mass(mass, volume, m), 10, 3));
        line("_exptl_crystal_density_meas      ?");
        line("_exptl_crystal_density_method 'not measured'");
    }
    std::ostringstream symmetry;
    spginfom::write_cif_symmetry(group, symmetry);
    out += symmetry.str();

    line("");
    line("loop_");
    for (const char* t : {"type_symbol", "label", "fract_x", "fract_y", "fract_z", "U_iso_or_equiv", "occupancy", "adp_type"})
        line(std::string("    _atom_site_") + t);
    const std::size_t width = static_cast<std::size_t>(std::max(1, atomlist::max_label_length(atoms)));
    for (const auto& a : atoms) {
        std::string row = pad(trimmed(atom_basic::atom_element_symbol(a)).substr(0, 3), 3) + " " +
                          pad(trimmed(a.label), width) + " ";
        const float v[3] = {a.x, a.y, a.z};
        for (int i = 0; i < 3; ++i) {
            const float e = a.su_xyz[static_cast<std::size_t>(i)];
            row += (options.with_esd && e != 0.0f ? textutil::value_esd_text(v[i], e) : textutil::real_text(v[i], 4)) + " ";
        }
        const float u = displacement::b_to_u(a.b_iso);
        row += (options.with_esd && a.su_b_iso != 0.0f ? textutil::value_esd_text(u, displacement::b_to_u(a.su_b_iso))
                                                      : textutil::real_text(u, 4)) + " ";
        row += (options.with_esd && a.occupancy != 0.0f ? textutil::value_esd_text(a.occupancy, a.su_occupancy)
                                                       : textutil::real_text(a.occupancy, 4)) + " ";
        line(row + "Uiso");
    }
    if (std::any_of(atoms.begin(), atoms.end(), [](const atom_basic::ATOM_TYPE& a) { return a.beta[0] > 0.0f; })) {
        line("");
        line("loop_");
        for (const char* t : {"label", "U_11", "U_22", "U_33", "U_12", "U_13", "U_23"})
            line(std::string("      _atom_site_aniso_") + t);
        const unit_cell::Mat3 gstar = unit_cell::reciprocal_metric_from_parameters(p);
        const unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(p);
        for (const auto& a : atoms) {
            if (a.beta[0] <= 0.0f) continue;
            const auto uij = displacement::beta_to_u(a.beta, gstar, {r[0], r[1], r[2]});
            std::string row = trimmed(a.label);
            for (float x : uij) row += " " + fmt_f(x, 10, 6);
            line(row);
        }
    }

    if (options.bonds && !options.bonds->empty()) {
        const int n = static_cast<int>(atoms.size());
        BondList bonds;
        for (const auto& b : *options.bonds)
            if (b.atom1 >= 1 && b.atom2 >= 1 && b.atom1 <= n && b.atom2 <= n) bonds.push_back(b);
        const unit_cell::Mat3 orth = cell.orth;
        line("");
        line("loop_");
        for (const char* t : {"atom_site_label_1", "atom_site_label_2", "distance", "site_symmetry_2"})
            line(std::string("    _geom_bond_") + t);
        const auto derivatives = unit_cell::orth_matrix_derivatives(p);
        for (auto& b : bonds) {
            const auto& a1 = atoms[static_cast<std::size_t>(b.atom1 - 1)];
            const auto& a2 = atoms[static_cast<std::size_t>(b.atom2 - 1)];
            std::string value;
            if (options.with_esd && atomlist::atom_has_coord_esd(a1) && atomlist::atom_has_coord_esd(a2)) {
                const auto d = unit_cell::distance_with_esd(s, orth, derivatives, xyz(a1), xyz(a2), a1.su_xyz, a2.su_xyz);
                value = textutil::value_esd_text(d.d, d.esd);
            } else {
                value = textutil::real_text(geometry::dist_orth(xyz(a1), xyz(a2), orth));
            }
            line(trimmed(a1.label) + " " + trimmed(a2.label) + "  " + value + " " + atom_basic::geom_symmetry_text(a2));
        }
        connect_mod::AngleList angles;
        connect_mod::build_angle_list(bonds, atoms, cell.metric, angles);
        if (!angles.empty()) {
            line("");
            line("loop_");
            for (const char* t : {"atom_site_label_1", "atom_site_label_2", "atom_site_label_3", "", "site_symmetry_1", "site_symmetry_3"})
                line(std::string("_geom_angle") + (*t ? "_" : "") + t);
            const std::size_t k = 3 * width + 3;
            for (const auto& a : angles) {
                if (a.atom1 < 1 || a.atom2 < 1 || a.atom3 < 1 || a.atom1 > n || a.atom2 > n || a.atom3 > n) continue;
                const auto& x1 = atoms[static_cast<std::size_t>(a.atom1 - 1)];
                const auto& x2 = atoms[static_cast<std::size_t>(a.atom2 - 1)];
                const auto& x3 = atoms[static_cast<std::size_t>(a.atom3 - 1)];
                std::string row = trimmed(x1.label) + " " + trimmed(x2.label) + " " + trimmed(x3.label);
                row = pad(row, k - 1) + " ";
                line(row + fmt_f(a.angle, 8, 2) + " " + right(atom_basic::geom_symmetry_text(x1), 7) + " " +
                     right(atom_basic::geom_symmetry_text(x3), 7));
            }
        }
        connect_mod::TorsionList torsions;
        atomlist::torsions_from_bonds(bonds, atoms, cell, torsions);
        if (!torsions.empty()) {
            line("");
            line("loop_");
            for (const char* t : {"atom_site_label_1", "atom_site_label_2", "atom_site_label_3", "atom_site_label_4", "",
                                  "site_symmetry_1", "site_symmetry_2", "site_symmetry_3", "site_symmetry_4"})
                line(std::string("   _geom_torsion") + (*t ? "_" : "") + t);
            for (const auto& t : torsions) {
                const int ids[4] = {t.t1, t.t2, t.t3, t.t4};
                if (std::any_of(std::begin(ids), std::end(ids), [n](int i) { return i < 1 || i > n; })) continue;
                std::string row, sym;
                for (int i : ids) {
                    const auto& a = atoms[static_cast<std::size_t>(i - 1)];
                    row += (row.empty() ? "" : " ") + trimmed(a.label);
                    sym += " " + atom_basic::geom_symmetry_text(a);
                }
                line(row + " " + fmt_f(t.angle, 8, 2) + sym);
            }
        }
    }
    return out;
}

}  // namespace cif_frm
