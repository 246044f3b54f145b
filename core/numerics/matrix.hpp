// Column-major dense matrix used across the core.
//
// Element (i, j) — row i, column j, both 0-based — is stored at
// data[i + j*rows].  The matrix owns its storage and copies by value.
#pragma once

#include <cstddef>
#include <vector>

namespace numutil {

template <class T>
struct Matrix {
    int rows = 0;
    int cols = 0;
    std::vector<T> data;

    Matrix() = default;
    Matrix(int r, int c, T value = T()) : rows(r), cols(c), data(std::size_t(r) * c, value) {}

    T& operator()(int i, int j) { return data[std::size_t(i) + std::size_t(j) * rows]; }
    const T& operator()(int i, int j) const { return data[std::size_t(i) + std::size_t(j) * rows]; }
    T* column(int j) { return data.data() + std::size_t(j) * rows; }
    const T* column(int j) const { return data.data() + std::size_t(j) * rows; }
    void resize(int r, int c, T value = T()) {
        rows = r;
        cols = c;
        data.assign(std::size_t(r) * c, value);
    }
};

using MatrixF = Matrix<float>;
using MatrixD = Matrix<double>;

}  // namespace numutil
