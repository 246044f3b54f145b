/*
 * Moves atom positions between fractional and Cartesian frames and applies matrices, translations,
 * symmetry operators and rigid rotations to whole lists in place. A list carries no mark of its
 * current frame, so the caller has to keep track: the cell tests compare with 0 and 1 and expect
 * fractional coordinates, while the conversions trust that the input is in the frame they start
 * from. Rotations work in Cartesian space, so fractional input is converted, turned about a centre
 * and converted back with the same cell. The centroid helpers weight atoms equally and feed the
 * tests and shifts that bring a group into the cell. No state is kept between calls.
 */
#include "core/structure/atom_frames.hpp"

#include <cmath>
#include <limits>

#include "core/crystal/geometry.hpp"
#include "core/crystal/sitesym.hpp"
#include "core/numerics/epsilon.hpp"

namespace atomlist {

using atom_basic::atom_position;
using atom_basic::atom_set_position;

// ------------------------------------------------------------ FRAMES AND IMAGES
bool positions_equal(const Vec3& p, const Vec3& q) {
    using numutil::kEpsilonF;
    // Each component is compared separately and a difference equal to the epsilon still matches.
    // No lattice translation is taken off, so x = 0 and x = 1 are not matched as periodic
    // equivalents, and a NaN component makes the result false.
    return std::fabs(p[0] - q[0]) <= kEpsilonF && std::fabs(p[1] - q[1]) <= kEpsilonF &&
           std::fabs(p[2] - q[2]) <= kEpsilonF;
}

// Everything the atom held before is reset to defaults; only the summed position is set
// afterwards.
void atom_at_position_sum(ATOM_TYPE& atom, const Vec3& p, const Vec3& q) {
    atom = ATOM_TYPE{};
    atom_set_position(atom, {p[0] + q[0], p[1] + q[1], p[2] + q[2]});
}

void atoms_apply_matrix(AtomList& atoms, const Mat3& m) {
    for (auto& a : atoms) atom_set_position(a, unit_cell::mat_vec(m, atom_position(a)));
}

void atoms_apply_matrix_b(AtomList& atoms, const Mat3& m) { atoms_apply_matrix(atoms, m); }

void atoms_frac_to_cart(AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    atoms_apply_matrix(atoms, unit_cell::cell_orth_matrix(cell));
}

void atoms_cart_to_frac(AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    atoms_apply_matrix(atoms, unit_cell::cell_deorth_matrix(cell));
}

Vec3 coords_frac_to_cart(const Vec3& in, const unit_cell::CELL_TYPE& cell) {
    return unit_cell::mat_vec(unit_cell::cell_orth_matrix(cell), in);
}

void atom_transformed_copy(ATOM_TYPE& out, const ATOM_TYPE& in, const Mat3& m) {
    // The whole atom is copied first so that the other fields survive; the position is then
    // overwritten. Passing the same atom as in and out works too.
    out = in;
    atom_set_position(out, unit_cell::mat_vec(m, atom_position(in)));
}

void atoms_translate(AtomList& atoms, const Vec3& t) {
    for (auto& a : atoms) atom_set_position(a, {a.x + t[0], a.y + t[1], a.z + t[2]});
}

void vec_add_translation(Vec3& r, const Vec3& t) {
    for (int i = 0; i < 3; ++i) r[std::size_t(i)] += t[std::size_t(i)];
}

void apply_symop_in_place(Vec3& r, const spginfom::symmetry_operator& op) { r = apply_symop_to_point(r, op); }

void atom_at_symop_image(ATOM_TYPE& atom, const Vec3& r, const spginfom::symmetry_operator& op) {
    atom = ATOM_TYPE{};
    atom_set_position(atom, apply_symop_to_point(r, op));
}

// The atoms keep their other data here, unlike atoms_at_symop_images, which builds fresh ones.
void atoms_apply_symop(AtomList& atoms, const spginfom::symmetry_operator& op) {
    for (auto& a : atoms) atom_set_position(a, apply_symop_to_point(atom_position(a), op));
}

void atoms_at_symop_images(AtomList& atoms, const std::vector<Vec3>& positions,
                           const spginfom::symmetry_operator& op) {
    // Old contents are discarded and the list is resized to match, so atom i is the image of
    // positions[i].
    atoms.assign(positions.size(), ATOM_TYPE{});
    for (std::size_t i = 0; i < positions.size(); ++i)
        atom_set_position(atoms[i], apply_symop_to_point(positions[i], op));
}

// Stores the reciprocal of the site order in doc_factor, even when move is false; the flag only
// decides whether the position returned by site_symmetry replaces the atom's own.
void atoms_site_symmetry(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell,
                         bool move, float tolerance) {
    if (atoms.empty()) return;
    // The crystal system and metric tensor are the same for every atom, so they are worked out
    // once before the loop.
    const int system = spginfom::crystal_system_of_group(group, unit_cell::cell_get_parameters(cell));
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (auto& a : atoms) {
        speclib::Position in{};
        in[0] = a.x;
        in[1] = a.y;
        in[2] = a.z;
        speclib::Position out = in;
        speclib::site_constraints site;
        speclib::site_symmetry(in, out, site, group, system, g, 1, nullptr, nullptr, nullptr, tolerance);
        // An order below 1 counts as 1, which keeps the division defined. An order of 4 gives a
        // factor of 0.25.
        const int m = site.order < 1 ? 1 : site.order;
        a.doc_factor = 1.0f / float(m);
        if (move) atom_set_position(a, {out[0], out[1], out[2]});
    }
}

// ------------------------------------------------------------ CENTROIDS AND THE CELL
Vec3 centroid_of_atoms(const AtomList& atoms) {
    Vec3 s{};
    for (const auto& a : atoms) {
        s[0] += a.x;
        s[1] += a.y;
        s[2] += a.z;
    }
    const float n = float(atoms.size());
    if (atoms.empty()) {
        // An empty list has no centroid, so NaN is returned; callers that compare or shift by the
        // result test for empty lists first.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    return {s[0] / n, s[1] / n, s[2] / n};
}

// Largest distance of an atom from the centroid. The distance is Cartesian, so the atoms must be
// too. An empty list gives radius 0, but a requested centroid is then NaN.
float atoms_centroid_radius(const AtomList& atoms, Vec3* centroid) {
    const Vec3 c = centroid_of_atoms(atoms);
    if (centroid) *centroid = c;
    float r = 0.0f;
    for (const auto& a : atoms) {
        const float d = geometry::dist_cartesian(atom_position(a), c);
        if (d > r) r = d;
    }
    return r;
}

namespace {
// The range is half open: 0 is inside and 1 is outside. The negated form also makes NaN count as
// not inside.
bool inside_cell(const Vec3& c) {
    for (float v : c)
        if (!(v >= 0.0f && v < 1.0f)) return false;
    return true;
}
}  // namespace

// Returns the shift that was added to every atom, or zero when the list is empty or the centroid
// is already inside. The group moves as one body, so single atoms may still lie outside the cell.
Vec3 move_centroid_into_cell(AtomList& atoms) {
    if (atoms.empty()) return {};
    const Vec3 c = centroid_of_atoms(atoms);
    if (inside_cell(c)) return {};
    Vec3 s{};
    // The shift is the wrapped value minus the old one: if cell_fraction turns 1.25 into 0.25,
    // every atom moves by -1 along that axis.
    for (int k = 0; k < 3; ++k) s[std::size_t(k)] = geometry::cell_fraction(c[std::size_t(k)]) - c[std::size_t(k)];
    atoms_translate(atoms, s);
    return s;
}

Vec3 wrap_into_cell(Vec3& position) {
    if (inside_cell(position)) return {};
    Vec3 s{};
    for (int k = 0; k < 3; ++k) {
        const float w = geometry::cell_fraction(position[std::size_t(k)]);
        s[std::size_t(k)] = w - position[std::size_t(k)];
        // The wrapped value is stored directly instead of adding the shift, which avoids a second
        // rounding. The shift must be taken first, while the old coordinate is still there.
        position[std::size_t(k)] = w;
    }
    return s;
}

bool centroid_outside_cell(const AtomList& atoms) {
    if (atoms.empty()) return false;
    const Vec3 c = centroid_of_atoms(atoms);
    for (float v : c)
        if (v < 0.0f || v >= 1.0f) return true;
    return false;
}

bool all_atoms_outside_cell(const AtomList& atoms) {
    // The bounds are widened by 2^-21 on both sides, so an atom at -0.0000003 through rounding
    // still counts as inside.
    constexpr float lo = -4.76837158203125e-7f;
    constexpr float hi = 1.0000004768371582f;
    for (const auto& a : atoms) {
        const Vec3 r = atom_position(a);
        bool outside = false;
        for (float v : r)
            if (v < lo || v >= hi) outside = true;
        // One atom inside settles the answer. An atom is outside as soon as one coordinate is out
        // of range, and an empty list gives true.
        if (!outside) return false;
    }
    return true;
}

// Mode 1 tests the centroid, mode 2 asks whether all atoms are outside, mode 3 whether at least
// one is; other modes give false. For an empty list only mode 2 gives true. Box and atoms must be
// in the same frame.
bool atoms_outside_box(const AtomList& atoms, const Vec3& lower, const Vec3& upper, int mode) {
    auto outside = [&](const Vec3& r) {
        // Both faces belong to the box, unlike the cell tests, where the upper limit is excluded.
        // One coordinate beyond its limits is enough to be outside.
        for (int k = 0; k < 3; ++k)
            if (r[std::size_t(k)] < lower[std::size_t(k)] || r[std::size_t(k)] > upper[std::size_t(k)]) return true;
        return false;
    };
    switch (mode) {
        case 1:
            return !atoms.empty() && outside(centroid_of_atoms(atoms));
        case 2:
            for (const auto& a : atoms)
                if (!outside(atom_position(a))) return false;
            return true;
        case 3:
            for (const auto& a : atoms)
                if (outside(atom_position(a))) return true;
            return false;
        default:
            return false;
    }
}

// ------------------------------------------------------------ GROUP TRANSFORMS
void atoms_to_cell_frame(AtomList& atoms, const unit_cell::CELL_TYPE& a, const unit_cell::CELL_TYPE& b) {
    atoms_apply_matrix(atoms, unit_cell::cell_orth_matrix(a));
    atoms_apply_matrix(atoms, unit_cell::cell_deorth_matrix(b));
}

// Turns a group given in fractional coordinates about point, or about its own centroid when no
// point is given. The rotation matrix comes from the three parameters u1, u2 and u3.
void rotate_group_by_parameters(AtomList& atoms, float u1, float u2, float u3, const unit_cell::CELL_TYPE& cell,
                                const std::optional<Vec3>& point) {
    if (atoms.empty()) return;
    const Mat3 m = unit_cell::cell_orth_matrix(cell);
    atoms_apply_matrix(atoms, m);
    Vec3 c{};
    if (point) {
        // The point is fractional like the atoms, so it goes through the same matrix before it can
        // serve as the centre.
        c = unit_cell::mat_vec(m, *point);
    } else {
        Vec3 s{};
        for (const auto& a : atoms) {
            s[0] += a.x;
            s[1] += a.y;
            s[2] += a.z;
        }
        const float f = 1.0f / float(atoms.size());
        c = {f * s[0], f * s[1], f * s[2]};
    }
    // The centre is moved to the origin because the matrix rotates about the origin; c is added
    // back after the rotation, so an atom at the centre stays where it was.
    atoms_translate(atoms, {-c[0], -c[1], -c[2]});
    const Mat3 r = geometry::random_rotation_matrix(u1, u2, u3);
    for (auto& a : atoms) {
        const Vec3 v = unit_cell::mat_vec(r, atom_position(a));
        atom_set_position(a, {v[0] + c[0], v[1] + c[1], v[2] + c[2]});
    }
    atoms_apply_matrix(atoms, unit_cell::cell_deorth_matrix(cell));
}

// Rotates the group by phi about the axis u through c. The cartesian flag describes the atoms
// only: c and u are used after the conversion without being converted themselves, so both must be
// Cartesian even when the atoms are fractional.
void orient_group(AtomList& atoms, const Vec3& c, const Vec3& u, float phi, const unit_cell::CELL_TYPE& cell,
                  bool cartesian) {
    if (atoms.empty()) return;
    const Mat3 r = geometry::axis_angle_matrix(u[0], u[1], u[2], phi);
    if (!cartesian) atoms_apply_matrix(atoms, unit_cell::cell_orth_matrix(cell));
    for (auto& a : atoms) {
        const Vec3 v = unit_cell::mat_vec(r, {a.x - c[0], a.y - c[1], a.z - c[2]});
        atom_set_position(a, {v[0] + c[0], v[1] + c[1], v[2] + c[2]});
    }
    if (!cartesian) atoms_apply_matrix(atoms, unit_cell::cell_deorth_matrix(cell));
}

}  // namespace atomlist
