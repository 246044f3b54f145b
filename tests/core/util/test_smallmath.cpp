// Small real-number utilities, factorials, binomials and Bézier points.
#include "core/util/smallmath.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using namespace smallmath;

namespace {
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInff = std::numeric_limits<float>::infinity();
}  // namespace

TEST(Classification, NanFiniteIntegerNearInteger) {
    EXPECT_TRUE(is_nan(kNaNf));
    for (float v : {kInff, 0.0f, -0.0f, 1.5f}) EXPECT_FALSE(is_nan(v)) << v;
    for (float v : {kNaNf, kInff, -kInff}) EXPECT_TRUE(is_not_finite(v));
    for (float v : {FLT_MAX, std::numeric_limits<float>::denorm_min()}) EXPECT_FALSE(is_not_finite(v));

    // Being whole is not enough, the value must also fit an int: -2147483648 is the lowest int and
    // passes, while 2147483648 is one past the highest and fails.
    for (float v : {3.0f, -3.0f, 0.0f, -2147483648.0f}) EXPECT_TRUE(is_integer_value(v)) << v;
    for (float v : {2.5f, kNaNf, kInff, 2147483648.0f, 3.0e9f}) EXPECT_FALSE(is_integer_value(v)) << v;

    struct Case { float x, tol; bool near; };
    // The tolerance is inclusive: 2.5 lies exactly 0.5 from an integer and passes. 2.96 is 0.04
    // away and passes at 0.1, 2.85 is 0.15 away and fails. A NaN on either side gives false.
    const Case cases[] = {{2.96f, 0.1f, true}, {2.85f, 0.1f, false}, {2.5f, 0.5f, true},
                          {-0.04f, 0.05f, true}, {kNaNf, 1.0f, false}, {1.0f, kNaNf, false}};
    for (const auto& c : cases) EXPECT_EQ(is_near_integer(c.x, c.tol), c.near) << c.x;
}

TEST(Comparisons, ShapesFromFirstArray) {
    const std::vector<int> empty, some{1, 2, 3}, other{1, 2, 4};
    EXPECT_TRUE(int_vectors_equal(empty, empty));
    // The first vector sets how many elements are compared, so an empty one equals anything and
    // {1, 2} equals the start of {1, 2, 3}. A caller that needs equal lengths must compare the
    // sizes itself.
    EXPECT_TRUE(int_vectors_equal(empty, some));
    EXPECT_FALSE(int_vectors_equal(some, other));
    EXPECT_TRUE(int_vectors_equal(std::vector<int>{1, 2}, some));

    numutil::Matrix<int> a(2, 2, 1), b(2, 2, 1);
    EXPECT_TRUE(int_arrays_equal(a, b));
    b(1, 1) = 2;
    EXPECT_FALSE(int_arrays_equal(a, b));

    // Near 1 the limit lies between 9e-6 and 2e-5. NaN is not close even to itself.
    EXPECT_TRUE(real_arrays_close(std::vector<float>{1.0f}, std::vector<float>{1.000009f}));
    EXPECT_FALSE(real_arrays_close(std::vector<float>{1.0f}, std::vector<float>{1.00002f}));
    EXPECT_FALSE(real_arrays_close(std::vector<float>{kNaNf}, std::vector<float>{kNaNf}));
    numutil::MatrixF fa(1, 2, 1.0f), fb(1, 2, 1.0f);
    fb(0, 1) = 1.0001f;
    EXPECT_FALSE(real_matrices_close(fa, fb));
}

TEST(Lines, ThroughPointsAndIntersection) {
    const Line l = line_through_points(1, 2, 3, 6);
    EXPECT_FLOAT_EQ(l.slope, 2.0f);
    EXPECT_FLOAT_EQ(l.intercept, 0.0f);
    EXPECT_TRUE(std::isinf(line_through_points(1, 2, 1, 5).slope));

    int parallel = -1;
    // 2x = -x + 3 gives x = 1, and y = 2.
    auto p = intersect_lines({2, 0}, {-1, 3}, parallel);
    EXPECT_EQ(parallel, 0);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    p = intersect_lines({2, 0}, {2, 5}, parallel);
    EXPECT_EQ(parallel, 1);
    EXPECT_EQ(p, (std::array<float, 2>{0, 0}));
    // The slopes differ by one float step, about 1.2e-7, and still count as parallel; dividing by
    // that difference would put the crossing some eight million units away.
    intersect_lines({1.0f, 0}, {1.0000001f, 1}, parallel);
    EXPECT_EQ(parallel, 1);
}

TEST(Integrals, TrapezoidAndGradient) {
    const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
    // Two trapezoids of area 0.5 make 1. Equal bounds give no area but the ordinate, and reversed
    // bounds give 0, not a negative area.
    EXPECT_FLOAT_EQ(trapezoid_integral(x, y, 0, 2), 1.0f);
    EXPECT_FLOAT_EQ(trapezoid_integral(x, y, 1, 1), 1.0f);  // the ordinate itself
    EXPECT_FLOAT_EQ(trapezoid_integral(x, y, 2, 0), 0.0f);
    // Inner points take half the difference of their neighbours, (9 - 1) / 2 = 4 and (16 - 4) / 2
    // = 6. The ends have one neighbour and take the plain step, 3 and 7, so with two values both
    // results are the same step.
    EXPECT_EQ(sequence_gradient(std::vector<float>{1, 4, 9, 16}), (std::vector<float>{3, 4, 6, 7}));
    EXPECT_EQ(sequence_gradient(std::vector<float>{2, 5}), (std::vector<float>{3, 3}));
}

TEST(SmallMatrices, DeterminantsAndInverses) {
    const Mat3 id3{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(det3(id3), 1.0f);
    Mat4 m4{};
    for (int i = 0; i < 4; ++i) m4[std::size_t(5 * i)] = 1;
    // Storage is column by column, so element (row, column) sits at row + 4 * column and index 2 +
    // 4j walks along the third row. Doubling one row doubles the determinant.
    for (int j = 0; j < 4; ++j) m4[std::size_t(2 + 4 * j)] *= 2;  // row 3 doubled
    EXPECT_FLOAT_EQ(det4(m4), 2.0f);
    // A general 3×3 against its known determinant and inverse.
    const Mat3 g{2, 0, 1, 1, 3, 0, 0, 1, 4};  // columns
    // The rows are (2, 1, 0; 0, 3, 1; 1, 0, 4), so the determinant is 2 * 12 - 1 * (0 - 1) = 25.
    EXPECT_FLOAT_EQ(det3(g), 25.0f);
    bool ok = false;
    const Mat3 gi = inverse3(g, &ok);
    EXPECT_TRUE(ok);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += g[std::size_t(i + 3 * k)] * gi[std::size_t(k + 3 * j)];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6f);
        }

    // Rows (4, 7; 2, 6) stored column by column.
    const Mat2 inv = inverse2({4, 2, 7, 6}, &ok);
    EXPECT_TRUE(ok);
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse has rows (0.6, -0.7; -0.2, 0.4),
    // written here by columns.
    const Mat2 expect{0.6f, -0.2f, -0.7f, 0.4f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(inv[std::size_t(k)], expect[std::size_t(k)], 1e-6f);
    // The determinant is 1 * 4 - 2 * 2 = 0. A singular matrix yields all zeros, so only the flag
    // tells the caller that there is no inverse.
    EXPECT_EQ(inverse2({1, 2, 2, 4}, &ok), (Mat2{}));
    EXPECT_FALSE(ok);

    // Small but well conditioned: inverted (an absolute threshold would refuse it).
    const Mat3 tiny{0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f};
    // The determinant here is only 1e-9, although the matrix is a plain multiple of the identity.
    const Mat3 big = inverse3(tiny, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(big[0], 1000.0f, 1e-2f);
    Mat4 small4{};
    for (int i = 0; i < 4; ++i) small4[std::size_t(5 * i)] = 0.01f;
    EXPECT_NEAR(inverse4(small4, &ok)[15], 100.0f, 1e-3f);
    EXPECT_TRUE(ok);
    EXPECT_EQ(inverse3(Mat3{}, &ok), Mat3{});
    EXPECT_FALSE(ok);
}

TEST(ComplexArrays, RoundTrip) {
    const std::vector<float> r{1, 2, 3, 4};
    std::vector<std::complex<float>> c(2);
    // Each complex value takes two neighbouring floats, real part first, so a 2 by 1 by 1 array
    // needs four.
    complex3d_from_interleaved(r, c, 2, 1, 1);
    EXPECT_EQ(c[0], std::complex<float>(1, 2));
    EXPECT_EQ(c[1], std::complex<float>(3, 4));
    std::vector<float> back(4);
    interleaved_from_complex3d(c, back, 2, 1, 1);
    EXPECT_EQ(back, r);
    std::vector<float> untouched{9, 9};
    // The dimensions decide how much is copied, not the container sizes: one zero dimension means
    // no element is written.
    interleaved_from_complex3d(c, untouched, 0, 1, 1);
    EXPECT_EQ(untouched, (std::vector<float>{9, 9}));
}

TEST(GuardedExp, ThresholdsAndFlags) {
    // Floating-point exception flags stay set until cleared, so leftovers must go before the check
    // that safe_exp raises none.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(safe_exp(1000.0), DBL_MAX);
    EXPECT_EQ(safe_exp(-1000.0), 0.0);
    EXPECT_EQ(safe_exp(-708.5), 0.0);  // subnormal result counts as underflow
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW));
    EXPECT_DOUBLE_EQ(safe_exp(1.0), std::exp(1.0));
    EXPECT_DOUBLE_EQ(safe_exp(709.0), std::exp(709.0));

    // A stale overflow flag from elsewhere does not change the result.
    volatile double huge = DBL_MAX;
    // The volatile operands make the multiplication happen at run time, where it sets the overflow
    // flag.
    volatile double inf = huge * 2;
    (void)inf;
    ASSERT_TRUE(std::fetestexcept(FE_OVERFLOW));
    EXPECT_DOUBLE_EQ(safe_exp(0.0), 1.0);
    EXPECT_FLOAT_EQ(safe_expf(1.0f), std::exp(1.0f));
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));  // the caller's flags stay as they were
    std::feclearexcept(FE_ALL_EXCEPT);

    EXPECT_EQ(safe_expf(100.0f), FLT_MAX);
    EXPECT_EQ(safe_expf(-100.0f), 0.0f);
    // This argument is just below ln(FLT_MAX), about 88.722839.
    EXPECT_TRUE(std::isfinite(safe_expf(88.72283f)));

    EXPECT_EQ(clamped_expf(100.0f), 3.4028235e38f);
    EXPECT_EQ(clamped_expf(-100.0f), 0.0f);
    EXPECT_EQ(clamped_expf(0.0f), 1.0f);
    EXPECT_EQ(clamped_expf(88.0f), std::exp(88.0f));
    // NaN must come through the clamping rather than turn into one of the bounds.
    EXPECT_TRUE(std::isnan(clamped_expf(kNaNf)));
    EXPECT_TRUE(std::isnan(safe_exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Combinatorics, FactorialsAndBinomials) {
    struct F { int n; double v; };
    // Zero and negative arguments give the empty product, 1. 20! is still exact in a double, so
    // plain equality holds.
    for (F c : {F{0, 1}, F{-3, 1}, F{5, 120}, F{20, 2432902008176640000.0}})
        EXPECT_EQ(factorial(c.n), c.v) << c.n;
    // 170! is the last factorial below DBL_MAX; 171! overflows to infinity.
    EXPECT_NEAR(factorial(170) / 7.257415615307994e306, 1.0, 1e-14);
    EXPECT_TRUE(std::isinf(factorial(171)));

    struct R { double x, v; };
    // The product runs down in steps of 1 while the factor is positive: 2.5 * 1.5 * 0.5 = 1.875.
    // With no positive factor the result is 1.
    for (R c : {R{0, 1}, R{-2.5, 1}, R{4, 24}, R{2.5, 1.875}, R{0.3, 0.3}})
        EXPECT_DOUBLE_EQ(factorial_real(c.x), c.v) << c.x;
    // Arguments with no end to the product do not hang.
    EXPECT_TRUE(std::isnan(factorial_real(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isinf(factorial_real(std::numeric_limits<double>::infinity())));
    // The product passes DBL_MAX at about the 26th factor, so the loop can end there instead of
    // counting down from 1e12.
    EXPECT_TRUE(std::isinf(factorial_real(1e12)));

    struct B { int n, k; double v; };
    const B cases[] = {{5, 2, 10}, {5, 3, 10}, {4, 2, 6}, {0, 0, 1}, {7, 0, 1}, {7, 7, 1},
                       {3, 5, 0},  {-1, 0, 0}, {4, -1, 0}, {52, 5, 2598960}};
    // Equality is exact, so rounding must not leave a fraction. A negative n or k, or k above n,
    // gives 0.
    for (const auto& c : cases) EXPECT_EQ(binomial_coefficient(c.n, c.k), c.v) << c.n << "," << c.k;
}

TEST(Combinatorics, BezierPoints) {
    const std::vector<PointD> p{{0, 0}, {1, 2}, {2, 0}};
    struct Case { double t, x, y; };
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25, so x = 0.5 + 0.5 = 1 and y = 0.5 * 2 = 1.
    for (Case c : {Case{0, 0, 0}, Case{1, 2, 0}, Case{0.5, 1, 1}}) {
        const PointD q = bezier_point(p, c.t);
        EXPECT_DOUBLE_EQ(q.x, c.x);
        EXPECT_DOUBLE_EQ(q.y, c.y);
    }
    const std::vector<PointD> one{{3, 4}};
    EXPECT_DOUBLE_EQ(bezier_point(one, 0.7).y, 4.0);
    EXPECT_DOUBLE_EQ(bezier_point(std::vector<PointD>{}, 0.5).x, 0.0);
    const std::vector<PointD> line{{0, 0}, {1, 1}};
    // t is not clamped to 0..1: at 2 the line is extended to -1 * (0, 0) + 2 * (1, 1).
    EXPECT_DOUBLE_EQ(bezier_point(line, 2.0).x, 2.0);
    EXPECT_DOUBLE_EQ(bezier_point(line, 2.0).y, 2.0);
}
