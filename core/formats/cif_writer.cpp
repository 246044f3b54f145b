// The CIF structure block: heading, formula, atom types, cell, density, the
// symmetry block, atom sites, anisotropic displacements and, with a bond
// list, the bond, angle and torsion loops.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/connect/bonds.hpp"
#include "core/connect/graph.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/geometry.hpp"
#include "core/pattern/pdcif.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_text.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/molecule_expansion.hpp"
#include "core/structure/symmetry_images.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace cif_frm {

using atom_basic::AtomList;
using connect_mod::BondList;
using elements::ElementList;
using pdcif::POWDER_PROFILE_T;
using pdcif::cif_radiation_type;
using pdcif::write_cif_radiation;
using spginfom::SPACEG_TYPE;
using structure_text::fmt_f;
using structure_text::trimmed;
using unit_cell::CELL_TYPE;

namespace {

// A line of 78 characters. It begins with the CIF comment sign, so a CIF reader skips it. It
// stands after the data_ line in each block, and also at the very top when no title is given.
const std::string kRule = "#" + std::string(77, '=');

// Trailing blanks are dropped and leading ones stay. An apostrophe inside the text is written as
// it is: CIF closes a quoted string only at a quote followed by white space.
std::string quoted(std::string_view t) { return "'" + std::string(textutil::trim_right(t)) + "'"; }

// Fills with blanks on the right up to w. A longer text is returned whole, so a long label widens
// its row instead of losing characters.
std::string pad(std::string s, std::size_t w) {
    if (s.size() < w) s.resize(w, ' ');
    return s;
}

using atom_basic::atom_position;

// Right-aligns in w columns and keeps the first w characters of a longer text. The cut has to come
// first: the blank count is unsigned and would wrap to a huge number if s were longer than w.
std::string right(std::string s, std::size_t w) {
    if (s.size() > w) s.resize(w);
    return std::string(w - s.size(), ' ') + s;
}

float squared(float v) { return v * v; }

// The diffraction items that follow a structure block written with a pattern.
void write_cif_diffrn(std::string& out, const POWDER_PROFILE_T& pattern) {
    // The text is collected in a stream because write_cif_radiation writes to one, then appended
    // to out in one piece. Values that the pattern does not hold are written as ?, the CIF mark
    // for unknown.
    std::ostringstream s;
    s << '\n';
    if (pattern.radiation_kind == elements::kElectron)
        s << "_cell_measurement_radiation      " << cif_radiation_type(elements::kElectron, 0.0f) << '\n';
    s << "_diffrn_ambient_temperature     ?\n";
    write_cif_radiation(s, pattern.wavelengths, pattern.radiation_kind);
    s << "_diffrn_measurement_device_type ?\n";
    out += s.str();
}

// Atom numbers in bond, angle and torsion records count from 1, so 0 is refused as well as a
// number beyond the list.
bool valid_atom(int k, int n) { return k >= 1 && k <= n; }

// The bond, angle and torsion loops.  With `expand` they run on the molecules
// completed across symmetry (bonds found anew); angles are written only
// about the atoms of the asymmetric unit.
void write_cif_geometry(std::ostream& out, const AtomList& given_atoms, const BondList& given_bonds,
                        const CELL_TYPE& cell, const SPACEG_TYPE& group, bool with_esd, bool expand) {
    // The marker between the asymmetric unit and its images. After an expansion the given atoms
    // are taken to fill the first n_given places, so a number above it is an image. Without an
    // expansion no atom lies above it and the tests against it have no effect.
    const int n_given = static_cast<int>(given_atoms.size());
    // The width serves to line up the angle rows written without an uncertainty. The floor of 1
    // keeps it usable when all labels are empty.
    const std::size_t width = static_cast<std::size_t>(std::max(1, atomlist::max_label_length(given_atoms)));
    AtomList atoms;
    BondList bonds;
    if (expand) {
        // The arguments are const, so the expansion works on a copy. Its own bond list is dropped;
        // the bonds used below come from determine_bonds, run on the completed atom list, so that
        // bonds to images are included.
        AtomList copy;
        BondList copy_bonds, expanded_bonds;
        atomlist::copy_structure(given_atoms, given_bonds, copy, copy_bonds);
        AtomList expanded;
        atomlist::expand_molecules(copy, cell, group, expanded, expanded_bonds);
        atoms = std::move(expanded);
        atomlist::determine_bonds(atoms, cell, bonds, 30.0f);
        // A bond between an atom of the asymmetric unit and an image names
        // the image second: the loop carries the symmetry code of atom 2
        // only.  A bond between two images repeats by symmetry a bond of the
        // asymmetric unit and is left out of the loop (kept for the angles
        // and torsions).
        for (auto& b : bonds)
            if (b.atom1 > n_given && b.atom2 <= n_given) std::swap(b.atom1, b.atom2);
    } else {
        // Bonds naming an atom outside the list are dropped here, because the lookup at() below
        // indexes without a check.
        atoms = given_atoms;
        for (const auto& b : given_bonds)
            if (valid_atom(b.atom1, n_given) && valid_atom(b.atom2, n_given)) bonds.push_back(b);
    }
    const int n = static_cast<int>(atoms.size());
    const unit_cell::Mat3 orth = cell.orth;
    const auto p = unit_cell::cell_get_parameters(cell);
    const auto s = unit_cell::cell_get_esds(cell);
    // Turns a 1-based atom number into a list position. It makes no range check, so the bonds are
    // filtered beforehand and the angle and torsion loops test their numbers with valid_atom
    // first.
    auto at = [&](int k) -> const atom_basic::ATOM_TYPE& { return atoms[static_cast<std::size_t>(k - 1)]; };

    // A loop is written only with at least one row.
    auto write_loop = [&out](const std::vector<std::string>& tags, const std::vector<std::string>& rows) {
        if (rows.empty()) return;
        out << "\nloop_\n";
        for (const auto& t : tags) out << t << '\n';
        for (const auto& r : rows) out << r << '\n';
    };
    std::vector<std::string> rows;
    // The derivatives of the orthogonalisation matrix depend on the cell alone, so they are worked
    // out once and shared by the bonds. They let the cell's own uncertainties enter the
    // uncertainty of each distance.
    const auto derivatives = unit_cell::orth_matrix_derivatives(p);
    // Besides making rows, this loop writes the fresh length back into the bond. It must run
    // before the angles, whose uncertainties read those lengths from the same list; lengths left
    // over from older coordinates would give wrong values there.
    for (auto& b : bonds) {
        const auto& a1 = at(b.atom1);
        const auto& a2 = at(b.atom2);
        std::string value;
        // An uncertainty is given only when both atoms have one; otherwise the bond falls back to
        // a plain number and its tolerance keeps its old value.
        if (with_esd && atomlist::atom_has_coord_esd(a1) && atomlist::atom_has_coord_esd(a2)) {
            const auto d = unit_cell::distance_with_esd(s, orth, derivatives, atom_position(a1), atom_position(a2),
                                                        a1.su_xyz, a2.su_xyz);
            b.length = d.d;
            b.tolerance = d.esd;
            value = numfmt::value_esd_text(d.d, d.esd);
        } else {
            b.length = geometry::dist_orth(atom_position(a1), atom_position(a2), orth);
            value = numfmt::real_text(b.length);
        }
        // Skips the row but not the bond: its length has been set by now and the angles can still
        // use it. After the swap above, an image as atom 1 means that both ends are images. With 3
        // given atoms, a bond 5-2 has become 2-5 and is written with the symmetry code of atom 5,
        // while 5-6 is left out.
        if (expand && b.atom1 > n_given) continue;
        rows.push_back(trimmed(a1.label) + " " + trimmed(a2.label) + "  " + value + " " +
                       atom_basic::geom_symmetry_text(a2));
    }
    // The order of the tags must match the order in which the row was put together: two labels,
    // the distance, then the code of atom 2.
    write_loop({"    _geom_bond_atom_site_label_1", "    _geom_bond_atom_site_label_2", "    _geom_bond_distance",
                "    _geom_bond_site_symmetry_2"},
               rows);

    // The angles are built from the same bond list, including the bonds between images that were
    // left out of the loop above.
    connect_mod::AngleList angles;
    connect_mod::build_angle_list(bonds, atoms, cell.metric, angles);
    rows.clear();
    // Three labels with a blank between them take 3 * width + 2 columns, which is k - 1. With
    // labels of up to 4 characters k is 15 and the label part is padded to 14.
    const std::size_t k = 3 * width + 3;
    for (const auto& a : angles) {
        if (!valid_atom(a.atom1, n) || !valid_atom(a.atom2, n) || !valid_atom(a.atom3, n)) continue;
        // Atom 2 is the apex. It must belong to the asymmetric unit, while the two outer atoms may
        // be images; that is why the row carries symmetry codes for atoms 1 and 3 but none for
        // atom 2.
        if (a.atom2 > n_given) continue;
        const auto& x1 = at(a.atom1);
        const auto& x2 = at(a.atom2);
        const auto& x3 = at(a.atom3);
        std::string row = trimmed(x1.label) + " " + trimmed(x2.label) + " " + trimmed(x3.label);
        // Zero stands for "no uncertainty" from here on. It stays when an atom lacks one, when
        // either arm is not in the bond list, or when cif_angle_esd finds the geometry undefined,
        // and the row is then written as a plain number.
        float esd = 0.0f;
        if (with_esd && atomlist::atom_has_coord_esd(x1) && atomlist::atom_has_coord_esd(x2) &&
            atomlist::atom_has_coord_esd(x3)) {
            // find_bond gives a 1-based position, with values of 0 or less read as not found;
            // hence the test before use and the - 1 when indexing.
            const int b12 = connect_mod::find_bond(bonds, a.atom1, a.atom2);
            const int b23 = connect_mod::find_bond(bonds, a.atom2, a.atom3);
            if (b12 > 0 && b23 > 0)
                esd = cif_angle_esd({atom_position(x1), atom_position(x2), atom_position(x3)},
                                    {x1.su_xyz, x2.su_xyz, x3.su_xyz}, cell, bonds[std::size_t(b12 - 1)].length,
                                    bonds[std::size_t(b23 - 1)].length);
        }
        if (esd > 0.0f)
            rows.push_back(row + " " + numfmt::value_esd_text(a.angle, esd) + " " +
                           atom_basic::geom_symmetry_text(x1) + " " + atom_basic::geom_symmetry_text(x3));
        else
            rows.push_back(pad(row, k - 1) + " " + fmt_f(a.angle, 8, 2) + " " +
                           right(atom_basic::geom_symmetry_text(x1), 7) + " " +
                           right(atom_basic::geom_symmetry_text(x3), 7));
    }
    write_loop({"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2", "_geom_angle_atom_site_label_3",
                "_geom_angle", "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_3"},
               rows);

    // Unlike the angles, the torsions are not tested against n_given, so the four atoms may be a
    // mixture of given atoms and images. Each of the four therefore gets its own symmetry code.
    connect_mod::TorsionList torsions;
    atomlist::torsions_from_bonds(bonds, atoms, cell, torsions);
    rows.clear();
    for (const auto& t : torsions) {
        const int ids[4] = {t.t1, t.t2, t.t3, t.t4};
        if (std::any_of(std::begin(ids), std::end(ids), [n](int i) { return !valid_atom(i, n); })) continue;
        std::string row, sym;
        // Starts from the option and is cleared by the first atom without an uncertainty, so one
        // such atom makes the whole torsion a plain number.
        bool all_esd = with_esd;
        for (int i : ids) {
            const auto& a = at(i);
            row += (row.empty() ? "" : " ") + trimmed(a.label);
            sym += " " + atom_basic::geom_symmetry_text(a);
            all_esd = all_esd && atomlist::atom_has_coord_esd(a);
        }
        float esd = 0.0f;
        if (all_esd)
            esd = cif_torsion_esd(
                {atom_position(at(t.t1)), atom_position(at(t.t2)), atom_position(at(t.t3)), atom_position(at(t.t4))},
                {at(t.t1).su_xyz, at(t.t2).su_xyz, at(t.t3).su_xyz, at(t.t4).su_xyz}, cell, t.angle);
        rows.push_back(row + " " + (esd > 0.0f ? numfmt::value_esd_text(t.angle, esd) : fmt_f(t.angle, 8, 2)) + sym);
    }
    // The empty entry in the list yields the bare tag _geom_torsion, the value itself, without a
    // trailing underscore. It stands fifth because the row has the value after the four labels and
    // before the four codes.
    std::vector<std::string> tags;
    for (const char* t : {"atom_site_label_1", "atom_site_label_2", "atom_site_label_3", "atom_site_label_4", "",
                          "site_symmetry_1", "site_symmetry_2", "site_symmetry_3", "site_symmetry_4"})
        tags.push_back(std::string("   _geom_torsion") + (*t ? "_" : "") + t);
    write_loop(tags, rows);
}

}  // namespace

std::string cif_structure_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                               const ElementList& content, const CifWriteOptions& options) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line(options.title.empty() ? kRule : "# " + trimmed(options.title));
    // The block name is written as given, so it must already carry the data_ prefix that opens a
    // CIF block, as the default does.
    line(options.block_name.empty() ? std::string("data_global") : options.block_name);
    line(kRule);
    line("");
    // A bare value must be one word: a name with its version is quoted.
    const std::string method = trimmed(options.creation_method);
    line("_audit_creation_method              " + (method.empty() ? std::string("?")
                                                   : method.find_first_of(" \t'") != std::string::npos ? quoted(method)
                                                                                                       : method));
    line("");
    line("_chemical_name_systematic     ?");

    // A group without operators counts as one with the identity alone. The same m goes into the
    // formula count and the density, so the two agree on how often the listed atoms are repeated.
    const int m = std::max(group.n_operators, 1);
    // Stays 1 when no composition can be worked out, and is then written as the number of formula
    // units.
    int z = 1;
    // The content list works only as a switch here. The formula, its weight and z come from the
    // atoms, so they follow the occupancies and positions handed in and not the counts stored in
    // content.
    if (!content.empty() && !atoms.empty()) {
        ElementList formula;
        z = atomlist::phase_formula_counts(atoms, m, &formula);
        elements::FormulaOptions fo;
        fo.separator_mode = 2;
        const std::string text = elements::formula_from_content(formula, fo);
        // The weight is a sum over pairs, element entry and count, so both vectors must be filled
        // in step. An empty formula skips the sum and gives 0.
        std::vector<int> idx;
        std::vector<float> cnt;
        for (const auto& e : formula) {
            idx.push_back(elements::element_entry_of_symbol(e.symbol));
            cnt.push_back(e.number_in_cell);
        }
        const float weight = formula.empty() ? 0.0f : elements::sum_element_property(idx, cnt);
        line("_chemical_formula_moiety      " + quoted(text));
        line("_chemical_formula_sum         " + quoted(text));
        line("_chemical_formula_weight      " + numfmt::real_text(weight, 3));
    } else {
        line("_chemical_formula_moiety      ?");
        line("_chemical_formula_sum         ?");
        line("_chemical_formula_weight      ?");
    }

    // A loop needs at least one row to be read as CIF: without species (or
    // atoms) the loop is left out.
    if (!content.empty()) {
        line("");
        line("loop_");
        line("     _atom_type_symbol");
        line("     _atom_type_description");
        line("     _atom_type_scat_source");
        // One source text serves the whole loop: the radiation of the first species picks it.
        const std::string source = !content.empty() && content[0].radiation == elements::kElectron
                                       ? "Doyle, P. A. and Turner, P. S. Acta Cryst. (1968), A24, 390-397"
                                       : "International Tables Vol C Tables 4.2.6.8 and 6.1.1.4";
        for (const auto& e : content)
            line("    " + quoted(e.symbol) + "   " + quoted(e.element_name) + "   " + quoted(source));
    }

    const auto p = unit_cell::cell_get_parameters(cell);
    const auto s = unit_cell::cell_get_esds(cell);
    static constexpr const char* kCellTags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    line("");
    // Lengths (i below 3) get 5 decimals and angles 3. Without uncertainties both kinds take 15
    // columns, the angles as 5 blanks plus a field of 10, so the values end in the same column.
    for (int i = 0; i < 6; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        std::string value = options.with_esd ? numfmt::value_esd_text(p[k], s[k], i < 3 ? 5 : 3)
                            : i < 3          ? fmt_f(p[k], 15, 5)
                                             : "     " + fmt_f(p[k], 10, 3);
        line(pad(kCellTags[i], 33) + value);
    }
    // Kept for the density below as well, so the printed volume and the density rest on the same
    // number.
    const float volume = unit_cell::cell_get_volume(cell);
    line(pad("_cell_volume", 33) + (options.with_esd
                                        ? numfmt::value_esd_text(volume, unit_cell::cell_volume_esd(volume, p, s))
                                        : "     " + fmt_f(volume, 10, 3)));
    line(pad("_cell_formula_units_Z", 33) + std::to_string(z));
    if (options.pattern && options.pattern->data_kind == 1)
        line("_exptl_crystal_description    powder");
    else
        line("_exptl_crystal_description      ?");
    line("_exptl_crystal_colour           ?");
    if (!content.empty() && !atoms.empty()) {
        // An atom weighs in with occupancy times doc_factor: at 0.5 and 0.5 it counts as a quarter
        // of an atom. The sum covers the listed atoms only; the repetition by symmetry enters
        // through m, which is passed to density_from_mass.
        std::vector<int> idx;
        std::vector<float> w;
        for (const auto& a : atoms) {
            idx.push_back(a.element_index);
            w.push_back(a.occupancy * a.doc_factor);
        }
        const float mass = elements::sum_element_property(idx, w);
        line("_cell_measurement_temperature    ?");
        line("");
        const float density = atomlist::density_from_mass(mass, volume, m);
        line("_exptl_crystal_density_diffrn    " + fmt_f(density, 10, 3));
        line("_exptl_crystal_density_meas      ?");
        line("_exptl_crystal_density_method 'not measured'");
        // mu needs a wavelength; a pattern without one gives no line.
        if (options.pattern && !options.pattern->wavelengths.empty())
            line("_exptl_absorpt_coefficient_mu    " +
                 fmt_f(atomlist::phase_linear_absorption(atoms, density, options.pattern->wavelengths[0]) * 0.1f, 10,
                       3));
    }
    std::ostringstream symmetry;
    spginfom::write_cif_symmetry(group, symmetry);
    out += symmetry.str();

    if (!atoms.empty()) {
        line("");
        line("loop_");
        for (const char* t :
             {"type_symbol", "label", "fract_x", "fract_y", "fract_z", "U_iso_or_equiv", "occupancy", "adp_type"})
            line(std::string("    _atom_site_") + t);
        const std::size_t width = static_cast<std::size_t>(std::max(1, atomlist::max_label_length(atoms)));
        for (const auto& a : atoms) {
            std::string row = pad(trimmed(atom_basic::atom_element_symbol(a)).substr(0, 3), 3) + " " +
                              pad(trimmed(a.label), width) + " ";
            // The choice is made axis by axis: a coordinate with zero uncertainty, such as one
            // fixed by symmetry, is written plainly with 4 decimals even when its neighbours carry
            // uncertainties.
            const std::array<float, 3> v = atom_position(a);
            for (int i = 0; i < 3; ++i) {
                const float e = a.su_xyz[static_cast<std::size_t>(i)];
                row +=
                    (options.with_esd && e != 0.0f ? numfmt::value_esd_text(v[i], e) : numfmt::real_text(v[i], 4)) +
                    " ";
            }
            // U is proportional to B (U = B / 8 pi^2, so B = 1 gives about 0.0127). That is why
            // the same conversion can be applied to the uncertainty of B.
            const float u = displacement::b_to_u(a.b_iso);
            row +=
                (options.with_esd && a.su_b_iso != 0.0f ? numfmt::value_esd_text(u, displacement::b_to_u(a.su_b_iso))
                                                        : numfmt::real_text(u, 4)) +
                " ";
            row += (options.with_esd && a.occupancy != 0.0f ? numfmt::value_esd_text(a.occupancy, a.su_occupancy)
                                                            : numfmt::real_text(a.occupancy, 4)) +
                   " ";
            line(row + "Uiso");
        }
    }
    // A positive first beta marks an atom as anisotropic. The loop is opened only if there is such
    // an atom, and the test inside must stay the exact opposite of this one, or the loop could end
    // up with a heading and no rows.
    if (std::any_of(atoms.begin(), atoms.end(), [](const atom_basic::ATOM_TYPE& a) { return a.beta[0] > 0.0f; })) {
        line("");
        line("loop_");
        for (const char* t : {"label", "U_11", "U_22", "U_33", "U_12", "U_13", "U_23"})
            line(std::string("      _atom_site_aniso_") + t);
        // Both reciprocal quantities depend on the cell alone, so they are computed once before
        // the atoms. The conversion takes the three reciprocal lengths; the reciprocal angles in r
        // are not passed on.
        const unit_cell::Mat3 gstar = unit_cell::reciprocal_metric_from_parameters(p);
        const unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(p);
        for (const auto& a : atoms) {
            if (a.beta[0] <= 0.0f) continue;
            const auto uij = displacement::beta_to_u(a.beta, gstar, {r[0], r[1], r[2]});
            std::string row = trimmed(a.label);
            // The values are written in the order beta_to_u returns them, so the order of the tags
            // above is tied to it.
            for (float x : uij) row += " " + fmt_f(x, 10, 6);
            line(row);
        }
    }

    // A null pointer and an empty bond list both mean that no geometry is written, angles and
    // torsions included, since those are derived from the bonds.
    if (options.bonds && !options.bonds->empty()) {
        std::ostringstream geometry_loops;
        write_cif_geometry(geometry_loops, atoms, *options.bonds, cell, group, options.with_esd, options.expand);
        out += geometry_loops.str();
    }
    if (options.pattern) write_cif_diffrn(out, *options.pattern);
    return out;
}

float cif_angle_esd(const unit_cell::Vec3 (&x)[3], const std::array<float, 3> (&su)[3], const CELL_TYPE& cell,
                    float d12, float d23) {
    // Each uncertainty times its cell edge is a length, and var holds the sum of the three
    // squares. The division by 3 in the formula turns it into the mean variance along one
    // direction. In a cubic cell of edge 10 with 0.0001 on each axis, var is 3e-6 and the variance
    // 1e-6.
    const auto p = unit_cell::cell_get_parameters(cell);
    float var[3];
    for (int k = 0; k < 3; ++k)
        var[k] = squared(p[0] * su[k][0]) + squared(p[1] * su[k][1]) + squared(p[2] * su[k][2]);
    if (!(d12 > 0.0f) || !(d23 > 0.0f)) return 0.0f;
    // The distance between the outer atoms weights the apex, whose shift moves both arms at once.
    // With both arms 1.5 at a right angle, d13 squared is 4.5; a variance of 1e-6 per atom then
    // gives v = 0.89e-6 for the apex plus 0.44e-6 for each outer atom, or 1.78e-6, and an
    // uncertainty of about 0.076 degrees.
    const float d13 = geometry::dist_orth(x[0], x[2], cell.orth);
    const float v = squared(d13) * var[1] / 3.0f / (squared(d12) * squared(d23)) + var[0] / 3.0f / squared(d12) +
                    var[2] / 3.0f / squared(d23);
    const float esd = numutil::kRadToDegShort<float> * std::sqrt(v);
    // An infinite or undefined result becomes 0, which the loops take as no uncertainty, so it
    // cannot reach the text.
    return std::isfinite(esd) ? esd : 0.0f;
}

float cif_torsion_esd(const unit_cell::Vec3 (&x)[4], const std::array<float, 3> (&su)[4], const CELL_TYPE& cell,
                      float torsion) {
    float var[4];
    for (int k = 0; k < 4; ++k) {
        // The three uncertainties are carried through the orthogonalisation matrix as if they were
        // a vector, and a third of its squared length is the variance along one direction. The
        // division by 3 is done here, so the formula below has none, unlike the one for the angle.
        const unit_cell::Vec3 e = unit_cell::mat_vec(cell.orth, {su[k][0], su[k][1], su[k][2]});
        var[k] = (squared(e[0]) + squared(e[1]) + squared(e[2])) / 3.0f;
    }
    const unit_cell::Mat3& g = cell.metric;
    const float t1 = geometry::angle_metric(x[0], x[1], x[2], g);
    const float t2 = geometry::angle_metric(x[1], x[2], x[3], g);
    const float d12 = geometry::dist_metric(x[0], x[1], g);
    const float d23 = geometry::dist_metric(x[1], x[2], g);
    const float d34 = geometry::dist_metric(x[2], x[3], g);
    // The torsion arrives in degrees, whereas the two bond angles go straight into sine and cosine
    // and so are in radians.
    const float tau = torsion * numutil::kDegToRadShort<float>;
    // Both sines are divisors below. The limit of 0.001 rejects angles within about 0.06 degrees
    // of 0 or 180. The tests are written as a negated "greater than" so that a NaN also ends in 0.
    const float s1 = std::sin(t1), s2 = std::sin(t2);
    // A straight angle (to single precision) leaves the torsion undefined.
    if (!(s1 > 1e-3f) || !(s2 > 1e-3f) || !(d12 > 0.0f) || !(d23 > 0.0f) || !(d34 > 0.0f)) return 0.0f;
    const float cot1 = std::cos(t1) / s1, cot2 = std::cos(t2) / s2;
    // The weights of the two middle atoms, whose shifts tilt the axis as well as move an arm. With
    // right angles and equal bonds the cosines vanish and both weights are 1.
    const float pp = (d23 - d12 * std::cos(t1)) / (d12 * s1);
    const float q = (d23 - d34 * std::cos(t2)) / (d34 * s2);
    // An outer atom turns the torsion by its shift over its distance from the axis, which is d12 *
    // s1 or d34 * s2. With right angles, bonds of 1.5 and a variance of 1e-6, the four terms are
    // 0.44e-6 each, giving about 0.076 degrees.
    const float v = var[0] / squared(d12 * s1) +
                    var[1] * (squared(pp) - 2.0f * pp * cot2 * std::cos(tau) + squared(cot2)) / squared(d23) +
                    var[2] * (squared(q) - 2.0f * q * cot1 * std::cos(tau) + squared(cot1)) / squared(d23) +
                    var[3] / squared(d34 * s2);
    const float esd = numutil::kRadToDegShort<float> * std::sqrt(v);
    return std::isfinite(esd) ? esd : 0.0f;
}

}  // namespace cif_frm
