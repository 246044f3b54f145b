/*
 * Runs the descent driver and the finite-difference gradient on functions whose results can be
 * worked out by hand, and on one measured pattern that is also fitted by normal equations. The
 * objectives are lambdas that write the value through a reference and fill the gradient only when
 * the mode is kModeGradient, because the driver's first call hands over a gradient span in value
 * mode too. Several lambdas also record or count their calls in captured locals, so the tests can
 * check where and how often the function was evaluated as well as the end point.
 */
#include "core/minimise/steepest_descent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/numerics/matrix.hpp"
#include "core/pattern/read_dataset.hpp"
#include "core/util/linlsq.hpp"

using namespace minimise;

namespace {

// One recorded objective call. The parameters are copied into a vector because the span is only a
// view of storage that the caller may change between calls.
struct Call {
    std::vector<float> at;
    int mode;
    bool with_gradient;
};

}  // namespace

// With a limit of 0 the driver still evaluates the start point, so value must change from 0 to 9.
// That call carries a gradient span although its mode is kModeValue, so an objective has to decide
// by the mode and not by has_value().
TEST(SteepestDescent, NoIterationsCallsTheObjectiveOnce) {
    std::vector<Call> calls;
    const Objective f = [&](std::span<const float> p, float& v, std::optional<std::span<float>> g, int mode) {
        calls.push_back({{p.begin(), p.end()}, mode, g.has_value()});
        v = p[0] * p[0];
    };
    std::vector<float> p{3};
    float value = 0;
    minimise_line_search(f, p, value, 0, 1e-6f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, kModeValue);
    EXPECT_TRUE(calls[0].with_gradient);
    EXPECT_EQ(value, 9.0f);
    EXPECT_EQ(p[0], 3.0f);
}

TEST(SteepestDescent, EqualValueIsNoDecrease) {
    // A flat objective with a non-zero gradient: all four trials give the
    // same value, so the iteration ends with the start point kept.
    std::vector<Call> calls;
    const Objective flat = [&](std::span<const float> p, float& v, std::optional<std::span<float>> g, int mode) {
        calls.push_back({{p.begin(), p.end()}, mode, g.has_value()});
        v = 5.0f;
        if (mode == kModeGradient) (*g)[0] = 100.0f;
    };
    std::vector<float> p{1};
    float value = 0;
    minimise_line_search(flat, p, value, 50, 1e-6f);
    ASSERT_EQ(calls.size(), 6u);  // start, gradient, four trials
    EXPECT_EQ(calls[1].mode, kModeGradient);
    // The gradient of 100 is multiplied by 1e-3, 1e-4, 1e-5 and 1e-6 in turn, which gives steps of
    // 0.1, 0.01, 0.001 and 0.0001. Each trial starts again from 1, not from the previous trial.
    const float expected_trials[] = {1 - 0.1f, 1 - 0.01f, 1 - 0.001f, 1 - 0.0001f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(calls[2 + k].mode, kModeValue);
        EXPECT_NEAR(calls[2 + k].at[0], expected_trials[k], 1e-6f);
    }
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(value, 5.0f);
}

// From 0 the value is 4000 and the gradient -4000. The factor 1e-3 lands on x = 4, where the value
// is 4000 again; 1e-4 lands on 0.4 with the value 2560 and is taken. An accepted 1e-4 step
// multiplies the distance to 2 by 1 - 0.2 = 0.8.
TEST(SteepestDescent, TakesTheFirstTrialThatLowersAndStopsOnConvergence) {
    // f = 1000 (x - 2)^2: the step 1e-3 * gradient overshoots to the mirror
    // point (equal value, refused); 1e-4 is taken.  Gradient tolerance
    // sqrt(1e-2) = 0.1 is met once |2000 (x - 2)| * max(|x|, 1) / max(f, 1)
    // is below it.
    int gradients = 0;
    const Objective f = [&](std::span<const float> p, float& v, std::optional<std::span<float>> g, int mode) {
        v = 1000.0f * (p[0] - 2) * (p[0] - 2);
        if (mode == kModeGradient) {
            ++gradients;
            (*g)[0] = 2000.0f * (p[0] - 2);
        }
    };
    std::vector<float> p{0};
    float value = 0;
    minimise_line_search(f, p, value, 1000, 1e-4f);
    EXPECT_NEAR(p[0], 2.0f, 2e-3f);
    EXPECT_FLOAT_EQ(value, 1000.0f * (p[0] - 2) * (p[0] - 2));
    EXPECT_LT(gradients, 1000);  // ended by the convergence test, not by the limit
    // One iteration from 0: the step 1e-4 * 4000 = 0.4.
    std::vector<float> q{0};
    // value still holds the result of the first run here; the objective call at the start point
    // overwrites it.
    minimise_line_search(f, q, value, 1, 1e-2f);
    EXPECT_NEAR(q[0], 0.4f, 1e-6f);
}

// The valley y = x^2 is curved and nearly flat along its floor, so short gradient steps need a
// very large iteration limit. On that floor an error e in x gives about 2e in y, hence the doubled
// tolerance for p[1]. The value there is (1 - x)^2, about 4e-6 for an error of 2e-3, which fits
// the bound of 1e-5.
TEST(SteepestDescent, ReachesTheRosenbrockMinimum) {
    const Objective rosenbrock = [](std::span<const float> p, float& v, std::optional<std::span<float>> g,
                                    int mode) {
        const float x = p[0], y = p[1];
        v = (1 - x) * (1 - x) + 100 * (y - x * x) * (y - x * x);
        if (mode == kModeGradient) {
            (*g)[0] = -2 * (1 - x) - 400 * x * (y - x * x);
            (*g)[1] = 200 * (y - x * x);
        }
    };
    std::vector<float> p{-1.2f, 1.0f};
    float value = 0;
    minimise_line_search(rosenbrock, p, value, 200000, 1e-10f);
    EXPECT_NEAR(p[0], 1.0f, 2e-3f);
    EXPECT_NEAR(p[1], 1.0f, 4e-3f);
    EXPECT_LT(value, 1e-5f);
}

// A cubic background in Legendre polynomials of the scaled 2-theta, fitted to
// a measured pattern by steepest descent and by the normal equations.
TEST(SteepestDescent, BackgroundPolynomialOfAMeasuredPattern) {
    datasetmod::DATASET_TYPE pattern;
    int error = 0;
    datasetmod::read_dataset_file(pattern, VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml",
                                  nullptr, error);
    ASSERT_EQ(error, 0);
    const std::size_t m = pattern.intensity.size();
    ASSERT_GT(m, 1000u);
    constexpr int kTerms = 4;
    const float lo = pattern.twotheta.front(), hi = pattern.twotheta.back();
    double mean = 0;
    for (float v : pattern.intensity) mean += v;
    mean /= double(m);
    // basis holds one row of kTerms values for each data point, so term k of point i is at i *
    // kTerms + k. Both fits read this same table.
    std::vector<float> y(m), basis(m * kTerms);
    for (std::size_t i = 0; i < m; ++i) {
        y[i] = float(pattern.intensity[i] / mean);
        // Maps the first angle to -1, the last to +1 and the midpoint to 0. With lo = 10 and hi =
        // 90, for example, 30 becomes (60 - 100) / 80 = -0.5. On this interval the Legendre terms
        // are nearly uncoupled, which suits steepest descent.
        const float t = (2 * pattern.twotheta[i] - lo - hi) / (hi - lo);
        const float legendre[kTerms] = {1, t, (3 * t * t - 1) / 2, (5 * t * t * t - 3 * t) / 2};
        for (int k = 0; k < kTerms; ++k) basis[i * kTerms + k] = legendre[k];
    }
    // 900 x the mean squared residual: curvatures of about 1800 / (2k + 1),
    // within reach of the driver's largest trial step of 1e-3.
    const double scale = 900.0 / double(m);
    // Sums run in double and are rounded to float once at the end, so the small decreases near the
    // minimum are not lost in the summation. The gradient sum is formed in every call but stored
    // only in kModeGradient, which is why the later call may pass std::nullopt.
    const Objective chi2 = [&](std::span<const float> c, float& v, std::optional<std::span<float>> g, int mode) {
        double sum = 0, grad[kTerms] = {};
        for (std::size_t i = 0; i < m; ++i) {
            double model = 0;
            for (int k = 0; k < kTerms; ++k) model += double(c[k]) * basis[i * kTerms + k];
            const double r = y[i] - model;
            sum += r * r;
            for (int k = 0; k < kTerms; ++k) grad[k] -= 2 * r * basis[i * kTerms + k];
        }
        v = float(scale * sum);
        if (mode == kModeGradient)
            for (int k = 0; k < kTerms; ++k) (*g)[k] = float(scale * grad[k]);
    };
    std::vector<float> c(kTerms, 0.0f);
    float value = 0;
    int evaluations = 0;
    const Objective counted = [&](std::span<const float> p, float& v, std::optional<std::span<float>> g,
                                  int mode) {
        ++evaluations;
        chi2(p, v, g, mode);
    };
    minimise_line_search(counted, c, value, 100000, 1e-12f);
    EXPECT_LT(evaluations, 1000);  // ends at single-precision resolution, far before the limit

    // The same least-squares problem solved directly, as an independent reference for the
    // coefficients. The scale factor is left out because it does not move the minimum.
    numutil::MatrixD a(int(m), kTerms);
    std::vector<double> yd(y.begin(), y.end()), x(kTerms);
    for (std::size_t i = 0; i < m; ++i)
        for (int k = 0; k < kTerms; ++k) a(int(i), k) = basis[i * kTerms + k];
    int status = -1;
    linlsq::solve_normal_equations(a, yd, x, status);
    ASSERT_EQ(status, 0);
    for (int k = 0; k < kTerms; ++k) EXPECT_NEAR(c[k], x[k], 1e-3) << "coefficient " << k;
    float at_solution = 0;
    const std::vector<float> xs(x.begin(), x.end());
    // The reference solution is rounded to float and sent through the same objective, so both
    // values carry the same scale and rounding. Near the minimum the value changes only with the
    // square of a coefficient error, so it can be compared more tightly than the coefficients.
    chi2(xs, at_solution, std::nullopt, kModeValue);
    EXPECT_NEAR(value, at_solution, 1e-5 * at_solution);
}

// ------------------------------------------------------------ NUMERICAL GRADIENT

TEST(NumericalGradient, StepsAndFormulas) {
    std::vector<std::vector<float>> seen;
    const ScalarFunction f = [&](std::span<const float> p) {
        seen.emplace_back(p.begin(), p.end());
        return p[0] * p[0] * p[0] + 3 * p[1];
    };
    const std::vector<float> p{2, 0};
    const float h0 = 2 * 0.0049215658f, h1 = 0.0049215658f;  // relative step; 0 gets the fixed one

    std::vector<float> g(2, -1);
    // The argument f(p) is evaluated before the call is entered, so seen[0] is the base point and
    // the two forward points follow it.
    numerical_gradient(g, p, f(p), f, std::nullopt, kForwardDifferences);
    // The forward difference of x^3 at 2 is ((2 + h)^3 - 8) / h = 12 + 6h + h^2. The expected
    // value includes this truncation error, about 0.06 here, and not just the derivative 12.
    EXPECT_NEAR(g[0], 12 + 6 * h0 + h0 * h0, 2e-3);
    EXPECT_NEAR(g[1], 3, 1e-4);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (std::vector<float>{2 + h0, 0}));
    EXPECT_EQ(seen[2], (std::vector<float>{2, 0 + h1}));

    seen.clear();
    // The base value is passed as 0 and the results are still right, so this formula does not use
    // it. Four points for each of two parameters make the 8 calls.
    numerical_gradient(g, p, 0, f, std::nullopt, kFivePointDifferences);
    EXPECT_NEAR(g[0], 12, 2e-3);  // exact for a cubic but for rounding
    EXPECT_NEAR(g[1], 3, 2e-3);
    ASSERT_EQ(seen.size(), 8u);
    const std::vector<float> order{2 + h0 / 4, 2 - h0 / 4, 2 + h0 / 2, 2 - h0 / 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], (std::vector<float>{order[k], 0})) << k;
    EXPECT_EQ(seen[4][1], h1 / 4);

    // A given step of 0 (or any below 2^-23) falls back to 0.0049215658.
    seen.clear();
    // The fallback step is used as it stands for both parameters. It is not multiplied by p[0] =
    // 2, as it is when no step is given.
    numerical_gradient(g, p, f(p), f, 0.0f, kForwardDifferences);
    EXPECT_EQ(seen[1][0], 2 + 0.0049215658f);
    EXPECT_EQ(seen[2][1], 0.0049215658f);
    seen.clear();
    numerical_gradient(g, p, f(p), f, 0.01f, kForwardDifferences);
    EXPECT_EQ(seen[1][0], 2 + 0.01f);
    EXPECT_EQ(seen[2][1], 0.01f);
}

// Method 3 is neither of the two known formulas, and the second call has no parameters although g
// has two entries. In both cases g must keep 7 and 8 and the function must not be called.
TEST(NumericalGradient, OtherMethodsAndNoParametersChangeNothing) {
    int calls = 0;
    const ScalarFunction f = [&](std::span<const float> p) {
        ++calls;
        return p[0];
    };
    std::vector<float> g{7, 8};
    const std::vector<float> p{1, 2};
    numerical_gradient(g, p, 1, f, std::nullopt, 3);
    EXPECT_EQ(g, (std::vector<float>{7, 8}));
    numerical_gradient(g, {}, 1, f, std::nullopt, kForwardDifferences);
    EXPECT_EQ(g, (std::vector<float>{7, 8}));
    EXPECT_EQ(calls, 0);
}
