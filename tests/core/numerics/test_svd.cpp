/*
 * Checks singular value decomposition, back-substitution and the least-squares fits built on them,
 * in float and partly in double. A decomposition overwrites its input with U and fills w and V, so
 * the tests keep a copy of the matrix to rebuild it from the factors. Fits are judged against
 * hand-computed coefficients and chi2, while the specialised unit-sigma and side-by-side fits are
 * judged bit for bit against the general weighted fit. Broken size contracts are caught with
 * stopOf and compared by message.
 */
#include "core/numerics/svd.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "stop_helper.hpp"

using namespace numutil;

namespace {
// Reads the values row by row, so {1, 2, 3, 4, 5, 6} as 3 by 2 has 3 and 4 in its second row. The
// list must hold at least m * n values, because the iterator is not checked against its end.
template <class T>
Matrix<T> fromRows(int m, int n, std::initializer_list<T> v) {
    Matrix<T> a(m, n);
    auto it = v.begin();
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) a(i, j) = *it++;
    return a;
}

// u begins as the matrix itself and ends as the left factor; v is square in the column count, and
// w has one value per column even when there are fewer rows.
struct Svd {
    MatrixF u, v;
    std::vector<float> w;
};
Svd decompose(const MatrixF& a) {
    // The initialisers follow the member order u, v, w, whereas svdcmp_sp takes w before v.
    Svd s{a, MatrixF(a.cols, a.cols), std::vector<float>(std::size_t(a.cols))};
    svdcmp_sp(s.u, s.w, s.v);
    return s;
}
}  // namespace

// Pins the signs as well as the values, since flipping a column of both U and V gives the same
// product. For 5 the factors are -1 * 5 * -1; for -5 the sign moves to V, -1 * 5 * 1, because w
// stays non-negative.
TEST(Svd, SmallCasesWithSpecifiedSignsAndOrder) {
    auto s = decompose(fromRows<float>(1, 1, {5}));
    EXPECT_EQ(s.u(0, 0), -1);
    EXPECT_EQ(s.w[0], 5);
    EXPECT_EQ(s.v(0, 0), -1);
    s = decompose(fromRows<float>(1, 1, {-5}));
    EXPECT_EQ(s.u(0, 0), -1);
    EXPECT_EQ(s.w[0], 5);
    EXPECT_EQ(s.v(0, 0), 1);
    s = decompose(fromRows<float>(1, 1, {0}));
    EXPECT_EQ(s.u(0, 0), 1);
    EXPECT_EQ(s.w[0], 0);
    EXPECT_EQ(s.v(0, 0), 1);
    // The singular values keep the column order 1, 3, 2; callers must not expect them sorted.
    s = decompose(fromRows<float>(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}));
    EXPECT_EQ(s.w, (std::vector<float>{1, 3, 2}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.u(i, i), -1);
        EXPECT_EQ(s.v(i, i), -1);
    }
    s = decompose(fromRows<float>(2, 2, {3, 0, 0, -4}));
    EXPECT_EQ(s.w, (std::vector<float>{3, 4}));
    EXPECT_EQ(s.u(0, 0), -1);
    EXPECT_EQ(s.u(1, 1), -1);
    EXPECT_EQ(s.v(0, 0), -1);
    EXPECT_EQ(s.v(1, 1), 1);
    // The column has length sqrt(1 + 4 + 4) = 3, so U is the negated column over 3 and V = -1
    // restores the sign.
    s = decompose(fromRows<float>(3, 1, {1, 2, 2}));
    EXPECT_FLOAT_EQ(s.w[0], 3);
    EXPECT_FLOAT_EQ(s.u(0, 0), -1.0f / 3);
    EXPECT_FLOAT_EQ(s.u(1, 0), -2.0f / 3);
    EXPECT_EQ(s.v(0, 0), -1);
    s = decompose(fromRows<float>(2, 2, {0, 0, 0, 0}));
    EXPECT_EQ(s.w, (std::vector<float>{0, 0}));
    EXPECT_EQ(s.u(0, 0), 1);
    EXPECT_EQ(s.v(1, 1), 1);
}

TEST(Svd, WideAndTallMatricesReproduceTheInput) {
    // Here the larger value comes last. The squares of both add up to 91, the sum of the squared
    // entries.
    auto s = decompose(fromRows<float>(3, 2, {1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(s.w[0], 0.5143f, 1e-4f);
    EXPECT_NEAR(s.w[1], 9.5255f, 1e-4f);
    // A single row has rank 1: one value is sqrt(1 + 4 + 9), the other two vanish, and the nonzero
    // one sits in the middle.
    s = decompose(fromRows<float>(1, 3, {1, 2, 3}));
    EXPECT_NEAR(s.w[0], 0, 1e-6f);
    EXPECT_NEAR(s.w[1], std::sqrt(14.0f), 1e-5f);
    EXPECT_NEAR(s.w[2], 0, 1e-6f);
    // m = 0: zero singular values and V = I.
    MatrixF a0(0, 2), v0(2, 2, 7.0f);
    std::vector<float> w0(2, 7.0f);
    svdcmp_sp(a0, w0, v0);
    EXPECT_EQ(w0, (std::vector<float>{0, 0}));
    EXPECT_EQ(v0.data, (std::vector<float>{1, 0, 0, 1}));

    std::mt19937 gen(3);
    std::uniform_real_distribution<double> d(-1, 1);
    // Tall, wide and square shapes; the wide one has more columns than rows, so some singular
    // values must be zero up to rounding.
    for (auto [m, n] : {std::pair{6, 4}, {4, 6}, {5, 5}}) {
        MatrixD a(m, n);
        for (double& x : a.data) x = d(gen);
        MatrixD u = a, v(n, n);
        std::vector<double> w(n);
        svdcmp_dp(u, w, v);
        for (double wj : w) EXPECT_GE(wj, 0.0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                // V is stored untransposed, so column k of v belongs to w[k] and the sum uses v(j,
                // k), not v(k, j).
                double rebuilt = 0;
                for (int k = 0; k < n; ++k) rebuilt += u(i, k) * w[k] * v(j, k);
                EXPECT_NEAR(rebuilt, a(i, j), 1e-13);
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Columns of V must be orthonormal for the wide shape too, as V is n by n whatever
                // m is.
                double dot = 0;
                for (int k = 0; k < n; ++k) dot += v(k, i) * v(k, j);
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-13);
            }
    }
}

TEST(Svd, SizeChecksAndHypotenuse) {
    // The column count of a, both sides of v and the length of w must agree; here v has 3 columns
    // for 2.
    MatrixF a(2, 2), v(2, 3);
    std::vector<float> w(2);
    auto [line, stop] = stopOf([&] { svdcmp_sp(a, w, v); });
    EXPECT_EQ(line, sizeTag("svdcmp_sp"));
    EXPECT_EQ(stop, "program terminated by assert_eq4");
    MatrixD ad(2, 2), vd(2, 2);
    std::vector<double> wd(3);
    EXPECT_EQ(stopOf([&] { svdcmp_dp(ad, wd, vd); }).first, sizeTag("svdcmp_dp"));
    EXPECT_EQ(hypot_safe_sp(3, -4), 5.0f);
    EXPECT_EQ(hypot_safe_sp(0, 0), 0.0f);
    // Squaring 1e300 directly would overflow a double, and squaring 1e-30 below would underflow a
    // float to zero, so both results need scaling before the square root.
    EXPECT_EQ(hypot_safe_dp(1e300, 1e300), 1e300 * std::sqrt(2.0));
    EXPECT_EQ(hypot_safe_sp(1e-30f, 1e-30f), 1e-30f * std::sqrt(2.0f));
}

TEST(Svbksb, ZeroSingularValuesDropDirections) {
    MatrixF eye(3, 3, 0.0f);
    for (int i = 0; i < 3; ++i) eye(i, i) = 1;
    std::vector<float> x(3, 9.0f);
    // With identity factors each component is b / w: 2 / 2 = 1 and 8 / 4 = 2. The middle one has w
    // = 0 and must come out as 0 instead of a division by zero.
    svbksb_sp(eye, std::vector<float>{2, 0, 4}, eye, std::vector<float>{2, 3, 8}, x);
    EXPECT_EQ(x, (std::vector<float>{1, 0, 2}));
    // Negative zero compares equal to zero, so it also drops its direction.
    svbksb_sp(eye, std::vector<float>{-0.0f, 0, 0}, eye, std::vector<float>{2, 3, 8}, x);
    EXPECT_EQ(x, (std::vector<float>{0, 0, 0}));
    MatrixF u0(0, 2), v2(2, 2, 1.0f);
    std::vector<float> x2(2, 5.0f);
    // With no rows there is nothing to sum, and x must still be overwritten with zeros.
    svbksb_sp(u0, std::vector<float>{1, 2}, v2, {}, x2);
    EXPECT_EQ(x2, (std::vector<float>{0, 0}));
    // Both contracts broken: the m tag is written.
    std::vector<float> x4(4);
    EXPECT_EQ(stopOf([&] { svbksb_sp(eye, std::vector<float>{1, 1, 1}, eye, std::vector<float>{1}, x4); }).first,
              sizeTag("svbksb_sp: mdum"));
    auto [line, stop] = stopOf([&] {
        svbksb_sp(eye, std::vector<float>{1, 1, 1}, eye, std::vector<float>{1, 1, 1}, x4);
    });
    EXPECT_EQ(line, sizeTag("svbksb_sp: ndum"));
    EXPECT_EQ(stop, "program terminated by assert_eqn");
}

TEST(Svdfit, PolynomialFits) {
    {
        // The points lie exactly on 1 + 2x + 3x², so chi2 should vanish; starting it at -1 shows
        // whether it was set.
        const std::vector<float> x{-1, 0, 1}, y{2, 1, 6}, sig(3, 1.0f);
        std::vector<float> a(3), w(3);
        MatrixF v(3, 3);
        float chi2 = -1;
        svdfit(x, y, sig, a, v, w, chi2, poly_basis);
        EXPECT_NEAR(a[0], 1, 1e-5f);
        EXPECT_NEAR(a[1], 2, 1e-5f);
        EXPECT_NEAR(a[2], 3, 1e-5f);
        EXPECT_NEAR(chi2, 0, 1e-9f);
    }
    // The best line through x² at these points is y = 2, with residuals 2, -1, -2, -1, 2 and
    // squares summing to 14. A common sigma leaves the coefficients alone and divides chi2 by its
    // square: 14 / 9 for sigma 3.
    for (float s : {1.0f, 3.0f}) {
        const std::vector<float> x{-2, -1, 0, 1, 2}, y{4, 1, 0, 1, 4}, sig(5, s);
        std::vector<float> a(2), w(2);
        MatrixF v(2, 2);
        float chi2;
        int calls = 0;
        // The basis is evaluated once per point, in the order of x, with k equal to the number of
        // coefficients.
        svdfit(x, y, sig, a, v, w, chi2, [&](float t, int k) {
            EXPECT_EQ(t, x[calls]);
            EXPECT_EQ(k, 2);
            ++calls;
            return fpoly(t, k);
        });
        EXPECT_EQ(calls, 5);
        EXPECT_NEAR(a[0], 2, 1e-5f);
        EXPECT_NEAR(a[1], 0, 1e-5f);
        EXPECT_NEAR(chi2, 14 / (s * s), 1e-4f);
    }
}

TEST(Svdfit, DependentBasisGivesTheShortestSolution) {
    const std::vector<float> x{0, 1, 2, 3}, y(4, 5.0f), sig(4, 1.0f);
    std::vector<float> a(2), w(2);
    MatrixF v(2, 2);
    float chi2;
    // Both columns are equal, so any a0 + a1 = 5 fits perfectly; the shortest such vector is (2.5,
    // 2.5).
    svdfit(x, y, sig, a, v, w, chi2, [](float, int k) { return std::vector<float>(std::size_t(k), 1.0f); });
    EXPECT_NEAR(a[0], 2.5f, 1e-5f);
    EXPECT_NEAR(a[1], 2.5f, 1e-5f);
    // The negligible singular value must be exactly 0, in either position because w is unsorted.
    EXPECT_TRUE(w[0] == 0.0f || w[1] == 0.0f);
    // A basis that vanishes everywhere: all singular values 0, a = 0.
    svdfit(x, y, sig, a, v, w, chi2, [](float, int k) { return std::vector<float>(std::size_t(k), 0.0f); });
    EXPECT_EQ(a, (std::vector<float>{0, 0}));
    // With a = 0 the residuals are the data: 4 * 25 = 100.
    EXPECT_NEAR(chi2, 100.0f, 1e-4f);
}

TEST(Svdfit, SizeChecksInOrder) {
    // sig and w are both the wrong length. The point counts are checked first, so w is reported
    // once sig is repaired.
    std::vector<float> x(3), y(3), sig(2), a(2), w(3);
    MatrixF v(2, 2);
    float chi2;
    auto [line, stop] = stopOf([&] { svdfit(x, y, sig, a, v, w, chi2, poly_basis); });
    EXPECT_EQ(line, sizeTag("svdfit: n"));
    EXPECT_EQ(stop, "program terminated by assert_eq3");
    sig.resize(3);
    EXPECT_EQ(stopOf([&] { svdfit(x, y, sig, a, v, w, chi2, poly_basis); }).second,
              "program terminated by assert_eq4");
    EXPECT_EQ(poly_basis(2.0f, 4), (std::vector<float>{1, 2, 4, 8}));
    EXPECT_EQ(poly_basis(2.0f, 1), (std::vector<float>{1}));
    EXPECT_TRUE(poly_basis(2.0f, 0).empty());
}

// The unweighted polynomial fit gives, bit for bit, what the weighted one
// gives with every sigma 1: windows of the sizes the peak search fits,
// noisy and exact parabolas, a degenerate (constant) abscissa.
TEST(Svdfit, UnitSigmaPolynomialIsTheWeightedFit) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int points : {3, 4, 9, 17, 41}) {
        // Five terms on three or four points leave the fit underdetermined, which the
        // decomposition must handle alike in both versions.
        for (int degree : {2, 3, 5}) {
            // A spread of 0 puts every x at zero, leaving just the constant column nonzero.
            for (float spread : {0.0f, 1.0f}) {
                std::vector<float> x(points), y(points);
                for (int i = 0; i < points; ++i) {
                    x[i] = spread * (float(i) - 0.5f * float(points - 1)) / 3.0f;
                    y[i] = 2.0f - 0.7f * x[i] * x[i] + noise(rng);
                }
                std::vector<float> a(degree), w(degree), a1(degree), w1(degree);
                MatrixF v(degree, degree), v1(degree, degree);
                float chi2 = 0;
                svdfit_polynomial(x, y, std::vector<float>(points, 1.0f), a, v, w, chi2);
                svdfit_polynomial_unit(x, y, a1, v1, w1);
                const std::string at = std::to_string(points) + " points, " + std::to_string(degree) + " terms";
                for (int k = 0; k < degree; ++k) {
                    // Comparing bit patterns tells 0 from -0, which a float comparison would treat
                    // as equal.
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(a1[k]), std::bit_cast<std::uint32_t>(a[k])) << at;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(w1[k]), std::bit_cast<std::uint32_t>(w[k])) << at;
                }
                EXPECT_EQ(v1.data, v.data) << at;
            }
        }
    }
}

// The three-term fit of the peak search's windows is written out for three
// columns, and four such fits run side by side; each gives the general
// fit's coefficients (and v and w) to the bit on every kind of window:
// standardised and raw abscissae, uneven steps, repeated and constant
// abscissae, Gaussian logarithms with and without noise, flat, linear and
// steep values, zeros, huge and tiny values, sizes up to past the largest
// written out, and four fits that take different branches at a zero.
TEST(Svdfit, ThreeTermFitIsTheGeneralFit) {
    std::mt19937 rng(113);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (int points : {3, 4, 5, 7, 9, 13, 21, 33, 57, 153, 255, 256, 257, 300}) {
        // These three stay in step: window round * 10 + shape holds its abscissae, its values and
        // the weighted fit's coefficients, for the grouped fits below.
        std::vector<std::vector<float>> xs, ys, as;
        for (int round = 0; round < 40; ++round) {
            for (int shape = 0; shape < 10; ++shape) {
                std::vector<float> x(points), y(points);
                float at = 10.0f * unit(rng);
                for (int i = 0; i < points; ++i) {
                    // Shape 3 repeats an abscissa at i = 1, 4, 7 and so on; elsewhere the step is
                    // about 0.01 to 0.03.
                    at += shape == 3 && i % 3 == 1 ? 0.0f : 0.01f + 0.02f * unit(rng);
                    x[i] = shape == 4 ? 5.0f : at;
                }
                // For shape 4 this turns the constant 5 into zeros, so the linear and quadratic
                // columns vanish.
                if (shape % 2 == 0) {  // standardised as the width fit does it
                    float mean = 0;
                    for (float v : x) mean += v;
                    mean /= float(points);
                    for (float& v : x) v = (v - mean) * 3.0f;
                }
                const float centre = x[points / 2] + 0.05f * noise(rng), width = 0.02f + unit(rng);
                for (int i = 0; i < points; ++i) {
                    const float d = (x[i] - centre) / width;
                    switch (shape) {
                        case 0:
                        case 1:
                        case 3:
                        case 4:
                            y[i] = 7.0f - d * d + 0.01f * noise(rng);
                            break;
                        case 2:
                            y[i] = 3.0f - 0.5f * d * d;
                            break;
                        case 5:
                            y[i] = 2.5f;
                            break;
                        case 6:
                            y[i] = 0.3f * x[i] - 1.0f;
                            break;
                        case 7:
                            // Odd rounds are all zero; even rounds have a single 1 in the middle.
                            y[i] = round % 2 ? 0.0f : (i == points / 2 ? 1.0f : 0.0f);
                            break;
                        case 8:
                            y[i] = 1.0e30f * noise(rng);
                            break;
                        default:
                            y[i] = 1.0e-30f * (1.0f + noise(rng));
                            break;
                    }
                }
                std::vector<float> a(3), w(3), a1(3), w1(3);
                MatrixF v(3, 3), v1(3, 3);
                float chi2 = 0;
                svdfit_polynomial(x, y, std::vector<float>(std::size_t(points), 1.0f), a, v, w, chi2);
                svdfit_polynomial_unit(x, y, a1, v1, w1);
                const std::string where = std::to_string(points) + " points, shape " + std::to_string(shape) +
                                          ", round " + std::to_string(round);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(bits(a1[k]), bits(a[k])) << where;
                    ASSERT_EQ(bits(w1[k]), bits(w[k])) << where;
                }
                for (std::size_t k = 0; k < v.data.size(); ++k) ASSERT_EQ(bits(v1.data[k]), bits(v.data[k])) << where;
                xs.push_back(std::move(x));
                ys.push_back(std::move(y));
                as.push_back(std::move(a));
            }
        }
        // Side by side in groups of 4, 3, 2 and 1 fits of different shapes.
        for (std::size_t first = 0, lanes = 4; first<xs.size(); first += lanes, lanes = lanes> 1 ? lanes - 1 : 4) {
            const int count = int(std::min(lanes, xs.size() - first));
            const float* x[4];
            const float* y[4];
            float a[4][3];
            // Each lane has its own slot; null after the call means that lane finished without an
            // exception.
            std::exception_ptr failures[4];
            for (int k = 0; k < count; ++k) {
                x[k] = xs[first + k].data();
                y[k] = ys[first + k].data();
            }
            svdfit_quadratic_unit_lanes(count, points, x, y, a, failures);
            for (int k = 0; k < count; ++k) {
                ASSERT_FALSE(failures[k]);
                for (int j = 0; j < 3; ++j)
                    ASSERT_EQ(bits(a[k][j]), bits(as[first + k][j])) << points << " points, window " << first + k;
            }
        }
    }
}
