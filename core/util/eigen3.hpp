// Eigenvalues and eigenvectors of a symmetric 3×3 matrix by Jacobi
// rotations, in single precision (the mean plane of a point set takes the
// eigenvector of the smallest eigenvalue as its normal).
#pragma once

#include <array>

#include "core/util/smallmath.hpp"

namespace smallmath {

/// Reads the diagonal and upper triangle of a (column by column) and
/// rotates them to diagonal form; the lower triangle is neither read nor
/// changed.  e = the diagonal afterwards (not sorted); column j of v is the
/// eigenvector of e[j].  converged is false after 50 sweeps without
/// settling, or when the diagonal's sum of squares is at most 1e-7 (a zero
/// or very small matrix).
void jacobi_eigen3(Mat3& a, std::array<float, 3>& e, Mat3& v, bool& converged);

}  // namespace smallmath
