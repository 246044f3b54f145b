// The two small least-squares problems of the pattern code: the background
// fit (normal equations by Cholesky) and the parabola of the peak-width fit
// (polynomial by singular value decomposition on a standardised abscissa).
#pragma once

#include <vector>

#include "core/numerics/matrix.hpp"

namespace datasetmod {

// Minimises |A x - y|^2 through (A^T A) x = A^T y.  False (x untouched)
// when A^T A is not positive definite.
bool solve_normal_equations(const numutil::MatrixD& a, const std::vector<double>& y, std::vector<double>& x);

// Fits y by c[0] + c[1] t + c[2] t^2 + ... with t = (x - mean)/sd, the
// sample standard deviation of x (sd 0 when x holds one value).  The size
// of c sets the number of coefficients.
void fit_polynomial_svd(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& c,
                        float& mean, float& sd);

}  // namespace datasetmod
