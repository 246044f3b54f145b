// Whole-array helpers of the numerical library: exchanges, outer products,
// progressions, roots of unity, polynomial evaluation, running sums,
// scatter-add, diagonal scaling, partial copies, extreme positions, norm.
//
// Conventions of this header (and of the whole library):
// - vectors are std::span / std::vector, matrices numutil::Matrix<T>
//   (column-major);
// - every index and position is 0-based: index_min_r returns the 0-based
//   position, scatter_add_* take 0-based destination indices;
// - the progressions, polynomials and running sums switch from a serial loop
//   to a doubling form above fixed lengths (16, 4, 8 and 15).  The switch
//   points and the order of operations decide the last bits of the
//   single-precision results, so keep them as they are.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/numerics/matrix.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

using complex_sp = std::complex<float>;
using complex_dp = std::complex<double>;
// Logical matrix: 0 false, anything else true.
using LogicalMatrix = Matrix<char>;

// ---------------------------------------------------------------- exchanges

inline void swap_int(int& a, int& b) { std::swap(a, b); }
inline void swap_real(float& a, float& b) { std::swap(a, b); }
inline void swap_complex(complex_sp& a, complex_sp& b) { std::swap(a, b); }
inline void swap_dcomplex(complex_dp& a, complex_dp& b) { std::swap(a, b); }

// Exchange two vectors of equal length through a copy of the first.  Sizes
// are not checked: the caller passes operands of equal shape.
template <class T>
void swap_vec(std::span<T> a, std::span<T> b) {
    std::vector<T> tmp(a.begin(), a.end());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i];
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = tmp[i];
}
inline void swap_real_vec(std::span<float> a, std::span<float> b) { swap_vec(a, b); }
inline void swap_complex_vec(std::span<complex_sp> a, std::span<complex_sp> b) { swap_vec(a, b); }
inline void swap_dcomplex_vec(std::span<complex_dp> a, std::span<complex_dp> b) { swap_vec(a, b); }
inline void swap_complex_mat(Matrix<complex_sp>& a, Matrix<complex_sp>& b) {
    swap_vec(std::span(a.data), std::span(b.data));
}
inline void swap_dcomplex_mat(Matrix<complex_dp>& a, Matrix<complex_dp>& b) {
    swap_vec(std::span(a.data), std::span(b.data));
}

inline void swap_real_masked(float& a, float& b, bool mask) {
    if (mask) std::swap(a, b);
}
// Exchanges a[i] and b[i] where mask[i]; the mask must not be longer than a, b.
void swap_real_vec_masked(std::span<float> a, std::span<float> b, const std::vector<bool>& mask);
// The same over the mask's shape.
void swap_real_mat_masked(MatrixF& a, MatrixF& b, const LogicalMatrix& mask);

// ----------------------------------------------------------- outer products

template <class T>
Matrix<T> outer_product(std::span<const T> a, std::span<const T> b) {
    Matrix<T> r(int(a.size()), int(b.size()));
    for (std::size_t j = 0; j < b.size(); ++j)
        for (std::size_t i = 0; i < a.size(); ++i) r(int(i), int(j)) = a[i] * b[j];
    return r;
}
inline MatrixF outer_product_r(std::span<const float> a, std::span<const float> b) {
    return outer_product(a, b);
}
inline MatrixD outer_product_d(std::span<const double> a, std::span<const double> b) {
    return outer_product(a, b);
}
LogicalMatrix outer_and(const std::vector<bool>& a, const std::vector<bool>& b);

// ------------------------------------------------------------- progressions

// n terms first, first + increment, ...; nothing for n <= 0.  Serial for
// n <= 16, otherwise the first 8 serially and then by doubling.
template <class T>
std::vector<T> arith_prog(T first, T increment, int n) {
    std::vector<T> a(n > 0 ? std::size_t(n) : 0);
    if (n <= 0) return a;
    a[0] = first;
    if (n <= 16) {
        for (int k = 1; k < n; ++k) a[k] = a[k - 1] + increment;
        return a;
    }
    for (int k = 1; k < 8; ++k) a[k] = a[k - 1] + increment;
    T t = T(8) * increment;
    int k = 8;
    while (k < n) {
        const int hi = std::min(2 * k, n);
        for (int i = k; i < hi; ++i) a[i] = t + a[i - k];
        t = t + t;
        k = 2 * k;
    }
    return a;
}
inline std::vector<float> arith_prog_r(float first, float increment, int n) {
    return arith_prog(first, increment, n);
}
inline std::vector<double> arith_prog_d(double first, double increment, int n) {
    return arith_prog(first, increment, n);
}
inline std::vector<int> arith_prog_i(int first, int increment, int n) {
    return arith_prog(first, increment, n);
}
// Name under which other parts of the core know arith_prog_r.
inline std::vector<float> arth_r(float first, float increment, int n) {
    return arith_prog_r(first, increment, n);
}

// n terms first * factor^(k-1); serial for n <= 4, otherwise by doubling.
std::vector<float> geom_prog_r(float first, float factor, int n);

// nn terms exp(2 pi i k / n), k = 0 .. nn-1, in single precision; at least
// one term is always produced.  A negative n gives the conjugates.
std::vector<complex_sp> roots_of_unity(int n, int nn);

// --------------------------------------------------- polynomial evaluation

// c[0] + c[1] x + ... ; Horner below 8 coefficients, pairwise from 8 on.
float poly_value_r(float x, std::span<const float> c);
// The same polynomial at every x[k].
std::vector<float> poly_values_r(std::span<const float> x, std::span<const float> c);

// ------------------------------------------------------------- running sums

// seed + arr[0] + ... + arr[k] for every k.
std::vector<float> running_sum_r(std::span<const float> arr, float seed = 0.0f);
std::vector<int> running_sum_i(std::span<const int> arr, int seed = 0);

// Euclidean norm in single precision; 0 for an empty vector.
float vector_norm(std::span<const float> v);

// ------------------------------------------------ matrices, copies, extremes

// mat(j,j) *= d[j] for j < min(rows, cols); d must have that length.
void diagmult_rv(MatrixF& mat, std::span<const float> d);
void diagmult_rs(MatrixF& mat, float s);

// dest[index[j]] += source[j]; indices outside 0 .. dest.size()-1 are skipped.
void scatter_add_r(std::span<float> dest, std::span<const float> source, std::span<const int> index);
void scatter_add_d(std::span<double> dest, std::span<const double> source, std::span<const int> index);

// Copies min(src, dest) elements; reports how many were copied and how many
// of src were left over.
template <class T>
void copy_into(std::span<const T> src, std::span<T> dest, int& ncopied, int& nnotcopied) {
    const std::size_t c = std::min(src.size(), dest.size());
    for (std::size_t i = 0; i < c; ++i) dest[i] = src[i];
    ncopied = int(c);
    nnotcopied = int(src.size() - c);
}
inline void copy_into_r(std::span<const float> s, std::span<float> d, int& nc, int& nn) { copy_into(s, d, nc, nn); }
inline void copy_into_d(std::span<const double> s, std::span<double> d, int& nc, int& nn) { copy_into(s, d, nc, nn); }
inline void copy_into_i(std::span<const int> s, std::span<int> d, int& nc, int& nn) { copy_into(s, d, nc, nn); }

// 0-based position of the first smallest / largest element; NaNs never win;
// 0 for an empty vector or when nothing beats the infinite start value.
int index_min_r(std::span<const float> v);
int index_max_r(std::span<const float> v);

}  // namespace numutil
