// Radix-2 fast Fourier transforms and FFT convolution.
//
// Transform with sign s: X_u = sum_t x_t exp(2 pi i s t u / n), natural
// order, no division by n in either direction.  Lengths must be powers of
// two (0 passes the test and does nothing).
//
// Packed half spectrum of a real transform of length n: element 0 = F_0,
// element 1 = F_{n/2}, elements 2k, 2k+1 = Re, Im of F_k (k = 1..n/2-1).
// As a complex spectrum vector of n/2: [0] = (F_0, F_{n/2}), [k] = F_k.
#pragma once

#include <span>

#include "core/numerics/array_ops.hpp"

namespace numutil {

// Transforms every row of data (M rows by N columns) along the columns.
void fourrow_sp(Matrix<complex_sp>& data, int isign);
void fourrow_dp(Matrix<complex_dp>& data, int isign);

// Rows of the matrix into which four1 folds n points:
// 2^ceil(ln n * 0.72134769), in single precision (16 points fold as 8 x 2).
int four1_fold_rows(int n);

// Transforms a complex vector (four-step method over two fourrow passes).
void four1_sp(std::span<complex_sp> data, int isign);
void four1_dp(std::span<complex_dp> data, int isign);

// isign == 1: forward transform of the real data into the packed half
// spectrum (in data, or in spectrum when given; data then stays unchanged).
// Any other isign: inverse, from data or from spectrum into data; it
// delivers n/2 times the original sequence (only -1 inverts the forward
// transform).  Vectors of fewer than two elements are left unchanged.
void realft_sp(std::span<float> data, int isign, std::span<complex_sp>* spectrum = nullptr);
void realft_dp(std::span<double> data, int isign, std::span<complex_dp>* spectrum = nullptr);

// Circular convolution (isign 1) or deconvolution (isign -1) of data (n, a
// power of two) with a response of odd length m <= n in wrap-around order
// (respns[0] lag 0, then lags 1..(m-1)/2, then lags -(m-1)/2..-1).  result
// must have n elements; every argument is checked before anything is
// written.
void convlv(std::span<float> result, std::span<const float> data, std::span<const float> respns,
            int isign);

}  // namespace numutil
