// Fixed 3x3 single-precision matrices and 3-vectors of the crystallographic
// code.  Element (i, j), both 0-based, is m[i + 3*j] (column order, as the
// core stores every matrix).
#pragma once

#include <array>

#include "core/util/smallmath.hpp"

namespace unit_cell {

using smallmath::Mat3;
using Vec3 = std::array<float, 3>;

inline float& at(Mat3& m, int i, int j) { return m[i + 3 * j]; }
inline float at(const Mat3& m, int i, int j) { return m[i + 3 * j]; }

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

// Determinant and inverse of the core's small-maths module.
using smallmath::det3;
using smallmath::inverse3;

}  // namespace unit_cell
