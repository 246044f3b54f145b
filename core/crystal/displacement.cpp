/*
 * Converts anisotropic displacement tensors between U, beta and B without shared state. The
 * conversions rest on beta_ij = 2 pi^2 U_ij a*_i a*_j: diagonals take the squared length from G*,
 * off-diagonals multiply two lengths. The directions that start from beta divide by these, so they
 * need nonzero reciprocal lengths.
 */
#include "core/crystal/displacement.hpp"

namespace displacement {

using unit_cell::at;

namespace {
constexpr float kTwoPiSq = 19.73921f;
}

Tensor6 u_to_beta(const Tensor6& u, const Mat3& gs, const Vec3& r) {
    return {kTwoPiSq * u[0] * at(gs, 0, 0), kTwoPiSq * u[1] * at(gs, 1, 1), kTwoPiSq * u[2] * at(gs, 2, 2),
            kTwoPiSq * r[0] * r[1] * u[3], kTwoPiSq * r[0] * r[2] * u[4], kTwoPiSq * r[1] * r[2] * u[5]};
}

Tensor6 beta_to_u(const Tensor6& b, const Mat3& gs, const Vec3& r) {
    return {b[0] / (kTwoPiSq * at(gs, 0, 0)), b[1] / (kTwoPiSq * at(gs, 1, 1)), b[2] / (kTwoPiSq * at(gs, 2, 2)),
            b[3] / (kTwoPiSq * r[0] * r[1]), b[4] / (kTwoPiSq * r[0] * r[2]), b[5] / (kTwoPiSq * r[1] * r[2])};
}

// The factor 4 is 8 pi^2 / 2 pi^2, the step from beta through U to B.
Tensor6 beta_to_b(const Tensor6& b, const Mat3& gs, const Vec3& r) {
    return {4.0f * b[0] / at(gs, 0, 0), 4.0f * b[1] / at(gs, 1, 1), 4.0f * b[2] / at(gs, 2, 2),
            4.0f * b[3] / (r[0] * r[1]), 4.0f * b[4] / (r[0] * r[2]), 4.0f * b[5] / (r[1] * r[2])};
}

// Off-diagonals count twice because the tensor is symmetric. In a cubic cell with isotropic B,
// each diagonal beta is B a*^2 / 4 and g is 1 / a*^2, so 4/3 times 3B/4 returns B.
float b_equivalent(const Tensor6& b, const Mat3& g) {
    return 1.3333334f * (b[0] * at(g, 0, 0) + b[1] * at(g, 1, 1) + b[2] * at(g, 2, 2) +
                         2.0f * (b[3] * at(g, 0, 1) + b[4] * at(g, 0, 2) + b[5] * at(g, 1, 2)));
}

bool aniso_beta_positive(const Tensor6& beta, const Mat3& gs, const Vec3& r) {
    // A determinant test alone accepts two negative eigenvalues; the leading
    // principal minors must all be positive.
    Tensor6 t = beta_to_b(beta, gs, r);
    Mat3 m{t[0], t[3], t[4], t[3], t[1], t[5], t[4], t[5], t[2]};
    const float m1 = t[0];
    const float m2 = t[0] * t[1] - t[3] * t[3];
    return m1 > 0.0f && m2 > 0.0f && unit_cell::det3(m) > 0.0f;
}

}  // namespace displacement
