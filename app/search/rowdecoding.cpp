#include "app/search/rowdecoding.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/listformat.hpp"
#include "core/util/charclass.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMO_FIXED_DECIMALS_SSSE3 1
#endif

namespace {

// The stored lists' form is the builders' (listformat): what ends an item,
// and the decimals that the fast readings below take at once.
constexpr char kSep = listformat::kSeparator;
static_assert(listformat::kDecimals == 6, "sixDecimals and FixedItems read six decimals at once");

// The widest vectors, in bytes, that the list readings may use.
std::atomic<int> vectorLimit{32};

char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }
QString itemText(const QChar* p, qsizetype n) { return QString(p, n); }
QString itemText(const char* p, qsizetype n) { return QString::fromLatin1(p, n); }

bool shortDecimal(const char* a, const char* b, double& v);

// A plain decimal ("-"? digits with at most one "."), the form the builders
// write: read as from_chars reads it (15 digits at most exactly without
// it), which rounds as QString::toDouble does.  Anything else is left to
// QString::toDouble.
template <typename Char>
bool plainDecimal(const Char* p, qsizetype n, double& v) {
    char buf[48];
    if (n == 0 || n >= qsizetype(sizeof buf)) return false;
    int digits = 0, points = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unit(p[i]);
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u'.') ++points;
        else if (!(c == u'-' && i == 0)) return false;
        buf[i] = char(c);
    }
    if (digits == 0 || points > 1) return false;
    if (shortDecimal(buf, buf + n, v)) return true;
    const auto [ptr, ec] = std::from_chars(buf, buf + n, v);
    return ec == std::errc() && ptr == buf + n;
}

// One line of table top: the first min(n, maximum) non-empty items of the
// comma-separated dval, each that parses; `out` is reused between rows.
// Text as UTF-16 or as ASCII bytes.
template <typename Char>
void parseStrongestInto(const Char* p, const Char* end, int n, int maximum, QList<double>& out) {
    out.clear();
    int take = std::min(std::max(n, 0), maximum);
    for (bool last = false; take > 0 && !last;) {
        const Char* comma = std::find(p, end, Char(kSep));
        const qsizetype len = comma - p;
        const Char* item = p;
        last = comma == end;
        if (!last) p = comma + 1;
        if (len == 0) continue;
        --take;
        double v = 0;
        if (plainDecimal(item, len, v)) {
            out.append(v);
            continue;
        }
        bool ok = false;
        v = itemText(item, len).trimmed().toDouble(&ok);
        if (ok) out.append(v);
    }
}

// "-"? digits with at most one ".", 15 digits at most (the builders' "%f"):
// the digits as an integer m < 2^53 and m / 10^k are both exact inputs of
// one correctly rounded division, so the value equals from_chars'.
bool shortDecimal(const char* a, const char* b, double& v) {
    static constexpr double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = a < b && *a == '-';
    if (negative) ++a;
    std::int64_t m = 0;
    int digits = 0, fraction = -1;
    for (; a < b; ++a) {
        if (charclass::is_digit(*a)) {
            if (++digits > 15) return false;
            m = m * 10 + (*a - '0');
            if (fraction >= 0) ++fraction;
        } else if (*a == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    v = double(m) / tens[std::max(fraction, 0)];
    if (negative) v = -v;
    return true;
}

// One item of a number list: blanks around it dropped, an optional "+",
// then a finite number in the C locale filling the whole item.
bool numberItem(const char* a, const char* b, double& v) {
    while (a < b && charclass::is_space(*a)) ++a;
    while (b > a && charclass::is_space(b[-1])) --b;
    if (a == b) return false;
    if (*a == '+') ++a;
    if (shortDecimal(a, b, v)) return true;
    const auto [ptr, ec] = std::from_chars(a, b, v);
    return ec == std::errc() && ptr == b && std::isfinite(v);
}

// The same for text as the SQL layer hands it over (UTF-16): an item with a
// character beyond ASCII never parses, as its UTF-8 bytes would not.
bool numberItem(const QChar* a, const QChar* b, double& v) {
    char small[64];
    std::string large;
    const qsizetype n = b - a;
    char* buf = small;
    if (n > qsizetype(sizeof small)) {
        large.resize(size_t(n));
        buf = large.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = a[i].unicode();
        if (c > 0x7f) return false;
        buf[i] = char(c);
    }
    return numberItem(buf, buf + n, v);
}

template <typename Char, typename Out>
void decodeNumbers(const Char* p, const Char* end, Out& out) {
    while (p < end) {
        const Char* itemEnd = std::find(p, end, Char(kSep));
        double v = 0;
        if (numberItem(p, itemEnd, v)) out.push_back(v);
        if (itemEnd == end) break;
        p = itemEnd + 1;
    }
}

// Six decimal digits at q followed by ",", the fraction the builders' "%f"
// writes, read eight bytes at a time into `six`; false for anything else
// (or fewer than eight bytes left).
bool sixDecimals(const char* q, const char* end, std::uint64_t& six) {
    if (end - q < 8) return false;
    std::uint64_t w = 0;
    std::memcpy(&w, q, sizeof w);  // q[0] in the lowest byte
    if (((w >> 48) & 0xff) != kSep) return false;
    constexpr std::uint64_t low6 = 0x0000ffffffffffffull, high = 0x0000f0f0f0f0f0f0ull, zeros = 0x0000303030303030ull;
    const std::uint64_t digits = w & low6;
    // Each byte 0x30..0x39: high nibble 3, and still 3 after adding 6.
    if ((digits & high) != zeros || ((digits + 0x0000060606060606ull) & high) != zeros) return false;
    // "00" and the six digits as eight, then pairs, fours and all eight.
    std::uint64_t v = (digits << 16) | 0x3030u;
    v -= 0x3030303030303030ull;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000ff000000ffull) * 0x000f424000000064ull) +
         (((v >> 16) & 0x000000ff000000ffull) * 0x0000271000000001ull)) >> 32;
    six = v;
    return true;
}

#if VELMO_FIXED_DECIMALS_SSSE3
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
    if (whole == 0 || whole > 7 || p[whole + 7] != kSep) return false;
    const __m128i digits = fixedLanes(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), whole);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits)) != 0xffff) return false;
    m = fixedValue(digits);
    length = whole + 8;
    return true;
}

// Bit i: byte i of the 64 at p is the separator, a "." or a digit.
struct BlockMasks {
    std::uint64_t seps = 0, dots = 0, digits = 0;
};

// The masks of 16 or 32 bytes at p, to be put in place in a block's.
__attribute__((target("ssse3"), always_inline)) inline BlockMasks chunkMasks16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return {unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kSep)))),
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))),
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)))};
}

__attribute__((target("avx2"), always_inline)) inline BlockMasks chunkMasks32(const char* p) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i values = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    return {unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kSep)))),
            unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')))),
            unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(values, _mm256_set1_epi8(9)), values)))};
}

inline void addChunk(BlockMasks& masks, const BlockMasks& chunk, int at) {
    masks.seps |= chunk.seps << at;
    masks.dots |= chunk.dots << at;
    masks.digits |= chunk.digits << at;
}

__attribute__((target("ssse3"), always_inline)) inline BlockMasks blockMasks16(const char* p) {
    BlockMasks masks = chunkMasks16(p);
    addChunk(masks, chunkMasks16(p + 16), 16);
    addChunk(masks, chunkMasks16(p + 32), 32);
    addChunk(masks, chunkMasks16(p + 48), 48);
    return masks;
}

__attribute__((target("avx2"), always_inline)) inline BlockMasks blockMasks32(const char* p) {
    BlockMasks masks = chunkMasks32(p);
    addChunk(masks, chunkMasks32(p + 32), 32);
    return masks;
}

// Whether the items of the block up to its last "," (at `last`) all have
// the form.  They have it exactly when every byte up to there is a digit, a
// "." or a ",", the "."s lie seven before the ","s and nowhere else, no
// two ","s are closer than nine bytes (the first at byte 8 at least), and
// no eight digits follow each other: then each item holds one ".", six
// digits after it and one to seven before.
inline bool fixedBlock(const BlockMasks& masks, int last) {
    const std::uint64_t held = (std::uint64_t(2) << last) - 1;  // bits 0..last
    const std::uint64_t seps = masks.seps;
    std::uint64_t near = seps << 1;  // the 8 bits above each ","
    near |= near << 1;
    near |= near << 2;
    near |= near << 4;
    std::uint64_t eights = masks.digits & (masks.digits >> 1);  // bit i: bytes i..i+7 digits
    eights &= eights >> 2;
    eights &= eights >> 4;
    return (~(masks.digits | masks.dots | seps) & held) == 0 && (masks.dots & held) == seps >> 7 &&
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
        const BlockMasks masks = blockMasks16(p);
        const int last = 63 - std::countl_zero(masks.seps);
        if (last < 0 || !fixedBlock(masks, last)) break;
        int start = 0;
        for (std::uint64_t seps = masks.seps; seps != 0; seps &= seps - 1) {
            const int sep = std::countr_zero(seps);
            *w++ = fixedMillionths(p + start, sep - start - 7);
            start = sep + 1;
        }
        p += last + 1;
    }
    return w;
}

// The same with 32-byte vectors, two items at a time.
__attribute__((target("avx2,bmi,bmi2"))) double* fixedBlocks32(const char*& p, const char* end, double* w,
                                                               const double* full) {
    while (end - p >= kBlockReach && w <= full) {
        const BlockMasks masks = blockMasks32(p);
        const int last = 63 - std::countl_zero(masks.seps);
        if (last < 0 || !fixedBlock(masks, last)) break;
        int start = 0;
        for (std::uint64_t seps = masks.seps; seps != 0;) {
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
__attribute__((target("ssse3"))) void fixedItems(const char*& p, const char* end, std::vector<double>& out) {
    static const bool avx2 =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    const bool wide = avx2 && vectorLimit.load(std::memory_order_relaxed) >= 32;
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

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// The list in one pass while it keeps the builders' plain form; an item of
// any other form is read by numberItem as decodeNumbers reads it.  False
// (out then holds a part) at a byte beyond ASCII, which only the text's
// own conversion reads right.
bool plainNumbers(const char* p, const char* end, std::vector<double>& out) {
    static constexpr double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
#if VELMO_FIXED_DECIMALS_SSSE3
    const bool fixed = hasSsse3() && vectorLimit.load(std::memory_order_relaxed) >= 16;
#endif
    while (p < end) {
#if VELMO_FIXED_DECIMALS_SSSE3
        if (fixed) {
            fixedItems(p, end, out);
            if (p == end) break;
        }
#endif
        const char* item = p;
        const bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t m = 0;
        auto digitsTo = [&] {
            const char* from = p;
            for (unsigned digit; p < end && (digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0')) <= 9; ++p)
                m = m * 10 + digit;
            return int(p - from);
        };
        int digits = digitsTo(), fraction = 0;
        if (p < end && *p == '.') {
            ++p;
            std::uint64_t six = 0;
            if (digits <= 9 && sixDecimals(p, end, six)) {
                // The same digits as one by one, so the same m and value.
                m = m * 1000000 + six;
                p += 6;
                fraction = 6;
            } else {
                fraction = digitsTo();
            }
            digits += fraction;
        }
        if ((p == end || *p == kSep) && digits > 0 && digits <= 15) {
            // As shortDecimal: m < 2^53 and 10^k exact, one rounding.
            const double v = double(std::int64_t(m)) / tens[fraction];
            out.push_back(negative ? -v : v);
        } else {
            const char* itemEnd = std::find(p, end, kSep);
            for (const char* c = item; c < itemEnd; ++c)
                if (charclass::is_high(*c)) return false;
            double v = 0;
            if (numberItem(item, itemEnd, v)) out.push_back(v);
            p = itemEnd;
        }
        if (p == end) break;
        ++p;  // the ","
    }
    return true;
}

bool asciiOnly(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (charclass::is_high(p[i])) return false;
    return true;
}

}  // namespace

QList<double> parseStrongestDValues(const QString& dval, int n, int maximum) {
    QList<double> out;
    parseStrongestInto(dval.constData(), dval.constData() + dval.size(), n, maximum, out);
    return out;
}

QList<double> decodeNumberList(const QByteArray& bytes) {
    // Parsed from the bytes with "." as separator whatever the locale.
    QList<double> out;
    decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    return out;
}

QList<int> decodeIntList(const QString& text) {
    QList<int> out;
    for (const QString& item : text.split(QChar(kSep), Qt::SkipEmptyParts)) out.append(item.trimmed().toInt());
    return out;
}

namespace rowdecode {

void strongestOfRow(const SqliteRows& row, QList<double>& out) {
    int nBytes = 0, dvalBytes = 0;
    const char* nText = row.text(1, nBytes);
    const int n = (nText && nBytes == 1 && charclass::is_digit(nText[0])) ? nText[0] - '0' : row.value(1).toInt();
    const char* dval = row.text(2, dvalBytes);
    if (dval && asciiOnly(dval, dvalBytes)) {
        parseStrongestInto(dval, dval + dvalBytes, n, 3, out);
    } else {
        const QString text = row.value(2).toString();
        parseStrongestInto(text.constData(), text.constData() + text.size(), n, 3, out);
    }
}

namespace {

// The column read again from its start when its one-pass reading met a
// byte beyond ASCII (or it is not stored as text): ASCII text from its
// bytes, anything else as the SQL layer returns it (text, or bytes for a
// true BLOB).
void numberColumnAgain(const SqliteRows& row, int column, const char* text, int bytes, std::vector<double>& out) {
    out.clear();
    if (text && asciiOnly(text, bytes)) {
        decodeNumbers(text, text + bytes, out);
        return;
    }
    const QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QString) {
        const QString asText = value.toString();
        decodeNumbers(asText.constData(), asText.constData() + asText.size(), out);
    } else {
        const QByteArray blob = value.toByteArray();
        decodeNumbers(blob.constData(), blob.constData() + blob.size(), out);
    }
}

// Two lists of ASCII bytes, each read as numberBytes reads it; false for a
// list (and its out then holds a part) that only its text's own conversion
// reads right.
void plainNumberPair(const char* a, int na, std::vector<double>& outA, bool& doneA, const char* b, int nb,
                     std::vector<double>& outB, bool& doneB) {
    outA.clear();
    outB.clear();
    doneA = plainNumbers(a, a + na, outA);
    doneB = plainNumbers(b, b + nb, outB);
}

}  // namespace

void numberColumn(const SqliteRows& row, int column, std::vector<double>& out) {
    out.clear();
    int bytes = 0;
    const char* text = row.text(column, bytes);
    if (!text || !plainNumbers(text, text + bytes, out)) numberColumnAgain(row, column, text, bytes, out);
}

void numberColumns(const SqliteRows& row, int a, std::vector<double>& outA, int b, std::vector<double>& outB) {
    int na = 0, nb = 0;
    // Both in place: a column's text stays where it is until the next step.
    const char* textA = row.text(a, na);
    const char* textB = row.text(b, nb);
    if (!textA || !textB) {
        numberColumn(row, a, outA);
        numberColumn(row, b, outB);
        return;
    }
    bool doneA = false, doneB = false;
    plainNumberPair(textA, na, outA, doneA, textB, nb, outB, doneB);
    if (!doneA) numberColumnAgain(row, a, textA, na, outA);
    if (!doneB) numberColumnAgain(row, b, textB, nb, outB);
}

int limitVectorBytes(int bytes) { return vectorLimit.exchange(bytes); }

void ColumnCopy::copyFrom(const SqliteRows& row, int column) {
    int bytes = 0;
    const char* text = row.text(column, bytes);
    ascii_ = text && asciiOnly(text, bytes);
    if (ascii_) {
        bytes_.assign(text, size_t(bytes));
        value_.clear();
    } else {
        bytes_.clear();
        value_ = row.value(column);
    }
}

QString ColumnCopy::toString() const {
    // ASCII reads the same as the SQL layer's UTF-16 text.
    return ascii_ ? QString::fromLatin1(bytes_.data(), qsizetype(bytes_.size())) : value_.toString();
}

void numberBytes(const char* p, int n, std::vector<double>& out) {
    out.clear();
    if (plainNumbers(p, p + n, out)) return;
    out.clear();
    decodeNumbers(p, p + n, out);
}

void numberBytes(const char* a, int na, std::vector<double>& outA, const char* b, int nb, std::vector<double>& outB) {
    bool doneA = false, doneB = false;
    plainNumberPair(a, na, outA, doneA, b, nb, outB, doneB);
    if (!doneA) numberBytes(a, na, outA);
    if (!doneB) numberBytes(b, nb, outB);
}

void numberColumns(const ColumnCopy& a, std::vector<double>& outA, const ColumnCopy& b, std::vector<double>& outB) {
    if (!a.ascii_ || !b.ascii_) {
        a.numbers(outA);
        b.numbers(outB);
        return;
    }
    numberBytes(a.bytes_.data(), int(a.bytes_.size()), outA, b.bytes_.data(), int(b.bytes_.size()), outB);
}

void ColumnCopy::numbers(std::vector<double>& out) const {
    out.clear();
    if (ascii_) {
        numberBytes(bytes_.data(), int(bytes_.size()), out);
    } else if (value_.typeId() == QMetaType::QString) {
        const QString text = value_.toString();
        decodeNumbers(text.constData(), text.constData() + text.size(), out);
    } else {
        const QByteArray bytes = value_.toByteArray();
        decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    }
}

}  // namespace rowdecode
