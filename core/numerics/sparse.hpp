// Sparse square matrices in coordinate storage (module SPARSEMOD) and the
// preconditioned biconjugate-gradient solver that works on the module's
// matrix bcg_matrix.
//
// The rows and columns of the records are 0-based positions.  A conversion stores
// the elements column by column, ascending rows within a column, and never
// stores a position twice.
#pragma once

#include <span>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace sparsemod {

struct SPARSE_SP_TYPE {
    int order = 0;
    int nstored = 0;
    std::vector<float> values;
    std::vector<int> row_index;
    std::vector<int> col_index;
};

struct SPARSE_DP_TYPE {
    int order = 0;
    int nstored = 0;
    std::vector<double> values;
    std::vector<int> row_index;
    std::vector<int> col_index;
};

// Keeps every element with |a(i,j)| > thresh (strict; NaN never kept).
void sprsin_sp(const numutil::MatrixF& a, float thresh, SPARSE_SP_TYPE& sa);
void sprsin_dp(const numutil::MatrixD& a, double thresh, SPARSE_DP_TYPE& sa);

// b = A x, b = A^T x, d = diagonal of A.  Sizes are checked first.
void sprsax_sp(const SPARSE_SP_TYPE& sa, std::span<const float> x, std::span<float> b);
void sprsax_dp(const SPARSE_DP_TYPE& sa, std::span<const double> x, std::span<double> b);
void sprstx_sp(const SPARSE_SP_TYPE& sa, std::span<const float> x, std::span<float> b);
void sprstx_dp(const SPARSE_DP_TYPE& sa, std::span<const double> x, std::span<double> b);
void sprsdiag_sp(const SPARSE_SP_TYPE& sa, std::span<float> d);
void sprsdiag_dp(const SPARSE_DP_TYPE& sa, std::span<double> d);

// The matrix of the solver: fill it with sprsin_dp before calling linbcg.
// It lives for the whole process; no conversion may run during a solve.
extern SPARSE_DP_TYPE bcg_matrix;

// Status values of asolve and linbcg.
constexpr int kBcgConverged = 0;
constexpr int kBcgZeroDiagonal = -1;  // a zero (or missing) diagonal element
constexpr int kBcgNotConverged = -2;  // iteration limit passed above the tolerance
constexpr int kBcgNotFinite = -3;     // the error estimate became infinite or NaN

// r = A x (itrnsp == 0) or A^T x, with A = bcg_matrix.
void atimes(std::span<const double> x, std::span<double> r, int itrnsp);
// x = b divided by the diagonal of bcg_matrix; status -1 (x then holds the
// diagonal) when the diagonal holds a zero.
void asolve(std::span<const double> b, std::span<double> x, int itrnsp, int& status);
// Euclidean norm for itol <= 3, largest magnitude otherwise.
double linbcg_norm(std::span<const double> v, int itol);

// Solves bcg_matrix x = b from the start vector x.  itol 1..4 selects the
// error estimate; the solve ends once it is <= tol, or when iter would pass
// itmax.  err receives the last estimate formed.
// status: kBcgConverged only when the tolerance was met; kBcgZeroDiagonal
// (x untouched), kBcgNotConverged when the iteration limit was passed first
// (x holds the last iterate), kBcgNotFinite when the estimate became
// infinite or NaN (the solve stops at once).
void linbcg(std::span<const double> b, std::span<double> x, int itol, double tol, int itmax,
            int& iter, double& err, int& status);

}  // namespace sparsemod
