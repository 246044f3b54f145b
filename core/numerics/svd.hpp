// Singular value decomposition, SVD back-substitution and linear least
// squares by SVD.
//
// svdcmp_*: A (m x n) = U diag(w) V^T in place: A becomes U, w the n
// singular values (each >= 0, unsorted, in the order the diagonalisation
// leaves them), V (n x n) V itself.  m may be smaller than, equal to or
// larger than n, and 0.  Householder bidiagonalisation, then implicitly
// shifted QR; a value is negligible when adding it to the norm estimate of
// the bidiagonal form leaves that estimate unchanged.
#pragma once

#include <exception>
#include <functional>
#include <span>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace numutil {

void svdcmp_sp(MatrixF& a, std::span<float> w, MatrixF& v);
void svdcmp_dp(MatrixD& a, std::span<double> w, MatrixD& v);

// sqrt(a^2 + b^2) without forming the squares.
float hypot_safe_sp(float a, float b);
double hypot_safe_dp(double a, double b);

// x = V diag(1/w) U^T b, where a singular value exactly zero contributes
// nothing.  u: m x n, w: n, v: n x n, b: m, x: n.
void svbksb_sp(const MatrixF& u, std::span<const float> w, const MatrixF& v,
               std::span<const float> b, std::span<float> x);
void svbksb_dp(const MatrixD& u, std::span<const double> w, const MatrixD& v,
               std::span<const double> b, std::span<double> x);

// Basis routine of svdfit: the k basis values at x.
using SvdBasis = std::function<std::vector<float>(float x, int k)>;

// Least-squares fit of y(x) = sum a[k] X_k(x) to (x, y, sigma).  v (ma x ma)
// and w (ma) receive the decomposition, with every singular value below
// 1.0e-5 of the largest set to exactly 0; chi2 receives chi-square.  The
// basis is called once per point, in data order, with the count ma.
void svdfit(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
            std::span<float> a, MatrixF& v, std::span<float> w, float& chi2, const SvdBasis& basis);

// The same fit on the polynomial basis 1, x, ..., x^(ma-1) (poly_basis),
// without a basis call per point.
void svdfit_polynomial(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
                       std::span<float> a, MatrixF& v, std::span<float> w, float& chi2);
// The polynomial fit with every sigma 1 and no chi-square: the same
// coefficients, v and w as svdfit_polynomial gives with unit sigmas (the
// weights of 1 change no value), without the work of either.
void svdfit_polynomial_unit(std::span<const float> x, std::span<const float> y, std::span<float> a, MatrixF& v,
                            std::span<float> w);
// Up to four three-term fits of svdfit_polynomial_unit (1, x, x^2) to n
// points each, side by side: a[k] receives, to the bit, the coefficients
// that svdfit_polynomial_unit gives for x[k], y[k], or failures[k] the
// failure of that fit (no convergence) in its place.
void svdfit_quadratic_unit_lanes(int lanes, int n, const float* const x[], const float* const y[], float (*a)[3],
                                 std::exception_ptr failures[]);

// Polynomial basis 1, x, x^2, ..., x^(k-1) (a geometric progression).
std::vector<float> poly_basis(float x, int k);
// Name under which other parts of the core know poly_basis.
inline std::vector<float> fpoly(float x, int k) { return poly_basis(x, k); }

}  // namespace numutil
