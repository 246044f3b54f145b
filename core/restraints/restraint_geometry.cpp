/*
 * Measures the present value of a restraint from the atoms it names. restraint_update_value
 * gathers copies of the atoms, then uses the metric tensor for distances and angles, or Cartesian
 * coordinates for the deviation from a plane. A record that cannot be measured keeps its earlier
 * value.
 */
#include "core/restraints/restraint_geometry.hpp"

#include <cmath>
#include <cstdlib>

#include "core/crystal/geometry.hpp"
#include "core/crystal/mat3.hpp"
#include "core/numerics/angles.hpp"

namespace rrestr {

using unit_cell::Vec3;

namespace {
using atom_basic::atom_position;
}  // namespace

// The sign of an atom number is ignored, so -3 selects atom 3. On failure copies holds the atoms
// gathered so far and must not be used.
bool restraint_atoms(const RESTRAINT_TYPE& record, const atom_basic::AtomList& atoms,
                     atom_basic::AtomList& copies) {
    copies.clear();
    for (int n : record.atoms) {
        const int k = std::abs(n);
        if (k < 1 || k > static_cast<int>(atoms.size())) return false;
        copies.push_back(atoms[k - 1]);
    }
    return true;
}

void restraint_update_value(RESTRAINT_TYPE& record, const atom_basic::AtomList& atoms,
                            const unit_cell::CELL_TYPE& cell) {
    if (record.kind < kDistance || record.kind > kPlane) return;
    atom_basic::AtomList copies;
    if (!restraint_atoms(record, atoms, copies)) return;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    if (record.kind == kDistance && copies.size() >= 2) {
        record.value = geometry::dist_metric(atom_position(copies[0]), atom_position(copies[1]), g);
    } else if (record.kind == kAngle && copies.size() >= 3) {
        // The second atom is the vertex. Coincident atoms are caught first, because a zero-length
        // arm would leave the cosine undefined.
        if (!angle_is_defined(copies[0], copies[1], copies[2], g)) return;
        // angle_metric clamps the cosine, so a straight or folded angle stays finite
        const float a =
            geometry::angle_metric(atom_position(copies[0]), atom_position(copies[1]), atom_position(copies[2]), g);
        if (std::isfinite(a)) record.value = a * numutil::kRadToDegShort<float>;
    } else if (record.kind == kPlane) {
        record.value = plane_mean_deviation(copies, cell);
    }
}

bool angle_is_defined(const atom_basic::ATOM_TYPE& end1, const atom_basic::ATOM_TYPE& vertex,
                      const atom_basic::ATOM_TYPE& end2, const unit_cell::Mat3& metric) {
    constexpr float kCoincident = 1e-4f;
    return geometry::dist_metric(atom_position(end1), atom_position(vertex), metric) > kCoincident &&
           geometry::dist_metric(atom_position(end2), atom_position(vertex), metric) > kCoincident;
}

float plane_mean_deviation(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    if (atoms.empty()) return 0.0f;
    // Cell axes may be oblique and of unequal length, so the points are made Cartesian before the
    // plane is fitted; the deviations are then true lengths.
    const unit_cell::Mat3 m = unit_cell::cell_orth_matrix(cell);
    std::vector<Vec3> points;
    points.reserve(atoms.size());
    for (const auto& a : atoms) points.push_back(unit_cell::mat_vec(m, atom_position(a)));
    const geometry::Plane plane = geometry::mean_plane(points);
    float sum = 0.0f;
    for (const Vec3& p : points) sum += std::fabs(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2]);
    return sum / static_cast<float>(points.size());
}

// The result is zero, up to rounding, when the atoms lie in one plane, as any three do: with all z
// equal, szz, sxz and syz vanish and so does every term. Flatness survives the linear change to
// Cartesian axes, so no cell is needed, but the size of a nonzero result depends on the fractional
// axes.
float plane_scatter_determinant(const atom_basic::AtomList& atoms) {
    if (atoms.empty()) return 0.0f;
    Vec3 c{};
    for (const auto& a : atoms) {
        c[0] += a.x;
        c[1] += a.y;
        c[2] += a.z;
    }
    const float n = static_cast<float>(atoms.size());
    for (float& v : c) v /= n;
    float sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
    for (const auto& a : atoms) {
        const float dx = a.x - c[0], dy = a.y - c[1], dz = a.z - c[2];
        sxx += dx * dx;
        syy += dy * dy;
        szz += dz * dz;
        sxy += dx * dy;
        sxz += dx * dz;
        syz += dy * dz;
    }
    return sxx * syy * szz + 2.0f * sxy * syz * sxz - sxx * syz * syz - syy * sxz * sxz - szz * sxy * sxy;
}

}  // namespace rrestr
