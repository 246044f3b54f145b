// Cholesky decomposition A = L L^T of a symmetric positive-definite matrix
// and the solution of A x = b with it.  Double precision.
#pragma once

#include <span>

#include "core/numerics/matrix.hpp"

namespace numutil {

// Reads only the diagonal and upper triangle of a; writes L below the
// diagonal and L's diagonal into p.  status 0 on success, -1 when the matrix
// is not positive definite (a pivot that is not > 0, NaN included); the
// columns of L before the failing one are then already written.
void choldc(MatrixD& a, std::span<double> p, int& status);

// Solves A x = b with the factor from choldc (status 0).
void cholsl(const MatrixD& a, std::span<const double> p, std::span<const double> b,
            std::span<double> x);

}  // namespace numutil
