// Reading decimals from the classes of many bytes at once: the digits,
// points, minus signs, blanks and the byte that ends an item or a row of a
// block of text as bit masks (bit k for byte k), and the width switch that
// says which vectors make them.  The text rows' short rows and the stored
// lists' "%f," items are both read this way.
//
// Widths, in bytes: 32 with AVX2 (and BMI1 and BMI2, which the block
// readings use), 16 with SSE2 (the fixed decimals' shuffles want SSSE3),
// 0 where the processor has neither or the limit forbids them: then each
// caller reads its bytes one by one as it always can.  plain_masks() is
// the reference every vector form equals bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/numerics/cpu_features.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELMO_BYTE_MASKS_SSE2 1
#endif

namespace bytemasks {

/// Bit k: byte k of the block is of the class.
struct Masks {
    std::uint64_t digits = 0;  // '0' .. '9'
    std::uint64_t points = 0;  // '.'
    std::uint64_t minus = 0;   // '-'
    std::uint64_t blanks = 0;  // space, tab, carriage return
    std::uint64_t ends = 0;    // the caller's end byte (a line feed, a list's separator)
};

/// The masks of the `n` bytes at p (at most 64), one by one.
Masks plain_masks(const char* p, std::size_t n, char end);

/// The widest vectors these readings may use in this process (32, 16 or 0):
/// the processor's (numutil::cpu_features) under the core's ceiling.
int detect_widest_bytes();
inline int widest_bytes() {
    static const int widest = detect_widest_bytes();
    return widest;
}
/// The width the readings use now: the widest within the core's vector
/// width (numutil::vector_bytes, which tests and benchmarks narrow through
/// numutil::limit_vector_bytes to reach every reading).
inline int usable_bytes() { return std::min(widest_bytes(), numutil::vector_bytes()); }

#if VELMO_BYTE_MASKS_SSE2
/// The masks of the 16 bytes at p, all readable, with SSE2.
inline Masks masks16(const char* p, char end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto bits = [](__m128i m) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))); };
    const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));  // 0..9 for a digit, as unsigned bytes
    Masks m;
    m.digits = bits(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit));
    m.points = bits(is('.'));
    m.minus = bits(is('-'));
    m.blanks = bits(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), is('\r')));
    m.ends = bits(is(end));
    return m;
}
#endif

/// Masks of a later part of a block put in place, `at` bytes on.
inline void add_masks(Masks& block, const Masks& part, int at) {
    block.digits |= part.digits << at;
    block.points |= part.points << at;
    block.minus |= part.minus << at;
    block.blanks |= part.blanks << at;
    block.ends |= part.ends << at;
}

/// The masks of the `bytes` (16, 32 or 64; fewer are read one by one) bytes
/// at p, all readable, in the form the readings use at the usable width.
Masks vector_masks(const char* p, int bytes, char end);

/// The width the fixed items below are read with now: usable_bytes(), 0
/// where the processor lacks SSSE3, which their shuffles want.
inline int fixed_items_width() { return numutil::cpu_features().ssse3 ? usable_bytes() : 0; }

/// What ends each item of the stored lists read below.
inline constexpr char kFixedItemEnd = ',';

/// read_fixed_items() with `wide` (32-byte) vectors or 16-byte ones.
void read_fixed_run(const char*& p, const char* end, std::vector<double>& out, bool wide);

/// The builders' "%f," items of a stored list: 1 to 7 digits, ".", six
/// digits, kFixedItemEnd.  Reads them at p into `out` (appended)
/// while 16 bytes are left at p, many at a time from the masks of 64-byte
/// blocks, each value as from_chars reads its item; stops at the first
/// item of another form, p at its start.  `width` is fixed_items_width(),
/// taken once for a list; nothing is read where it is 0.
inline void read_fixed_items(const char*& p, const char* end, std::vector<double>& out, int width) {
    if (width >= 16 && end - p >= 16) read_fixed_run(p, end, out, width >= 32);
}

}  // namespace bytemasks
