/*
 * Works out distances, angles, planes, torsions, rotations and atom placements on plain
 * three-vectors, with no stored state, so calls may come in any order. Fractional positions reach
 * lengths through the metric passed in, Cartesian ones through plain dot products. The periodic
 * searches share one helper that tries neighbouring lattice shifts, and the symmetry searches run
 * it on images made by the group's operators. The wrapping routines at the end bring angles and
 * coordinates into one period. Several routines answer degenerate geometry with zeros, so a zero
 * may mean undefined.
 */
#include "core/crystal/geometry.hpp"

#include "core/util/eigen3.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/crystal/spginfo.hpp"
#include "core/numerics/angles.hpp"

namespace geometry {

using unit_cell::at;
using unit_cell::mat_vec;

namespace {

using spginfom::apply_symop_to_point;
using unit_cell::dot;
using unit_cell::metric_product;
using unit_cell::sub;
// Rounding can push a cosine just past 1, where acos gives NaN. A NaN compares false and comes out
// as 1, so an angle with a zero-length arm (0/0) ends as 0.
float clamp1(float c) { return std::max(-1.0f, std::min(1.0f, c)); }

// The eight difference vectors, or seven without the contact inside one
// copy (`skip_own`): the unshifted difference, which is that contact only
// while the two positions lie less than a cell apart on every axis (atoms
// of a gathered molecule may lie farther apart).
ImageDistance nearest_of(const Vec3& x1, const Vec3& x2, const Mat3& g, bool skip_own) {
    Vec3 d = sub(x2, x1), alt{};
    bool own = true;
    for (int i = 0; i < 3; ++i) {
        // Dropping whole cells leaves the component strictly between -1 and 1, and alt is the
        // image on the other side of zero: 0.7 pairs with -0.3, and 2.7 gives the same pair.
        const float whole = std::trunc(d[std::size_t(i)]);
        own = own && whole == 0.0f;
        d[std::size_t(i)] -= whole;
        alt[std::size_t(i)] = d[std::size_t(i)] <= 0.0f ? d[std::size_t(i)] + 1.0f : d[std::size_t(i)] - 1.0f;
    }
    float best = std::numeric_limits<float>::infinity();
    Vec3 chosen = d;
    // Bits 4, 2 and 1 pick alt for the three axes, and combo 0 is d itself. It is skipped only
    // when no whole cell was removed; otherwise d is already a shifted image and must compete.
    for (int combo = skip_own && own ? 1 : 0; combo < 8; ++combo) {
        Vec3 e{(combo & 4) ? alt[0] : d[0], (combo & 2) ? alt[1] : d[1], (combo & 1) ? alt[2] : d[2]};
        float v = metric_product(e, g, e);
        // Squared lengths are compared and the root is left to the end. On a tie the lower combo
        // stays; NaN input never wins, which leaves an infinite distance.
        if (v < best) {
            best = v;
            chosen = e;
        }
    }
    return {std::sqrt(best), chosen};
}

}  // namespace

float dist_metric(const Vec3& x1, const Vec3& x2, const Mat3& g) {
    Vec3 d = sub(x1, x2);
    return std::sqrt(metric_product(d, g, d));
}

float dist_packed_metric(const Vec3& x1, const Vec3& x2, const std::array<float, 6>& q) {
    Vec3 d = sub(x1, x2);
    // The cross terms enter once, so q[3], q[4] and q[5] must already hold the doubled
    // off-diagonal elements (23, 13, 12) to agree with dist_metric.
    return std::sqrt(q[0] * d[0] * d[0] + q[1] * d[1] * d[1] + q[2] * d[2] * d[2] + q[3] * d[1] * d[2] +
                     q[4] * d[0] * d[2] + q[5] * d[0] * d[1]);
}

float dist_cartesian(const Vec3& x1, const Vec3& x2) {
    Vec3 d = sub(x1, x2);
    return std::sqrt(dot(d, d));
}

float dist_orth(const Vec3& x1, const Vec3& x2, const Mat3& m) {
    Vec3 x = mat_vec(m, sub(x2, x1));
    return std::sqrt(dot(x, x));
}

float angle_metric(const Vec3& x1, const Vec3& x2, const Vec3& x3, const Mat3& g) {
    Vec3 u = sub(x1, x2), v = sub(x3, x2);
    return std::acos(
        clamp1(metric_product(u, g, v) / (std::sqrt(metric_product(u, g, u)) * std::sqrt(metric_product(v, g, v)))));
}

float angle_cartesian(const Vec3& x1, const Vec3& x2, const Vec3& x3) {
    return angle_metric(x1, x2, x3, unit_cell::identity3());
}

float angle_vectors_metric(const Vec3& u, const Vec3& v, const Mat3& g) {
    return std::acos(clamp1(metric_product(u, g, v) /
                            (std::sqrt(metric_product(u, g, u)) * std::sqrt(metric_product(v, g, v))))) *
           numutil::kRadToDegShort<float>;
}

ImageDistance nearest_image_distance(const Vec3& x1, const Vec3& x2, const Mat3& g) {
    return nearest_of(x1, x2, g, false);
}

ImageDistance nearest_image_distance_wrapped(const Vec3& x1, const Vec3& x2, const Mat3& g) {
    return nearest_of(x1, x2, g, true);
}

float shortest_image_distance(const Vec3& x1, const Vec3& x2, const Mat3& g) {
    return nearest_of(x1, x2, g, false).distance;
}

SymmetryImage nearest_symmetry_image_distance(const Vec3& x, const Vec3& y, const Mat3& g,
                                              const spginfom::SPACEG_TYPE& group, int first) {
    SymmetryImage best;
    best.image = x;
    // A first below 1 is raised to 1; passing 2 leaves out the first operator. With an empty range
    // the result keeps x and its huge starting distance.
    for (int j = std::max(first, 1); j <= group.n_operators; ++j) {
        ImageDistance d = nearest_image_distance(x, apply_symop_to_point(y, group.operators[std::size_t(j - 1)]), g);
        if (d.distance < best.distance) {
            best.distance = d.distance;
            // Adding the difference to x gives the copy of y next to x, which may lie in another
            // cell than the operator's raw result.
            for (int i = 0; i < 3; ++i) best.image[std::size_t(i)] = x[std::size_t(i)] + d.difference[std::size_t(i)];
        }
    }
    return best;
}

std::vector<Vec3> symmetry_image_scan(const Vec3& x, const spginfom::SPACEG_TYPE& group) {
    std::vector<Vec3> out;
    for (int j = 0; j < group.n_operators; ++j) out.push_back(apply_symop_to_point(x, group.operators[std::size_t(j)]));
    return out;
}

std::vector<Vec3> distinct_symmetry_images(const Vec3& x, const Mat3& g, const spginfom::SPACEG_TYPE& group) {
    std::vector<Vec3> kept;
    for (int j = 0; j < group.n_operators; ++j) {
        Vec3 y = apply_symop_to_point(x, group.operators[std::size_t(j)]);
        // An image closer than 0.3 to one already kept, lattice shifts included, counts as the
        // same site. Operator order therefore decides which representative survives.
        bool far = std::all_of(kept.begin(), kept.end(),
                               [&](const Vec3& k) { return nearest_image_distance(k, y, g).distance >= 0.3f; });
        if (j == 0 || far) kept.push_back(y);
    }
    return kept;
}

bool jacobi_eigen3(Mat3& a, Vec3& values, Mat3& v) {
    std::array<float, 3> e{};
    bool converged = false;
    smallmath::jacobi_eigen3(a, e, v, converged);
    values = {e[0], e[1], e[2]};
    return converged;
}

Plane mean_plane(std::vector<Vec3>& pts) {
    Vec3 c{};
    if (pts.empty()) return {0, 0, 0, 0};
    for (const Vec3& p : pts)
        for (int i = 0; i < 3; ++i) c[std::size_t(i)] += p[std::size_t(i)];
    for (float& v : c) v /= float(pts.size());
    Mat3 s{};
    for (Vec3& p : pts) {
        // Centring first makes s the scatter about the centroid; its eigenvector of smallest
        // eigenvalue is the direction of least spread, hence the normal.
        p = sub(p, c);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) at(s, i, j) += p[std::size_t(i)] * p[std::size_t(j)];
    }
    Vec3 values{};
    Mat3 vectors{};
    jacobi_eigen3(s, values, vectors);
    int k = 0;
    float smallest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
        if (values[std::size_t(i)] < smallest) {
            smallest = values[std::size_t(i)];
            k = i;
        }
    Vec3 n{at(vectors, 0, k), at(vectors, 1, k), at(vectors, 2, k)};
    // The plane passes through the centroid, so d refers to the original coordinates, not to the
    // centred points left in pts.
    return {n[0], n[1], n[2], -dot(n, c)};
}

Plane plane_from_three_points(const Vec3& p1, const Vec3& p2, const Vec3& p3, int flag) {
    Vec3 n = cross_product(sub(p2, p1), sub(p3, p1));
    Plane pl{n[0], n[1], n[2], -dot(n, p1)};
    // Without this scaling n.p + d is the distance times the length of n, which is twice the
    // triangle's area. Collinear points give a zero normal and skip the division.
    if (flag == 1) {
        float len = std::sqrt(dot(n, n));
        if (len > 0.0f)
            for (float& v : pl) v /= len;
    }
    return pl;
}

float torsion_angle(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
    Vec3 b1 = sub(p2, p1), b2 = sub(p3, p2), b3 = sub(p4, p3);
    Vec3 c1 = cross_product(b1, b2), c2 = cross_product(b2, b3);
    float l1 = std::sqrt(dot(c1, c1)), l2 = std::sqrt(dot(c2, c2));
    // Three collinear points leave a plane undefined, and the torsion is reported as 0.
    if (l1 < 1e-5f || l2 < 1e-5f) return 0.0f;
    float tau = std::acos(clamp1(dot(c1, c2) / (l1 * l2))) * numutil::kRadToDegShort<float>;
    // acos covers just 0 to 180, so the sign comes from the side of b2 on which c1 x c2 points.
    // For (1,0,0), (0,0,0), (0,0,1), (0,1,1) the product lies along +b2 and the result is +90.
    return dot(b2, cross_product(c1, c2)) < 0.0f ? -tau : tau;
}

Vec3 cross_product(const Vec3& u, const Vec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Vec3 unit_vector(const Vec3& p1, const Vec3& p2) {
    Vec3 d = sub(p2, p1);
    float len = std::sqrt(dot(d, d));
    if (len == 0.0f) return {0, 0, 0};
    return {d[0] / len, d[1] / len, d[2] / len};
}

Mat3 random_rotation_matrix(float t1, float t2, float t3) {
    const float theta = numutil::kTwoPiF * t1, phi = numutil::kTwoPiF * t2, z = t3;
    const float r = std::sqrt(2.0f * z);
    const Vec3 v{std::cos(phi) * r, std::sin(phi) * r, std::sqrt(2.0f - 2.0f * z)};
    const float ct = std::cos(theta), st = std::sin(theta);
    const float sx = v[0] * ct - v[1] * st, sy = v[0] * st + v[1] * ct;
    Mat3 m{};
    at(m, 0, 0) = v[0] * sx - ct;
    at(m, 0, 1) = v[0] * sy - st;
    at(m, 0, 2) = v[0] * v[2];
    at(m, 1, 0) = v[1] * sx + st;
    at(m, 1, 1) = v[1] * sy - ct;
    at(m, 1, 2) = v[1] * v[2];
    at(m, 2, 0) = v[2] * sx;
    at(m, 2, 1) = v[2] * sy;
    at(m, 2, 2) = 1.0f - 2.0f * z;
    return m;
}

Mat3 axis_angle_matrix(float ux, float uy, float uz, float theta) {
    const float c = std::cos(theta), s = std::sin(theta), k = 1.0f - c;
    Mat3 m{};
    at(m, 0, 0) = c + k * ux * ux;
    at(m, 1, 1) = c + k * uy * uy;
    at(m, 2, 2) = c + k * uz * uz;
    // The axis must have unit length and theta is in radians. With these signs a column vector
    // turns by -theta: for the z axis and 90 degrees, x goes to -y.
    at(m, 0, 1) = k * ux * uy + uz * s;
    at(m, 1, 0) = k * ux * uy - uz * s;
    at(m, 0, 2) = k * ux * uz - uy * s;
    at(m, 2, 0) = k * ux * uz + uy * s;
    at(m, 1, 2) = k * uy * uz + ux * s;
    at(m, 2, 1) = k * uy * uz - ux * s;
    return m;
}

Vec3 zmatrix_place_atom(float r, float theta, float phi, const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3 ab = sub(b, a), bc = sub(c, b);
    float lab = std::sqrt(dot(ab, ab));
    Vec3 u{ab[0] / lab, ab[1] / lab, ab[2] / lab};
    // u, m and n form a right-handed frame at a: u towards b, n normal to the plane of a, b and c,
    // m in that plane on c's side, so phi = 0 puts the atom on the same side as c. The three atoms
    // must not be collinear, as a zero-length n divides to NaN.
    Vec3 n = cross_product(ab, bc);
    float ln = std::sqrt(dot(n, n));
    for (float& v : n) v /= ln;
    Vec3 m = cross_product(n, u);
    const float ct = std::cos(theta * numutil::kDegToRadShort<float>),
                cp = std::cos(phi * numutil::kDegToRadShort<float>);
    const float st = std::sqrt(std::fabs(1.0f - ct * ct));
    // The root gives the size of sin(theta) sin(phi) and phi itself gives the sign, so phi is
    // expected within -180 to 180. The fabs guards against a slightly negative rounded argument.
    const float ssp = std::sqrt(std::fabs(st * st - st * st * cp * cp)) * (phi < 0.0f ? -1.0f : 1.0f);
    Vec3 d{};
    for (int i = 0; i < 3; ++i)
        d[std::size_t(i)] = a[std::size_t(i)] + r * ct * u[std::size_t(i)] + r * st * cp * m[std::size_t(i)] +
                            r * ssp * n[std::size_t(i)];
    return d;
}

Vec3 zmatrix_internal_coords(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
    Vec3 d12 = sub(p1, p2);
    float d2 = dot(d12, d12);
    float dist = d2 == 0.0f ? 0.0f : std::sqrt(d2);
    float angle = angle_cartesian(p1, p2, p3) * numutil::kRadToDegShort<float>;
    float tors = torsion_angle(p1, p2, p3, p4);
    // A trans torsion can come out as either end depending on rounding; this stores it as +180.
    if (std::fabs(tors + 180.0f) < 0.001f) tors = 180.0f;
    return {dist, angle, tors};
}

float wrap_angle_deg(float angle, AngleEnds ends) {
    const float x = std::fmod(angle, 360.0f);
    // fmod leaves a value strictly between -360 and 360, so one turn at most is needed: 190 gives
    // -170.
    if (x > 180.0f) return x - 360.0f;
    if (x < -180.0f || (ends == AngleEnds::HalfOpen && x == -180.0f)) return x + 360.0f;
    return x;
}

float wrap_angle_180(float x) {
    if (x < -1080.0f) x = std::fmod(x, 360.0f);  // extends the exact range below -1080
    // 1080 is three whole turns, enough to make the fmod argument non-negative: -190 becomes 890,
    // whose remainder is 170.
    return wrap_angle_deg(x + 1080.0f, AngleEnds::HalfOpen);
}

float cell_fraction(float c) {
    const float w = c - std::floor(c);
    // For c = -1e-9 the floor is -1 and the difference rounds to exactly 1, which would fall
    // outside the half-open range.
    return w >= 1.0f ? 0.0f : w;
}

int cell_shift(float c) {
    // Tested before the cast, since converting a non-finite float to int is undefined.
    if (!std::isfinite(c)) return 0;
    const float f = std::floor(c);
    // The same rounding test as in cell_fraction keeps the two in step: -0.25 gives shift 1 and
    // fraction 0.75, while -1e-9 gives 0 and 0.
    return static_cast<int>(-f) - (c - f >= 1.0f ? 1 : 0);
}

}  // namespace geometry
