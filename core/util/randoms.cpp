/*
 * Draws uniform, integer, normal and directional random values from one process-wide Mersenne
 * Twister. The drawing functions advance that shared state, so the order and number of calls
 * determine each later value. Without a call to random_seed_init every run repeats the same
 * sequence. The generator has no lock, so threads that draw concurrently must be serialised by
 * their callers.
 */
#include "core/util/randoms.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "core/numerics/angles.hpp"
#include "core/numerics/nrerror.hpp"

namespace randoms {

namespace {

constexpr int kSeedBits = 256;  // the generator's seed size: 8 words of 32 bits

std::mt19937& generator() {
    static std::mt19937 gen;  // default seed 5489
    return gen;
}

// The clock's tick count as a 4-byte integer.
std::int32_t clock_ticks() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::int32_t(std::uint32_t(t));
}

// Multiplies modulo 2^32 in unsigned arithmetic, since overflow of a signed product would be
// undefined.
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::uint32_t(a) * std::uint32_t(b));
}

}  // namespace

float random_draw() {
    // 24 random bits: every value below 1 exactly.
    return float(generator()() >> 8) * 0x1.0p-24f;
}

double random_draw_double() {
    // Uses two generator steps, 27 high bits and 26 low ones, which fill the 53-bit significand of
    // a double. hi is drawn before lo because declarators are initialised in order.
    const std::uint64_t hi = generator()() >> 5, lo = generator()() >> 6;
    return double((hi << 26) | lo) * 0x1.0p-53;
}

void random_seed_init(int seed, int skip) {
    std::int32_t word = seed;
    if (seed == 0) {
        std::int32_t c = wrap_mul(clock_ticks(), -5328278);
        // The remainder lies within -104728..104728, so the abs below cannot overflow.
        c = c % 104729;
        word = std::abs(c);
    }
    std::array<std::uint32_t, kSeedBits / 32> words;
    words.fill(std::uint32_t(word));
    std::seed_seq seq(words.begin(), words.end());
    generator().seed(seq);
    for (int i = 0; i < skip; ++i) random_draw();
}

int clock_seed_value(int k) {
    const std::int32_t t = clock_ticks();
    std::int32_t c = wrap_mul(wrap_mul(std::int32_t(std::uint32_t(wrap_mul(359, k)) - 29797u), t), 181);
    return std::abs(c % 104729);
}

// The draw stays below 1, but the final rounding can still return b itself: for a = 1 and b = 2
// the largest draw gives 2.
float random_uniform(float a, float b) { return std::fma(b - a, random_draw(), a); }

int random_int(int lo, int hi) {
    // For lo = 1 and hi = 3, v starts at 1.5: draws below 0.25 give 1, those from there to below
    // 0.75 give 2, the rest 3. Truncation goes toward zero, so this rounding suits non-negative
    // lo.
    const float v = std::fma(random_draw(), float(hi - lo), float(lo) + 0.5f);
    return int(std::trunc(v));
}

void random_uniform_array(std::span<float> array, int n, float a, float b) {
    for (int i = 0; i < n; ++i) array[std::size_t(i)] = std::fma(b - a, random_draw(), a);
}

void random_int_array(std::span<int> array, int n, int lo, int hi, bool distinct) {
    if (!distinct) {
        for (int i = 0; i < n; ++i)
            array[std::size_t(i)] = int(std::lround(random_draw() * float(hi - lo) + float(lo)));
        return;
    }
    numutil::assert3(n >= 1, hi >= lo, lo >= 0, "random_int_array");
    // Capped at the number of different values, or the loop below would never end: n = 10 from
    // 1..3 stores three and leaves the rest of the array untouched. The 64-bit sum keeps a wide
    // range from overflowing.
    const int want = int(std::min<std::int64_t>(std::int64_t(hi) - lo + 1, n));
    array[0] = random_int(lo, hi);
    int stored = 1;
    while (stored < want) {
        const int v = random_int(lo, hi);
        bool seen = false;
        for (int i = 0; i < stored; ++i) seen = seen || array[std::size_t(i)] == v;
        if (!seen) array[std::size_t(stored++)] = v;
    }
}

// Ratio-of-uniforms method: v / u is returned when the point (u, v) falls inside the acceptance
// region. The two bounds on q settle clear cases cheaply, and only points between them need the
// logarithm.
float random_normal() {
    for (;;) {
        float u = random_draw();
        while (u == 0.0f) u = random_draw();  // v/u must stay finite
        float v = random_draw();
        v = 1.7156f * (v - 0.5f);
        const float x = u - 0.449871f;
        const float y = std::fabs(v) + 0.386595f;
        const float q = x * x + y * (0.19600f * y - 0.25472f * x);
        if (q < 0.27597f) return v / u;
        if (q > 0.27846f) continue;
        if (v * v < -4.0f * u * u * std::log(u)) return v / u;
    }
}

void random_unit_vector(std::array<float, 3>& vector) {
    float x1, x2, s;
    // Rejecting points outside the unit disc keeps the root real and the directions uniform. For
    // x1 = 0.6, x2 = 0: s = 0.36, r = 0.8 and the vector is (0.96, 0, 0.28), of length 1.
    do {
        x1 = 1.0f - 2.0f * random_draw();
        x2 = 1.0f - 2.0f * random_draw();
        s = x1 * x1 + x2 * x2;
    } while (s > 1.0f);
    const float r = std::sqrt(1.0f - s);
    vector = {2.0f * x1 * r, 2.0f * x2 * r, 1.0f - 2.0f * s};
}

void ball_point_from_uniforms(std::array<float, 3>& vector, const std::array<float, 3>& u) {
    const float phi = numutil::kTwoPiF * u[0];
    const float theta = std::acos(2.0f * u[1] - 1.0f);
    // Volume grows with the cube of the radius, so the cube root spreads points evenly: u[2] =
    // 0.125 gives radius 0.5. The inputs must lie in 0..1.
    const float rho = std::pow(u[2], 0.33333334f);
    vector = {rho * std::sin(theta) * std::cos(phi), rho * std::sin(theta) * std::sin(phi),
              rho * std::cos(theta)};
}

}  // namespace randoms
