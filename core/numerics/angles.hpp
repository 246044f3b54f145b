// Angle constants and Bragg's law, in one place for the whole core.
#pragma once

#include <cmath>
#include <numbers>

namespace numutil {

inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;

inline constexpr float kTwoPiF = 2.0f * kPiF;
inline constexpr float kFourPiF = 4.0f * kPiF;
inline constexpr float kOneOverPiF = float(1.0 / std::numbers::pi);
inline constexpr float kTwoOverPiF = float(2.0 / std::numbers::pi);
static_assert(kTwoPiF == 6.2831855f && kFourPiF == 12.566371f && kOneOverPiF == 0.31830987f &&
              kTwoOverPiF == 0.63661975f);

// π/180, 180/π and 360/π correctly rounded in the type asked for
// (kDegToRad<float>, kDegToRad<double>), as std::numbers::pi_v.
template <class T>
inline constexpr T kDegToRad = T(std::numbers::pi / 180.0);
template <class T>
inline constexpr T kRadToDeg = T(180.0 / std::numbers::pi);
template <class T>
inline constexpr T k360OverPi = T(360.0 / std::numbers::pi);
static_assert(kDegToRad<double> == 0.017453292519943295 && kRadToDeg<double> == 57.29577951308232);
static_assert(kDegToRad<float> == 0.017453292f && kRadToDeg<float> == 57.29578f && k360OverPi<float> == 114.59156f);

// The same three as the eight-digit literals most of the geometry, the
// angle factors and the card line positions were first written with.  In
// single precision each lies one unit in the last place from the correctly
// rounded value (114.59155f below k360OverPi<float>); in double precision
// each is the literal as written, the value the stored results (restraint
// residuals, card line positions) were computed with.  Either way a result
// computed with one would move with the other, so both stay.
template <class T>
inline constexpr T kDegToRadShort = T(0.017453294);
template <class T>
inline constexpr T kRadToDegShort = T(57.295776);
template <class T>
inline constexpr T k360OverPiShort = T(114.59155);
static_assert(kDegToRadShort<float> == 0.017453294f && kRadToDegShort<float> == 57.295776f &&
              k360OverPiShort<float> == 114.59155f);
static_assert(kDegToRadShort<float> != kDegToRad<float> && kRadToDegShort<float> != kRadToDeg<float> &&
              k360OverPiShort<float> != k360OverPi<float>);

// π/360, 2θ in degrees to θ in radians, as the eight-digit literal the
// angle factors, profiles and Bragg's law below were written with: one unit
// in the last place above the correctly rounded float(π/360).
inline constexpr float kHalfDegToRadShortF = 0.008726647f;
static_assert(kHalfDegToRadShortF != float(std::numbers::pi / 360.0));

// 8π², the factor of U to B (Å²), and its inverse, as the literals the
// displacement conversions were written with: the first lies one unit in
// the last place above the correctly rounded 78.956833f.
inline constexpr float kEightPiSquaredF = 78.95684f;
inline constexpr float kOneOverEightPiSquaredF = 0.012665147f;
static_assert(kEightPiSquaredF - float(8.0 * std::numbers::pi * std::numbers::pi) == 7.62939453125e-06f);

inline constexpr double kPiShortD = 3.14159265358979;  // π to 15 digits, as the reflection-count estimate uses it

/// Bragg's law: d = λ / (2 sin θ) for 2θ in degrees; 2θ = 0 gives an infinite d.
inline float d_from_2theta(float two_theta, float lambda) {
    return lambda / (2.0f * std::sin(two_theta * kHalfDegToRadShortF));
}
/// 2θ in degrees of a line whose sin θ is s, −1 ≤ s ≤ 1, in single precision.
inline float two_theta_of_sine_f(float s) { return std::asin(s) * k360OverPiShort<float>; }
/// The same in double precision, as the reflections of a card are placed.
inline double two_theta_of_sine_short(double s) { return k360OverPiShort<double> * std::asin(s); }

// Bragg's law in double precision, as the search and the plot use it.
/// sin θ of 2θ in degrees, θ = 2θ / 2 · π/180.
inline double sine_theta_of_2theta(double two_theta) { return std::sin(two_theta / 2.0 * kDegToRad<double>); }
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
inline double two_theta_of_sine(double s) { return 2.0 * std::asin(s) * kRadToDeg<double>; }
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
