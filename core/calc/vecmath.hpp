// Sine, cosine and exponential of four single-precision numbers at a time
// (the compiler's vector extension: SSE2 on x86-64, NEON on ARM), for the
// structure-factor kernel, which evaluates millions of them per card.
// No calls, no branches, no tables; the scalar forms run the same code on
// one lane.
//
// sincos_reduced takes angles of at most a few turns in magnitude (the
// kernel's lie in [-π, π]) and is within 1.5e-7 of the exact values;
// exp_neg is within 2 ulp of exp(-x) for results in the normal range,
// 0 below it, +inf above the largest float.  Both keep NaN.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vecmath {

using f4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));
using u4 = std::uint32_t __attribute__((vector_size(16)));

inline f4 load(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, f4 v) { std::memcpy(p, &v, sizeof v); }
inline f4 splat(float x) { return f4{x, x, x, x}; }

// x rounded to the nearest whole number, halves to even, for |x| < 2^22
// (the default rounding mode does the work); larger |x| are not rounded.
inline f4 round_small(f4 x) {
    constexpr float kShift = 12582912.0f;  // 1.5 · 2^23
    return (x + kShift) - kShift;
}
inline float round_small(float x) { return round_small(splat(x))[0]; }

// Whole numbers held in floats as integers; NaN becomes 0.
inline i4 to_int(f4 whole) { return __builtin_convertvector(whole == whole ? whole : f4{}, i4); }

inline void sincos_reduced(f4 phi, f4& s, f4& c) {
    // Quarter turns q, then the remainder r = phi − q·π/2 in three parts
    // (the leading ones exact in float for the small q met here).
    const f4 qf = round_small(phi * 0.63661977f);
    const f4 r = ((phi - qf * 1.5703125f) - qf * 4.83751297e-4f) - qf * 7.54978995e-8f;
    const f4 z = r * r;
    const f4 sr = r + r * z * ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f);
    const f4 cr =
        1.0f - 0.5f * z + z * z * ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f);
    const i4 q = to_int(qf);
    const i4 swap = (q & 1) != 0;
    const f4 s0 = swap ? cr : sr;
    const f4 c0 = swap ? sr : cr;
    // sin changes sign in quadrants 2 and 3, cos in quadrants 1 and 2.
    const u4 sign_s = std::bit_cast<u4>(q & 2) << 30;
    const u4 sign_c = std::bit_cast<u4>((q + 1) & 2) << 30;
    s = std::bit_cast<f4>(std::bit_cast<u4>(s0) ^ sign_s);
    c = std::bit_cast<f4>(std::bit_cast<u4>(c0) ^ sign_c);
}
inline void sincos_reduced(float phi, float& s, float& c) {
    f4 sv, cv;
    sincos_reduced(splat(phi), sv, cv);
    s = sv[0];
    c = cv[0];
}

// exp(-x).
inline f4 exp_neg(f4 x) {
    constexpr float kLow = -87.33654f, kHigh = 88.72283f;
    const f4 y = -x;
    f4 v = y < kLow ? splat(kLow) : y;
    v = v > kHigh ? splat(kHigh) : v;
    const f4 nf = round_small(v * 1.44269504f);
    const f4 r = (v - nf * 0.693359375f) + nf * 2.12194440e-4f;
    const f4 z = r * r;
    const f4 p = ((((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r +
                    1.6666665459e-1f) *
                       r +
                   5.0000001201e-1f) *
                      z +
                  r) +
                 1.0f;
    // 2^n in two factors: n reaches 128 at the top of the range.
    const i4 n = to_int(nf);
    const i4 n1 = n >> 1, n2 = n - n1;
    const f4 s1 = std::bit_cast<f4>(std::bit_cast<u4>(n1 + 127) << 23);
    const f4 s2 = std::bit_cast<f4>(std::bit_cast<u4>(n2 + 127) << 23);
    f4 e = p * s1 * s2;
    e = y < kLow ? f4{} : e;
    e = y > kHigh ? splat(std::bit_cast<float>(0x7f800000u)) : e;
    return y == y ? e : y;
}
inline float exp_neg(float x) { return exp_neg(splat(x))[0]; }

}  // namespace vecmath
