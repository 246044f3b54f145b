#include "core/util/text_rows.hpp"

#include "core/util/getnum.hpp"

namespace textrows {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }
// NUL, SUB, FF and VT: the bytes that pad a row or a file.
bool is_pad(char c) { return c == '\0' || c == '\x1A' || c == '\f' || c == '\v'; }
// A control code no text row holds anywhere: any but tab, CR and the pads.
bool is_foreign_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\r' && !is_pad(c)) || u == 0x7F;
}

// The longest start of `word` that is a number word ("1.5406" of "1.5406Å").
std::size_t number_prefix(std::string_view word) {
    std::size_t n = 0;
    while (n < word.size() && (is_digit(word[n]) || word[n] == '.' || word[n] == '+' || word[n] == '-' ||
                               word[n] == 'e' || word[n] == 'E' || word[n] == 'd' || word[n] == 'D'))
        ++n;
    for (; n > 0; --n)
        if (getnum::is_number_word(word.substr(0, n))) return n;
    return 0;
}

// A word begins as a number does: a digit, or a sign or point before one.
bool begins_as_number(std::string_view w) {
    if (w.empty()) return false;
    if (is_digit(w[0])) return true;
    std::size_t k = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    if (k < w.size() && w[k] == '.') ++k;
    return k > 0 && k < w.size() && is_digit(w[k]);
}

struct Scan {
    std::string_view line;
    const RowSyntax& syntax;
    bool parts(char c) const {
        return is_blank(c) || syntax.separators.find(c) != std::string_view::npos;
    }
};

// A byte of 128 or above at `at` that is damage: one that is no sign of
// text, against a digit.  Returns its offset, or kNone; `at` moves past it.
std::size_t stray_against_digit(std::string_view s, std::size_t& at) {
    if (const std::size_t sign = text_sign_length(s, at)) {
        at += sign;
        return kNone;
    }
    std::size_t j = at;
    while (j < s.size() && is_high(s[j]) && text_sign_length(s, j) == 0) ++j;
    const bool against = (at > 0 && is_digit(s[at - 1])) || (j < s.size() && is_digit(s[j]));
    const std::size_t first = at;
    at = j;
    return against ? first : kNone;
}

// Numbers and text from `from` to `to`: sets numbers, numbers_end and text,
// or the fault of damage.
void scan_words(const Scan& scan, std::size_t from, std::size_t to, Row& row) {
    const std::string_view s = scan.line;
    for (std::size_t i = from; i < to;) {
        while (i < to && scan.parts(s[i])) ++i;
        if (i >= to) break;
        std::size_t j = i;
        while (j < to && !scan.parts(s[j])) ++j;
        const std::string_view word = s.substr(i, j - i);
        if (getnum::is_number_word(word)) {
            ++row.numbers;
            row.numbers_end = j;
            i = j;
            continue;
        }
        // The first word that is no number ends the numbers: text follows.
        // A number with a sign of text against it ("1.5406Å", "2θ") gives
        // the number, the text beginning at the sign.
        const std::size_t n = number_prefix(word);
        const std::size_t sign = n > 0 ? text_sign_length(s, i + n) : 0;
        // A sign between digits splits a number: "12µ34" is no 12.
        if (sign > 0 && i + n + sign < j && is_digit(s[i + n + sign])) {
            row.fault = i + n;
            return;
        }
        if (sign > 0) {
            ++row.numbers;
            row.numbers_end = i + n;
            row.text = i + n;
        } else {
            row.text = i;
        }
        bool letters = false, digits = false;
        for (char c : word) {
            letters = letters || is_letter(c);
            digits = digits || is_digit(c);
        }
        // A page break among the numbers stands where one was.
        if (row.numbers > 0)
            for (std::size_t k = i; k < j; ++k)
                if (s[k] == '\f' || s[k] == '\v') {
                    row.fault = k;
                    return;
                }
        // A first word of stray bytes and digits ("١٢٣", "１２") is a number
        // written in other digits, or one a byte of which was lost.
        if (row.numbers == 0 && !begins_as_number(word) && (letters || !digits)) return;  // a row of text
        letters = letters || digits;
        for (std::size_t k = i; k < j;) {
            if (!is_high(s[k])) {
                ++k;
                continue;
            }
            // A word of stray bytes before more words stands where a number was.
            const bool alone = !letters && row.numbers > 0 && text_sign_length(s, k) == 0;
            if (const std::size_t at = stray_against_digit(s, k); at != kNone || alone) {
                row.fault = at != kNone ? at : i;
                return;
            }
        }
        return;
    }
}

}  // namespace

std::size_t text_sign_length(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    static constexpr std::string_view kUtf8[] = {
        "\xC2\xB0", "\xC2\xBA", "\xC2\xB5", "\xCE\xBC", "\xCE\xB8", "\xCE\x98", "\xCE\xB1", "\xCE\xB2",
        "\xC3\x85", "\xC3\xA5", "\xE2\x84\xAB"};
    for (std::string_view sign : kUtf8)
        if (s.substr(at, sign.size()) == sign) return sign.size();
    // Latin-1 °, µ, Å, å: a byte that begins no UTF-8 sign above.
    const auto u = static_cast<unsigned char>(s[at]);
    if (u == 0xB0 || u == 0xBA || u == 0xB5) return 1;
    if (u == 0xC5 || u == 0xE5) {
        const bool continued = at + 1 < s.size() && (static_cast<unsigned char>(s[at + 1]) & 0xC0) == 0x80;
        return continued ? 0 : 1;
    }
    return 0;
}

Row classify_row(std::string_view line, const RowSyntax& syntax) {
    Row row;
    std::size_t end = line.size();
    while (end > 0 && (is_blank(line[end - 1]) || line[end - 1] == '\r')) --end;
    std::size_t p = 0;
    while (p < end && is_blank(line[p])) ++p;
    if (p >= end) return row;  // Blank
    if (syntax.comment_marks.find(line[p]) != std::string_view::npos && (p == 0 || !syntax.marks_in_first_column)) {
        row.kind = RowKind::Comment;
        return row;
    }
    const auto damage = [&row](std::size_t at) {
        row.kind = RowKind::Damage;
        row.fault = at;
        return row;
    };
    // The run of pads (and blanks) at the row's end.
    std::size_t content = end;
    bool padded = false;
    while (content > p && (is_pad(line[content - 1]) || is_blank(line[content - 1]))) {
        padded = padded || is_pad(line[content - 1]);
        --content;
    }
    if (padded) {
        if (content == p) {
            row.kind = RowKind::Padding;
            row.padding = p;
            return row;
        }
        row.padding = content;
        while (!is_pad(line[row.padding])) ++row.padding;
    } else {
        content = end;
    }
    // Control codes: one no text holds anywhere; a NUL or SUB inside the
    // row; any against a digit.
    for (std::size_t i = p; i < content; ++i) {
        const char c = line[i];
        if (is_foreign_control(c) || c == '\0' || c == '\x1A') return damage(i);
        if ((c == '\f' || c == '\v') &&
            ((i > 0 && is_digit(line[i - 1])) || (i + 1 < content && is_digit(line[i + 1]))))
            return damage(i);
    }
    const Scan scan{line, syntax};
    // Bytes of 128 or above alone (with blanks and signs): no text, no numbers.
    {
        bool other = false, stray = false;
        for (std::size_t i = p; i < content && !other;) {
            if (is_high(line[i])) {
                const std::size_t sign = text_sign_length(line, i);
                stray = stray || sign == 0;
                i += sign > 0 ? sign : 1;
            } else {
                other = !scan.parts(line[i]) && line[i] != '\r';
                ++i;
            }
        }
        if (!other && stray) {
            std::size_t i = p;
            while (!is_high(line[i]) || text_sign_length(line, i) > 0) i += is_high(line[i]) ? text_sign_length(line, i) : 1;
            return damage(i);
        }
    }
    std::size_t from = p;
    std::size_t k = p;
    while (k < content && line[k] != syntax.key_end && !is_blank(line[k])) ++k;
    if (syntax.key_end != '\0' &&
        (syntax.key_lead != '\0'
             ? line[p] == syntax.key_lead
             : !begins_as_number(line.substr(p)) && (is_letter(line[p]) || (k < content && line[k] == syntax.key_end)))) {
        for (std::size_t i = p; i < k; ++i)
            if (is_high(line[i]) || static_cast<unsigned char>(line[i]) < 0x20) return damage(i);
        row.kind = RowKind::KeyValue;
        row.key_end = k;
        const std::size_t mark = line.substr(0, content).find(syntax.key_end, k);
        if (mark == std::string_view::npos) return row;
        row.value = mark + 1;
        from = mark + 1;
    }
    scan_words(scan, from, content, row);
    if (row.fault != kNone) return damage(row.fault);
    // Padding against the last number stands where its last digit was.
    if (row.numbers > 0 && row.padding != kNone && row.padding == row.numbers_end && row.text == kNone)
        return damage(row.padding);
    if (row.kind == RowKind::KeyValue) return row;
    row.kind = row.numbers > 0 ? RowKind::Numbers : RowKind::Text;
    return row;
}

}  // namespace textrows
