// Small crystallographic geometry: distances and angles through the metric
// tensor or in Cartesian space, nearest images over lattice translations and
// symmetry operators, planes, torsions, rotation matrices and z-matrix
// conversions.  Fractional positions go with the metric tensor G (Angstrom^2);
// Cartesian positions are in Angstrom.  Operator indices are 1-based.
#pragma once

#include <vector>

#include "core/crystal/mat3.hpp"

namespace spginfom {
struct SPACEG_TYPE;
}

namespace geometry {

using unit_cell::Mat3;
using unit_cell::Vec3;

float dist_metric(const Vec3& x1, const Vec3& x2, const Mat3& g);
float dist_packed_metric(const Vec3& x1, const Vec3& x2, const std::array<float, 6>& q);
float dist_cartesian(const Vec3& x1, const Vec3& x2);
float dist_orth(const Vec3& x1, const Vec3& x2, const Mat3& m);
float angle_metric(const Vec3& x1, const Vec3& x2, const Vec3& x3, const Mat3& g);  // radians
float angle_cartesian(const Vec3& x1, const Vec3& x2, const Vec3& x3);              // radians
float angle_vectors_metric(const Vec3& u, const Vec3& v, const Mat3& g);            // degrees

struct ImageDistance {
    float distance = 0;
    Vec3 difference{};  // fractional, from x1 to the nearest image of x2
};
ImageDistance nearest_image_distance(const Vec3& x1, const Vec3& x2, const Mat3& g);
// The nearest image but the contact inside one copy (x2 - x1 itself).
ImageDistance nearest_image_distance_wrapped(const Vec3& x1, const Vec3& x2, const Mat3& g);
float shortest_image_distance(const Vec3& x1, const Vec3& x2, const Mat3& g);

struct SymmetryImage {
    float distance = 3.4028235e38f;
    Vec3 image{};
};
// Operators from `first` (1-based) to the operator count.
SymmetryImage nearest_symmetry_image_distance(const Vec3& x, const Vec3& y, const Mat3& g,
                                              const spginfom::SPACEG_TYPE& group, int first);
std::vector<Vec3> symmetry_image_scan(const Vec3& x, const spginfom::SPACEG_TYPE& group);
std::vector<Vec3> distinct_symmetry_images(const Vec3& x, const Mat3& g, const spginfom::SPACEG_TYPE& group);

using Plane = std::array<float, 4>;  // nx, ny, nz, d with n.p + d the signed distance
// The points are centred on their centroid in place.
Plane mean_plane(std::vector<Vec3>& points);
Plane plane_from_three_points(const Vec3& p1, const Vec3& p2, const Vec3& p3, int flag = 1);
float torsion_angle(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);  // degrees
Vec3 cross_product(const Vec3& u, const Vec3& v);
Vec3 unit_vector(const Vec3& p1, const Vec3& p2);
Mat3 random_rotation_matrix(float t1, float t2, float t3);
Mat3 axis_angle_matrix(float ux, float uy, float uz, float theta);
Vec3 zmatrix_place_atom(float r, float theta, float phi, const Vec3& a, const Vec3& b, const Vec3& c);
Vec3 zmatrix_internal_coords(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);

// An angle in degrees into one turn about 0, from the remainder of its
// division by 360 with the angle's sign (C fmod, exact at any size); NaN and
// ±inf give NaN.  The ends differ by caller:
//   Closed: [-180, 180], both ends kept (540 gives 180, -540 gives -180), so
//     that a torsion set by hand and a rotation window keep their sign;
//   HalfOpen: (-180, 180], -180 gives 180, one value per direction, as the
//     z-matrix readers store a torsion.
enum class AngleEnds { Closed, HalfOpen };
float wrap_angle_deg(float angle, AngleEnds ends = AngleEnds::Closed);
// Into (-180, 180] as fmod(x + 1080, 360), minus 360 above 180: the same as
// wrap_angle_deg(x, HalfOpen) for whole degrees, but the offset rounds a
// fraction of a degree to the float spacing at 1080 (about 1e-4), as this
// routine's results always were; exact for whole degrees from -1080 up
// (below, the remainder by 360 is taken first).  ±inf gives NaN.
float wrap_angle_180(float angle);
// A fractional coordinate into [0, 1) whatever its size: c - floor(c), and 0
// where that rounds up to 1 (c just below a whole number).  NaN stays NaN.
float cell_fraction(float c);
// The whole number of cells cell_fraction moves c by: -floor(c), one less
// where the fraction rounds up to 1 (then 0).  0 for NaN and ±inf.
int cell_shift(float c);

// Jacobi eigen-decomposition of a symmetric 3x3 matrix (overwritten): column j
// of `vectors` is the unit eigenvector of values[j].  False when the sweeps
// did not converge.
bool jacobi_eigen3(Mat3& m, Vec3& values, Mat3& vectors);

}  // namespace geometry
