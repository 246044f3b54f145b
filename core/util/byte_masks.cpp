#include "core/util/byte_masks.hpp"

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMO_BYTE_MASKS_X86 1
#endif

namespace bytemasks {

Masks plain_masks(const char* p, std::size_t n, char end) {
    Masks m;
    for (std::size_t k = 0; k < n && k < 64; ++k) {
        const char c = p[k];
        const std::uint64_t bit = std::uint64_t(1) << k;
        if (c >= '0' && c <= '9') m.digits |= bit;
        if (c == '.') m.points |= bit;
        if (c == '-') m.minus |= bit;
        if (c == ' ' || c == '\t' || c == '\r') m.blanks |= bit;
        if (c == end) m.ends |= bit;
    }
    return m;
}

int detect_widest_bytes() {
    const numutil::CpuFeatures& cpu = numutil::cpu_features();
#if VELMO_BYTE_MASKS_X86
    const int widest = cpu.avx2 && cpu.bmi && cpu.bmi2 ? 32 : cpu.sse2 ? 16 : 0;
#elif VELMO_BYTE_MASKS_SSE2
    const int widest = cpu.sse2 ? 16 : 0;
#else
    const int widest = 0;
    (void)cpu;
#endif
    return std::min(widest, numutil::widest_vector_bytes());
}

#if VELMO_BYTE_MASKS_X86
namespace {

// The masks of the 32 bytes at p, all readable, with AVX2.
__attribute__((target("avx2"), always_inline)) inline Masks masks32(const char* p, char end) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i digit = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i blank = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
                                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
    Masks m;
    m.digits = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit)));
    m.points = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'))));
    m.minus = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'))));
    m.blanks = unsigned(_mm256_movemask_epi8(blank));
    m.ends = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(end))));
    return m;
}

// The builders' "%f," items: 1 to 7 digits, ".", six digits, ",".  Were
// the items of a list read one after the other, a list would be as slow as
// the chain from one item's bytes to where the next starts.  Instead the
// separators and digits of 64 bytes are found at once as bit masks; the
// items of such a block start after its set bits, so each is checked and
// read from its known start and length, none waiting for the one before,
// and the values, first kept as their whole numbers of millionths, are
// divided four or two at a time once the run ends.

// Per number of integer digits (1..7): the byte shuffle that puts those
// digits and the six decimals, the "." left out, at the end of 16 lanes,
// zeros before them.
struct FixedShuffles {
    alignas(16) signed char lanes[8][16];
    constexpr FixedShuffles() : lanes{} {
        for (int whole = 0; whole < 8; ++whole)
            for (int i = 0; i < 16; ++i) {
                const int digit = i - (16 - (whole + 6));
                lanes[whole][i] = digit < 0 ? -128 : static_cast<signed char>(digit < whole ? digit : digit + 1);
            }
    }
};
constexpr FixedShuffles kFixedShuffles;

// The digit values of the item whose 16 bytes, less '0', are `bytes` and
// whose integer part has `whole` digits, at the end of 16 lanes.
__attribute__((target("ssse3"), always_inline)) inline __m128i fixedLanes(__m128i bytes, int whole) {
    return _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kFixedShuffles.lanes[whole])));
}

// The 16 lanes of digit values as one whole number (below 10^13): pairs,
// fours, then the two halves of eight digits each.
__attribute__((target("ssse3"), always_inline)) inline std::int64_t fixedValue(__m128i digits) {
    const __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(digits, _mm_set1_epi16(0x010a)), _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    return std::int64_t((halves & 0xffffffffu) * 100000000u + (halves >> 32));
}

// The item at p, 16 bytes readable there: the whole number of its 7 + 6
// digits at most (its value times 10^6) and its length with the ","; false
// for an item of another form.
__attribute__((target("ssse3"))) bool fixedItem(const char* p, std::int64_t& m, int& length) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned dots = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const int whole = std::countr_zero(dots | 0x100u);  // the digits before the first "."
    if (whole == 0 || whole > 7 || p[whole + 7] != kFixedItemEnd) return false;
    const __m128i digits = fixedLanes(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), whole);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits)) != 0xffff) return false;
    m = fixedValue(digits);
    length = whole + 8;
    return true;
}

__attribute__((always_inline)) inline Masks blockMasks16(const char* p, char sep) {
    Masks masks = masks16(p, sep);
    add_masks(masks, masks16(p + 16, sep), 16);
    add_masks(masks, masks16(p + 32, sep), 32);
    add_masks(masks, masks16(p + 48, sep), 48);
    return masks;
}

__attribute__((target("avx2"), always_inline)) inline Masks blockMasks32(const char* p, char sep) {
    Masks masks = masks32(p, sep);
    add_masks(masks, masks32(p + 32, sep), 32);
    return masks;
}

// Whether the items of the block up to its last "," (at `last`) all have
// the form.  They have it exactly when every byte up to there is a digit, a
// "." or a ",", the "."s lie seven before the ","s and nowhere else, no
// two ","s are closer than nine bytes (the first at byte 8 at least), and
// no eight digits follow each other: then each item holds one ".", six
// digits after it and one to seven before.
inline bool fixedBlock(const Masks& masks, int last) {
    const std::uint64_t held = (std::uint64_t(2) << last) - 1;  // bits 0..last
    const std::uint64_t seps = masks.ends;
    std::uint64_t near = seps << 1;  // the 8 bits above each ","
    near |= near << 1;
    near |= near << 2;
    near |= near << 4;
    std::uint64_t eights = masks.digits & (masks.digits >> 1);  // bit i: bytes i..i+7 digits
    eights &= eights >> 2;
    eights &= eights >> 4;
    return (~(masks.digits | masks.points | seps) & held) == 0 && (masks.points & held) == seps >> 7 &&
           (seps & near) == 0 && std::countr_zero(seps) >= 8 && (eights & held) == 0;
}

// The value times 10^6 of the item at p whose integer part has `whole`
// digits, its bytes checked.
__attribute__((target("ssse3"), always_inline)) inline double fixedMillionths(const char* p, int whole) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return double(fixedValue(fixedLanes(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), whole)));
}

// A block: the masks of 64 bytes, and 16 readable at the start of every
// item whose "," lies in them (8 bytes at least before it).
constexpr std::ptrdiff_t kBlockReach = 64 + 8;

// values[0..n) divided by 10^6, each lane rounded as one division alone;
// `wide`: four at a time (AVX).
__attribute__((target("avx"))) void millionthsAvx(double* values, std::size_t n) {
    const __m256d million = _mm256_set1_pd(1e6);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(values + i, _mm256_div_pd(_mm256_loadu_pd(values + i), million));
    for (; i < n; ++i) values[i] /= 1e6;
}

void millionths(double* values, std::size_t n, bool wide) {
    if (wide) {
        millionthsAvx(values, n);
        return;
    }
    const __m128d million = _mm_set1_pd(1e6);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(values + i, _mm_div_pd(_mm_loadu_pd(values + i), million));
    for (; i < n; ++i) values[i] /= 1e6;
}

// The values times 10^6 of two items at a and b whose integer parts have
// wholeA and wholeB digits, their bytes checked: each item's lanes as in
// fixedValue, in one half of the vector each.
__attribute__((target("avx2"), always_inline)) inline __m128d fixedMillionthsPair(const char* a, int wholeA,
                                                                                  const char* b, int wholeB) {
    auto half = [](const void* q) { return _mm_loadu_si128(static_cast<const __m128i*>(q)); };
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(half(a)), half(b), 1);
    const __m256i lanes = _mm256_inserti128_si256(_mm256_castsi128_si256(half(kFixedShuffles.lanes[wholeA])),
                                                  half(kFixedShuffles.lanes[wholeB]), 1);
    const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(bytes, _mm256_set1_epi8('0')), lanes);
    const __m256i fours =
        _mm256_madd_epi16(_mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010a)), _mm256_set1_epi32(0x00010064));
    // Per half the first eight digits and the last eight, twice.
    const __m256i eights = _mm256_madd_epi16(_mm256_packs_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    const __m128i firstsThenLasts =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(eights, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
    // Below 10^13: exact as doubles, and so are the product and the sum.
    const __m128d firsts = _mm_cvtepi32_pd(firstsThenLasts);
    const __m128d lasts = _mm_cvtepi32_pd(_mm_unpackhi_epi64(firstsThenLasts, firstsThenLasts));
    return _mm_add_pd(_mm_mul_pd(firsts, _mm_set1_pd(1e8)), lasts);
}

// "%f," items at p, their values times 10^6 written at w (one more may be
// written after the last), while whole blocks of them are left and w has
// not passed `full`; p after the last item read.
__attribute__((target("ssse3"))) double* fixedBlocks16(const char*& p, const char* end, double* w, const double* full) {
    while (end - p >= kBlockReach && w <= full) {
        const Masks masks = blockMasks16(p, kFixedItemEnd);
        const int last = 63 - std::countl_zero(masks.ends);
        if (last < 0 || !fixedBlock(masks, last)) break;
        int start = 0;
        for (std::uint64_t seps = masks.ends; seps != 0; seps &= seps - 1) {
            const int at = std::countr_zero(seps);
            *w++ = fixedMillionths(p + start, at - start - 7);
            start = at + 1;
        }
        p += last + 1;
    }
    return w;
}

// The same with 32-byte vectors, two items at a time.
__attribute__((target("avx2,bmi,bmi2"))) double* fixedBlocks32(const char*& p, const char* end, double* w,
                                                               const double* full) {
    while (end - p >= kBlockReach && w <= full) {
        const Masks masks = blockMasks32(p, kFixedItemEnd);
        const int last = 63 - std::countl_zero(masks.ends);
        if (last < 0 || !fixedBlock(masks, last)) break;
        int start = 0;
        for (std::uint64_t seps = masks.ends; seps != 0;) {
            const int first = std::countr_zero(seps);
            seps &= seps - 1;
            const int second = std::countr_zero(seps);  // 64 when the block has no more
            seps &= seps - 1;
            // Without a second item the lanes read stay within the block's
            // reach; their value is written but not kept.
            const int next = std::min(first + 1, int(kBlockReach) - 16);
            _mm_storeu_pd(w, fixedMillionthsPair(p + start, first - start - 7, p + next, (second - next - 7) & 7));
            w += second < 64 ? 2 : 1;
            start = second + 1;
        }
        p += last + 1;
    }
    return w;
}

// Reads "%f," items at p into `out` while 16 bytes are left at p; stops at
// the first item of another form, p at its start.  Whole blocks, after a
// first item alone (all a list of another form costs); the items after the
// last block (or from a block that holds another form on) one at a time.
// The values are gathered in runs, each divided by 10^6 at once.
__attribute__((target("ssse3"), always_inline)) inline void fixedItems(const char*& p, const char* end,
                                                                      std::vector<double>& out, bool wide) {
    constexpr int kRun = 128, kBlockItems = 8;  // a block: 7 items at most, and the one more written
    double run[kRun];
    std::int64_t m = 0;
    int length = 0;
    if (end - p < 16 || !fixedItem(p, m, length)) return;
    run[0] = double(m);
    p += length;
    for (double* w = run + 1;; w = run) {
        const double* full = run + kRun - kBlockItems;
        w = wide ? fixedBlocks32(p, end, w, full) : fixedBlocks16(p, end, w, full);
        while (w < run + kRun && end - p >= 16 && fixedItem(p, m, length)) {
            *w++ = double(m);
            p += length;
        }
        const auto n = std::size_t(w - run);
        millionths(run, n, wide);
        out.insert(out.end(), run, w);
        if (w < full) break;  // not for want of room
    }
}

// The 32 or 64 bytes at p with AVX2, for vector_masks.
__attribute__((target("avx2"))) Masks avx2Masks(const char* p, int bytes, char end) {
    return bytes >= 64 ? blockMasks32(p, end) : masks32(p, end);
}

}  // namespace

Masks vector_masks(const char* p, int bytes, char end) {
    const int width = usable_bytes();
    if (width >= 32 && bytes >= 32) return avx2Masks(p, bytes, end);
    if (width >= 16 && bytes >= 16) {
        if (bytes >= 64) return blockMasks16(p, end);
        Masks masks = masks16(p, end);
        if (bytes >= 32) add_masks(masks, masks16(p + 16, end), 16);
        return masks;
    }
    return plain_masks(p, std::size_t(bytes), end);
}

__attribute__((target("ssse3"))) void read_fixed_run(const char*& p, const char* end, std::vector<double>& out,
                                                  bool wide) {
    fixedItems(p, end, out, wide);
}
#else
Masks vector_masks(const char* p, int bytes, char end) { return plain_masks(p, std::size_t(bytes), end); }

void read_fixed_run(const char*&, const char*, std::vector<double>&, bool) {}
#endif

}  // namespace bytemasks
