/*
 * Turns integers and reals into text: aligned or shortest forms, values with an uncertainty in
 * parentheses, and records built from a caller's format. Three routes lie underneath:
 * std::to_chars, the edit_i, edit_f and edit_g calls, and a digit-by-digit conversion in
 * real_to_exp_text. That last one settles digits and exponent; real_to_text rearranges its text
 * into plain notation, and the auto variants choose between the two by magnitude. Nothing is
 * remembered between calls, and results are new strings except where a function writes to a
 * caller's character range or string.
 */
#include "core/util/numfmt.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/numerics/epsilon.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace numfmt {

// ---- printf's conversions -------------------------------------------------

namespace {

// printf's "%.*f", "%.*e" and "%.*g" (the form given), written by
// std::to_chars, which writes the same bytes in the C locale's notation
// whatever the locale; a negative precision is printf's default, 6.
std::string printf_number(std::chars_format form, int precision, double v) {
    if (precision < 0) precision = 6;
    // The size must cover the widest fixed output, because the error code of to_chars is not
    // looked at below.
    std::string buf(static_cast<std::size_t>(precision) + 330, '\0');  // 309 digits, sign, point, exponent
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, form, precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

}  // namespace

// Pads on the left only; a text already longer than width is returned whole, never cut.
std::string right_aligned(std::string_view text, int width) {
    std::string s(text);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string left_aligned(std::string_view text, int width) {
    std::string s(text);
    if (static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string fixed_text(double value, int d, int width) {
    return right_aligned(printf_number(std::chars_format::fixed, d, value), width);
}

std::string exp_text(double value, int d, int width) {
    return right_aligned(printf_number(std::chars_format::scientific, d, value), width);
}

// Upper-case hexadecimal, zero-filled to at least the given digits: 255 with 4 gives 00FF. A
// longer number keeps all its digits.
std::string hex_text(unsigned long long value, int digits) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, r.ptr);
    textutil::to_upper_in_place(s);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    return s;
}

std::string short_real(double value, int digits) { return printf_number(std::chars_format::general, digits, value); }

// Without a precision, to_chars writes the fewest digits that read back as the same float, in
// plain or exponent notation, whichever is shorter.
std::string shortest_text(float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string shortest_fixed_text(double value) {
    char buf[400];  // the longest fixed double, 1e308, with room to spare
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Returns the end of the written text and adds no terminating null. If the text does not fit, the
// result is last and the range holds nothing usable.
char* fixed_chars(char* first, char* last, double value, int d) {
    return std::to_chars(first, last, value, std::chars_format::fixed, d).ptr;
}

char* int_chars(char* first, char* last, long long value) { return std::to_chars(first, last, value).ptr; }

// ---- Integers and reals as texts ----------------------------------------

std::string int_text(int i) { return edit_i(i, 0); }

std::string int_text_width(long long i, int w) {
    std::string s = edit_i(i, 0);
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

namespace {

// The range test comes first because converting a float outside the int range is undefined. The
// lower bound, -2^31, is itself a valid int, so only the upper one is excluded.
bool integral(float x) {
    if (std::isnan(x) || x >= 2147483648.0f || x < -2147483648.0f) return false;
    return static_cast<float>(static_cast<int>(x)) == x;
}

}  // namespace

// A negative count means "at most": whole numbers are written as integers, others with the
// absolute count of decimals. A count of zero or more is passed on even for whole numbers, and no
// count means integer form or 6 decimals.
std::string real_text(float x, std::optional<int> decimals) {
    if (decimals && *decimals < 0 && integral(x)) return int_text(static_cast<int>(x));
    if (!decimals && integral(x)) return int_text(static_cast<int>(x));
    const int c = decimals ? std::abs(*decimals) : 6;
    if (std::fabs(x) < 999999.5f) return std::string(textutil::trim_both(edit_f(x, 14, c)));
    return std::string(textutil::trim_both(edit_g(x, 14, c)));
}

namespace {

// Powers of ten from a table of 10^0..10^16 and their inverses.
double power10(int k) {
    static const double up[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                  1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    static const double down[17] = {1e0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7, 1e-8,
                                    1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16};
    const double* t = k >= 0 ? up : down;
    // The cap bounds the loop; 10^400 is already infinite as a double and its inverse zero. For k
    // = 20 the loop multiplies by 1e16 once and leaves m = 4.
    int m = std::min(std::abs(k), 400);
    double r = 1.0;
    while (m > 16) {
        r *= t[16];
        m -= 16;
    }
    return r * t[m];
}

double round_half_away(double v) { return std::round(v); }

// x * 10^k, in steps where 10^k itself would leave the double range.
double scaled(double x, int k) {
    // For the smallest doubles k reaches 324, where 10^k would be infinite; multiplying x itself
    // by 1e16 keeps each intermediate value finite.
    if (std::abs(k) <= 300) return x * power10(k);
    while (k > 16) {
        x *= 1e16;
        k -= 16;
    }
    while (k < -16) {
        x *= 1e-16;
        k += 16;
    }
    return x * power10(k);
}

}  // namespace

// Gives a sign or blank, one digit, the point, k - 1 further digits and the exponent, with k = n
// held to 1..14. Zero and NaN both come out as zero; real_to_text relies on these fixed positions.
std::string real_to_exp_text(double x, int n) {
    const int k = std::min(std::max(n, 1), 14);
    if (x == 0.0 || std::isnan(x)) {
        if (n <= 1) return " 0.E+00";
        return " 0." + std::string(static_cast<std::size_t>(k - 1), '0') + "E+00";
    }
    std::string out = x < 0 ? "-" : " ";
    if (std::isinf(x)) return out + "Infinity";
    x = std::fabs(x);
    const double L = std::log10(x);
    // Truncation goes towards zero, so values below 1 need one more power: 0.05 has e = -1, giving
    // y = 5 and E = -2. An exact 0.1 gives y = 10 here and is put right by the carry step below.
    const int e = static_cast<int>(std::trunc(L));
    double y;
    int E;
    if (L < 0) {
        y = scaled(x, 1 - e);
        E = e - 1;
    } else {
        y = scaled(x, -e);
        E = e;
    }
    double v = round_half_away(y * power10(k - 1));
    // The added eighth of a last-place unit keeps the floor calls below from losing a digit to
    // binary error: 1.23 becomes 1.23125 and yields 1, 2, 3. It is too small to change a digit.
    v = (v + 0.125) * power10(-(k - 1));
    // Rounding can carry into a new place: 9.996 with n = 3 becomes 1000, then about 10.001, and
    // is written 1.00E+01.
    if (v >= 10.0) {
        v *= 0.1;
        E += 1;
    }
    int d = static_cast<int>(std::floor(v));
    out.push_back(static_cast<char>('0' + std::clamp(d, 0, 9)));
    out.push_back('.');
    if (n >= 2) {
        for (int j = 1; j < k; ++j) {
            v = (v - d) * 10.0;
            d = static_cast<int>(std::floor(v));
            out.push_back(static_cast<char>('0' + std::clamp(d, 0, 9)));
        }
    }
    // Two exponent digits, more when the exponent needs them.
    std::string digits = std::to_string(std::abs(E));
    if (digits.size() < 2) digits.insert(0, "0");
    out += E < 0 ? "E-" : "E+";
    out += digits;
    return out;
}

std::string real_to_text(double x, int n, std::string_view mode) {
    const std::string g = real_to_exp_text(x, n);
    // Infinity must leave here, since its text has no exponent to parse.
    if ((!mode.empty() && mode[0] == 'E') || std::isinf(x)) return g;
    const std::size_t ep = g.find('E');
    const int E = std::atoi(g.c_str() + ep + 1);
    const char sign = g[0];
    std::string digits(1, g[1]);
    digits += g.substr(3, ep - 3);  // the digits after the point
    const int k = static_cast<int>(digits.size());
    std::string s(1, sign);
    if (E == 0) {
        s += digits.substr(0, 1) + "." + digits.substr(1);
    } else if (E > 0 && E < k) {
        // The point moves E places right: digits 123 with E = 1 give 12.3.
        s += digits.substr(0, static_cast<std::size_t>(E) + 1) + "." + digits.substr(static_cast<std::size_t>(E) + 1);
    } else if (E >= k && n >= 2) {
        // Places beyond the kept digits are filled with zeros: 12345 with n = 3 gives 12300.
        s += digits + std::string(static_cast<std::size_t>(E + 1 - k), '0');
    } else if (E >= 1) {  // n <= 1
        s += digits.substr(0, 1) + std::string(static_cast<std::size_t>(E), '0');
    } else {
        // For 0.05 with n = 2 the digits are 50 and E = -2, which gives 0.050.
        s += "0." + std::string(static_cast<std::size_t>(-E - 1), '0') + digits;
    }
    const std::size_t last = textutil::trimmed_length(s);
    // A point with nothing after it is dropped, so 123 with n = 3 ends as 123; the leading sign or
    // blank stays.
    if (last > 0 && s[last - 1] == '.') s[last - 1] = ' ';
    return std::string(textutil::trim_right(s));
}

namespace {

std::string auto_text(double x, int n, bool switchWhenEqual) {
    if (n < -8) return {};
    const auto width = static_cast<std::size_t>(n + 8);
    bool exponent = false;
    if (x > 1.0) {
        const double r = std::round(std::log10(x));
        // The two precisions differ only at equality: for 1e5 with n = 5, r is 5, so the float
        // variant writes 100000 and the double variant 1.0000E+05. Finite values up to 1, negative
        // ones included, never take the exponent form.
        exponent = switchWhenEqual ? n <= r : n < r;
    }
    // Written into the field first (a longer text is cut there), then left-adjusted.
    std::string field = real_to_text(x, n, exponent ? "E" : "F");
    field.resize(width, ' ');
    std::string s(textutil::trim_both(field));
    s.resize(width, ' ');
    return s;
}

float roundf32(float v) { return std::round(v); }
float pow10f(int k) { return std::pow(10.0f, static_cast<float>(k)); }

}  // namespace

std::string real_to_text_auto(float x, int n) { return auto_text(x, n, false); }
std::string real_to_text_auto_dp(double x, int n) { return auto_text(x, n, true); }

// Appends the uncertainty s in units of the value's last written place, with two digits when it
// starts with 1 and otherwise usually one. The decimals argument counts only when s is negligible;
// that test also keeps zero away from the logarithm.
std::string value_esd_text(float x, float s, std::optional<int> decimals) {
    if (std::fabs(x) > 999999.0f) return real_text(x);
    if (std::fabs(s) < numutil::kEpsilonF) return decimals ? real_text(x, *decimals) : real_to_text_auto(x, 5);
    const int J = static_cast<int>(std::floor(std::log10(std::fabs(s))));
    std::string unc;
    int m = -1;  // decimals of the value; -1: written as an integer
    if (s < 1.0f) {
        const int aJ = std::abs(J);
        // Two digits are tried first. With x = 1.5, s = 0.012 gives 12 and 1.500(12), while s =
        // 0.034 gives 34, falls back to one digit and yields 1.50(3).
        const int u2 = static_cast<int>(roundf32(s * pow10f(aJ + 1)));
        const std::string t2 = int_text(u2);
        if (!t2.empty() && t2[0] == '1') {
            unc = t2;
            m = aJ + 1;
        } else {
            unc = int_text(static_cast<int>(roundf32(s * pow10f(aJ))));
            m = aJ;
        }
    } else {
        const int P = static_cast<int>(std::floor(std::log10(s)));
        const float scale = pow10f(1 - P);
        // l is s rounded to two significant digits, so 1.96 becomes 2.0 and no longer counts as
        // starting with 1. Then 1.42 gives 14 with one decimal, 14.2 gives 14 and 34 gives 30,
        // both beside an integer value.
        const float l = roundf32(s * scale) / scale;
        const int lead = leading_digit(l);
        if (lead == 1 && l < 2.0f) {
            unc = int_text(static_cast<int>(roundf32(10.0f * l)));
            m = 1;
        } else if (lead == 1) {
            unc = int_text(static_cast<int>(roundf32(l)));
        } else {
            const float q = pow10f(-P);
            unc = int_text(static_cast<int>(roundf32(roundf32(s * q) / q)));
        }
    }
    if (m >= 0) {
        // Beyond seven decimals the value is written alone, without its uncertainty.
        if (m > 7) return real_text(x, 7);
        return real_text(x, m) + "(" + unc + ")";
    }
    return int_text(static_cast<int>(roundf32(x))) + "(" + unc + ")";
}

std::string real_text14_dp(double x) {
    std::string s(textutil::trim_both(edit_g(x, 14, 6)));
    s.resize(14, ' ');
    return s;
}

int count_digits(int i) {
    // Negating in unsigned arithmetic keeps the smallest int well defined. The sign is not
    // counted, and 0 has one digit.
    std::uint32_t u = i < 0 ? 0u - static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(i);
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

// The digit carries the sign of x: -34 gives -3. Zero and non-finite input give 0.
int leading_digit(float x) {
    if (x == 0.0f || !std::isfinite(x)) return 0;
    const float e = std::floor(std::log10(std::fabs(x)));
    return static_cast<int>(std::trunc(x * std::pow(10.0f, -e)));
}

float round_to_digits(float x, int n) {
    if (n == 0 || x == 0.0f || !std::isfinite(x)) return n == 0 ? 0.0f : x;
    // p moves the n wanted digits before the point: 1234.5 with n = 2 has p = 0.01, is scaled to
    // 12.345, rounded to 12 and divided back to 1200.
    const float p = std::pow(10.0f, static_cast<float>(n - 1) - std::floor(std::log10(std::fabs(x))));
    const float scaled = x * p;
    if (std::fabs(scaled) >= 2147483647.0f) return x;  // already finer than n digits allow
    return static_cast<float>(static_cast<int>(std::round(scaled))) / p;
}

char digit_char(int i) { return i >= 0 && i <= 9 ? static_cast<char>('0' + i) : '*'; }

namespace {

// Joins the values directly to the prefix, whose trailing blanks are removed, and pads to the
// trimmed prefix length plus field. A failed format, a record longer than field or one with a line
// break gives a lone asterisk.
std::string text_and_values(std::string_view prefix, const std::vector<FmtValue>& values,
                          std::string_view format, std::size_t field) {
    std::string work;
    if (!format_record(format, values, work) || work.size() > field ||
        work.find('\n') != std::string::npos)
        return "*";
    std::string out(textutil::trim_right(prefix));
    const std::size_t width = out.size() + field;
    out += textutil::trim_both(work);
    out.resize(width, ' ');
    return out;
}

}  // namespace

std::string text_and_real(std::string_view prefix, float value, std::string_view format) {
    return text_and_values(prefix, {FmtValue(static_cast<double>(value))}, format, 100);
}

std::string text_and_int(std::string_view prefix, int value, std::string_view format) {
    return text_and_values(prefix, {FmtValue(static_cast<long long>(value))}, format, 200);
}

std::string text_and_reals(std::string_view prefix, const std::vector<float>& values,
                           std::string_view format) {
    std::vector<FmtValue> v;
    for (float x : values) v.emplace_back(static_cast<double>(x));
    return text_and_values(prefix, v, format, 200);
}

std::string text_and_ints(std::string_view prefix, const std::vector<int>& values,
                          std::string_view format) {
    std::vector<FmtValue> v;
    for (int x : values) v.emplace_back(static_cast<long long>(x));
    return text_and_values(prefix, v, format, 200);
}

// Builds a format for as many integers as the list holds: three values give (3(i0,1x)),
// blank-padded to 100 characters. An empty list leaves out unchanged.
void int_list_format(std::string& out, const std::vector<int>& values) {
    if (values.empty()) return;
    out = values.size() == 1 ? "(i0)" : "(" + int_text(static_cast<int>(values.size())) + "(i0,1x))";
    out.resize(100, ' ');
}

}  // namespace numfmt
