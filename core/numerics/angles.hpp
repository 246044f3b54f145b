// Angle constants and Bragg's law, in one place for the whole core.
//
// The k...Exact constants are the correctly rounded values.  The k...F ones
// are the single-precision literals the calculations were first written
// with; each lies one unit in the last place from the correctly rounded
// value and is kept so that results do not move.
#pragma once

#include <cmath>
#include <numbers>

namespace numutil {

inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;
inline constexpr double kDegToRadD = std::numbers::pi / 180.0;
inline constexpr double kRadToDegD = 180.0 / std::numbers::pi;
static_assert(kDegToRadD == 0.017453292519943295 && kRadToDegD == 57.29577951308232);

inline constexpr float kTwoPiF = 2.0f * kPiF;
inline constexpr float kFourPiF = 4.0f * kPiF;
inline constexpr float kOneOverPiF = float(1.0 / std::numbers::pi);
inline constexpr float kTwoOverPiF = float(2.0 / std::numbers::pi);
static_assert(kTwoPiF == 6.2831855f && kFourPiF == 12.566371f && kOneOverPiF == 0.31830987f &&
              kTwoOverPiF == 0.63661975f);

inline constexpr float kDegToRadExact = float(std::numbers::pi / 180.0);
inline constexpr float kRadToDegExact = float(180.0 / std::numbers::pi);
inline constexpr float k360OverPiExact = float(360.0 / std::numbers::pi);
static_assert(kDegToRadExact == 0.017453292f && kRadToDegExact == 57.29578f && k360OverPiExact == 114.59156f);

// 8π², the factor of U to B (Å²), and its inverse, as the literals the
// displacement conversions were written with: the first lies one unit in
// the last place above the correctly rounded 78.956833f.
inline constexpr float kEightPiSquaredF = 78.95684f;
inline constexpr float kOneOverEightPiSquaredF = 0.012665147f;
static_assert(kEightPiSquaredF - float(8.0 * std::numbers::pi * std::numbers::pi) == 7.62939453125e-06f);

inline constexpr float kDegToRadF = 0.017453294f;
inline constexpr float kRadToDegF = 57.295776f;
inline constexpr float kHalfDegToRadF = 0.008726647f;  // π/360: 2θ in degrees to θ in radians
// θ in radians to 2θ in degrees, one unit in the last place below
// k360OverPiExact (114.59156f): the 2θ of d-spacings and of reflections are
// placed with it, the profile derivatives use the exact one.
inline constexpr float k360OverPiF = 114.59155f;

// Double-precision constants written with fewer digits than a double
// holds.  Each is the value the stored results (restraint residuals, card
// line positions, the reflection-count estimate) were computed with, so it
// stays as it is; none is the correctly rounded value.
inline constexpr double kDegToRadShortD = 0.017453294;  // the single-precision degree factor's digits as a double
inline constexpr double kRadToDegShortD = 57.295776;    // likewise for the radian
inline constexpr double k360OverPiShortD = 114.59155;   // θ in radians to 2θ in degrees, as card lines are placed
inline constexpr double kPiShortD = 3.14159265358979;   // π to 15 digits, as the reflection-count estimate uses it

/// Bragg's law: d = λ / (2 sin θ) for 2θ in degrees; 2θ = 0 gives an infinite d.
inline float d_from_2theta(float two_theta, float lambda) {
    return lambda / (2.0f * std::sin(two_theta * kHalfDegToRadF));
}
/// 2θ in degrees of a line whose sin θ is s, −1 ≤ s ≤ 1, in single precision.
inline float two_theta_of_sine_f(float s) { return std::asin(s) * k360OverPiF; }

// Bragg's law in double precision, as the search and the plot use it.
/// sin θ of 2θ in degrees, θ = 2θ / 2 · π/180.
inline double sine_theta_of_2theta(double two_theta) { return std::sin(two_theta / 2.0 * kDegToRadD); }
/// d = λ / (2 sin θ) for 2θ in degrees.
inline double d_from_2theta_double(double two_theta, double lambda) {
    return lambda / (2.0 * sine_theta_of_2theta(two_theta));
}
/// 1/d = 2 sin θ / λ for 2θ in degrees.
inline double one_over_d_from_2theta_double(double two_theta, double lambda) {
    return 2.0 * sine_theta_of_2theta(two_theta) / lambda;
}
/// sin θ = λ / 2d of a line at d; outside [−1, 1] (or NaN) no 2θ reaches it.
inline double sine_theta_of_d(double d, double lambda) { return lambda / (2.0 * d); }
/// 2θ in degrees of a line whose sin θ is s, −1 ≤ s ≤ 1.
inline double two_theta_of_sine(double s) { return 2.0 * std::asin(s) * kRadToDegD; }
/// 2θ in degrees of a line at 1/d, through sin θ = λ (1/d) / 2 (NaN where
/// that is outside [−1, 1]).
inline double two_theta_of_inverse_d(double inverse_d, double lambda) {
    return two_theta_of_sine(lambda * inverse_d / 2.0);
}
/// 2θ in degrees of d at λ; false, with two_theta untouched, when λ / 2d is
/// outside [−1, 1] (also d = 0 and NaN).
inline bool two_theta_from_d(double d, double lambda, double& two_theta) {
    const double s = sine_theta_of_d(d, lambda);
    if (!(s >= -1.0 && s <= 1.0)) return false;
    two_theta = two_theta_of_sine(s);
    return true;
}

}  // namespace numutil
