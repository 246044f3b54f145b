// Small routines on reals: classification, array comparisons, lines in the
// plane, trapezoid integrals, small determinants and inverses, complex array
// conversions, guarded exp; factorials, binomial coefficients and Bézier
// points.
//
// Single precision unless a routine says double.  Small matrices are held
// column by column (element (i, j), 0-based, at i + n*j).  Indices are
// 0-based.
#pragma once

#include <array>
#include <complex>
#include <span>
#include <vector>

#include "core/numerics/epsilon.hpp"
#include "core/numerics/matrix.hpp"

namespace smallmath {

/// Absolute tolerance of real_arrays_close and real_matrices_close.
inline constexpr float kCloseTolerance = 1e-5f;

// CLASSIFICATION

bool is_nan(float x);
bool is_not_finite(float x);  // NaN or an infinity
/// A whole number in the 32-bit integer range.
bool is_integer_value(float x);
/// Within tol (inclusive) of the nearest whole number (halves away from zero).
bool is_near_integer(float x, float tol);

// COMPARISONS: the shape is taken from a; b must have at least that shape.

bool int_vectors_equal(std::span<const int> a, std::span<const int> b);
bool int_arrays_equal(const numutil::Matrix<int>& a, const numutil::Matrix<int>& b);
bool real_arrays_close(std::span<const float> a, std::span<const float> b);  // |a-b| < 1e-5
bool real_matrices_close(const numutil::MatrixF& a, const numutil::MatrixF& b);

// LINES IN THE PLANE: y = slope*x + intercept

struct Line {
    float slope = 0;
    float intercept = 0;
};

Line line_through_points(float x1, float y1, float x2, float y2);
/// The crossing point (x, y); (0, 0) with parallel = 1 when the slopes differ by at most numutil::kEpsilonF.
std::array<float, 2> intersect_lines(Line l1, Line l2, int& parallel);

// INTEGRALS AND DIFFERENCES

/// Trapezoid integral of y over x from index i1 to i2 (0-based, inclusive);
/// y[i1] when i1 == i2, 0 when i1 > i2.
float trapezoid_integral(std::span<const float> x, std::span<const float> y, int i1, int i2);
/// One-sided differences at the ends, central ones inside (n >= 2).
std::vector<float> sequence_gradient(std::span<const float> x);

// DETERMINANTS AND INVERSES (column by column)

using Mat2 = std::array<float, 4>;
using Mat3 = std::array<float, 9>;
using Mat4 = std::array<float, 16>;

float det2(const Mat2& m);
float det3(const Mat3& m);
float det4(const Mat4& m);

// The inverse, or the zero matrix (ok false) when m is singular: |det| below
// numutil::kEpsilonF times the product of the row norms (a scale-free test, so 0.001 I
// inverts) or det exactly 0.
Mat2 inverse2(const Mat2& m, bool* ok = nullptr);
Mat3 inverse3(const Mat3& m, bool* ok = nullptr);
Mat4 inverse4(const Mat4& m, bool* ok = nullptr);

// COMPLEX ARRAYS: c is an e1 × e2 × e3 array in column order; r holds its
// values as (real, imaginary) pairs.  An extent below 1 writes nothing.

void complex3d_from_interleaved(std::span<const float> r, std::span<std::complex<float>> c,
                                int e1, int e2, int e3);
void interleaved_from_complex3d(std::span<const std::complex<float>> c, std::span<float> r,
                                int e1, int e2, int e3);

// GUARDED EXP
//
// exp(x), the largest finite value where it would overflow and 0 where it
// would underflow (below the smallest normal number).  Decided by thresholds:
// the floating-point environment is neither read nor changed.

double safe_exp(double x);
float safe_expf(float x);
/// exp(x) with x > 88.72284 giving 3.4028235e38 and x < -87.33655 giving 0.
float clamped_expf(float x);

// FACTORIALS, BINOMIAL COEFFICIENTS, BÉZIER POINTS (double precision)

/// n!, 1 for n <= 0.
double factorial(int n);
/// x(x-1)(x-2)... over the positive terms, smallest factor first; 1 for x <= 0.
double factorial_real(double x);
/// C(n, k), 0 when n < 0, k < 0 or k > n.
double binomial_coefficient(int n, int k);

struct PointD {
    double x = 0;
    double y = 0;
};

/// The point at t of the Bézier curve of the control points p; (0, 0) without points.
PointD bezier_point(std::span<const PointD> p, double t);

}  // namespace smallmath
