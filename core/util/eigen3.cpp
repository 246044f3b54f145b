/*
 * Finds eigenvalues and eigenvectors of a symmetric 3 by 3 matrix by cyclic Jacobi rotations. Each
 * sweep rotates the three index pairs in turn, zeroing one off-diagonal element at a time while v
 * gathers the rotations. Only the diagonal and upper triangle of a are used, and they're
 * overwritten.
 */
#include "core/util/eigen3.hpp"

#include <cmath>

namespace smallmath {

namespace {

// Storage is by columns, so element (0, 1) is m[3].
float& el(Mat3& m, int i, int j) { return m[std::size_t(i + 3 * j)]; }

// Sum of the squared diagonal, each square in single precision.
double diagonal_squares(Mat3& a) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += double(el(a, i, i) * el(a, i, i));
    return s;
}

// a <- R a R on the diagonal and upper triangle, v <- v R, with R the
// identity but R(p,p) = c, R(p,q) = R(q,p) = s, R(q,q) = -c.
void rotate(Mat3& a, Mat3& v, int p, int q, double c, double s) {
    double A[3][3], R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) A[i][j] = A[j][i] = el(a, i, j);
    R[p][p] = c;
    R[p][q] = R[q][p] = s;
    R[q][q] = -c;
    double RA[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            RA[i][j] = 0;
            for (int k = 0; k < 3; ++k) RA[i][j] += R[i][k] * A[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += RA[i][k] * R[k][j];
            el(a, i, j) = float(sum);
        }
    // The rotation makes this element zero in theory; storing it exactly removes the rounding
    // remainder.
    el(a, p, q) = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const double vp = el(v, i, p), vq = el(v, i, q);
        el(v, i, p) = float(c * vp + s * vq);
        el(v, i, q) = float(s * vp - c * vq);
    }
}

}  // namespace

void jacobi_eigen3(Mat3& a, std::array<float, 3>& e, Mat3& v, bool& converged) {
    v = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double S = diagonal_squares(a);
    converged = false;
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 1; sweep <= 50; ++sweep) {
        for (const auto& pq : kPairs) {
            const int p = pq[0], q = pq[1];
            const double d = double(el(a, p, p) - el(a, q, q));
            double c, s;
            // Equal diagonal elements need a 45 degree rotation, and the formula below would
            // divide by d.
            if (std::fabs(d) <= double(1e-11f)) {
                c = s = 0.7071067811865475;
            } else if (std::fabs(el(a, p, q)) <= 1e-11f) {
                el(a, p, q) = 0.0f;
                continue;
            } else {
                // With d = 3 and an off-diagonal of 2, t = 4 and r = 5, so c = 0.894 and s =
                // 0.447.
                const double t = 2.0 * el(a, p, q) * std::fabs(d) / d;
                const double r = std::sqrt(t * t + d * d);
                c = std::sqrt(0.5 * std::fabs(d) / r + 0.5);
                s = t / (2.0 * c * r);
            }
            rotate(a, v, p, q, c, s);
        }
        const double T = diagonal_squares(a);
        // A diagonal this small would spoil the ratio S / T, so the loop ends with converged still
        // false.
        if (std::fabs(T) <= 1.0000000116860974e-7) break;
        // Rotations preserve the sum of all squares, so the diagonal share grows until a sweep
        // barely changes it.
        if (float(1.0 - S / T) < 1e-10f) {
            converged = true;
            break;
        }
        S = T;
    }
    // The values aren't sorted; e[k] belongs to column k of v.
    e = {el(a, 0, 0), el(a, 1, 1), el(a, 2, 2)};
}

}  // namespace smallmath
