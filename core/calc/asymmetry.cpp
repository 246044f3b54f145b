/*
 * Evaluates a correction factor for each offset from a peak with one of three formulas, and fills
 * the matching row of a derivative matrix when one is passed. The entry function selects the
 * formula by type; the helpers compute the terms common to the whole window once, then loop over
 * the offsets, and keep nothing between calls. Column 0 combines the direct effect of θ with the
 * shift of the offset itself.
 */
#include "core/calc/asymmetry.hpp"

#include <algorithm>
#include <cmath>
#include "core/numerics/angles.hpp"

namespace profile_function {

namespace {

// 720/π is the 2 from differentiating x² times the 360/π degrees by which x changes per radian of
// θ.
constexpr float k720OverPi = 229.1831f;

void type1(std::span<float> A, std::span<const float> x, float tt, const AsymParams& p, numutil::MatrixF* D) {
    const float th = tt * numutil::kHalfDegToRadShortF;
    const float t1 = std::tan(th);
    const float cot = 1.0f / t1;
    const float s = std::sin(th);
    const float inv_s2 = 1.0f / (s * s);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float xi = x[i];
        // The sign makes the correction odd in x: with asym1 = 0.1 at 2θ = 90°, offsets of −0.2
        // and +0.2 give 1.004 and 0.996.
        const float sg = xi < 0.0f ? -1.0f : 1.0f;
        A[i] = 1.0f - sg * p[0] * xi * xi / t1;
        if (D) {
            const int r = int(i);
            (*D)(r, 0) = sg * p[0] * xi * (xi * inv_s2 + k720OverPi * cot);
            (*D)(r, 1) = -2.0f * sg * p[0] * xi * cot;
            (*D)(r, 2) = 0.0f;
            (*D)(r, 3) = -xi * std::fabs(xi) * cot;
            (*D)(r, 4) = (*D)(r, 5) = (*D)(r, 6) = 0.0f;
        }
    }
}

void type2(std::span<float> A, std::span<const float> x, float tt, float H, const AsymParams& p,
           numutil::MatrixF* D) {
    const float th = tt * numutil::kHalfDegToRadShortF;
    const float t1 = std::tan(th);
    const float t2 = std::tan(tt * numutil::kDegToRadShort<float>);
    const float r1 = 1.0f / t1, r2 = 1.0f / t2;
    const float a = p[0] * r1 + p[1] * r2;
    const float b = p[2] * r1 + p[3] * r2;
    // θ-dependence through the tangents: d(1/tanθ)/dθ = −1/sin²θ,
    // d(1/tan2θ)/dθ = −2/sin²2θ.
    const float s1 = std::sin(th), s2 = std::sin(tt * numutil::kDegToRadShort<float>);
    const float dr1 = -1.0f / (s1 * s1), dr2 = -2.0f / (s2 * s2);
    const float da = p[0] * dr1 + p[1] * dr2;
    const float db = p[2] * dr1 + p[3] * dr2;
    const float invH = 1.0f / H;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float z = x[i] * invH;
        const float z2 = z * z;
        const float e = std::exp(-z2);
        A[i] = 1.0f + z * e * (2.0f * a + b * (8.0f * z2 - 12.0f));
        if (D) {
            const int r = int(i);
            const float fa = 2.0f * z * e;
            const float fb = (8.0f * z2 - 12.0f) * z * e;
            // g is ∂A/∂z. The chain rule gives g/H for x and −x·g/H² for H, while column 0 adds
            // the change of a and b with θ.
            const float g = 2.0f * e * (a * (1.0f - 2.0f * z2) - 2.0f * b * (4.0f * z2 * z2 - 12.0f * z2 + 3.0f));
            (*D)(r, 0) = fa * da + fb * db - numutil::k360OverPi<float> * g * invH;
            (*D)(r, 1) = g * invH;
            (*D)(r, 2) = -x[i] * g * invH * invH;
            (*D)(r, 3) = fa * r1;
            (*D)(r, 4) = fa * r2;
            (*D)(r, 5) = fb * r1;
            (*D)(r, 6) = fb * r2;
        }
    }
}

void type3(std::span<float> A, std::span<const float> x, float H, float m, const AsymParams& p,
           numutil::MatrixF* D) {
    // H and m must be positive. With m = 1 the divisor is 4, so H = 0.2 gives C = 0.01; at x = 0.1
    // q is 0.02 and A is 1 + 0.354·asym1.
    const float C = H * H / (4.0f * std::pow(2.0f, 1.0f / m) - 4.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float xi = x[i];
        const float q = xi * xi + C;
        const float q32 = q * std::sqrt(q);
        A[i] = 1.0f + p[0] * xi * xi * xi / q32;
        if (D) {
            const int r = int(i);
            const float q52 = q32 * q;
            // Differentiating x³/q^1.5 gives 3x²·(q − x²)/q^2.5, and q − x² is just C.
            const float dx = 3.0f * p[0] * C * xi * xi / q52;
            (*D)(r, 0) = -numutil::k360OverPi<float> * dx;
            (*D)(r, 1) = dx;
            // C grows as H²: ∂C/∂H = 2C/H.
            (*D)(r, 2) = -3.0f * p[0] * xi * xi * xi / q52 * C / H;
            (*D)(r, 3) = xi * xi * xi / q32;
        }
    }
}

}  // namespace

void profile_asymmetry(int type, std::span<float> corrections, std::span<const float> offsets, float two_theta,
                       float fwhm, const AsymParams& asym, std::optional<float> m, numutil::MatrixF* D) {
    if (type < 1 || type > 3) return;
    // type3 writes columns 0 to 3 only, so the others have to be zeroed here. This precedes the
    // empty check, so D is cleared even without offsets; types 1 and 2 fill seven columns
    // themselves and leave rows past the offsets untouched.
    if (type == 3 && D) std::fill(D->data.begin(), D->data.end(), 0.0f);
    if (offsets.empty()) return;
    switch (type) {
        case 1: type1(corrections, offsets, two_theta, asym, D); break;
        case 2: type2(corrections, offsets, two_theta, fwhm, asym, D); break;
        default: type3(corrections, offsets, fwhm, m.value_or(1.0f), asym, D); break;
    }
}

}  // namespace profile_function
