// LU decomposition with implicit partial pivoting, back-substitution, and
// the Savitzky-Golay filter coefficients built on them.  Single precision.
//
// The interchange record is 0-based: indx[j] is the row exchanged with row j
// at elimination step j (j itself when there was no exchange).
#pragma once

#include <span>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace numutil {

// Factors a (n x n) in place: strictly lower part the unit-lower multipliers,
// diagonal and upper part the upper factor, for the row-interchanged matrix.
// d becomes +1 or -1 (parity of the exchanges).
// A row that is entirely zero leaves a, indx and d = 1 untouched: with a
// status argument the status becomes -1; without one this is a fatal stop
// (a caller that cannot meet such a matrix passes none, and one that can must
// not go on with an unwritten interchange record).
// An exactly zero pivot of a singular matrix without a zero row is replaced by
// 1.0e-20 and the factorisation goes on (status 0).
void ludcmp(MatrixF& a, std::vector<int>& indx, float& d, int* status = nullptr);

// Solves A x = b with the factors and record of ludcmp; b (at least n
// elements, checked) is replaced by x.
void lubksb(const MatrixF& a, const std::vector<int>& indx, std::span<float> b);

// Savitzky-Golay weights for nl points left and nr right of the centre,
// derivative order ld, polynomial order m.  c (at least np = nl+nr+1
// elements, checked before any write) receives the weights in wrap-around
// order: c[0] offset 0, c[i] offset -i (i = 1..nl), c[np-i] offset +i
// (i = 1..nr); elements beyond np are left alone.
void savgol(std::span<float> c, int nl, int nr, int ld, int m);

}  // namespace numutil
