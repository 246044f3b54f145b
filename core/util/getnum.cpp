/*
 * Splits text lines into words and reads numbers out of them. GETNUM and getnum_alloc share one
 * loop, scan_line, which hands each word through scan_word to number_word_value, where a quick
 * reading of the usual form is tried before the full rules. The loop leaves its outcome in two
 * module variables that every new scan resets, so a caller must look at them before the next scan,
 * including one made by first_real or first_int. The readers by keyword, position or mark go
 * through the textutil parsers instead and report in a status argument.
 */
#include "core/util/getnum.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace getnum {

// Plain globals shared by all callers: scans must not run at the same time in several threads, or
// one would overwrite the outcome of the other.
bool getnum_failed = false;
std::string getnum_message;

namespace {

constexpr std::string_view kNotANumber = "The variable cannot be computed as a number in GETNUM";
constexpr std::string_view kLimits = "Limits of digit variable exceeded in GETNUM";

std::string left_adjusted(std::string_view text, std::size_t width) {
    std::size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    std::string s(text.substr(b));
    // Pads with blanks or cuts to the width; the callers here pass a width no smaller than the
    // text, so nothing is cut.
    s.resize(width, ' ');
    return s;
}

}  // namespace

// ---- Words ------------------------------------------------------------------

void next_word(std::string& line, int* rest_length, std::string* word, int* word_length) {
    // The outputs are cleared before the blank-line test, so a line without words returns lengths
    // of 0 and an empty word.
    if (rest_length) *rest_length = 0;
    if (word_length) *word_length = 0;
    if (word) word->clear();
    const std::size_t w = line.size();
    line = left_adjusted(line, w);
    if (textutil::trimmed_length(line) == 0) return;
    const std::size_t blank = line.find(' ');
    if (w == 1 || blank == std::string::npos) {
        if (word) *word = std::string(textutil::trim_right(line));
        if (word_length) *word_length = static_cast<int>(textutil::trimmed_length(line));
        line.assign(w, ' ');
    } else {
        if (word) *word = line.substr(0, blank);
        if (word_length) *word_length = static_cast<int>(blank);
        // The new text is built in full before it replaces the line it views. "ab  cd" gives the
        // word "ab" and leaves "cd" followed by four blanks, so the width stays 6.
        line = left_adjusted(std::string_view(line).substr(blank), w);
    }
    if (rest_length) *rest_length = static_cast<int>(textutil::trimmed_length(line));
}

void next_word_alloc(std::string& line, std::string* word) {
    line = left_adjusted(line, line.size());
    // On a line of two or more blanks this finds position 0: the word comes back empty and the
    // line keeps its length, so a loop must not wait for the line to become empty.
    const std::size_t blank = line.find(' ');
    if (line.size() <= 1 || blank == std::string::npos) {
        if (word) *word = line;
        // A line used up by its last word becomes one blank, not an empty string.
        line = " ";
        return;
    }
    if (word) *word = line.substr(0, blank);
    // "ab cd" has 5 characters; taking "ab" leaves "cd " with 3, the length less that of the word.
    line = left_adjusted(std::string_view(line).substr(blank), line.size() - blank);
}

// The views point into the caller's text, which must outlive them and stay unchanged while they
// are used.
void words_of(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && line[k] == ' ') ++k;
        if (k >= line.size()) break;
        // The last word has no blank after it; the minimum turns npos into the end of the line.
        const std::size_t e = std::min(line.find(' ', k), line.size());
        out.push_back(line.substr(k, e - k));
        k = e;
    }
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> out;
    words_of(line, out);
    return out;
}

namespace {

std::size_t longest(const std::vector<std::string>& v) {
    std::size_t n = 0;
    for (const auto& s : v) n = std::max(n, s.size());
    return n;
}

}  // namespace

void split_words(std::string_view line, std::vector<std::string>& words, int& count) {
    for (auto& w : words) w.clear();
    count = 0;
    for (std::string_view w : words_of(line)) {
        // Words beyond the size of the array are dropped without notice, and count stops at that
        // size.
        if (static_cast<std::size_t>(count) >= words.size()) break;
        words[static_cast<std::size_t>(count++)] = std::string(w);
    }
}

void split_words_alloc(std::string_view line, std::vector<std::string>& words, int& count) {
    words.clear();
    for (std::string_view w : words_of(line)) words.emplace_back(w);
    const std::size_t width = longest(words);
    // The padding becomes part of each element, so a comparison with an unpadded word needs the
    // blanks trimmed first.
    for (auto& w : words) w.resize(width, ' ');
    count = static_cast<int>(words.size());
}

void split_words_quoted(std::string_view line, std::vector<std::string>& words, int& count,
                        char quote) {
    // Unlike split_words, this does not clear the array first: elements from count onward keep
    // what they held before.
    count = 0;
    const std::string_view t = line.substr(0, static_cast<std::size_t>(textutil::last_nonblank(line)));
    std::size_t k = 0;
    while (k < t.size() && static_cast<std::size_t>(count) < words.size()) {
        while (k < t.size() && textutil::is_space(t[k])) ++k;
        if (k >= t.size()) break;
        std::string word;
        // Only a quote at the start of a word opens a quoted one; inside a plain word it is an
        // ordinary character.
        if (t[k] == quote) {
            const std::size_t close = t.find(quote, k + 1);
            // Without a closing quote the word runs to the end of the trimmed line.
            const std::size_t e = close == std::string_view::npos ? t.size() : close;
            word = std::string(t.substr(k + 1, e - k - 1));
            if (word.empty()) word = " ";
            // Scanning resumes right behind the closing quote, with no white space required: 'a
            // b'c gives "a b" and "c".
            k = close == std::string_view::npos ? t.size() : close + 1;
        } else {
            const std::size_t s = k;
            while (k < t.size() && !textutil::is_space(t[k])) ++k;
            word = std::string(t.substr(s, k - s));
        }
        words[static_cast<std::size_t>(count++)] = std::move(word);
    }
}

namespace {

std::vector<std::string> quoted_items(std::string_view line, char quote, std::size_t limit) {
    std::vector<std::string> items;
    std::size_t k = 0;
    while (items.size() < limit) {
        const std::size_t open = line.find(quote, k);
        if (open == std::string_view::npos) break;
        const std::size_t close = line.find(quote, open + 1);
        if (close == std::string_view::npos) break;  // a last unpaired quote is ignored
        // An empty pair is consumed but not stored, so it does not count towards the limit either.
        if (close > open + 1) items.emplace_back(line.substr(open + 1, close - open - 1));
        k = close + 1;
    }
    return items;
}

}  // namespace

void quoted_strings(std::string_view line, std::vector<std::string>& items, int& count, char quote) {
    for (auto& s : items) s.clear();
    // The limit is the array size, which keeps the copy below within bounds.
    const auto found = quoted_items(line, quote, items.size());
    for (std::size_t k = 0; k < found.size(); ++k) items[k] = found[k];
    count = static_cast<int>(found.size());
}

void quoted_strings_alloc(std::string_view line, std::vector<std::string>& items, int& count,
                          char quote) {
    // The largest size_t serves as "no limit".
    items = quoted_items(line, quote, static_cast<std::size_t>(-1));
    const std::size_t width = longest(items) + 2;
    for (auto& s : items) s.resize(width, ' ');
    count = static_cast<int>(items.size());
}

void blank_trailing_cr(std::string& text) {
    const int n = textutil::last_nonblank(text);
    // The carriage return is overwritten rather than erased, so the text keeps its length.
    if (n > 0 && text[static_cast<std::size_t>(n - 1)] == '\r') text[static_cast<std::size_t>(n - 1)] = ' ';
}

// ---- Numbers --------------------------------------------------------------

namespace {

// 10^p as the scanner scales a number word by it: the single-precision
// power function, whose roundings the values read carry to the last bit,
// kept for the powers a number word of a row can reach.
struct PowersOfTen {
    // Index 0 holds 10^-kPowerSpan, so the power p sits at p + kPowerSpan.
    float value[2 * kPowerSpan + 1];
    bool exactIntegers = true;  // 10^0 .. 10^7 exact
    PowersOfTen() {
        for (int p = -kPowerSpan; p <= kPowerSpan; ++p) {
            volatile float e = static_cast<float>(p);  // formed at run time, as the scan forms it
            value[p + kPowerSpan] = std::pow(10.0f, e);
        }
        float exact = 1.0f;
        // Repeated multiplication by 10 is exact in single precision up to 10^7, which makes it a
        // sound reference for the power function's results.
        for (int p = 0; p <= 7; ++p, exact *= 10.0f) exactIntegers = exactIntegers && value[p + kPowerSpan] == exact;
    }
};

// Formed on first use, so that a number read while other files' statics
// are made (before this file's would be) finds the table whole.
const PowersOfTen& powers() {
    static const PowersOfTen table;
    return table;
}

}  // namespace

// Points at the entry for 10^0 in the middle of the table, so negative indices down to -kPowerSpan
// are valid.
const float* powers_of_ten() { return powers().value + kPowerSpan; }

const float* short_decimal_powers() { return powers().exactIntegers ? powers_of_ten() : nullptr; }

namespace {

float power_of_ten(long long p) {
    // Powers outside the table are computed on demand; far out they become infinity or 0, as
    // single precision cannot hold them.
    if (p >= -kPowerSpan && p <= kPowerSpan) return powers().value[p + kPowerSpan];
    return std::pow(10.0f, static_cast<float>(p));
}

// A character below '0' wraps to a large unsigned value, so one comparison tests both ends of the
// range.
bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The usual word (plain_number_value), with its integer value.
bool plain_word_value(std::string_view word, NumberWord& out) {
    if (!plain_number_value(word, out.real)) return false;
    // Reading word[0] is valid here because plain_number_value accepts only words with at least
    // one digit.
    const std::size_t start = word[0] == '-' ? 1 : 0;
    std::uint32_t integer = 0;  // wraps as a 32-bit integer does, without overflow
    // Stops at the point or the exponent letter, so "-12.7E3" has the real value -12700 but the
    // integer value -12.
    for (std::size_t i = start; i < word.size() && digit(word[i]); ++i)
        integer = integer * 10u + static_cast<std::uint32_t>(word[i] - '0');
    out.integer = static_cast<int>(start == 1 ? 0u - integer : integer);
    out.limits = false;
    return true;
}

// Every other word, by the scanner's rules, which also tell its message.
bool number_word_rules(std::string_view word, NumberWord& out) {
    // Starts from a cleared result, so a rejection below leaves both values 0 and limits false
    // unless it is set on the way.
    out = NumberWord{};
    const std::size_t n = word.size();
    std::size_t e = std::string_view::npos, dot = std::string_view::npos;
    // The first pass finds the exponent letter and the point and rejects foreign characters. Those
    // leave limits false, whereas a misplaced sign or a second exponent letter is caught later and
    // sets it.
    for (std::size_t k = 0; k < n; ++k) {
        const char c = word[k];
        if (textutil::is_digit(c)) continue;
        if (c == 'E' || c == 'e') {
            if (e == std::string_view::npos) e = k;
        } else if (c == '.') {
            if (dot == std::string_view::npos) dot = k;
        } else if (c != '-' && c != '+') {
            return false;
        }
    }
    const bool negative = n > 0 && word[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t mantissaEnd = e == std::string_view::npos ? n : e;
    // Power of ten of the first digit (positions counted from 1 as in the scan).
    const long long pointPos =
        dot == std::string_view::npos ? static_cast<long long>(mantissaEnd) + 1 : static_cast<long long>(dot) + 1;
    // For "123.4" the point is at position 4 and the first digit at 1, so p starts at 2; for ".5"
    // it starts at -1.
    long long p = pointPos - static_cast<long long>(start + 1) - 1;
    float real = 0.0f;
    std::uint32_t integer = 0;  // wraps as a 32-bit integer does, without overflow
    int digits = 0, points = 0;
    for (std::size_t k = start; k < mantissaEnd; ++k) {
        const char c = word[k];
        if (c == '.') {
            // The point does not lower p: in "12.5" the digits get the powers 1, 0 and -1.
            ++points;
            continue;
        }
        if (!textutil::is_digit(c)) {
            // A sign inside the mantissa ends here, and so does a leading "+": only "-" is skipped
            // as a sign, so "+5" is refused.
            out.limits = true;
            return false;
        }
        const int d = c - '0';
        // A zero digit adds nothing; its power of ten may not be a real at
        // all (forty leading zeros: 0 times infinity).
        if (d != 0) real += static_cast<float>(d) * power_of_ten(p);
        // Only digits before the point have p >= 0, so the integer value is cut at the point and
        // not rounded.
        if (p >= 0) integer = integer * 10u + static_cast<std::uint32_t>(d);
        --p;
        ++digits;
    }
    long long exponent = 0;
    std::size_t exponentDigits = 0;
    bool negativeExponent = false;
    if (e != std::string_view::npos) {
        std::string_view rest = word.substr(e + 1);
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
            negativeExponent = rest[0] == '-';
            rest.remove_prefix(1);
        }
        for (char c : rest) {
            if (!textutil::is_digit(c)) {
                out.limits = true;
                return false;
            }
            // The cap keeps a long run of exponent digits from overflowing; at that size the power
            // is infinity or 0 anyway.
            exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        }
        exponentDigits = rest.size();
    }
    // A mantissa without a digit ("-", ".", "E5"), a second decimal point
    // ("1.2.3", "1..5") or an exponent letter without digits ("1E", "1E-")
    // is no number: reading it as one would put another value in its place.
    if (digits == 0 || points > 1 || (e != std::string_view::npos && exponentDigits == 0)) return false;
    if (negative) {
        real = -real;
        integer = 0u - integer;
    }
    // The test for zero matters for words such as "0E99", where 0 times infinity would give a NaN.
    if (exponent != 0 && real != 0.0f) real *= power_of_ten(negativeExponent ? -exponent : exponent);
    out.real = real;
    out.integer = static_cast<int>(integer);
    return true;
}

}  // namespace

bool number_word_value(std::string_view word, NumberWord& out) {
    // A refusal here does not mean the word is bad: it may only be longer than the quick form
    // allows, for example with more than 38 digits before the point. The full rules then decide
    // and also choose the message.
    if (plain_word_value(word, out)) return true;
    return number_word_rules(word, out);
}

namespace {

struct WordValue {
    float real = 0.0f;
    int integer = 0;
};

// Reads one word of the number scanner; false (with the module flag and
// message set) when it is no number.  Letters count as upper case.
bool scan_word(std::string_view word, WordValue& out) {
    NumberWord w;
    if (!number_word_value(word, w)) {
        getnum_failed = true;
        getnum_message = w.limits ? kLimits : kNotANumber;
        return false;
    }
    out.real = w.real;
    out.integer = w.integer;
    return true;
}

// The scan shared by GETNUM and getnum_alloc; `store` returns false when
// no more numbers may be stored.
template <typename Store>
void scan_line(std::string_view line, int& count, Store store) {
    // The outcome of the previous scan is wiped first, so after a return these variables describe
    // this line alone.
    getnum_failed = false;
    getnum_message.clear();
    count = 0;
    // Words are taken in place: a line of many thousand numbers is read in
    // one pass, without copying its rest for every word.
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && line[k] == ' ') ++k;
        if (k >= line.size()) break;
        const std::size_t e = std::min(line.find(' ', k), line.size());
        WordValue v;
        // Numbers stored before the bad word stay in place, and count tells how many there are.
        if (!scan_word(line.substr(k, e - k), v)) return;
        // The word is read before the store is asked, so with a full array the next word can still
        // set getnum_failed if it is no number; words after it are not looked at.
        if (!store(count, v)) return;
        ++count;
        k = e;
    }
}

}  // namespace

void GETNUM(std::string_view line, std::vector<float>& reals, std::vector<int>* ints, int& count) {
    // All elements are zeroed, so those from count onward read as 0 and not as values of an
    // earlier line.
    std::fill(reals.begin(), reals.end(), 0.0f);
    if (ints) std::fill(ints->begin(), ints->end(), 0);
    scan_line(line, count, [&](int at, const WordValue& v) {
        const auto k = static_cast<std::size_t>(at);
        if (k >= reals.size()) return false;
        reals[k] = v.real;
        // An ints array shorter than reals loses the surplus integer values, while count still
        // follows reals.
        if (ints && k < ints->size()) (*ints)[k] = v.integer;
        return true;
    });
}

void getnum_alloc(std::string_view line, std::vector<float>* reals, std::vector<int>* ints,
                  int& count, int chunk) {
    // A chunk of 0 or less falls back to 100; a step of 0 would leave the array too short for the
    // write that follows the growth.
    const auto step = static_cast<std::size_t>(chunk > 0 ? chunk : 100);
    if (reals && reals->empty()) reals->assign(step, 0.0f);
    if (ints && ints->empty()) ints->assign(step, 0);
    scan_line(line, count, [&](int at, const WordValue& v) {
        const auto k = static_cast<std::size_t>(at);
        if (reals) {
            // The index rises by one per number, so a single step always makes room. The array
            // size is therefore not the number of values read; count is.
            if (k >= reals->size()) reals->resize(reals->size() + step, 0.0f);
            (*reals)[k] = v.real;
        }
        if (ints) {
            if (k >= ints->size()) ints->resize(ints->size() + step, 0);
            (*ints)[k] = v.integer;
        }
        return true;
    });
}

std::size_t first_stray_byte(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (is_stray_byte(text[i])) return i;
    return std::string_view::npos;
}

std::string byte_code(unsigned char byte) { return "0x" + numfmt::hex_text(byte, 2); }

// Judges the shape only and is wider than the scanner: "+5" and "1.5D3" pass here, while
// number_word_value refuses both.
bool is_number_word(std::string_view word) {
    std::size_t k = 0;
    // Moves the shared position k over a run of digits and returns its length, so digits before
    // and after the point can be added up.
    const auto digits = [&] {
        const std::size_t from = k;
        while (k < word.size() && textutil::is_digit(word[k])) ++k;
        return k - from;
    };
    if (k < word.size() && (word[k] == '+' || word[k] == '-')) ++k;
    std::size_t mantissa = digits();
    if (k < word.size() && word[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (k < word.size() && std::string_view("EeDd").find(word[k]) != std::string_view::npos) {
        ++k;
        if (k < word.size() && (word[k] == '+' || word[k] == '-')) ++k;
        if (digits() == 0) return false;
    }
    // Anything left over, such as the second point of "1.2.3", makes the word no number.
    return k == word.size();
}

int number_word_fault(std::string_view word, float value) {
    // The order matters: the shape is settled first, so the tests on size speak only of real
    // number words.
    if (!is_number_word(word)) return kNotANumberWord;
    if (!std::isfinite(value)) return kNumberTooLarge;
    // A digit other than 0 before the exponent: the value is no zero.
    const std::string_view mantissa = word.substr(0, word.find_first_of("EeDd"));
    const bool nonzero = mantissa.find_first_of("123456789") != std::string_view::npos;
    // "1E-40" has a non-zero digit but lies below the smallest normal value, about 1.18e-38, and
    // is reported; "0.00" has none and passes.
    if (nonzero && !(std::fabs(value) >= std::numeric_limits<float>::min())) return kNumberTooSmall;
    return 0;
}

std::string number_word_problem(int fault) {
    switch (fault) {
    case kNotANumberWord: return "is not a number";
    case kNumberTooLarge: return "is too large for a real number";
    case kNumberTooSmall: return "is too small for a real number (it would be read as 0)";
    default: return {};
    }
}

void getnum_reset() {
    getnum_failed = false;
    getnum_message.clear();
}

void next_number(std::string_view line, int& position, float* real, int* integer, int& status) {
    if (real) *real = 0.0f;
    if (integer) *integer = 0;
    status = 0;
    const int L = static_cast<int>(textutil::trimmed_length(line));
    // A position equal to the trimmed length passes this test and ends as status 2, since no
    // character is left to take.
    if (L < position) {
        status = 1;
        return;
    }
    int k = std::max(position, 0);
    while (k < L && textutil::is_space(line[static_cast<std::size_t>(k)])) position = ++k;
    const int first = k;
    while (k < L) {
        const char c = line[static_cast<std::size_t>(k)];
        // Exponent letters are not taken: from "1.5E3" only "1.5" is read, and position stops
        // before the "E".
        if (textutil::is_digit(c) || c == '.' || (c == '-' && k == first)) {
            position = ++k;
        } else {
            break;
        }
    }
    if (k == first) {
        status = 2;
        return;
    }
    const std::string_view taken = line.substr(static_cast<std::size_t>(first),
                                               static_cast<std::size_t>(k - first));
    if (real) status = textutil::parse_real(taken, *real);
    if (integer) textutil::parse_integer(taken, *integer, status);
}

namespace {

// Characters up to and including the keyword; -1 when it is absent.
int after_keyword(std::string_view line, std::string_view keyword) {
    const std::string_view k = textutil::trim_right(keyword);
    // Finds the first occurrence, even inside a longer word. For the keyword "SCALE" in "SCALE
    // 2.5" the result is 5, from where next_number skips the blank.
    const std::size_t at = line.find(k);
    if (at == std::string_view::npos) return -1;
    return static_cast<int>(at + k.size());
}

}  // namespace

void real_after_keyword(std::string_view line, std::string_view keyword, float& value, int& status) {
    int position = after_keyword(line, keyword);
    // Status 2 has two sources: without the keyword the value is left alone, but with the keyword
    // and no number after it next_number has already set the value to 0.
    if (position < 0) {
        status = 2;
        return;
    }
    next_number(line, position, &value, nullptr, status);
}

void int_after_keyword(std::string_view line, std::string_view keyword, int& value, int& status) {
    int position = after_keyword(line, keyword);
    if (position < 0) {
        status = 2;
        return;
    }
    next_number(line, position, nullptr, &value, status);
}

void reals_at_words(std::string_view line, const std::vector<int>& positions,
                    std::vector<float>& values, int& status) {
    // The array grows when needed but does not shrink, and all of it is zeroed, so entries after a
    // failing one read 0.
    if (values.size() < positions.size()) values.resize(positions.size());
    std::fill(values.begin(), values.end(), 0.0f);
    status = 0;
    const auto words = words_of(line);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const int w = positions[k];
        if (w < 0 || static_cast<std::size_t>(w) >= words.size()) {
            status = -1;
            return;
        }
        if (textutil::parse_real(words[static_cast<std::size_t>(w)], values[k]) != 0) {
            // One is added so that a failure at the first position differs from success, which is
            // 0.
            status = static_cast<int>(k) + 1;
            return;
        }
    }
}

void read_marked_reals(const std::vector<std::string>& texts, int n, std::string_view kinds,
                       std::vector<float>& values, int& status) {
    const int m = std::min({n, static_cast<int>(textutil::trimmed_length(kinds)), static_cast<int>(texts.size())});
    std::size_t next = 0;
    for (int j = 0; j < m; ++j) {
        // Two indices run here: j over the texts and next over the stored values. With kinds "RIR"
        // the texts 0 and 2 go to values 0 and 1. Status is written only when a text is read.
        if (kinds[static_cast<std::size_t>(j)] != 'R') continue;
        if (values.size() <= next) values.resize(next + 1);
        status = textutil::parse_real(texts[static_cast<std::size_t>(j)], values[next++]);
        if (status != 0) return;
    }
}

// ---- First number of a text (front-end exchange) -------------------------

bool first_real(std::string_view text, float& value, const float* minimum) {
    std::vector<float> reals;
    int count = 0;
    getnum_alloc(text, &reals, nullptr, count);
    // The count is tested first, since a freshly grown array holds zeros that are not numbers
    // read. A bad word after the first number does no harm here, though it does set getnum_failed.
    if (count == 0 || (minimum && reals[0] < *minimum)) return true;
    value = reals[0];
    return false;
}

bool first_int(std::string_view text, int& value, const int* minimum) {
    std::vector<int> ints;
    int count = 0;
    getnum_alloc(text, nullptr, &ints, count);
    // The integer value is the part before the point, so "12.7" is compared and returned as 12.
    if (count == 0 || (minimum && ints[0] < *minimum)) return true;
    value = ints[0];
    return false;
}

}  // namespace getnum
