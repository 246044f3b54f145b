// Fractions for printing crystallographic translations ("1/2", "2/3") and
// integer greatest common divisors and least common multiples.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace fractionm {

struct FRACT_TYPE {
    int numerator = 0;
    int denominator = 1;

    /// Sets both terms as given, without reducing or checking.
    void fract_make(int num = 0, int den = 1);
    /// The reduced fraction nearest |x| within a relative error of about 1.5e-5; 0 gives 0/1.
    void fract_from_real(float x);
    /// "0" for a zero numerator, "1" for equal terms, otherwise "n/d" (not reduced first).
    std::string fract_to_text() const;
};

void fract_make(FRACT_TYPE& f, int num = 0, int den = 1);
void fract_from_real(FRACT_TYPE& f, float x);
std::string fract_to_text(const FRACT_TYPE& f);

FRACT_TYPE fraction_of(int num, int den);
FRACT_TYPE fraction_of_real(float x);
std::vector<FRACT_TYPE> fractions_of_reals(std::span<const float> xs);
void real_to_fraction(float x, int& num, int& den);
/// Both terms divided by their greatest common divisor; a zero numerator gives 0/1.
FRACT_TYPE fract_reduced(const FRACT_TYPE& f);

// A value that is not finite, or whose integer part does not fit a 32-bit
// integer, has no fraction: the result is 0/0, written "*".

/// Euclid with the truncating remainder; gcd_int(a, 0) = |a|.
int gcd_int(int a, int b);
/// The gcd of the non-zero elements (0 when there are none).
int gcd_int_array(std::span<const int> values);
/// a*b/gcd(a, b); 0 when both are 0.
int lcm_int(int a, int b);
int lcm_int_array(std::span<const int> values);

}  // namespace fractionm
