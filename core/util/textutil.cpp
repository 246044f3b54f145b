#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/util/units.hpp"

namespace textutil {

// ---- Character classes ----------------------------------------------------

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c == ' ') return 0;
    return -1;
}

void upper_char(char& c) { c = to_upper_ascii(c); }

bool equal_char_ignore_case(char a, char b) { return to_upper_ascii(a) == to_upper_ascii(b); }

std::size_t trimmed_length(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

std::string_view trim_right(std::string_view text) { return text.substr(0, trimmed_length(text)); }

std::string_view trim_both(std::string_view text) {
    std::string_view t = trim_right(text);
    std::size_t b = 0;
    while (b < t.size() && t[b] == ' ') ++b;
    return t.substr(b);
}

// ---- Reading numbers --------------------------------------------------------

namespace {

enum CharClass { kBlank, kSeparator, kSign, kPoint, kExpLetter, kDigit, kOther };

CharClass classify(char c) {
    if (c == ' ' || c == '\t') return kBlank;
    if (c == ',' || c == ';') return kSeparator;
    if (c == '+' || c == '-') return kSign;
    if (c == '.') return kPoint;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') return kExpLetter;
    if (is_digit(c)) return kDigit;
    return kOther;
}

// Transition table of the real-number scanner; 0 = stop, -1 = end (separator).
constexpr int kStop = 0;
constexpr int kEnd = -1;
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
    for (int k = 0; k < len; ++k) {
        const char c = text[static_cast<std::size_t>(k)];
        const CharClass cls = classify(c);
        const int next = kNext[state][cls];
        if (next == kStop) {
            position = k;
            byStop = true;
            break;
        }
        if (next == kEnd) {
            position = k + 1;
            bySeparator = true;
            break;
        }
        if (cls == kSign && c == '-') {
            if (state == 1) mantissaSign = -1.0f;
            if (state == 6) expSign = -1;
        }
        if (cls == kDigit) {
            const int d = c - '0';
            if (next == 3 || next == 5) {
                m = std::fmaf(m, 10.0f, static_cast<float>(d));
                if (next == 5) scale *= 10.0f;
            } else {  // 8 or 10
                expDigits = std::min(expDigits * 10 + d, kExponentCap);
                if (next == 10) expScale = std::min<std::int64_t>(expScale * 10, kExponentCap);
            }
        }
        state = next;
    }
    if (consumed) *consumed = position;
    (void)byStop;
    if (!bySeparator && (state == 1 || state == 2 || state == 6 || state == 7)) return state;
    float p = 1.0f;
    if (expDigits != 0) {
        const float t = static_cast<float>(expSign * expDigits);
        const float x = expScale == 1 ? t : t / static_cast<float>(expScale);
        p = std::pow(10.0f, x);
    }
    value = ((m * mantissaSign) * p) / scale;
    return 0;
}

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
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; k < len && is_digit(text[k]); ++k) {
        v = v * 10 + (text[k] - '0');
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
    fraction = v;
    if (status != 0) return status;
    if (v < 0.0f || v > 1.0f) return 2;
    return 0;
}

bool is_integer_text(std::string_view text, int& value) {
    int status = 0;
    int used = -1;
    parse_integer(text, value, status, &used);
    if (status == 0 && used == static_cast<int>(trimmed_length(text))) return true;
    value = 0;
    return false;
}

bool is_real_text(std::string_view text, float& value, bool& flag) {
    int used = 0;
    const int status = parse_real(text, value, &used);
    flag = status == 0 && used >= static_cast<int>(trimmed_length(text));
    if (!flag) value = 0.0f;
    return flag;
}

// ---- Comparison and text classes ----------------------------------------

bool equal_ignore_case(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < common; ++k)
        if (to_upper_ascii(a[k]) != to_upper_ascii(b[k])) return false;
    const std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

bool equal_ignore_blanks(std::string_view a, std::string_view b) {
    const std::string_view ta = trim_right(a), tb = trim_right(b);
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < ta.size() && ta[i] == ' ') ++i;
        while (j < tb.size() && tb[j] == ' ') ++j;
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
    return n <= 0 || static_cast<std::size_t>(n) <= text.size();
}

bool all_alphanumeric(std::string_view text, int n) {
    const auto m = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, text.size());
    for (std::size_t k = 0; k < m; ++k)
        if (!is_letter(text[k]) && !is_digit(text[k])) return false;
    return n <= 0 || static_cast<std::size_t>(n) <= text.size();
}

bool all_digits(std::string_view text) {
    for (char c : trim_right(text))
        if (!is_digit(c)) return false;
    return true;
}

// ---- Centring and brackets -----------------------------------------------

std::string center_text(std::string_view text, int n) {
    if (n <= 0) return {};
    const std::string_view s = trim_both(text);
    const int k = static_cast<int>(s.size());
    std::string out(static_cast<std::size_t>(n), ' ');
    if (k < n) {
        const int lead = (n + 1) / 2 - (k + 1) / 2;
        out.replace(static_cast<std::size_t>(lead), s.size(), s);
    } else {
        out.replace(0, static_cast<std::size_t>(n), s.substr(0, static_cast<std::size_t>(n)));
    }
    return out;
}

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

void removeGroups(std::string& text, char open, char close) {
    for (;;) {
        const std::size_t len = trimmed_length(text);
        if (len == 0) return;
        const std::size_t a = text.find(open);
        if (a == std::string::npos || a + 1 >= len) return;
        const std::size_t b = text.find(close, a + 1);
        if (b == std::string::npos) return;
        const std::size_t w = text.size();
        text.erase(a, b - a + 1);
        text.resize(w, ' ');
    }
}

}  // namespace

void remove_parentheses(std::string& text) { removeGroups(text, '(', ')'); }
void remove_square_brackets(std::string& text) { removeGroups(text, '[', ']'); }

std::string without_parentheses(std::string_view text) {
    std::string t(trim_right(text));
    remove_parentheses(t);
    return t;
}

// ---- Positions and case -------------------------------------------------

int last_nonblank(std::string_view text) {
    int n = static_cast<int>(text.size());
    while (n > 0 && (text[static_cast<std::size_t>(n - 1)] == ' ' ||
                     text[static_cast<std::size_t>(n - 1)] == '\0'))
        --n;
    return n;
}

int last_printable(std::string_view text) {
    int n = static_cast<int>(text.size());
    while (n > 0) {
        const auto u = static_cast<unsigned char>(text[static_cast<std::size_t>(n - 1)]);
        if (u >= 33 && u <= 126) break;
        --n;
    }
    return n;
}

std::string upper_case(std::string_view text) {
    std::string s(text);
    to_upper_in_place(s);
    return s;
}

std::string lower_case(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = to_lower_ascii(c);
    return s;
}

void to_upper_in_place(std::string& text) {
    for (char& c : text) c = to_upper_ascii(c);
}

std::string capitalise_first(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == ' ' || c == '\t') continue;
        c = to_upper_ascii(c);
        break;
    }
    return s;
}

// ---- Characters in place ------------------------------------------------

void replace_char(std::string& text, char old_char, char new_char) {
    std::replace(text.begin(), text.end(), old_char, new_char);
}

void blank_char(std::string& text, char ch) {
    const std::size_t n = trimmed_length(text);
    for (std::size_t k = 0; k < n; ++k)
        if (text[k] == ch) text[k] = ' ';
}

void blank_nonprintable(std::string& text) {
    for (char& c : text)
        if (is_nonprintable(c)) c = ' ';
}

void tabs_to_blanks(std::string& text) { replace_char(text, '\t', ' '); }

void expand_tabs(std::string& text) {
    const std::size_t w = text.size();
    std::string out;
    out.reserve(w);
    for (char c : text) {
        if (out.size() >= w) break;
        if (c == '\t')
            out.append(6, ' ');
        else
            out.push_back(c);
    }
    out.resize(w, ' ');
    text = out;
}

void strip_trailing_chars(std::string& text, char ch) {
    std::size_t n = trimmed_length(text);
    while (n > 0 && text[n - 1] == ch) text[--n] = ' ';
}

void squeeze_blanks(std::string& text) {
    const std::size_t w = text.size();
    std::string out;
    out.reserve(w);
    bool blank = true;  // drops leading blanks too
    for (char c : text) {
        if (c == '\t') c = ' ';
        if (c == ' ') {
            if (!blank) out.push_back(' ');
            blank = true;
        } else {
            out.push_back(c);
            blank = false;
        }
    }
    out.resize(w, ' ');
    text = out;
}

void remove_chars(std::string& text, std::string_view set) {
    const std::size_t w = text.size();
    std::string out;
    for (char c : text)
        if (set.find(c) == std::string_view::npos) out.push_back(c);
    out.resize(w, ' ');
    text = out;
}

// ---- Copies ---------------------------------------------------------------

std::string remove_blanks(std::string_view text) {
    const std::string_view t = trim_right(text);
    std::string out;
    for (char c : t)
        if (c != ' ' && c != '\t') out.push_back(c);
    out.resize(t.size(), ' ');
    return out;
}

std::string underscores_to_blanks(std::string_view text) {
    std::string s(text);
    blank_char(s, '_');
    return s;
}

std::string text_before_marker(std::string_view text, std::string_view marker) {
    const std::size_t p = marker.empty() ? std::string_view::npos : text.find(marker);
    if (p == std::string_view::npos) return std::string(text);
    return std::string(trim_right(text.substr(0, p)));
}

std::string text_before_marker_traced(std::string_view text, std::string_view marker) {
    const std::size_t p = marker.empty() ? std::string_view::npos : text.find(marker);
    if (p == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, p));
    out.resize(text.size(), ' ');
    std::string line = " line=";
    line.append(trim_right(out));
    fileutil::unit_write_line(fileutil::kStderrUnit, line);
    return out;
}

std::string text_before_nul(std::string_view text) {
    const std::size_t p = text.find('\0');
    std::string out(text.substr(0, p));
    out.resize(text.size(), ' ');
    return out;
}

std::string trim_with_nul(std::string_view text) {
    std::string out(trim_right(text));
    out.push_back('\0');
    out.resize(text.size(), ' ');
    return out;
}

std::string nul_terminate_at(std::string_view text, int n) {
    const std::string_view t = trim_right(text);
    std::string out;
    if (static_cast<int>(t.size()) < n) {
        out = std::string(t);
    } else {
        out = std::string(t.substr(0, static_cast<std::size_t>(std::max(n - 1, 0))));
    }
    out.push_back('\0');
    out.resize(text.size() + 1, ' ');
    return out;
}

void swap_texts(std::string& a, std::string& b) {
    std::string buffer = a.substr(0, std::min<std::size_t>(a.size(), 256));
    const std::size_t wa = a.size(), wb = b.size();
    a = b.substr(0, std::min(wa, b.size()));
    a.resize(wa, ' ');
    b = buffer.substr(0, std::min(wb, buffer.size()));
    b.resize(wb, ' ');
}

// ---- Appending, deleting and inserting in place ----------------------

namespace {

void writeAt(std::string& text, std::size_t at, std::string_view piece) {
    if (at >= text.size()) return;
    const std::size_t n = std::min(piece.size(), text.size() - at);
    text.replace(at, n, piece.substr(0, n));
}

}  // namespace

void append_word(std::string& text, std::string_view word) {
    std::string piece = " ";
    piece.append(word);
    writeAt(text, trimmed_length(text), piece);
}

void append_line_crlf(std::string& text, std::string_view line) {
    std::string piece(line);
    piece.append("\r\n");
    writeAt(text, trimmed_length(text), piece);
}

void delete_chars(std::string& text, int from, int to) {
    const int w = static_cast<int>(text.size());
    const int a = std::max(from, 0);
    const int b = to < 0 ? w - 1 : std::min(to, w - 1);
    if (a > b) return;
    text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1));
    text.resize(static_cast<std::size_t>(w), ' ');
}

void insert_blanks(std::string& text, int from, int to) {
    const int w = static_cast<int>(text.size());
    if (from > to || from >= w) return;
    const int a = std::max(from, 0);
    const int b = std::min(to, w - 1);
    if (a > b) return;
    text.insert(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1), ' ');
    text.resize(static_cast<std::size_t>(w));
}

void insert_text(std::string& text, int position, std::string_view insertion) {
    const std::size_t w = text.size();
    if (position < 0 || static_cast<std::size_t>(position) >= w) return;
    text.insert(static_cast<std::size_t>(position), trim_right(insertion));
    text.resize(w);
}

void remove_all(std::string& text, std::string_view word, int* count) {
    int made = 0;
    const std::size_t cut = trimmed_length(word);
    if (!word.empty() && cut > 0) {
        const std::size_t w = text.size();
        std::size_t at = 0;
        while ((at = text.find(word, at)) != std::string::npos) {
            text.erase(at, cut);
            text.resize(w, ' ');
            ++made;
        }
    }
    if (count) *count = made;
}

std::string remove_all_copy(std::string_view text, std::string_view word) {
    std::string s(text);
    remove_all(s, word);
    return s;
}

std::string without_word(std::string_view text, std::string_view word) {
    std::string s(text);
    S_REP(s, word, " ");
    return s;
}

std::string replaced_copy(std::string_view text, std::string_view old_text,
                          std::string_view new_text) {
    std::string s(text);
    S_REP(s, old_text, new_text);
    return s;
}

namespace {

void srepRecords(std::string_view head, std::string_view detail) {
    fileutil::unit_write_line(fileutil::kStdoutUnit, " ");
    fileutil::unit_write_line(fileutil::kStdoutUnit, head);
    fileutil::unit_write_line(fileutil::kStdoutUnit, detail);
}

}  // namespace

void S_REP(std::string& text, std::string_view old_text, std::string_view new_text, int* count) {
    const std::size_t W = text.size();
    const std::string_view oldT = trim_right(old_text);
    const std::string_view newT = trim_right(new_text);
    const std::size_t K = oldT.size(), M = newT.size();
    if (W < 1) {
        srepRecords("S_REP - Serious error!", "  Null string not allowed!");
        if (count) *count = 0;
        return;
    }
    if (K < 1) {
        srepRecords("S_REP - Serious error!", "  Null SUB1 not allowed!");
        if (count) *count = 0;
        return;
    }
    if (K == M && oldT == newT) {
        srepRecords("S_REP - Warning!", "  Replacement = original!");
        if (count) *count = 0;
        return;
    }
    int made = 0;
    std::size_t at = 0;
    while ((at = text.find(oldT, at)) != std::string::npos) {
        if (M > K && at + M > W) {
            srepRecords("S_REP - Warning!", "  Some replaceable elements remain!");
            if (count) *count = -(made + 1);
            return;
        }
        text.replace(at, K, newT);
        text.resize(W, ' ');
        ++made;
        at += M;  // the new text is never searched again
        if (M == 0 && at >= W) break;
    }
    if (count) *count = made;
}

// ---- Sorting and formatting ------------------------------------------

namespace {

// Saved position of the reverse-communication heap sort.
struct HeapState {
    int i_save = 0, j_save = 0, k = 0, k1 = 0, n1 = 0;
};
HeapState heap;

}  // namespace

void sort_heap_driver(int n, int& state, int& i, int& j, int sign) {
    HeapState& h = heap;
    auto answer = [&](int newState) {
        state = newState;
        i = h.i_save;
        j = h.j_save;
    };
    auto nextRoot = [&] {
        if (h.n1 == 1) {
            h.i_save = 0;
            h.j_save = 0;
            answer(0);
        } else {
            h.i_save = h.n1;
            h.n1 -= 1;
            h.j_save = 1;
            answer(1);
        }
    };
    if (state == 0) {
        h = HeapState{};
        h.k = n / 2;
        h.k1 = h.k;
        h.n1 = n;
    } else if (state < 0) {
        if (state == -2) {
            if (sign < 0) h.i_save += 1;
            h.j_save = h.k1;
            h.k1 = h.i_save;
            answer(-1);
            return;
        }
        if (sign > 0) {
            answer(2);
            return;
        }
        if (h.k <= 1) {
            nextRoot();
            return;
        }
        h.k -= 1;
        h.k1 = h.k;
    } else if (state == 1) {
        h.k1 = h.k;
    }
    for (;;) {
        h.i_save = 2 * h.k1;
        if (h.i_save == h.n1) {
            h.j_save = h.k1;
            h.k1 = h.i_save;
            answer(-1);
            return;
        }
        if (h.i_save <= h.n1) {
            h.j_save = h.i_save + 1;
            answer(-2);
            return;
        }
        if (h.k <= 1) break;
        h.k -= 1;
        h.k1 = h.k;
    }
    nextRoot();
}

namespace {

int compareBlankPadded(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(k < a.size() ? a[k] : ' ');
        const auto cb = static_cast<unsigned char>(k < b.size() ? b[k] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace

void sort_strings(int n, std::vector<std::string>& texts) {
    n = std::min(n, static_cast<int>(texts.size()));
    if (n <= 1) return;
    int state = 0, i = 0, j = 0, sign = 0;
    for (;;) {
        sort_heap_driver(n, state, i, j, sign);
        if (state > 0) {
            std::swap(texts[static_cast<std::size_t>(i - 1)], texts[static_cast<std::size_t>(j - 1)]);
        } else if (state < 0) {
            sign = compareBlankPadded(texts[static_cast<std::size_t>(i - 1)],
                                      texts[static_cast<std::size_t>(j - 1)]) <= 0
                       ? -1
                       : 1;
        } else {
            break;
        }
    }
}

void sort_words(int n, const std::vector<std::string>& words, std::vector<int>& index) {
    if (n <= 0) return;
    n = std::min(n, static_cast<int>(words.size()));
    index.resize(static_cast<std::size_t>(std::max<int>(n, static_cast<int>(index.size()))));
    for (int k = 0; k < n; ++k) index[static_cast<std::size_t>(k)] = k;
    if (n == 1) return;
    auto key = [&](int k) {
        const std::string& w = words[static_cast<std::size_t>(k)];
        return std::string_view(w).substr(0, std::min<std::size_t>(w.size(), 255));
    };
    // Index heap sort (1-based l, ir as in the published algorithm).
    int l = n / 2 + 1, ir = n;
    for (;;) {
        int indxt;
        if (l > 1) {
            indxt = index[static_cast<std::size_t>(--l - 1)];
        } else {
            indxt = index[static_cast<std::size_t>(ir - 1)];
            index[static_cast<std::size_t>(ir - 1)] = index[0];
            if (--ir == 1) {
                index[0] = indxt;
                return;
            }
        }
        const std::string q(key(indxt));
        int i = l, j = l + l;
        while (j <= ir) {
            if (j < ir && compareBlankPadded(key(index[static_cast<std::size_t>(j - 1)]),
                                             key(index[static_cast<std::size_t>(j)])) < 0)
                ++j;
            if (compareBlankPadded(q, key(index[static_cast<std::size_t>(j - 1)])) < 0) {
                index[static_cast<std::size_t>(i - 1)] = index[static_cast<std::size_t>(j - 1)];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        index[static_cast<std::size_t>(i - 1)] = indxt;
    }
}

namespace {

// An integer right-aligned in w characters; asterisks when it does not fit.
std::string intField(long long v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

std::string format_duration(int seconds) {
    std::string out;
    if (seconds < 60) {
        out = intField(seconds, 2) + " sec";
    } else if (seconds < 600) {
        out = intField(seconds / 60, 2) + "min  " + intField(seconds % 60, 2) + "sec";
    } else if (seconds < 3600) {
        out = intField(seconds / 60, 2) + "min";
    } else if (seconds < 86400) {
        out = intField(seconds / 3600, 2) + "h  " + intField((seconds % 3600) / 60, 2) + "min";
    } else {
        out = intField(seconds / 86400, 3) + "  day";
    }
    out.resize(15, ' ');
    return out;
}

// ---- Text exchange with the front end --------------------------------

std::string string_from_c(const char* p, int n) {
    if (!p || n <= 0) return {};
    return std::string(p, static_cast<std::size_t>(n));
}

std::string string_from_cstr(const char* p) { return p ? std::string(p) : std::string(); }

std::string string_from_c_chars(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void string_to_c_buffer(std::string_view text, char* buffer, int capacity) {
    if (!buffer || capacity < 1) return;
    const int L = static_cast<int>(trimmed_length(text));
    const int m = std::min(capacity - 1, L);
    if (m >= 1) std::memcpy(buffer, text.data(), static_cast<std::size_t>(m));
    std::memset(buffer + m, 0, static_cast<std::size_t>(capacity - m));
}

void string_to_c_buffer_nopad(std::string_view text, char* buffer, int capacity) {
    if (!buffer || capacity < 1) return;
    const int L = static_cast<int>(trimmed_length(text));
    const int m = std::min(capacity - 1, L);
    if (m >= 1) std::memcpy(buffer, text.data(), static_cast<std::size_t>(m));
    buffer[m] = '\0';
}

std::string concat_nul(std::string_view text) {
    std::string s(trim_right(text));
    s.push_back('\0');
    return s;
}

bool is_blank(const std::string* text) { return !text || trimmed_length(*text) == 0; }

std::string text_of_width(std::string_view text, int n) {
    if (n < 1) return {};
    std::string s(trim_right(text).substr(0, static_cast<std::size_t>(n)));
    s.resize(static_cast<std::size_t>(n), ' ');
    return s;
}

}  // namespace textutil
