/*
 * Checks Gauss-Jordan elimination, the general linear least-squares fit, its covariance reordering
 * and polynomial interpolation on systems small enough to solve by hand. gaussj works in place:
 * the matrix becomes its inverse and the right-hand sides become the solutions. lfit gets its
 * basis functions through a callback and solves through gaussj, so a degenerate fit stops with
 * gaussj's message. Stops are caught with stopOf, and sentinel values show what a call left alone.
 */
#include "core/numerics/lsq.hpp"

#include <gtest/gtest.h>

#include "stop_helper.hpp"

using namespace numutil;

TEST(Gaussj, InvertsAndSolves) {
    MatrixF a(2, 2), b(2, 2);
    // The zero diagonal forces a pivot search. This matrix swaps two rows and is its own inverse,
    // so the solution is b with its rows exchanged.
    a(0, 0) = 0, a(0, 1) = 1, a(1, 0) = 1, a(1, 1) = 0;
    b(0, 0) = 1, b(0, 1) = 2, b(1, 0) = 3, b(1, 1) = 4;
    gaussj(a, b);
    EXPECT_EQ(a.data, (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(b(0, 0), 3);
    EXPECT_EQ(b(0, 1), 4);
    EXPECT_EQ(b(1, 0), 1);
    EXPECT_EQ(b(1, 1), 2);

    // A = (4 7; 2 6): inverse (0.6 -0.7; -0.2 0.4); b = A (1, 2)
    MatrixF m(2, 2), r(2, 1);
    m(0, 0) = 4, m(0, 1) = 7, m(1, 0) = 2, m(1, 1) = 6;
    // From the solution (1, 2): 4 * 1 + 7 * 2 = 18 and 2 * 1 + 6 * 2 = 14.
    r(0, 0) = 18, r(1, 0) = 14;
    gaussj(m, r);
    EXPECT_NEAR(m(0, 0), 0.6f, 1e-6f);
    EXPECT_NEAR(m(0, 1), -0.7f, 1e-6f);
    EXPECT_NEAR(m(1, 0), -0.2f, 1e-6f);
    EXPECT_NEAR(m(1, 1), 0.4f, 1e-6f);
    EXPECT_NEAR(r(0, 0), 1, 1e-5f);
    EXPECT_NEAR(r(1, 0), 2, 1e-5f);

    MatrixF one(1, 1, 4.0f), rhs(1, 2);
    rhs(0, 0) = 3, rhs(0, 1) = 1;
    gaussj(one, rhs);
    EXPECT_EQ(one(0, 0), 0.25f);
    EXPECT_EQ(rhs(0, 0), 3 * 0.25f);
    // An empty system has to return without a stop.
    MatrixF e, eb;
    gaussj(e, eb);
}

TEST(Gaussj, SingularAndSizeStops) {
    MatrixF z(2, 2, 0.0f), b(2, 1);
    EXPECT_EQ(stopOf([&] { gaussj(z, b); }).first, "nrerror: gaussj: singular matrix (2)");
    // Three rows against two: the size check must come before any elimination, so the matrix is
    // still all ones afterwards.
    MatrixF a(3, 3, 1.0f), b2(2, 1, 5.0f);
    auto [line, stop] = stopOf([&] { gaussj(a, b2); });
    EXPECT_EQ(line, sizeTag("gaussj"));
    EXPECT_EQ(stop, "program terminated by assert_eq3");
    EXPECT_EQ(a.data, std::vector<float>(9, 1.0f));
}

namespace {
// Writes the basis values 1 and x for a straight line; the span must have room for two.
void lineBasis(float x, std::span<float> v) {
    v[0] = 1;
    v[1] = x;
}
void quadBasis(float x, std::span<float> v) {
    v[0] = 1;
    v[1] = x;
    v[2] = x * x;
}
}  // namespace

TEST(Lfit, FitsAndHoldsCoefficients) {
    const std::vector<float> x{0, 1, 2, 3, 4}, y{2, 5, 8, 11, 14}, sig(5, 1.0f);
    std::vector<float> a(2);
    MatrixF covar(2, 2);
    float chisq;
    int calls = 0;
    lfit(x, y, sig, a, {true, true}, covar, chisq, [&](float t, std::span<float> v) {
        // The callback is expected to see the points in order, in two sweeps of five, so the
        // remainder maps the second sweep back to the same points.
        EXPECT_EQ(t, x[calls % 5]);
        ++calls;
        lineBasis(t, v);
    });
    EXPECT_EQ(calls, 10);
    EXPECT_NEAR(a[0], 2, 1e-5f);
    EXPECT_NEAR(a[1], 3, 1e-5f);
    EXPECT_NEAR(chisq, 0, 1e-8f);
    // Covariance of a straight line with unit sigma: inverse of (5 10; 10 30).
    EXPECT_NEAR(covar(0, 0), 0.6f, 1e-5f);
    // The determinant is 5 * 30 - 10 * 10 = 50, giving 30/50, -10/50 and 5/50.
    EXPECT_NEAR(covar(0, 1), -0.2f, 1e-5f);
    EXPECT_NEAR(covar(1, 1), 0.1f, 1e-5f);

    // Mean of y with one constant basis function and sigma 2.
    std::vector<float> a1(1);
    MatrixF c1(1, 1);
    const std::vector<float> s2(5, 2.0f);
    // Each point has weight 1/4, so the weights add up to 5/4 and the variance is 4/5. The mean is
    // 40 / 5 = 8 and the residuals are -6, -3, 0, 3 and 6.
    lfit(x, y, s2, a1, {true}, c1, chisq, [](float, std::span<float> v) { v[0] = 1; });
    EXPECT_NEAR(a1[0], 8, 1e-5f);
    EXPECT_NEAR(c1(0, 0), 4.0f / 5, 1e-6f);
    EXPECT_NEAR(chisq, (36 + 9 + 0 + 9 + 36) / 4.0f, 1e-4f);

    // y = 1 + 2x + 3x^2 with the linear coefficient held at 2.
    std::vector<float> yq;
    for (float t : x) yq.push_back(1 + 2 * t + 3 * t * t);
    // The middle entry is input, since its mask flag is false, and must come back unchanged. The
    // covariance starts at 9, so the zeros in the held row and column prove that they were
    // written.
    std::vector<float> a3{0, 2, 0};
    MatrixF c3(3, 3, 9.0f);
    lfit(x, yq, sig, a3, {true, false, true}, c3, chisq, quadBasis);
    EXPECT_NEAR(a3[0], 1, 1e-4f);
    EXPECT_EQ(a3[1], 2.0f);
    EXPECT_NEAR(a3[2], 3, 1e-5f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c3(1, k), 0.0f);
        EXPECT_EQ(c3(k, 1), 0.0f);
    }
    EXPECT_GT(c3(0, 0), 0.0f);
    EXPECT_EQ(c3(0, 2), c3(2, 0));
}

TEST(Lfit, Stops) {
    const std::vector<float> x{0, 1}, y{0, 1}, sig{1, 1};
    std::vector<float> a(2);
    MatrixF covar(2, 2);
    float chisq;
    EXPECT_EQ(stopOf([&] { lfit(x, y, sig, a, {false, false}, covar, chisq, lineBasis); }).first,
              "nrerror: lfit: no parameters to be fitted");
    // Without data the normal matrix stays all zero, so the failure comes from the solver.
    EXPECT_EQ(stopOf([&] { lfit({}, {}, {}, a, {true, true}, covar, chisq, lineBasis); }).first,
              "nrerror: gaussj: singular matrix (2)");
    // Both y and the mask have the wrong length here; the tag shows that the point count is
    // checked before the parameter count.
    EXPECT_EQ(stopOf([&] { lfit(x, std::vector<float>{1}, sig, a, {true}, covar, chisq, lineBasis); }).first,
              sizeTag("lfit: n"));
    EXPECT_EQ(stopOf([&] { lfit(x, y, sig, a, {true}, covar, chisq, lineBasis); }).first, sizeTag("lfit: ma"));
    EXPECT_EQ(stopOf([&] { covsrt(covar, {true}); }).first, sizeTag("covsrt"));
}

TEST(Polint, NevilleCases) {
    // A one-point table has no correction to report, so dy must keep its 42.
    float y, dy = 42;
    polint(std::vector<float>{3}, std::vector<float>{7}, 1.0f, y, dy);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(dy, 42);
    // dy is the last correction added to y. The last two rows hold the same parabola in a
    // different point order: y is 2.25 both times, but reached as 1.5 + 0.75 in one and as 3 -
    // 0.75 in the other.
    const struct {
        std::vector<float> xa, ya;
        float x, y, dy;
    } cases[] = {
        {{0, 1}, {0, 2}, 0.25f, 0.5f, 0.5f},
        {{0, 1, 2}, {0, 1, 4}, 1.0f, 1.0f, 0.0f},
        {{0, 1, 2}, {0, 1, 4}, 1.5f, 2.25f, 0.75f},
        {{2, 0, 1}, {4, 0, 1}, 1.5f, 2.25f, -0.75f},
    };
    for (const auto& c : cases) {
        polint(c.xa, c.ya, c.x, y, dy);
        EXPECT_FLOAT_EQ(y, c.y) << c.x;
        EXPECT_FLOAT_EQ(dy, c.dy) << c.x;
    }
    // Two equal abscissas make a difference of zero in a denominator, whether or not they are
    // adjacent.
    for (auto xa : {std::vector<float>{0, 1, 1}, std::vector<float>{1, 0, 1}})
        EXPECT_EQ(stopOf([&] { polint(xa, std::vector<float>{1, 2, 3}, 0.5f, y, dy); }).first,
                  "nrerror: polint: calculation failure");
    EXPECT_EQ(stopOf([&] { polint(std::vector<float>{1, 2}, std::vector<float>{1}, 0.5f, y, dy); }).first,
              sizeTag("polint"));
    EXPECT_EQ(stopOf([&] { polint({}, {}, 0.5f, y, dy); }).first, assertTag("polint: empty table"));
}
