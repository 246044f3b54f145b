// Sine, cosine and exponential of four single-precision numbers at a time
// (the compiler's vector extension: SSE2 on x86-64, NEON on ARM), for the
// structure-factor kernel, which evaluates millions of them per card.
// No calls, no branches, no tables; the scalar forms run the same code on
// one lane.  The same code takes vectors of 8 or 16 floats (f8, f16) for
// the kernel's wider forms: each lane goes through the same operations in
// the same order, so every lane's result is the same to the last bit
// whatever the width.
//
// sincos_reduced takes angles of at most a few turns in magnitude (the
// kernel's lie in [-π, π]) and is within 1.5e-7 of the exact values;
// exp_neg is within 2 ulp of exp(-x) for results in the normal range,
// 0 below it, +inf above the largest float.  Both keep NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/numerics/float_lanes.hpp"

namespace vecmath {

using numutil::f4;
using numutil::i4;
using numutil::u4;
using f8 = float __attribute__((vector_size(32)));
using i8 = std::int32_t __attribute__((vector_size(32)));
using u8 = std::uint32_t __attribute__((vector_size(32)));
using f16 = float __attribute__((vector_size(64)));
using i16 = std::int32_t __attribute__((vector_size(64)));
using u16 = std::uint32_t __attribute__((vector_size(64)));

// The integer vectors of a float vector's width.
template <class F> struct lanes_of;
template <> struct lanes_of<f4> {
    using i = i4;
    using u = u4;
};
template <> struct lanes_of<f8> {
    using i = i8;
    using u = u8;
};
template <> struct lanes_of<f16> {
    using i = i16;
    using u = u16;
};
template <class F> inline constexpr std::size_t lane_count = sizeof(F) / sizeof(float);

// The generic forms are always inlined: the wide ones are only called from
// functions compiled for the wider instructions, and inlined there they
// are compiled for them too.
// (A wide vector passed by value would change the calling convention of a
// function not compiled for it, which GCC notes with -Wpsabi; these never
// stay calls, and the file that instantiates the wide forms turns the note
// off.)
#define VELMO_VECMATH_INLINE [[gnu::always_inline]] inline

template <class F> VELMO_VECMATH_INLINE F load_as(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class F> VELMO_VECMATH_INLINE void store_as(float* p, const F& v) { std::memcpy(p, &v, sizeof v); }
template <class F> VELMO_VECMATH_INLINE F splat_as(float x) {
    F v;
    for (std::size_t k = 0; k < lane_count<F>; ++k) v[k] = x;
    return v;
}

inline f4 load(const float* p) { return load_as<f4>(p); }
inline void store(float* p, f4 v) { store_as<f4>(p, v); }
inline f4 splat(float x) { return f4{x, x, x, x}; }

// The lanes of v read as a vector type of the same size, bit for bit: the
// vector extension's own cast reinterprets, it does not convert.  (Not
// std::bit_cast, which the sanitizers take apart into loads from memory
// for the wider vectors.)
template <class To, class From> VELMO_VECMATH_INLINE To bits_as(From v) {
    static_assert(sizeof(To) == sizeof(From));
    return (To)v;
}

// x rounded to the nearest whole number, halves to even, for |x| < 2^22
// (the default rounding mode does the work); larger |x| are not rounded.
template <class F> VELMO_VECMATH_INLINE F round_small(F x) {
    constexpr float kShift = 12582912.0f;  // 1.5 · 2^23
    return (x + kShift) - kShift;
}
inline float round_small(float x) { return round_small(splat(x))[0]; }

// Whole numbers held in floats as integers; NaN becomes 0.
template <class F> VELMO_VECMATH_INLINE typename lanes_of<F>::i to_int(F whole) {
    return __builtin_convertvector(whole == whole ? whole : F{}, typename lanes_of<F>::i);
}

template <class F> VELMO_VECMATH_INLINE void sincos_reduced(F phi, F& s, F& c) {
    using I = typename lanes_of<F>::i;
    using U = typename lanes_of<F>::u;
    // Quarter turns q, then the remainder r = phi − q·π/2 in three parts
    // (the leading ones exact in float for the small q met here).
    const F qf = round_small(phi * 0.63661977f);
    const F r = ((phi - qf * 1.5703125f) - qf * 4.83751297e-4f) - qf * 7.54978995e-8f;
    const F z = r * r;
    const F sr = r + r * z * ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f);
    const F cr =
        1.0f - 0.5f * z + z * z * ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f);
    const I q = to_int(qf);
    const I swap = (q & 1) != 0;
    const F s0 = swap ? cr : sr;
    const F c0 = swap ? sr : cr;
    // sin changes sign in quadrants 2 and 3, cos in quadrants 1 and 2.
    const U sign_s = bits_as<U>(q & 2) << 30;
    const U sign_c = bits_as<U>((q + 1) & 2) << 30;
    s = bits_as<F>(bits_as<U>(s0) ^ sign_s);
    c = bits_as<F>(bits_as<U>(c0) ^ sign_c);
}
inline void sincos_reduced(float phi, float& s, float& c) {
    f4 sv, cv;
    sincos_reduced(splat(phi), sv, cv);
    s = sv[0];
    c = cv[0];
}

// exp(-x).
template <class F> VELMO_VECMATH_INLINE F exp_neg(F x) {
    using U = typename lanes_of<F>::u;
    constexpr float kLow = -87.33654f, kHigh = 88.72283f;
    const F y = -x;
    F v = y < kLow ? splat_as<F>(kLow) : y;
    v = v > kHigh ? splat_as<F>(kHigh) : v;
    const F nf = round_small(v * 1.44269504f);
    const F r = (v - nf * 0.693359375f) + nf * 2.12194440e-4f;
    const F z = r * r;
    const F p = ((((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r +
                    1.6666665459e-1f) *
                       r +
                   5.0000001201e-1f) *
                      z +
                  r) +
                 1.0f;
    // 2^n in two factors: n reaches 128 at the top of the range.
    const auto n = to_int(nf);
    const auto n1 = n >> 1, n2 = n - n1;
    const F s1 = bits_as<F>(bits_as<U>(n1 + 127) << 23);
    const F s2 = bits_as<F>(bits_as<U>(n2 + 127) << 23);
    F e = p * s1 * s2;
    e = y < kLow ? F{} : e;
    e = y > kHigh ? splat_as<F>(std::numeric_limits<float>::infinity()) : e;
    return y == y ? e : y;
}
inline float exp_neg(float x) { return exp_neg(splat(x))[0]; }

#undef VELMO_VECMATH_INLINE

}  // namespace vecmath
