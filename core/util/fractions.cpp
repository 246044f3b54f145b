/*
 * Converts real numbers to ratios of two 32-bit integers, prints them, and computes greatest
 * common divisors and least common multiples. Conversions from a real, single or batched, end in
 * approximate, which works on the absolute value, so the sign of the input is lost. A value with
 * no fraction travels on as 0/0 until fract_to_text prints its mark. The gcd routine also serves
 * the reduction and the lcm.
 */
#include "core/util/fractions.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace fractionm {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// Successive bracketing fractions A < |x| < B, as a continued fraction; the
// candidate is accepted once its relative error, rounded to one significant
// digit, is at most 1e-5.
void approximate(float x, int& num, int& den) {
    const double v = std::fabs(double(x));
    if (x == 0) {
        num = 0;
        den = 1;
        return;
    }
    // Stopping below the largest int also keeps the first upper bound, i + 1, within int.
    if (!std::isfinite(v) || v >= double(kIntMax)) {
        num = 0;
        den = 0;
        return;
    }
    const std::int64_t i = std::int64_t(v);
    std::int64_t pA = i, qA = 1, pB = i + 1, qB = 1;
    for (;;) {
        double m;
        std::int64_t pC, qC, pO, qO;
        // Here v lies exactly on A and the divisor of m below would be 0, so m = 0 marks the hit:
        // 3.0 gives 3/1 at once.
        if (double(qA) * v == double(pA)) {
            pC = pA, qC = qA, pO = pB, qO = qB, m = 0;
        } else {
            // Above 1, A has the smaller residual and becomes the candidate. For 0.5 the bounds
            // 0/1 and 1/1 give m = 1, then 2/3 and 1/2 give m = 0 and 1/2 is taken.
            m = (double(pB) - double(qB) * v) / (double(qA) * v - double(pA));
            if (m > 1)
                pC = pA, qC = qA, pO = pB, qO = qB;
            else
                pC = pB, qC = qB, pO = pA, qO = qA;
        }
        double e = std::fabs(1.0 - double(pC) / (double(qC) * v));
        if (e > 1e-5) {
            double t = 10;
            while (t * e < 1) t *= 10;
            // The added half lets errors just under 1.5e-5 pass: 1.4e-5 is scaled to 1.4,
            // truncated to 1 after the addition, and becomes 1e-5.
            e = std::trunc(t * e + 0.5) / t;
        }
        const std::int64_t k = m == 0 ? 0 : std::int64_t(m > 1 ? std::trunc(m) : std::trunc(1 / m));
        const std::int64_t pNewA = (k + 1) * pC + pO, qNewA = (k + 1) * qC + qO;
        // Accepted, exact, or no further bracket within the 32-bit range.
        if (e <= 1e-5 || m == 0 || pNewA > kIntMax || qNewA > kIntMax || k > kIntMax) {
            num = int(pC);
            den = int(qC);
            return;
        }
        pB = k * pC + pO;
        qB = k * qC + qO;
        pA = pNewA;
        qA = qNewA;
    }
}

}  // namespace

void FRACT_TYPE::fract_make(int num, int den) {
    numerator = num;
    denominator = den;
}

void FRACT_TYPE::fract_from_real(float x) {
    int n = 0, d = 1;
    approximate(x, n, d);
    fract_make(n, d);
}

std::string FRACT_TYPE::fract_to_text() const {
    if (numerator == 0) return denominator == 0 ? "*" : "0";
    if (numerator == denominator) return "1";
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

void fract_make(FRACT_TYPE& f, int num, int den) { f.fract_make(num, den); }
void fract_from_real(FRACT_TYPE& f, float x) { f.fract_from_real(x); }
std::string fract_to_text(const FRACT_TYPE& f) { return f.fract_to_text(); }

FRACT_TYPE fraction_of(int num, int den) {
    FRACT_TYPE f;
    f.fract_make(num, den);
    return f;
}

FRACT_TYPE fraction_of_real(float x) {
    FRACT_TYPE f;
    f.fract_from_real(x);
    return f;
}

std::vector<FRACT_TYPE> fractions_of_reals(std::span<const float> xs) {
    std::vector<FRACT_TYPE> out;
    out.reserve(xs.size());
    for (float x : xs) out.push_back(fraction_of_real(x));
    return out;
}

void real_to_fraction(float x, int& num, int& den) { approximate(x, num, den); }

FRACT_TYPE fract_reduced(const FRACT_TYPE& f) {
    if (f.numerator == 0) return fraction_of(0, 1);
    // The divisor can be negative, because the remainder keeps the sign of its left operand: 4 and
    // -6 give -2, which turns 4/-6 into -2/3.
    const int g = gcd_int(f.numerator, f.denominator);
    return fraction_of(f.numerator / g, f.denominator / g);
}

int gcd_int(int a, int b) {
    // A zero count must not stop a formula reduction: gcd(a, 0) = |a|.
    if (b == 0) return int(std::llabs(a));
    std::int64_t x = a, y = b;  // 64-bit so that INT_MIN % -1 is defined
    std::int64_t r = x % y;
    while (r != 0) {
        x = y;
        y = r;
        r = x % y;
    }
    return int(y);
}

int gcd_int_array(std::span<const int> values) {
    if (values.empty()) return 0;
    int g = values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] != 0) g = gcd_int(values[i], g);
    return g;
}

int lcm_int(int a, int b) {
    const int g = gcd_int(a, b);
    if (g == 0) return 0;
    // The product is formed in 64 bits before the division: 4 and 6 give 24 / 2 = 12.
    return int(std::int64_t(a) * b / g);
}

int lcm_int_array(std::span<const int> values) {
    if (values.empty()) return 0;
    int l = values[0];
    // A zero element makes the running value 0, and it stays 0 from there on.
    for (std::size_t i = 1; i < values.size(); ++i) l = lcm_int(l, values[i]);
    return l;
}

}  // namespace fractionm
