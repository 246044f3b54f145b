// Random numbers over the core's uniform generator of floats in [0, 1).
//
// The generator's state lives for the whole process and every draw advances
// it; random_seed_init replaces it.  Without seeding it starts from a fixed
// default seed, so runs are reproducible.  Indices are 0-based.
#pragma once

#include <array>
#include <span>

namespace randoms {

/// One draw of the generator: a float r with 0 <= r < 1.
float random_draw();
/// A double in [0, 1) from the same generator.
double random_draw_double();

/// Seeds every seed word with seed, or with a clock value when seed is 0;
/// then discards skip draws.
void random_seed_init(int seed, int skip = 0);
/// |((359 k - 29797) * ticks * 181) rem 104729|, products wrapping in 32 bits.
int clock_seed_value(int k);

/// a + (b - a) r, one fused multiply-add in single precision.
float random_uniform(float a, float b);
/// trunc(r (hi - lo) + (lo + 0.5)); for lo >= 0 the values lo..hi, the ends half as likely.
int random_int(int lo, int hi);
/// array[0..n-1] = a + (b - a) r, one draw each; nothing when n < 1.
void random_uniform_array(std::span<float> array, int n, float a, float b);
/// array[0..n-1] = nint(r (hi - lo) + lo); with distinct, min(hi - lo + 1, n)
/// different values drawn as random_int (needs n >= 1, hi >= lo, lo >= 0).
void random_int_array(std::span<int> array, int n, int lo, int hi, bool distinct = false);
/// A standard normal deviate (ratio of uniforms, Leva 1992, ACM TOMS 712).
float random_normal();
/// A direction uniform on the unit sphere (Marsaglia 1972).
void random_unit_vector(std::array<float, 3>& vector);
/// The point of the unit ball for three uniforms u in [0, 1); draws nothing.
void ball_point_from_uniforms(std::array<float, 3>& vector, const std::array<float, 3>& u);

}  // namespace randoms
