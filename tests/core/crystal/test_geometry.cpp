/*
 * Pins down the crystal geometry routines with small cases that can be checked by hand, from image
 * distances, angles, planes and torsions to wrapping, rotation matrices and displacement tensors.
 * Positions in a cell are fractional and go in with a metric tensor G, so a difference d has
 * length sqrt(d·G·d). Inverse routines are run as pairs and must give back their input. The
 * wrapping tests compare through same_float, since plain equality would miss a lost zero sign and
 * would reject NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/crystal/displacement.hpp"
#include "core/crystal/geometry.hpp"
#include "core/crystal/symop.hpp"
#include "core/crystal/unitcell.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"

using namespace geometry;

namespace {
// A metric tensor holds the squared edges on its diagonal, so 100 means an edge of 10 and a
// fractional step of 0.2 is 2.0 long.
const Mat3 kCubic10 = unit_cell::diagonal3(100, 100, 100);
constexpr float kPi = 3.14159265f;
}  // namespace

TEST(Geometry, NearestImages) {
    ImageDistance d = nearest_image_distance({0.1f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}, kCubic10);
    EXPECT_NEAR(d.distance, 2.0f, 1e-5f);
    // The difference runs from the first point to the second: 0.9 - 0.1 = 0.8 is reduced by one
    // cell to -0.2.
    EXPECT_NEAR(d.difference[0], -0.2f, 1e-6f);
    EXPECT_EQ(nearest_image_distance({0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, kCubic10).distance, 0.0f);
    // The wrapped variant leaves out the direct contact, so a point paired with itself gives its
    // nearest other copy, one edge away.
    EXPECT_NEAR(nearest_image_distance_wrapped({0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, kCubic10).distance, 10.0f, 1e-5f);
    // more than a cell apart (atoms of a gathered molecule): the reduced
    // difference is the contact with another copy, and it counts
    EXPECT_NEAR(nearest_image_distance_wrapped({0.1f, 0.3f, 0.3f}, {1.3f, 0.3f, 0.3f}, kCubic10).distance, 2.0f, 1e-5f);
    // The direct step of 0.2 does not count here, so the nearest copy is the one at 0.2 - 1 =
    // -0.8, which is 8.0 long.
    EXPECT_NEAR(nearest_image_distance_wrapped({0.1f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, kCubic10).distance, 8.0f, 1e-5f);
    // a tie: the unshifted difference comes first
    d = nearest_image_distance({0, 0, 0}, {0.5f, 0, 0}, kCubic10);
    EXPECT_EQ(d.difference[0], 0.5f);
    EXPECT_NEAR(shortest_image_distance({0.05f, 0, 0}, {0.95f, 0, 0}, kCubic10), 1.0f, 1e-5f);
}

TEST(Geometry, SymmetryImages) {
    spginfom::SPACEG_TYPE g = group_of("P21/c");  // four operators
    // Operator 5 lies beyond the four of this group, and the largest float comes back to mark that
    // there is no result.
    SymmetryImage none = nearest_symmetry_image_distance({0, 0, 0}, {0.1f, 0.2f, 0.3f}, kCubic10, g, 5);
    EXPECT_EQ(none.distance, 3.4028235e38f);
    EXPECT_EQ(distinct_symmetry_images({0.11f, 0.13f, 0.17f}, kCubic10, g).size(), 4u);
    spginfom::SPACEG_TYPE p2 = group_of("P 1 2 1");
    // The point sits on the twofold axis, which maps it onto itself, so two operators leave one
    // image. In the next group the mirror adds a second one at y = -0.3, so four operators leave
    // two.
    EXPECT_EQ(distinct_symmetry_images({0, 0.3f, 0}, kCubic10, p2).size(), 1u);
    EXPECT_EQ(distinct_symmetry_images({0.0f, 0.3f, 0.0f}, kCubic10, group_of("P 1 2/m 1")).size(), 2u);
    EXPECT_EQ(symmetry_image_scan({0.1f, 0.2f, 0.3f}, g).size(), 4u);
    SymmetryImage best = nearest_symmetry_image_distance({0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, kCubic10, g, 2);
    EXPECT_GT(best.distance, 0.0f);
}

TEST(Geometry, AnglesPlanesAndTorsions) {
    Mat3 id = unit_cell::identity3();
    // The angle is taken at the second point and is in radians, whereas angle_vectors_metric and
    // torsion_angle give degrees.
    EXPECT_NEAR(angle_metric({1, 0, 0}, {0, 0, 0}, {2, 0, 0}, id), 0.0f, 1e-3f);
    EXPECT_NEAR(angle_metric({1, 0, 0}, {0, 0, 0}, {-2, 0, 0}, id), kPi, 1e-5f);
    // With nearly parallel vectors of very unequal length, rounding can push the cosine just past
    // 1, where acos would give NaN.
    EXPECT_FALSE(std::isnan(angle_cartesian({1e-3f, 0, 0}, {0, 0, 0}, {3e7f, 1, 0})));
    EXPECT_NEAR(angle_vectors_metric({1, 0, 0}, {-1, 0, 0}, kCubic10), 180.0f, 1e-3f);
    // The first three points are collinear, so the torsion has no defined value and exactly 0 is
    // returned.
    EXPECT_EQ(torsion_angle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}), 0.0f);
    EXPECT_NEAR(torsion_angle({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}), 90.0f, 1e-4f);
    Vec3 ic = zmatrix_internal_coords({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1});
    EXPECT_EQ(ic[2], 180.0f);

    std::vector<Vec3> pts = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}};
    Plane pl = mean_plane(pts);
    // The sign of a fitted normal is arbitrary, so the normal is tested by size and the offset
    // relative to it: n·x + d = 0 at z = 2 gives d = -2n.
    EXPECT_NEAR(std::fabs(pl[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(pl[3], -2.0f * pl[2], 1e-5f);
    EXPECT_NEAR(pts[0][0], -0.5f, 1e-6f);  // centred in place
    EXPECT_EQ(plane_from_three_points({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), (Plane{0, 0, 1, 0}));

    struct W {
        float in, out;
    } wraps[] = {{190, -170}, {-190, 170}, {180, 180}, {540, 180}, {-2000, 160}};
    for (W w : wraps) EXPECT_NEAR(wrap_angle_180(w.in), w.out, 1e-3f) << w.in;

    for (float phi : {-150.0f, -60.0f, 30.0f, 120.0f}) {
        // The third atom must lie off the line through the first two, or the torsion would be
        // undefined.
        Vec3 a{0, 0, 0}, b{1.5f, 0, 0}, c{2, 1.4f, 0};
        Vec3 d = zmatrix_place_atom(1.2f, 109.5f, phi, a, b, c);
        Vec3 back = zmatrix_internal_coords(d, a, b, c);
        EXPECT_NEAR(back[0], 1.2f, 1e-4f);
        EXPECT_NEAR(back[1], 109.5f, 1e-2f);
        EXPECT_NEAR(back[2], -phi, 1e-2f);  // the placement uses the opposite sign
    }
}

// The same value to the bit: the sign of a zero counts, NaN equals NaN.
::testing::AssertionResult same_float(float got, float want) {
    if ((std::isnan(got) && std::isnan(want)) ||
        (got == want && std::signbit(got) == std::signbit(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " where " << want << " was due";
}

TEST(Geometry, AngleWrapsKeepTheirEnds) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The closed wrap keeps -180 and 180 apart, the half-open one turns -180 into 180, and the
    // offset one does the same but also loses the sign of -0. Floats near 1080 are 1/8192 apart,
    // so 0.1 comes back from the offset as 819/8192 = 0.0999755859375.
    struct Case {
        float in, closed, half_open, offset;
    } cases[] = {
        {-540, -180, 180, 180}, {-180, -180, 180, 180}, {180, 180, 180, 180}, {540, 180, 180, 180},
        {0.0f, 0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f, 0.0f}, {190, -170, -170, -170},
        {-190, 170, 170, 170}, {720, 0, 0, 0}, {-2000, 160, 160, 160},
        // the offset of wrap_angle_180 rounds to the float spacing at 1080
        {0.1f, 0.1f, 0.1f, 0.0999755859375f}, {nan, nan, nan, nan}, {inf, nan, nan, nan}, {-inf, nan, nan, nan},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_float(wrap_angle_deg(c.in), c.closed)) << c.in;
        EXPECT_TRUE(same_float(wrap_angle_deg(c.in, AngleEnds::HalfOpen), c.half_open)) << c.in;
        EXPECT_TRUE(same_float(wrap_angle_180(c.in), c.offset)) << c.in;
    }
}

TEST(Geometry, CoordinatesIntoTheCell) {
    // The shift is the whole number of cells to add to reach the fraction: -12.25 + 13 = 0.75. A
    // translation is reduced after adding 10, so -12.25 becomes -2.25 and ends as -0.25.
    struct Case {
        float in, fraction, translation;
        int shift;
    } cases[] = {
        {0.25f, 0.25f, 0.25f, 0}, {-0.5f, 0.5f, 0.5f, 1}, {1.0f, 0.0f, 0.0f, -1}, {1.25f, 0.25f, 0.25f, -1},
        {12.5f, 0.5f, 0.5f, -12}, {-0.0f, 0.0f, 0.0f, 0},
        {-1e-10f, 0.0f, 0.0f, 0},      // just below a whole cell: 1 after rounding, so 0
        {1e-7f, 1e-7f, 0.0f, 0},       // the offset of 10 rounds a translation this small away
        {-12.25f, 0.75f, -0.25f, 13},  // below -10 a translation stays negative
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_float(cell_fraction(c.in), c.fraction)) << c.in;
        EXPECT_EQ(cell_shift(c.in), c.shift) << c.in;
        EXPECT_TRUE(same_float(spginfom::reduce_translation(c.in), c.translation)) << c.in;
    }
    EXPECT_TRUE(std::isnan(cell_fraction(std::numeric_limits<float>::quiet_NaN())));
    // An integer cannot hold NaN, so the shift falls back to 0 while the fraction passes the NaN
    // on.
    EXPECT_EQ(cell_shift(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Geometry, RotationMatricesAreOrthonormal) {
    for (Mat3 m : {random_rotation_matrix(0.1f, 0.7f, 0.3f), axis_angle_matrix(0, 0.6f, 0.8f, 1.1f)}) {
        Mat3 p = unit_cell::mat_mul(unit_cell::transpose3(m), m);
        // Entries 0, 4 and 8 of the nine are the diagonal, which is what i % 4 == 0 picks.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(p[std::size_t(i)], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f);
        // A reflection would also pass the orthogonality check, but with determinant -1.
        EXPECT_NEAR(unit_cell::det3(m), 1.0f, 1e-5f);
    }
}

TEST(Displacement, ConversionsAndPositivity) {
    unit_cell::Cell6 p{5, 6, 7, 90, 90, 90};
    Mat3 gs = unit_cell::reciprocal_metric_from_parameters(p);
    unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(p);
    Vec3 rl{r[0], r[1], r[2]};
    displacement::Tensor6 beta = displacement::u_to_beta({0.01f, 0.01f, 0.01f, 0, 0, 0}, gs, rl);
    // beta11 is 2π² a*² U11, here 19.739 × 0.04 × 0.01 = 0.0078957.
    EXPECT_NEAR(beta[0], 0.0078957f, 1e-7f);
    EXPECT_NEAR(beta[1], 0.0054831f, 1e-7f);
    EXPECT_NEAR(beta[2], 0.0040284f, 1e-7f);
    EXPECT_NEAR(displacement::b_equivalent(beta, unit_cell::metric_from_parameters(p)), 0.7896f, 1e-4f);

    // Oblique angles bring the off-diagonal terms into play, which a right-angled cell with zero
    // cross terms does not exercise.
    unit_cell::Cell6 tri{5, 6, 7, 80, 85, 95};
    gs = unit_cell::reciprocal_metric_from_parameters(tri);
    r = unit_cell::reciprocal_cell_parameters(tri);
    rl = {r[0], r[1], r[2]};
    displacement::Tensor6 u{0.012f, 0.015f, 0.02f, 0.001f, -0.002f, 0.003f};
    displacement::Tensor6 back = displacement::beta_to_u(displacement::u_to_beta(u, gs, rl), gs, rl);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[std::size_t(i)], u[std::size_t(i)], 1e-8f);

    // B is 8π²U, so 0.01 gives 0.78957, the figure the isotropic tensor above reaches by way of
    // its beta values.
    EXPECT_FLOAT_EQ(displacement::u_to_b(0.01f), 0.7895684f);
    EXPECT_NEAR(displacement::b_to_u(0.7895684f), 0.01f, 1e-9f);

    struct Case {
        displacement::Tensor6 beta;
        bool physical;
    } cases[] = {
        {{0.01f, 0.01f, 0.01f, 0, 0, 0}, true},
        {{-0.01f, 0.01f, 0.01f, 0, 0, 0}, false},
        {{-0.01f, -0.01f, 0.01f, 0, 0, 0}, false},  // positive determinant, not an ellipsoid
        {{0.01f, 0.01f, 0.01f, 0.03f, 0, 0}, false},
    };
    // gs and rl belong to the triclinic cell by now. In the last case the whole diagonal is
    // positive, yet 0.01 × 0.01 - 0.03² is negative, so the form is not positive definite.
    for (const Case& c : cases) EXPECT_EQ(displacement::aniso_beta_positive(c.beta, gs, rl), c.physical);
}
