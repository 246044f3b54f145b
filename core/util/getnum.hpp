// Words and numbers in a line.
//
// Words are separated by blanks only (a tab belongs to a word; readers that
// may meet tabs turn them into blanks first).  Word numbers and array
// positions are 0-based; text positions are counts of characters consumed.
// Returned words are texts of any length (no padding), except where a
// routine says its elements share the width of the longest.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/charclass.hpp"

namespace getnum {

/// Set by every GETNUM / getnum_alloc: the scan stopped at a word that is no
/// number.  The pattern readers test it to tell number lines from headers.
extern bool getnum_failed;
/// That call's message, empty when it succeeded: "The variable cannot be
/// computed as a number in GETNUM" or "Limits of digit variable exceeded in GETNUM".
extern std::string getnum_message;

// ---- Words ------------------------------------------------------------------

/// Takes the first word off a fixed-width line (its width unchanged; the rest
/// left-adjusted).  `word_length` is the word's length, `rest_length` the
/// trimmed length of what is left.
void next_word(std::string& line, int* rest_length = nullptr, std::string* word = nullptr,
               int* word_length = nullptr);
/// The same on a line of any length, which becomes shorter by the word.
void next_word_alloc(std::string& line, std::string* word = nullptr);
/// The blank-separated words of a line, as views into it (only the blank
/// separates: a tab is part of a word).
std::vector<std::string_view> words_of(std::string_view line);
void words_of(std::string_view line, std::vector<std::string_view>& out);  // into out, cleared first
/// Fills words[0..] with the words of the line (at most words.size());
/// unused elements become empty.
void split_words(std::string_view line, std::vector<std::string>& words, int& count);
/// One element per word, each blank-padded to the longest word.
void split_words_alloc(std::string_view line, std::vector<std::string>& words, int& count);
/// Splits at white space (codes 9..13 and blank); a quote at the start of a
/// word opens a quoted word that may hold white space; '' gives " ".
void split_words_quoted(std::string_view line, std::vector<std::string>& words, int& count,
                        char quote = '\'');
/// The texts between pairs of quotes (empty pairs skipped), at most items.size().
void quoted_strings(std::string_view line, std::vector<std::string>& items, int& count,
                    char quote = '\'');
/// As quoted_strings, one element per item, each as wide as the longest plus 2.
void quoted_strings_alloc(std::string_view line, std::vector<std::string>& items, int& count,
                          char quote = '\'');
void blank_trailing_cr(std::string& text);

// ---- Numbers --------------------------------------------------------------

/// Every number of the line into reals (and ints, at least as long), at
/// most reals.size() of them; count = numbers stored.  Letters are upper-
/// cased first; a word that is no number stops the scan and sets
/// getnum_failed.  A number is an optional "-", digits with at most one
/// decimal point (at least one digit), and an optional exponent: "E", an
/// optional sign and at least one digit.  The integer value ignores the
/// exponent.
void GETNUM(std::string_view line, std::vector<float>& reals, std::vector<int>* ints, int& count);
/// The same with arrays that grow by `chunk` zeros whenever they are full
/// (an empty array starts with `chunk`); existing elements are not cleared.
void getnum_alloc(std::string_view line, std::vector<float>* reals, std::vector<int>* ints,
                  int& count, int chunk = 100);
void getnum_reset();
/// One word as GETNUM reads it (letters as upper case): its real and
/// integer value; false when it is no number, `limits` telling which of the
/// two messages GETNUM gives for it.  Every number of the scanner and of
/// the row classifier is read here.
struct NumberWord {
    float real = 0.0f;
    int integer = 0;
    bool limits = false;  // "Limits of digit variable exceeded in GETNUM"
};
bool number_word_value(std::string_view word, NumberWord& out);
/// 10^p for p from -kPowerSpan to kPowerSpan, as the single-precision power
/// function gives it: powers_of_ten()[p].
inline constexpr int kPowerSpan = 64;
const float* powers_of_ten();
/// The usual word, [-]digits[.digits][E|e[sign]digits] with at most 38
/// digits before the point and kPowerSpan after it, read as GETNUM reads it
/// (d·10^p added digit by digit in single precision; a zero digit adds +0,
/// which leaves the sum as passing it over does); false, `real` unset, for
/// any other word, which number_word_value reads by the full rules.
inline bool plain_number_value(std::string_view word, float& real) {
    const char* s = word.data();
    const std::size_t n = word.size();
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const std::size_t start = n > 0 && s[0] == '-' ? 1 : 0;
    std::size_t k = start;
    while (k < n && digit(s[k])) ++k;
    const std::size_t point = k;
    std::size_t mantissaEnd = k;
    if (k < n && s[k] == '.') {
        ++k;
        while (k < n && digit(s[k])) ++k;
        mantissaEnd = k;
    }
    const std::size_t whole = point - start;
    const std::size_t fraction = point < mantissaEnd ? mantissaEnd - point - 1 : 0;
    if (whole + fraction == 0 || whole > 38 || fraction > std::size_t(kPowerSpan)) return false;
    int exponent = 0;
    bool negativeExponent = false;
    if (k < n) {
        if (s[k] != 'E' && s[k] != 'e') return false;
        ++k;
        if (k < n && (s[k] == '+' || s[k] == '-')) negativeExponent = s[k++] == '-';
        if (k == n || n - k > 9) return false;
        for (; k < n; ++k) {
            if (!digit(s[k])) return false;
            exponent = exponent * 10 + (s[k] - '0');
        }
    }
    const float* power = powers_of_ten() + (static_cast<long long>(whole) - 1);
    float sum = 0.0f;
    for (std::size_t i = start; i < point; ++i, --power) sum += static_cast<float>(s[i] - '0') * *power;
    for (std::size_t i = point + 1; i < mantissaEnd; ++i, --power) sum += static_cast<float>(s[i] - '0') * *power;
    if (start == 1) sum = -sum;
    if (exponent != 0 && sum != 0.0f) {
        const int e = negativeExponent ? -exponent : exponent;
        sum *= e >= -kPowerSpan && e <= kPowerSpan ? powers_of_ten()[e] : std::pow(10.0f, static_cast<float>(e));
    }
    real = sum;
    return true;
}
/// The powers of ten for the short decimal routines below: powers_of_ten(),
/// or nullptr when the power function does not give 10^0 .. 10^7 exactly
/// (the digits before a point are then not summed exactly, and only the
/// digit-by-digit routines above read them).
const float* short_decimal_powers();
/// The value plain_number_value gives the word [-]digits[.digits] of at
/// most 7 digits before the point (`whole`, at `first`) and 7 after it
/// (`fraction`, at `after_point`), to the last bit.  The digits before the
/// point are read eight at a time: summed digit by digit they make an
/// integer below 2^24, which single precision holds exactly, so their sum
/// is that integer; each digit after the point is added as the scanner adds
/// it, d·10^-k.  Eight bytes must be readable at `first` and at
/// `after_point`; only the digits are read.
inline float short_decimal_sum(const char* first, unsigned whole, const char* after_point, unsigned fraction,
                               bool negative, const float* powers) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    std::uint32_t integer = 0;
    if (whole > 0) {
        std::uint64_t v;
        std::memcpy(&v, first, 8);
        // The digits at the top bytes, the first the most significant; a
        // byte's borrow runs only into the bytes after it, shifted out.
        v = (v - kZeros) << (8 * (8 - whole));
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
        v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
        integer = static_cast<std::uint32_t>(v);
    }
    float sum = static_cast<float>(integer);
    if (fraction > 0) {
        std::uint64_t digits;
        std::memcpy(&digits, after_point, 8);
        digits -= kZeros;
        const float* power = powers - 1;
        for (unsigned k = 0; k < fraction; ++k, --power, digits >>= 8)
            sum += static_cast<float>(static_cast<unsigned>(digits & 0xFF)) * *power;
    }
    return negative ? -sum : sum;
}
/// Bytes that must be readable at the word's start for short_decimal_value.
inline constexpr std::size_t kShortDecimalReach = 24;
/// The word of short_decimal_sum at the start of `s`: its length and its
/// value in `real`; 0 when the bytes there begin no such word (the word may
/// go on with any byte that is no digit: the caller looks at it).  At least
/// kShortDecimalReach bytes must be readable at `s`.
inline std::size_t short_decimal_value(const char* s, const float* powers, float& real) {
    // The digits before the first byte that is no digit, from a load of
    // eight: a byte's borrow or carry runs only into the bytes after it.
    const auto digitsAt = [](const char* at) {
        std::uint64_t bytes;
        std::memcpy(&bytes, at, 8);
        const std::uint64_t nondigit = ((bytes - 0x3030303030303030ULL) | (bytes + 0x4646464646464646ULL)) &
                                       0x8080808080808080ULL;
        return nondigit == 0 ? 8u : static_cast<unsigned>(std::countr_zero(nondigit)) / 8u;
    };
    const bool negative = s[0] == '-';
    const char* first = s + (negative ? 1 : 0);
    const unsigned whole = digitsAt(first);
    if (whole > 7) return 0;
    unsigned fraction = 0;
    std::size_t length = (negative ? 1 : 0) + whole;
    if (first[whole] == '.') {
        fraction = digitsAt(first + whole + 1);
        if (fraction > 7) return 0;
        length += 1 + fraction;
    }
    if (whole + fraction == 0) return 0;
    real = short_decimal_sum(first, whole, first + whole + 1, fraction, negative, powers);
    return length;
}
/// A byte no text of numbers holds: 127 or above, or a control code other
/// than tab, carriage return and line feed (core/util/charclass.hpp).
using charclass::is_stray_byte;
/// Offset of the first stray byte of the text, npos when there is none.
std::size_t first_stray_byte(std::string_view text);
/// A byte as "0xC3", as the readers name a damaged byte.
std::string byte_code(unsigned char byte);
/// True when the word is one number and nothing else: an optional sign,
/// digits with at most one decimal point (one digit at least), and an
/// optional exponent: "E", "e", "D" or "d", an optional sign and digits.
bool is_number_word(std::string_view word);
/// Why `value`, read from `word`, cannot stand for it: 0 when it can;
/// kNotANumberWord when the word is no number word; kNumberTooLarge when the
/// value is not finite; kNumberTooSmall when the word has a digit other than
/// 0 before its exponent and the value is 0 or below the smallest normal
/// single-precision real.
enum NumberWordFault : int { kNotANumberWord = 1, kNumberTooLarge = 2, kNumberTooSmall = 3 };
int number_word_fault(std::string_view word, float value);
/// "is not a number", "is too large for a real number", ... for a fault.
std::string number_word_problem(int fault);
/// Reads the next number after `position` (characters consumed so far);
/// afterwards `position` counts the number's last character.  Status 0
/// success, 1 position beyond the line, 2 no number there, else the parse
/// status.
void next_number(std::string_view line, int& position, float* real, int* integer, int& status);
/// The number after the keyword (case significant); status 2 and the value
/// unchanged when the keyword is absent.
void real_after_keyword(std::string_view line, std::string_view keyword, float& value, int& status);
void int_after_keyword(std::string_view line, std::string_view keyword, int& value, int& status);
/// values[k] = the word at position positions[k] (0-based, increasing).  Status
/// 0; k+1 when that word is no number; -1 when the line has too few words.
void reals_at_words(std::string_view line, const std::vector<int>& positions,
                    std::vector<float>& values, int& status);
/// Reads texts[j] for each j < n whose kinds[j] is "R", packed into values.
void read_marked_reals(const std::vector<std::string>& texts, int n, std::string_view kinds,
                       std::vector<float>& values, int& status);

/// True when the text holds no number or its first number is below the
/// minimum (failure); false and the value set otherwise.
bool first_real(std::string_view text, float& value, const float* minimum = nullptr);
bool first_int(std::string_view text, int& value, const int* minimum = nullptr);

}  // namespace getnum
