// Coordinate frames and symmetry images of atom lists, centroids and cell
// wrapping, box tests and group transforms.
//
// Positions are the x, y, z of the atoms: fractional or Cartesian (A) as
// each operation says.  Matrices are Mat3 (column order) applied as
// r' = M r; a symmetry image R r + t is not reduced into the cell.
// Operator numbers are 1-based where they appear.
#pragma once

#include <optional>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ FRAMES AND IMAGES
bool positions_equal(const Vec3& p, const Vec3& q);  // each |difference| <= 2^-23
void atom_at_position_sum(ATOM_TYPE& atom, const Vec3& p, const Vec3& q);
void atoms_apply_matrix(AtomList& atoms, const Mat3& m);
void atoms_apply_matrix_b(AtomList& atoms, const Mat3& m);
void atoms_frac_to_cart(AtomList& atoms, const unit_cell::CELL_TYPE& cell);
void atoms_cart_to_frac(AtomList& atoms, const unit_cell::CELL_TYPE& cell);
Vec3 coords_frac_to_cart(const Vec3& in, const unit_cell::CELL_TYPE& cell);
void atom_transformed_copy(ATOM_TYPE& out, const ATOM_TYPE& in, const Mat3& m);
void atoms_translate(AtomList& atoms, const Vec3& t);
void vec_add_translation(Vec3& r, const Vec3& t);
void atom_at_symop_image(ATOM_TYPE& atom, const Vec3& r, const spginfom::symmetry_operator& op);
using spginfom::apply_symop_to_point;  // R r + t, core/crystal/symop.hpp
void apply_symop_in_place(Vec3& r, const spginfom::symmetry_operator& op);
void atoms_apply_symop(AtomList& atoms, const spginfom::symmetry_operator& op);
// atoms is resized to the number of positions.
void atoms_at_symop_images(AtomList& atoms, const std::vector<Vec3>& positions,
                           const spginfom::symmetry_operator& op);
// Site fraction 1/m of every atom, m the order of its site-symmetry group
// within `tolerance`; with move the atom goes onto the special position.
void atoms_site_symmetry(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell,
                         bool move = true, float tolerance = 0.6f);

// ------------------------------------------------------------ CENTROIDS AND THE CELL
Vec3 centroid_of_atoms(const AtomList& atoms);  // NaN for an empty list
// Largest Cartesian distance of an atom from the centroid (atoms Cartesian).
float atoms_centroid_radius(const AtomList& atoms, Vec3* centroid = nullptr);
// Moves the atoms by lattice translations so that their centroid lies in
// [0, 1); returns the shift.
Vec3 move_centroid_into_cell(AtomList& atoms);
Vec3 wrap_into_cell(Vec3& position);
bool centroid_outside_cell(const AtomList& atoms);
bool all_atoms_outside_cell(const AtomList& atoms);
// mode 1 centroid outside, 2 every atom outside, 3 some atom outside; other
// modes false.
bool atoms_outside_box(const AtomList& atoms, const Vec3& lower, const Vec3& upper, int mode);

// ------------------------------------------------------------ GROUP TRANSFORMS
// Fractional coordinates of cell a re-expressed in cell b.
void atoms_to_cell_frame(AtomList& atoms, const unit_cell::CELL_TYPE& a, const unit_cell::CELL_TYPE& b);
// Turns the group about its Cartesian centroid, or about the fractional
// point, by the rotation of the three orientation parameters.
void rotate_group_by_parameters(AtomList& atoms, float u1, float u2, float u3, const unit_cell::CELL_TYPE& cell,
                                const std::optional<Vec3>& point = std::nullopt);
// Turns the atoms by the axis-angle matrix about the line through c
// (Cartesian); with cartesian the atoms are already Cartesian.
void orient_group(AtomList& atoms, const Vec3& c, const Vec3& u, float phi, const unit_cell::CELL_TYPE& cell,
                  bool cartesian = false);

}  // namespace atomlist
