/*
 * Checks the geometry of single restraints and the rows they add to the least-squares arrays. The
 * residuals, weights and Jacobian are global in nlsq, so each block sizes them before calling
 * eval_restraints, which fills one row per restraint from a given start row. Rows before that
 * start belong to the diffraction data and serve only as the reference when blocks are balanced.
 * Derivatives are compared with finite differences, scaling with numbers worked by hand, and
 * degenerate input must give an error while leaving finite numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/nlsq/lsq_driver.hpp"
#include "core/restraint_model/restraint_lsq.hpp"
#include "core/restraints/restraint_geometry.hpp"
#include "tests/core/test_cells.hpp"

using namespace rrestr;
using testcells::atom_at;
using testcells::cell_of;

namespace {

// Leaves value at its default, so that tests which care about the old value set it themselves.
RESTRAINT_TYPE restraint(int kind, std::vector<int> atoms, float target, float sigma) {
    RESTRAINT_TYPE r;
    r.kind = kind;
    r.atoms = std::move(atoms);
    r.target = target;
    r.sigma = sigma;
    return r;
}

// Has to run before each evaluation that needs fresh rows: residuals and weights go back to zero,
// and the Jacobian takes the shape of the current problem.
void size_arrays(int rows, int columns) {
    nlsq::lsq_residuals.assign(static_cast<std::size_t>(rows), 0.0);
    nlsq::lsq_weights.assign(static_cast<std::size_t>(rows), 0.0);
    nlsq::lsq_jacobian.resize(rows, columns);
}

// Every coordinate refined: atom k (1-based) owns columns 3k-2 .. 3k.
CoordinateParameters all_refined(std::size_t n) {
    // Columns are numbered from 1 here although the Jacobian is indexed from 0: atom 2 gets 4, 5,
    // 6 and is read back at columns 3, 4, 5.
    CoordinateParameters p(n);
    for (std::size_t k = 0; k < n; ++k) p[k] = {int(3 * k + 1), int(3 * k + 2), int(3 * k + 3)};
    return p;
}

}  // namespace

TEST(RestraintGeometry, ValuesOfDistanceAngleAndPlane) {
    const auto cell = cell_of(10, 10, 10, 90, 90, 90);
    atom_basic::AtomList atoms{atom_at(0.1f, 0, 0), atom_at(0.8f, 0, 0), atom_at(0, 0, 0), atom_at(0, 0.1f, 0)};
    RESTRAINT_TYPE d = restraint(kDistance, {1, 2}, 0, 1);
    restraint_update_value(d, atoms, cell);
    EXPECT_NEAR(d.value, 7.0f, 1e-5);  // not the 3 A of the nearer lattice image
    // The middle atom is the vertex: atom 3 at the origin, with arms along x and y.
    RESTRAINT_TYPE a = restraint(kAngle, {1, 3, 4}, 0, 1);
    restraint_update_value(a, atoms, cell);
    EXPECT_NEAR(a.value, 90.0f, 1e-4);
    RESTRAINT_TYPE straight = restraint(kAngle, {1, 3, 1}, 0, 1);  // folded back onto itself
    restraint_update_value(straight, atoms, cell);
    EXPECT_NEAR(straight.value, 0.0f, 0.1f);
    atoms.push_back(atom_at(0, 0, 0));  // on the vertex: the angle is undefined and not stored
    RESTRAINT_TYPE undefined = restraint(kAngle, {5, 3, 1}, 0, 1);
    undefined.value = 33.0f;
    restraint_update_value(undefined, atoms, cell);
    EXPECT_FLOAT_EQ(undefined.value, 33.0f);

    // Cartesian (0,0,0), (1,0,0), (0,1,0), (0,0,1): the normal runs along (1,1,1)
    atom_basic::AtomList tetra{atom_at(0, 0, 0), atom_at(0.1f, 0, 0), atom_at(0, 0.1f, 0), atom_at(0, 0, 0.1f)};
    // The centroid is (1/4, 1/4, 1/4). The origin lies 0.75/sqrt(3) = 0.433 from the plane and the
    // other three atoms 0.25/sqrt(3) = 0.144 each, so the mean is 0.866/4 = 0.2165, which is
    // sqrt(3)/8.
    EXPECT_NEAR(plane_mean_deviation(tetra, cell), std::sqrt(3.0f) / 8.0f, 1e-5);
    atom_basic::AtomList flat{atom_at(0, 0, 0.2f), atom_at(0.3f, 0, 0.2f), atom_at(0.1f, 0.4f, 0.2f),
                              atom_at(0.5f, 0.5f, 0.2f)};
    EXPECT_NEAR(plane_mean_deviation(flat, cell), 0.0f, 1e-6);
    // All four atoms share z = 0.2, so there is no scatter along z and the determinant vanishes;
    // the tetrahedron spreads in three directions and gives a positive one.
    EXPECT_NEAR(plane_scatter_determinant(flat), 0.0f, 1e-9);
    EXPECT_GT(plane_scatter_determinant(tetra), 0.0f);

    // These kinds have no value computed by restraint_update_value, so the marker 4.25 must
    // survive.
    for (int kind : {kAntiBump, kBondValence}) {
        RESTRAINT_TYPE r = restraint(kind, {1, 2}, 0, 1);
        r.value = 4.25f;
        restraint_update_value(r, atoms, cell);
        EXPECT_FLOAT_EQ(r.value, 4.25f);
    }
    RESTRAINT_TYPE outside = restraint(kDistance, {1, 9}, 0, 1);
    outside.value = -1.0f;
    restraint_update_value(outside, atoms, cell);  // an atom outside the list: left alone
    EXPECT_FLOAT_EQ(outside.value, -1.0f);
}

TEST(RestraintRows, DerivativesAgreeWithFiniteDifferences) {
    // A triclinic cell, so that the metric tensor's off-diagonal terms count.
    const auto cell = cell_of(7.3f, 8.1f, 9.4f, 81.0f, 103.0f, 95.0f);
    atom_basic::AtomList atoms{atom_at(0.12f, 0.21f, 0.33f), atom_at(0.27f, 0.18f, 0.41f), atom_at(0.35f, 0.30f, 0.38f),
                               atom_at(0.31f, 0.43f, 0.30f), atom_at(0.18f, 0.40f, 0.26f)};
    RestraintList list{restraint(kDistance, {1, 2}, 1.6f, 0.02f), restraint(kDistance, {2, 4}, 2.4f, 0.05f),
                       restraint(kAngle, {1, 2, 3}, 115.0f, 2.0f), restraint(kAngle, {5, 3, 2}, 100.0f, 1.5f),
                       restraint(kPlane, {1, 2, 3, 4, 5}, 0.0f, 0.01f)};
    // With every coordinate refined, column 3k + c belongs to coordinate c of atom k, counting
    // from 0, which is how the loops below look derivatives up.
    const CoordinateParameters params = all_refined(atoms.size());
    // Two data rows come first, so the five restraints occupy rows 2 to 6 of 7, with 15 columns.
    const int start = 2, rows = start + int(list.size()), columns = 3 * int(atoms.size());
    // Unequal block weights scale the distance, angle and plane rows by 2, 3 and 0.5, so a factor
    // missing from either the residuals or the derivatives would show.
    RestraintWeights weights{4.0, 9.0, 0.25};
    errormod::ERROR_TYPE error;

    // Works on copies of the list and weights and returns the residuals by value, since the next
    // call overwrites the global array. Derivatives are switched off, because the residuals are
    // all that the differences need.
    auto residuals_at = [&](const atom_basic::AtomList& at) {
        size_arrays(rows, columns);
        RestraintList copy = list;
        RestraintWeights w = weights;
        errormod::ERROR_TYPE e;
        eval_restraints(at, params, cell, copy, w, start, 0, 0, e);
        return nlsq::lsq_residuals;
    };
    size_arrays(rows, columns);
    nlsq::lsq_residuals[0] = 7.0;  // data rows are not touched
    eval_restraints(atoms, params, cell, list, weights, start, 1, 0, error);
    ASSERT_FALSE(error.error) << error.message;
    EXPECT_DOUBLE_EQ(nlsq::lsq_residuals[0], 7.0);
    // Copied before the loops, because residuals_at resizes the global Jacobian on every call.
    const numutil::MatrixD jacobian = nlsq::lsq_jacobian;
    for (int row = 0; row < start; ++row)
        for (int j = 0; j < columns; ++j) EXPECT_EQ(jacobian(row, j), 0.0);

    const float h = 2e-4f;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            atom_basic::AtomList plus = atoms, minus = atoms;
            float* pp = c == 0 ? &plus[k].x : c == 1 ? &plus[k].y : &plus[k].z;
            float* pm = c == 0 ? &minus[k].x : c == 1 ? &minus[k].y : &minus[k].z;
            *pp += h;
            *pm -= h;
            // The coordinates are floats, so x + h is rounded when stored; dividing by the step
            // actually taken instead of 2h keeps that rounding out of the slope.
            const double step = double(*pp) - double(*pm);
            const std::vector<double> rp = residuals_at(plus), rm = residuals_at(minus);
            for (int row = start; row < rows; ++row) {
                const double numeric = (rp[row] - rm[row]) / step;
                const double analytic = jacobian(row, int(3 * k) + c);
                // The tolerance is relative for slopes above 1 and absolute below, so slopes near
                // zero do not demand impossible precision.
                EXPECT_NEAR(analytic, numeric, 1e-4 * std::max(1.0, std::fabs(numeric)))
                    << "row " << row << " atom " << k + 1 << " coordinate " << c;
            }
        }
    }
    EXPECT_GT(list[0].value, 0.0f);  // distances and angles store what they measured
    EXPECT_GT(list[2].value, 0.0f);
}

TEST(RestraintRows, WeightsAndScalingOfTheBlocks) {
    const auto cell = cell_of(10, 10, 10, 90, 90, 90);
    atom_basic::AtomList atoms{atom_at(0, 0, 0), atom_at(0.15f, 0, 0)};
    {   // target 1.54, sigma 0.02, atoms 1.50 apart: weight 50, residual 2.0, times sqrt(4) with W1 = 4
        RestraintList list{restraint(kDistance, {1, 2}, 1.54f, 0.02f)};
        RestraintWeights w{4.0, 1.0, 1.0};
        size_arrays(1, 6);
        errormod::ERROR_TYPE error;
        eval_restraints(atoms, all_refined(2), cell, list, w, 0, 1, 0, error);
        // The stored weight is 1/sigma = 1/0.02 and does not include the block factor, which shows
        // up in the residual and the derivatives.
        EXPECT_NEAR(nlsq::lsq_weights[0], 50.0, 1e-3);
        EXPECT_NEAR(nlsq::lsq_residuals[0], 4.0, 1e-3);
        // d(residual)/dx1 = -w (G delta)_x / d = -50 * (100 * -0.15) / 1.5 = 500, scaled by 2
        EXPECT_NEAR(nlsq::lsq_jacobian(0, 0), 1000.0, 0.05);
        // Moving the second atom along x lengthens the distance as much as moving the first
        // shortens it, hence the opposite sign.
        EXPECT_NEAR(nlsq::lsq_jacobian(0, 3), -1000.0, 0.05);
        EXPECT_EQ(w, (RestraintWeights{4.0, 1.0, 1.0}));  // mode 0 keeps the weights
    }
    {   // balancing: data rows sum to 200, two distance rows to 50: factor 4
        RestraintList list{restraint(kDistance, {1, 2}, 0, 1), restraint(kDistance, {1, 2}, 0, 1)};
        // No columns are needed: the residuals are set by hand and only their scaling is tested.
        size_arrays(12, 0);
        for (int i = 0; i < 10; ++i) nlsq::lsq_residuals[i] = std::sqrt(20.0);
        nlsq::lsq_residuals[10] = 5.0;
        nlsq::lsq_residuals[11] = 5.0;
        const RestraintSums sums = restraint_sums_of_squares(list, 10);
        EXPECT_NEAR(sums.data, 200.0, 1e-9);
        EXPECT_NEAR(sums.kinds[0], 50.0, 1e-9);
        // Mode 1 ignores the weights passed in and writes the balancing factors back; the large
        // starting numbers make a leftover visible.
        RestraintWeights w{1000.0, 1000.0, 1000.0};
        apply_restraint_weights(list, w, 1, 10, 0);
        // The factor applies to the sum of squares, so each residual grows by its root: 5 *
        // sqrt(4) = 10. The data rows keep their size.
        EXPECT_NEAR(nlsq::lsq_residuals[10], 10.0, 1e-9);
        EXPECT_NEAR(nlsq::lsq_residuals[9], std::sqrt(20.0), 1e-12);
        EXPECT_NEAR(w[0], 4.0, 1e-12);
        // A kind without any restraint gets weight 0, unlike a block that has rows summing to
        // zero, which gets 1 further down.
        EXPECT_EQ(w[1], 0.0);
        EXPECT_EQ(w[2], 0.0);

        // Mode 2 multiplies the balancing factor by the given weight, mode 3 balances alone and
        // mode 0 uses the given weight alone, so a residual of 5 becomes 30, 10 and 15.
        struct Mode { int mode; double factor; } modes[] = {{2, 4.0 * 9.0}, {3, 4.0}, {0, 9.0}};
        for (const Mode& m : modes) {
            // Scaling happens in place, so the rows are put back to 5 before each mode; otherwise
            // the factors would pile up.
            nlsq::lsq_residuals[10] = 5.0;
            nlsq::lsq_residuals[11] = 5.0;
            RestraintWeights given{9.0, 1.0, 1.0};
            apply_restraint_weights(list, given, m.mode, 10, 0);
            EXPECT_NEAR(nlsq::lsq_residuals[10], 5.0 * std::sqrt(m.factor), 1e-9) << m.mode;
            // Outside mode 1 the caller's weights are left as they were.
            EXPECT_EQ(given[0], 9.0) << m.mode;
        }
        nlsq::lsq_residuals[10] = nlsq::lsq_residuals[11] = 0.0;  // all-zero block: factor 1
        apply_restraint_weights(list, w, 1, 10, 0);
        EXPECT_EQ(w[0], 1.0);
    }
    {   // anti-bump and bond-valence rows keep what they held and belong to no block
        RestraintList list{restraint(kDistance, {1, 2}, 1.5f, 0.1f), restraint(kAntiBump, {1, 2}, 2.0f, 0.1f),
                           restraint(kBondValence, {1}, 2.0f, 0.1f)};
        size_arrays(3, 6);
        // Markers in the rows of the two other kinds. With all weights at 4, scaling by mistake
        // would turn 3 into 6 and 8 into 16.
        nlsq::lsq_residuals[1] = 3.0;
        nlsq::lsq_residuals[2] = -3.0;
        nlsq::lsq_jacobian(1, 0) = 8.0;
        RestraintWeights w{4.0, 4.0, 4.0};
        errormod::ERROR_TYPE error;
        eval_restraints(atoms, all_refined(2), cell, list, w, 0, 1, 0, error);
        EXPECT_EQ(nlsq::lsq_residuals[1], 3.0);
        EXPECT_EQ(nlsq::lsq_residuals[2], -3.0);
        EXPECT_EQ(nlsq::lsq_jacobian(1, 0), 8.0);
    }
    {   // a tetrahedral angle with target 109.47 gives a residual near 0; without derivatives nothing changes
        // Each arm is 1 long along a body diagonal. The arms (1,1,1) and (-1,-1,1) have a cosine
        // of -1/3, which is 109.4712 degrees.
        const float t = 1.0f / std::sqrt(3.0f) / 10.0f;
        atom_basic::AtomList tet{atom_at(t, t, t), atom_at(0, 0, 0), atom_at(-t, -t, t)};
        RestraintList list{restraint(kAngle, {1, 2, 3}, 109.4712f, 1.0f)};
        size_arrays(1, 9);
        // A marker that must survive, because the call below has derivatives switched off.
        nlsq::lsq_jacobian(0, 0) = 5.0;
        RestraintWeights w{1, 1, 1};
        errormod::ERROR_TYPE error;
        eval_restraints(tet, all_refined(3), cell, list, w, 0, 0, 0, error);
        EXPECT_NEAR(nlsq::lsq_residuals[0], 0.0, 1e-5);
        EXPECT_EQ(nlsq::lsq_jacobian(0, 0), 5.0);
    }
}

TEST(RestraintRows, DegenerateRestraintsGiveAnErrorAndNoNaN) {
    const auto cell = cell_of(10, 10, 10, 90, 90, 90);
    atom_basic::AtomList atoms{atom_at(0.1f, 0.1f, 0.1f), atom_at(0.1f, 0.1f, 0.1f), atom_at(0.3f, 0.1f, 0.1f),
                               atom_at(0.5f, 0.1f, 0.1f)};
    // The message names atoms by label, so the first two need labels for the text searched below.
    atoms[0].label = "C1";
    atoms[1].label = "C2";
    RestraintList list{restraint(kDistance, {1, 2}, 1.5f, 0.01f),  // coincident
                       restraint(kDistance, {3, 4}, 1.5f, 0.0f),   // sigma 0
                       restraint(kDistance, {3, 7}, 1.5f, 0.01f),  // no atom 7
                       restraint(kAngle, {1, 2, 3}, 110.0f, 2.0f), // vertex on an end atom
                       restraint(kAngle, {1, 3, 4}, 180.0f, 2.0f), // collinear: well defined
                       restraint(kPlane, {1, 2, 3, 4}, 0.0f, 0.01f)};
    // One row per restraint, and no data rows because the start row is 0. Balancing in mode 1
    // therefore has a data sum of zero and must still give finite numbers.
    size_arrays(int(list.size()), 12);
    RestraintWeights w{1, 1, 1};
    errormod::ERROR_TYPE error;
    eval_restraints(atoms, all_refined(4), cell, list, w, 0, 1, 1, error);
    ASSERT_TRUE(error.error);
    const std::string message = errormod::error_message(error);
    // Restraints are counted from 1 in messages, so "Restraint 1" is row 0 of the arrays.
    EXPECT_NE(message.find("Restraint 1 (C1 C2): coincident atoms"), std::string::npos) << message;
    EXPECT_NE(message.find("Restraint 2"), std::string::npos);
    EXPECT_NE(message.find("Restraint 3"), std::string::npos);
    EXPECT_NE(message.find("Restraint 4"), std::string::npos);
    // A straight angle is a valid geometry and must not be reported along with the degenerate
    // ones.
    EXPECT_EQ(message.find("Restraint 5"), std::string::npos);
    for (int row = 0; row < int(list.size()); ++row) {
        EXPECT_TRUE(std::isfinite(nlsq::lsq_residuals[row])) << row;
        for (int j = 0; j < 12; ++j) EXPECT_TRUE(std::isfinite(nlsq::lsq_jacobian(row, j))) << row;
    }
    // A restraint that cannot be evaluated contributes a zero residual, so it does not pull on the
    // fit.
    EXPECT_EQ(nlsq::lsq_residuals[0], 0.0);
    EXPECT_NEAR(list[4].value, 180.0f, 1e-3);
    for (const auto& r : list) EXPECT_TRUE(std::isfinite(r.value));

    // rows beyond the arrays are refused, not written
    size_arrays(2, 12);
    // Two rows cannot hold six restraints, so the call has to report this through the error.
    eval_restraints(atoms, all_refined(4), cell, list, w, 0, 1, 0, error);
    EXPECT_NE(errormod::error_message(error).find("beyond the least-squares arrays"), std::string::npos);
}
