// Fixed 3x3 matrices and 3-vectors of the crystallographic code, in single
// precision (Mat3, Vec3) and double (Mat3d, Vec3d).  Element (i, j), both
// 0-based, is m[i + 3*j] (column order, as the core stores every matrix).
// The vector routines serve both precisions with one definition; each keeps
// its order of operations, which stored results depend on to the last bit.
#pragma once

#include <array>
#include <cmath>

#include "core/util/smallmath.hpp"

namespace unit_cell {

using smallmath::Mat3;
using Vec3 = std::array<float, 3>;
using Mat3d = std::array<double, 9>;
using Vec3d = std::array<double, 3>;

inline float& at(Mat3& m, int i, int j) { return m[i + 3 * j]; }
inline float at(const Mat3& m, int i, int j) { return m[i + 3 * j]; }
inline double& at(Mat3d& m, int i, int j) { return m[i + 3 * j]; }
inline double at(const Mat3d& m, int i, int j) { return m[i + 3 * j]; }

inline Mat3 identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

inline Mat3 diagonal3(float a, float b, float c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

inline Mat3 mat_mul(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += at(a, i, k) * at(b, k, j);
            at(c, i, j) = s;
        }
    return c;
}

inline Vec3 mat_vec(const Mat3& a, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i) r[i] = at(a, i, 0) * v[0] + at(a, i, 1) * v[1] + at(a, i, 2) * v[2];
    return r;
}

inline Mat3 transpose3(const Mat3& a) {
    Mat3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) at(t, i, j) = at(a, j, i);
    return t;
}

template <class T>
std::array<T, 3> sub(const std::array<T, 3>& a, const std::array<T, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

/// a0 b0 + a1 b1 + a2 b2, summed left to right.
template <class T>
T dot(const std::array<T, 3>& a, const std::array<T, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The Euclidean length √(a · a).
template <class T>
T norm(const std::array<T, 3>& a) {
    return std::sqrt(dot(a, a));
}

/// uᵀ G v as u · (G v).
inline float metric_product(const Vec3& u, const Mat3& g, const Vec3& v) { return dot(u, mat_vec(g, v)); }

/// dᵀ G d as the sum of the nine terms d_i g_ik d_k, i outer, k inner (the
/// form the site and contact tests were written with; it differs from
/// metric_product(d, g, d) in the last place).
inline float metric_square(const Vec3& d, const Mat3& g) {
    float q = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) q += d[std::size_t(i)] * at(g, i, k) * d[std::size_t(k)];
    return q;
}

// Determinant and inverse of the core's small-maths module.
using smallmath::det3;
using smallmath::inverse3;

}  // namespace unit_cell
