// Inverse of a square matrix by Gauss-Jordan elimination.  Double
// precision.
#pragma once

#include "core/numerics/matrix.hpp"

namespace numutil {

/// Inverse of the n×n matrix a by Gauss-Jordan elimination with partial
/// pivoting.  Returns false, leaving ainv untouched, when a is singular.
bool gauss_jordan_inverse(int n, const MatrixD& a, MatrixD& ainv);

}  // namespace numutil
