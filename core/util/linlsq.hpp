// Linear least squares: normal equations by Cholesky decomposition (the
// background fit), the polynomial fit by singular value decomposition (the
// peak-width estimate of the peak search), matrix inversion by Cholesky or
// LU decomposition with its self-test, and a weighted straight-line slope.
//
// Matrices are numutil::Matrix, column by column, indices 0-based.
#pragma once

#include <span>

#include "core/numerics/matrix.hpp"

namespace linlsq {

// NORMAL EQUATIONS

/// Minimises |A x - y|^2 (A: m observations × n parameters) through
/// (A^T A) x = A^T y.  status 0, or -1 when A^T A is not positive definite
/// (x is then not written).  With normal given, rhs (n values) and *normal
/// receive A^T y and A^T A as formed, whatever the status.  With
/// want_inverse, *inverse receives (A^T A)^-1.
void solve_normal_equations(const numutil::MatrixD& a, std::span<const double> y,
                            std::span<double> x, int& status, std::span<double> rhs = {},
                            numutil::MatrixD* normal = nullptr, bool want_inverse = false,
                            numutil::MatrixD* inverse = nullptr);

/// inverse = L^-1 (lower triangular, zeros above) for the factor choldc
/// leaves: L below the diagonal of a, its diagonal in p.  n < 1 writes nothing.
void cholesky_inverse(numutil::MatrixD& inverse, int n, const numutil::MatrixD& a,
                      std::span<const double> p);

// POLYNOMIAL FIT

/// Fits y ≈ sum a[k] t^k, t = (x - p[0]) / p[1], with p[0] the mean of x and
/// p[1] its sample standard deviation.  Abscissae that cannot be scaled
/// (fewer than two, all equal, or not finite) give NaN coefficients; a y
/// that is not finite makes them not finite.  Never stops the program.
void fit_polynomial_svd(std::span<const float> x, std::span<const float> y, std::span<float> a,
                        std::span<float, 2> p);
/// t = (x - mean) / sd, with the mean and sample standard deviation of x
/// as fit_polynomial_svd scales its abscissae; false (t partly written)
/// when they cannot be scaled.
bool standardise_abscissae(std::span<const float> x, std::span<float> t, float& mean, float& sd);
/// values[k] = x^k, k < values.size().
void poly_basis_values(float x, std::span<float> values);

// MATRIX INVERSION

/// a (symmetric positive definite) is replaced by its inverse; status -1
/// when it is not positive definite (a partly overwritten below the diagonal).
void invert_matrix_cholesky(numutil::MatrixD& a, int& status);
/// ainv = a^-1 in single precision; status -1 (ainv untouched) when a is
/// singular: a row of zeros, or an exactly zero pivot.
void invert_matrix_lu(const numutil::MatrixF& a, numutil::MatrixF& ainv, int& status);
/// Inverts a fixed 6×6 matrix both ways and writes the matrix, each inverse
/// and its product with the matrix to standard error, for a person to read.
void test_matrix_inversion();

// STRAIGHT LINE

/// Least-squares slope b of y against x, weighted by 1/sigma^2 when sigma is
/// given; chi2 = sum ((y - a - b x) / sigma)^2 about the fitted line with
/// its intercept a.
void fit_line_slope(std::span<const float> x, std::span<const float> y, float& b, float& chi2,
                    std::span<const float> sigma = {});

}  // namespace linlsq
