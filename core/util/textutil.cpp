/*
 * Trims, reads numbers from, compares, centres and strips brackets from texts, keeping no state
 * between calls. Real numbers go through a table-driven scanner, parse_real, whose final state
 * doubles as its failure status; parse_percent and is_real_text build on it, as is_integer_text
 * does on parse_integer. The two yes/no tests compare the consumed count with the trimmed length,
 * so that a number followed by other characters is refused. The trims return views into the
 * caller's characters, which must outlive them.
 */
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>

#include "core/util/utf8_text.hpp"

namespace textutil {

// ---- Character classes ----------------------------------------------------

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c == ' ') return 0;
    return -1;
}

void upper_char(char& c) { c = to_upper_ascii(c); }

bool equal_char_ignore_case(char a, char b) { return to_upper_ascii(a) == to_upper_ascii(b); }

std::string_view trim_right(std::string_view text, std::string_view blanks) {
    const std::size_t last = text.find_last_not_of(blanks);
    // A text of blanks only gives npos, which must become length 0; npos + 1 would wrap to 0 only
    // by unsigned overflow.
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim_left(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // An all-blank text gives an empty view at its end, still pointing into the same characters.
    return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

std::string_view trim_both(std::string_view text, std::string_view blanks) {
    return trim_left(trim_right(text, blanks), blanks);
}

// ---- Reading numbers --------------------------------------------------------

namespace {

// The order of these values is the column order of kNext; change both together.
enum CharClass { kBlank, kSeparator, kSign, kPoint, kExpLetter, kDigit, kOther };

CharClass classify(char c) {
    if (charclass::is_blank_or_tab(c)) return kBlank;
    if (c == ',' || c == ';') return kSeparator;
    if (c == '+' || c == '-') return kSign;
    if (c == '.') return kPoint;
    // D marks an exponent just as E does: "1.5D3" reads as 1500.
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') return kExpLetter;
    if (is_digit(c)) return kDigit;
    return kOther;
}

// Transition table of the real-number scanner; 0 = stop, -1 = end (separator).
constexpr int kStop = 0;
// Unlike a stop, the separator that ends a number is counted as consumed.
constexpr int kEnd = -1;
// Rows are the current state, columns the CharClass of the next character. Since 0 means stop,
// states start at 1. In row 1 blanks and separators lead back to 1, so ",,5" reads as 5. Row 11
// admits only blanks and a closing separator.
constexpr int kNext[12][7] = {
    // blank sep  sign point exp digit other
    {0, 0, 0, 0, 0, 0, 0},                          // (unused)
    {1, 1, 2, 4, 6, 3, kStop},                      // 1 start
    {2, kEnd, kStop, 4, 6, 3, kStop},               // 2 after the sign
    {11, kEnd, kStop, 4, 6, 3, kStop},              // 3 integer digits
    {11, kEnd, kStop, kStop, 6, 5, kStop},          // 4 after the point
    {11, kEnd, kStop, kStop, 6, 5, kStop},          // 5 fraction digits
    {kStop, kEnd, 7, 9, kStop, 8, kStop},           // 6 after the exponent letter
    {kStop, kEnd, kStop, 9, kStop, 8, kStop},       // 7 after the exponent sign
    {11, kEnd, kStop, 9, kStop, 8, kStop},          // 8 exponent digits
    {11, kEnd, kStop, kStop, kStop, 10, kStop},     // 9 point in the exponent
    {11, kEnd, kStop, kStop, kStop, 10, kStop},     // 10 exponent fraction digits
    {11, kEnd, kStop, kStop, kStop, kStop, kStop},  // 11 after the number
};

// Exponent digits saturate here: any larger exponent gives the same
// infinite or zero value, and the accumulation can never overflow.
constexpr std::int64_t kExponentCap = 1000000000;

}  // namespace

// Gathers the digits as a whole number m, a power of ten for the fraction digits and a separate
// exponent, then combines them once at the end. "-12.5e2" runs through states 2, 3, 3, 4, 5, 6, 8
// and leaves m = 125, scale = 10 and exponent 2, hence -125 * 100 / 10 = -1250.
int parse_real(std::string_view text, float& value, int* consumed) {
    value = 0.0f;
    const int len = static_cast<int>(trimmed_length(text));
    int state = 1;
    float m = 0.0f;
    float scale = 1.0f;
    float mantissaSign = 1.0f;
    std::int64_t expDigits = 0;
    std::int64_t expScale = 1;
    int expSign = 1;
    int position = len;
    bool byStop = false;
    bool bySeparator = false;
    int mantissaBegin = -1, mantissaEnd = -1;  // the digits and point of the mantissa
    for (int k = 0; k < len; ++k) {
        const char c = text[static_cast<std::size_t>(k)];
        const CharClass cls = classify(c);
        const int next = kNext[state][cls];
        if (next == kStop) {
            // The stopping character is not consumed: "12abc" succeeds with 12 and a count of 2.
            position = k;
            byStop = true;
            break;
        }
        if (next == kEnd) {
            position = k + 1;
            bySeparator = true;
            break;
        }
        // The state still holds its value from before this character, which tells a mantissa sign
        // (state 1) from an exponent sign (state 6).
        if (cls == kSign && c == '-') {
            if (state == 1) mantissaSign = -1.0f;
            if (state == 6) expSign = -1;
        }
        // States 3 to 5 are entered only by mantissa digits and the point, which stand side by
        // side, so the slice holds neither sign nor exponent.
        if (next >= 3 && next <= 5) {
            if (mantissaBegin < 0) mantissaBegin = k;
            mantissaEnd = k + 1;
        }
        if (cls == kDigit) {
            const int d = c - '0';
            if (next == 3 || next == 5) {
                // The fused operation rounds once per digit instead of once for the product and
                // again for the sum.
                m = std::fmaf(m, 10.0f, static_cast<float>(d));
                if (next == 5) scale *= 10.0f;
            } else {  // 8 or 10
                expDigits = std::min(expDigits * 10 + d, kExponentCap);
                // The exponent may have a fraction of its own: "1e1.5" gives expDigits = 15 and
                // expScale = 10, so the power is 1.5.
                if (next == 10) expScale = std::min<std::int64_t>(expScale * 10, kExponentCap);
            }
        }
        state = next;
    }
    if (consumed) *consumed = position;
    (void)byStop;
    // Ending in one of these states means that no number was completed, and the state number is
    // the status. A separator ends the reading successfully even here: "1e," gives 1.
    if (!bySeparator && (state == 1 || state == 2 || state == 6 || state == 7)) return state;
    float p = 1.0f;
    if (expDigits != 0) {
        const float t = static_cast<float>(expSign * expDigits);
        const float x = expScale == 1 ? t : t / static_cast<float>(expScale);
        p = std::pow(10.0f, x);
    }
    // The scale can overflow on its own: a point followed by 39 digits makes it 10 to the 39th,
    // beyond a float, even when m is small.
    if (std::isfinite(m) && std::isfinite(scale)) {
        value = ((m * mantissaSign) * p) / scale;
    } else {
        // Forty digits and more: the digits' sum or their scale is no real,
        // and their quotient would be infinity over infinity.  The mantissa
        // is read whole instead.
        const std::string_view digits = text.substr(static_cast<std::size_t>(mantissaBegin),
                                                    static_cast<std::size_t>(mantissaEnd - mantissaBegin));
        // Read as a double, which holds far larger values than a float. The slice has no sign, so
        // mantissaSign is applied afterwards.
        double mantissa = 0.0;
        std::from_chars(digits.data(), digits.data() + digits.size(), mantissa);
        value = static_cast<float>(mantissa * mantissaSign * static_cast<double>(p));
    }
    return 0;
}

// Accepts leading spaces, one sign, spaces after the sign and then digits, stopping at the first
// other character. Unlike parse_real it treats a tab as a stray character, not a blank.
void parse_integer(std::string_view text, int& value, int& status, int* consumed) {
    value = 0;
    status = 0;
    const std::size_t len = trimmed_length(text);
    if (len == 0) {
        status = 1;
        if (consumed) *consumed = 0;
        return;
    }
    std::size_t k = 0;
    while (k < len && text[k] == ' ') ++k;
    bool negative = false;
    // Index k is within the text here, because a nonzero trimmed length guarantees a character
    // that is not a space.
    if (text[k] == '+' || text[k] == '-') {
        negative = text[k] == '-';
        if (k + 1 == len) {
            status = 1;
            if (consumed) *consumed = 0;
            return;
        }
        ++k;
        while (k < len && text[k] == ' ') ++k;
    }
    if (!is_digit(text[k])) {
        status = 1;
        return;
    }
    // The negative range reaches one further, so "-2147483648" is accepted while "2147483648"
    // fails.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; k < len && is_digit(text[k]); ++k) {
        v = v * 10 + (text[k] - '0');
        // Testing after each digit keeps v near the limit, so the 64-bit sum cannot overflow
        // however long the digit string is.
        if (v > limit) {  // beyond a 32-bit integer: no number
            status = 1;
            return;
        }
    }
    value = static_cast<int>(negative ? -v : v);
    if (consumed) *consumed = static_cast<int>(k);
}

int parse_percent(std::string_view text, float& fraction) {
    const std::size_t len = trimmed_length(text);
    if (len == 0) return 1;
    float v = 0.0f;
    int status = 0;
    if (text[len - 1] == '%') {
        if (trimmed_length(text.substr(0, len - 1)) == 0) return 1;
        status = parse_real(text.substr(0, len - 1), v);
        v *= 0.01f;
    } else {
        status = parse_real(text.substr(0, len), v);
    }
    // Stored before the status and range tests, so "150%" leaves 1.5 in fraction and returns 2.
    fraction = v;
    if (status != 0) return status;
    if (v < 0.0f || v > 1.0f) return 2;
    return 0;
}

bool is_integer_text(std::string_view text, int& value) {
    int status = 0;
    int used = -1;
    parse_integer(text, value, status, &used);
    // Leading spaces are part of the consumed count, so " 12" matches with 3, while "12a" uses 2
    // of 3 characters and fails.
    if (status == 0 && used == static_cast<int>(trimmed_length(text))) return true;
    value = 0;
    return false;
}

bool is_real_text(std::string_view text, float& value, bool& flag) {
    int used = 0;
    const int status = parse_real(text, value, &used);
    // "1.5 2" parses successfully but stops at the second number, with 4 of 5 characters used, and
    // so is no real text.
    flag = status == 0 && used >= static_cast<int>(trimmed_length(text));
    if (!flag) value = 0.0f;
    return flag;
}

// ---- Comparison and text classes ----------------------------------------

bool equal_ignore_case(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < common; ++k)
        if (to_upper_ascii(a[k]) != to_upper_ascii(b[k])) return false;
    // Only spaces may be left over in the longer text, so "Fe" equals "Fe  " but not "Fe2".
    const std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

bool equal_ignore_blanks(std::string_view a, std::string_view b) {
    const std::string_view ta = trim_right(a), tb = trim_right(b);
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < ta.size() && ta[i] == ' ') ++i;
        while (j < tb.size() && tb[j] == ' ') ++j;
        // Both sides now stand at a non-blank or at their end; the texts are equal only if they
        // run out together.
        if (i == ta.size() || j == tb.size()) return i == ta.size() && j == tb.size();
        if (to_upper_ascii(ta[i]) != to_upper_ascii(tb[j])) return false;
        ++i;
        ++j;
    }
}

bool all_letters(std::string_view text, int n) {
    const auto m = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, text.size());
    for (std::size_t k = 0; k < m; ++k)
        if (!is_letter(text[k])) return false;
    // A count beyond the text's size fails, so "ab" with n = 3 is false; n <= 0 tests nothing and
    // is true.
    return n <= 0 || static_cast<std::size_t>(n) <= text.size();
}

bool all_alphanumeric(std::string_view text, int n) {
    const auto m = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, text.size());
    for (std::size_t k = 0; k < m; ++k)
        if (!is_letter(text[k]) && !is_digit(text[k])) return false;
    return n <= 0 || static_cast<std::size_t>(n) <= text.size();
}

// A blank or empty text has no character to fail the test and returns true.
bool all_digits(std::string_view text) {
    for (char c : trim_right(text))
        if (!is_digit(c)) return false;
    return true;
}

// ---- Centring and brackets -----------------------------------------------

std::string center_text(std::string_view text, int n) {
    if (n <= 0) return {};
    const std::string_view s = trim_both(text);
    // Characters, not bytes: a UTF-8 name is centred as it shows and never
    // cut inside a character.
    const int k = static_cast<int>(char_count(s));
    if (k >= n) return std::string(s.substr(0, char_prefix_bytes(s, static_cast<std::size_t>(n))));
    // An odd spare blank goes left when n is odd and right when n is even: n = 5, k = 2 gives 2
    // left and 1 right, n = 6, k = 3 gives 1 and 2.
    const int lead = (n + 1) / 2 - (k + 1) / 2;
    return std::string(static_cast<std::size_t>(lead), ' ') + std::string(s) +
           std::string(static_cast<std::size_t>(n - lead - k), ' ');
}

// Counts bytes, unlike center_text, and puts an odd spare blank on the right: a width of 7 with 4
// characters leaves 1 blank left and 2 right, where center_text leaves 2 and 1.
void center_in_place(std::string& text) {
    const std::size_t w = text.size();
    const std::string_view s = trim_both(text);
    const std::string body(s);
    std::string out(w, ' ');
    const std::size_t L = body.size();
    std::size_t lead = 0;
    if (!(L == 0 || L == w || L + 1 == w)) lead = (w - L) / 2;
    out.replace(lead, L, body);
    text = out;
}

namespace {

// Each pass cuts from the first opening bracket to the first closing one after it, then pads back
// to the old width. "Fe(2+) O(3)" becomes "Fe O(3)" and then "Fe O", each filled with blanks to 11
// characters. The loop ends because every pass removes at least one opening bracket and adds only
// blanks.
void remove_groups(std::string& text, char open, char close) {
    for (;;) {
        const std::size_t len = trimmed_length(text);
        if (len == 0) return;
        const std::size_t a = text.find(open);
        if (a == std::string::npos || a + 1 >= len) return;
        const std::size_t b = text.find(close, a + 1);
        // An opening bracket without a partner stays in the text and ends the search.
        if (b == std::string::npos) return;
        const std::size_t w = text.size();
        text.erase(a, b - a + 1);
        text.resize(w, ' ');
    }
}

}  // namespace

void remove_parentheses(std::string& text) { remove_groups(text, '(', ')'); }
void remove_square_brackets(std::string& text) { remove_groups(text, '[', ']'); }

// The result keeps the trimmed input's width, so removed groups leave trailing blanks: "Fe(2+)"
// gives "Fe" and four blanks.
std::string without_parentheses(std::string_view text) {
    std::string t(trim_right(text));
    remove_parentheses(t);
    return t;
}

}  // namespace textutil
