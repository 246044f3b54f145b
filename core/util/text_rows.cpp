#include "core/util/text_rows.hpp"

#include <bit>

#include "core/util/byte_masks.hpp"
#include "core/util/charclass.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"

namespace textrows {

namespace {

// The byte classes of core/util/charclass.hpp: word blanks (space, tab,
// carriage return) part words everywhere; a page break (vertical tab, form
// feed) parts them where a blank or the row's edge stands on both sides of
// it; NUL and SUB pad a row or a file.
using charclass::is_digit;
using charclass::is_high;
using charclass::is_letter;
using charclass::is_line_control;
using charclass::is_number_byte;
using charclass::is_pad;
using charclass::is_page_break;
using charclass::is_stray_byte;
using charclass::is_word_blank;
// A byte no number holds that damages one it touches: a control code, or
// a byte of 128 or above that begins no sign of text.
bool damages(std::string_view s, std::size_t at) {
    return is_line_control(s[at]) || (is_high(s[at]) && text_sign_length(s, at) == 0);
}
// A character of a number: a digit, its point or its sign.
bool is_number_char(char c) { return is_digit(c) || c == '.' || c == '+' || c == '-'; }

// The longest start of `word` that is a number word ("1.5406" of "1.5406Å").
std::size_t number_prefix(std::string_view word) {
    std::size_t n = 0;
    while (n < word.size() && is_number_byte(word[n])) ++n;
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

// The words of a row from `from` to `to`; `lead` is where the row's first
// character stands.
struct Words {
    std::string_view s;
    std::size_t from, to;
    std::string_view separators;
    std::size_t lead;
    bool parts(std::size_t i) const {
        const char c = s[i];
        if (is_word_blank(c) || separators.find(c) != std::string_view::npos) return true;
        if (!is_page_break(c)) return false;
        // A run of page breaks between blanks, or at the row's edge; one that
        // begins the row parts it from its first word, as a printed page
        // that begins on a row ("\f34.85 11988").
        std::size_t a = i, b = i;
        while (a > from && is_page_break(s[a - 1])) --a;
        while (b < to && is_page_break(s[b])) ++b;
        if (a == lead) return true;
        const auto edge = [&](std::size_t k) { return is_word_blank(s[k]) || separators.find(s[k]) != std::string_view::npos; };
        return (a == from || edge(a - 1)) && (b == to || edge(b));
    }
    // The next word at or after `i`: [begin, end), begin == to when none.
    std::pair<std::size_t, std::size_t> next(std::size_t i) const {
        while (i < to && parts(i)) ++i;
        std::size_t j = i;
        while (j < to && !parts(j)) ++j;
        return {i, j};
    }
};

// Every byte of the word is one that damages a number (no letter, digit or
// sign of text stands in it).
bool stray_only(std::string_view s, std::size_t i, std::size_t j) {
    for (std::size_t k = i; k < j; ++k)
        if (!damages(s, k)) return false;
    return true;
}

// Numbers and text from `from` to `to`: sets numbers, numbers_end and text,
// or the fault of damage.  Only the numbers and the word that ends them are
// looked at: what follows is text.
void scan_words(std::string_view s, std::size_t from, std::size_t to, std::string_view separators, std::size_t lead,
                Row& row) {
    const Words words{s, from, to, separators, lead};
    for (std::size_t next = from;;) {
        const auto [i, j] = words.next(next);
        if (i >= to) return;
        next = j;
        const std::string_view word = s.substr(i, j - i);
        if (getnum::is_number_word(word)) {
            ++row.numbers;
            row.numbers_end = j;
            continue;
        }
        // The first word that is no number ends the numbers.  One that
        // begins with a number is joined to it: a sign of text against it
        // ("1.5406Å", "2θ") gives the number, the text beginning at the
        // sign; a byte no number holds there is damage ("17\xC3" "64").
        if (const std::size_t n = number_prefix(word); n > 0) {
            const std::size_t at = i + n;
            if (const std::size_t sign = text_sign_length(s, at); sign > 0) {
                // A sign between digits splits a number: "12µ34" is no 12.
                if (at + sign < j && is_digit(s[at + sign])) {
                    row.fault = at;
                    return;
                }
                ++row.numbers;
                row.numbers_end = at;
                row.text = at;
                return;
            }
            if (damages(s, at)) row.fault = at;
            else row.text = i;
            return;
        }
        row.text = i;
        bool letters = false;
        for (char c : word) letters = letters || is_letter(c);
        if (letters) return;
        // A word of digits and bytes no number holds ("\xC3" "523", or
        // "\xD5" "51.6787" where a line end was) is a number that lost or
        // gained a byte; one of other digits alone ("١٢٣") is text.
        for (std::size_t k = i; k < j;) {
            if (const std::size_t sign = text_sign_length(s, k); sign > 0) {
                k += sign;
                continue;
            }
            if (damages(s, k) && ((k > i && is_number_char(s[k - 1])) || (k + 1 < j && is_number_char(s[k + 1])))) {
                row.fault = k;
                return;
            }
            ++k;
        }
        // A word of such bytes between two numbers stands where a number was
        // ("42.526 \xD9\xA1\xD9\xA2 5"); at the row's end it begins text.
        if (row.numbers > 0 && stray_only(s, i, j)) {
            const auto [a, b] = words.next(j);
            if (a < to && getnum::is_number_word(s.substr(a, b - a))) row.fault = i;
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

std::size_t value_fault(std::string_view value) {
    std::size_t b = 0, e = value.size();
    while (b < e && is_word_blank(value[b])) ++b;
    while (e > b && is_word_blank(value[e - 1])) --e;
    for (std::size_t i = b; i < e; ++i)
        if (is_stray_byte(value[i])) return i;
    return kNone;
}

namespace {

// The bytes of a row of plain numbers, as a table: number bytes and the
// word blanks between them.
struct PlainBytes {
    bool plain[256] = {};
    bool blank[256] = {};
    constexpr PlainBytes() {
        for (int c = 0; c < 256; ++c) {
            blank[c] = is_word_blank(static_cast<char>(c));
            plain[c] = blank[c] || is_number_byte(static_cast<char>(c));
        }
    }
};
constexpr PlainBytes kPlain;

#if VELMO_BYTE_MASKS_SSE2
// Bytes that must be readable at a row's start for short_row.
constexpr std::size_t kShortRowReach = 48;

// The usual row of a column file, read from the classes of its first 32
// bytes at once: a line feed among them, and before it only blanks and
// words [-]digits[.digits] of at most 7 digits before the point and 7 after
// it (getnum::short_decimal_sum), no more of them than `values` holds.
// Where the row ends (its line feed, counted from `s`) and `row` as the
// plain row's scan below gives it, or kNone for every other row, which that
// scan reads.  No word's place waits for the value of the one before it.
std::size_t short_row(const char* s, std::span<float> values, const float* powers, Row& row) {
    // The classes of 16 bytes, bit k for byte k; the next 16 only for a
    // row that does not end among the first.
    bytemasks::Masks masks = bytemasks::masks16(s, '\n');
    if (masks.ends == 0) {
        const bytemasks::Masks next = bytemasks::masks16(s + 16, '\n');
        if (next.ends == 0) return kNone;
        bytemasks::add_masks(masks, next, 16);
    }
    unsigned feed = static_cast<unsigned>(masks.ends), digits = static_cast<unsigned>(masks.digits),
             points = static_cast<unsigned>(masks.points), minus = static_cast<unsigned>(masks.minus),
             blanks = static_cast<unsigned>(masks.blanks);
    const unsigned end = static_cast<unsigned>(std::countr_zero(feed));
    const unsigned inRow = (1u << end) - 1;
    digits &= inRow;
    points &= inRow;
    minus &= inRow;
    blanks &= inRow;
    const unsigned words = digits | points | minus;
    if ((words | blanks) != inRow) return kNone;
    const unsigned starts = words & ~(words << 1);
    if (starts == 0 || (minus & ~starts) != 0) return kNone;
    unsigned first = starts, last = words & ~(words >> 1), wordEnd = 0;
    std::size_t count = 0;
    for (; first != 0; ++count, first &= first - 1, last &= last - 1) {
        if (count == values.size()) return kNone;
        const auto b = static_cast<unsigned>(std::countr_zero(first));
        const auto t = static_cast<unsigned>(std::countr_zero(last));
        const bool negative = (minus >> b) & 1u;
        const unsigned from = b + (negative ? 1 : 0);
        const unsigned point = points & ((2u << t) - 1) & ~((1u << from) - 1);
        if ((point & (point - 1)) != 0) return kNone;  // two points
        const unsigned at = point == 0 ? t + 1 : static_cast<unsigned>(std::countr_zero(point));
        const unsigned whole = at - from, fraction = point == 0 ? 0 : t - at;
        if (whole > 7 || fraction > 7 || whole + fraction == 0) return kNone;
        values[count] = getnum::short_decimal_sum(s + from, whole, s + at + 1, fraction, negative, powers);
        wordEnd = t + 1;
    }
    row = Row{};
    row.kind = RowKind::Numbers;
    row.numbers = static_cast<int>(count);
    row.read = static_cast<int>(count);
    row.numbers_end = wordEnd;
    return end;
}
#endif

// A row of plain bytes whose words are all numbers, its values read as it
// is classified; false for every other row, which the full rules decide.
// The plain row of numbers that begins at `from` of `text` and ends at its
// line feed or at the text's end, its values read as it is classified:
// where it ends, or kNone for every other row, which the full rules decide.
std::size_t plain_numbers(std::string_view text, std::size_t from, const RowSyntax& syntax, std::span<float> values,
                          Row& row) {
    if (syntax.key_end != '\0') return kNone;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    static const float* const kPowers = getnum::short_decimal_powers();
    const float* powers = values.empty() ? nullptr : kPowers;
#if VELMO_BYTE_MASKS_SSE2
    // A comment mark that is a byte of numbers is looked for by the scan.
    bool marksPlain = false;
    for (const char mark : syntax.comment_marks) marksPlain = marksPlain || kPlain.plain[static_cast<unsigned char>(mark)];
    if (powers && !marksPlain && from <= n && n - from >= kShortRowReach && bytemasks::usable_bytes() >= 16)
        if (const std::size_t end = short_row(text.data() + from, values, powers, row); end != kNone) return from + end;
#endif
    std::size_t i = from;
    while (i < n && kPlain.blank[b[i]]) ++i;
    if (i == n || b[i] == '\n') return kNone;
    for (const char mark : syntax.comment_marks)
        if (text[i] == mark) return kNone;
    Row plain;
    plain.kind = RowKind::Numbers;
    bool reading = true;
    for (;;) {
        const bool room = reading && static_cast<std::size_t>(plain.numbers) < values.size();
        std::size_t j = i;
        float v = 0.0f;
        // The common word first, read as it is found; its end is where the
        // scan of plain bytes below would end it, a blank or the line feed.
        if (const std::size_t length = room && powers && n - i >= getnum::kShortDecimalReach
                                           ? getnum::short_decimal_value(text.data() + i, powers, v)
                                           : 0;
            length > 0 && (kPlain.blank[b[i + length]] || b[i + length] == '\n')) {
            j = i + length;
            values[static_cast<std::size_t>(plain.read++)] = v;
        } else {
            for (; j < n && !kPlain.blank[b[j]]; ++j)
                if (!kPlain.plain[b[j]]) {
                    if (b[j] != '\n') return kNone;
                    break;
                }
            const std::string_view word = text.substr(i, j - i);
            // A word the scanner reads is a number word; one it does not read
            // ("+5", "1.5D3") may be one still.
            getnum::NumberWord w;
            if (room && getnum::plain_number_value(word, v)) values[static_cast<std::size_t>(plain.read++)] = v;
            else if (room && getnum::number_word_value(word, w)) values[static_cast<std::size_t>(plain.read++)] = w.real;
            else if (!getnum::is_number_word(word)) return kNone;
            else reading = false;
        }
        ++plain.numbers;
        plain.numbers_end = j - from;
        i = j;
        while (i < n && kPlain.blank[b[i]]) ++i;
        if (i == n || b[i] == '\n') break;
        if (!kPlain.plain[b[i]]) return kNone;
    }
    row = plain;
    return i;
}

}  // namespace

Row classify_row(std::string_view line, const RowSyntax& syntax, std::span<float> values) {
    if (Row row; plain_numbers(line, 0, syntax, values, row) == line.size()) return row;
    return classify_row(line, syntax);
}

std::size_t classify_plain_row(std::string_view text, std::size_t from, const RowSyntax& syntax,
                               std::span<float> values, Row& row) {
    return plain_numbers(text, from, syntax, values, row);
}

Row classify_row(std::string_view line, const RowSyntax& syntax) {
    if (Row row; plain_numbers(line, 0, syntax, {}, row) == line.size()) return row;
    Row row;
    std::size_t end = line.size();
    while (end > 0 && is_word_blank(line[end - 1])) --end;
    std::size_t p = 0;
    while (p < end && is_word_blank(line[p])) ++p;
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
    // Rows without a printable character: a page break, padding, or a row
    // of control codes where a row was.
    {
        std::size_t pad = kNone, control = kNone, high = kNone;
        bool other = false, signs = false;
        for (std::size_t i = p; i < end && !other;) {
            const char c = line[i];
            if (is_pad(c)) {
                if (pad == kNone) pad = i;
            } else if (is_line_control(c) && !is_page_break(c)) {
                if (control == kNone) control = i;
            } else if (is_high(c)) {
                // Bytes of 128 or above alone (with blanks and signs): no text, no numbers.
                if (const std::size_t sign = text_sign_length(line, i); sign > 0) {
                    i += sign;
                    signs = true;
                    continue;
                }
                if (high == kNone) high = i;
            } else {
                other = !is_word_blank(c) && !is_page_break(c) && syntax.separators.find(c) == std::string_view::npos;
            }
            ++i;
        }
        if (!other) {
            row.lost = control != kNone || high != kNone || pad != kNone;
            if (control != kNone) return damage(control);
            if (high != kNone) return damage(high);
            if (pad != kNone) {
                row.kind = RowKind::Padding;
                row.padding = pad;
                return row;
            }
            if (!signs) return row;  // Blank: a page break
        }
    }
    // The run of pads (with blanks and page breaks) at the row's end.
    std::size_t content = end;
    bool padded = false;
    while (content > p && (is_pad(line[content - 1]) || is_word_blank(line[content - 1]) || is_page_break(line[content - 1]))) {
        padded = padded || is_pad(line[content - 1]);
        --content;
    }
    if (padded) {
        row.padding = content;
        while (is_word_blank(line[row.padding])) ++row.padding;
    } else {
        content = end;
    }
    std::size_t from = p;
    bool keyed = false;
    if (syntax.key_end != '\0') {
        std::size_t k = p;
        while (k < content && line[k] != syntax.key_end && !is_word_blank(line[k])) ++k;
        keyed = syntax.key_lead != '\0' ? line[p] == syntax.key_lead
                                        : !begins_as_number(line.substr(p)) &&
                                              (is_letter(line[p]) || (k < content && line[k] == syntax.key_end));
        if (keyed) {
            // A key is a word of plain characters.
            for (std::size_t i = p; i < k; ++i)
                if (is_stray_byte(line[i])) return damage(i);
            row.key_end = k;
            const std::size_t mark = line.substr(0, content).find(syntax.key_end, k);
            if (mark == std::string_view::npos) {
                row.kind = RowKind::KeyValue;
                return row;
            }
            row.value = mark + 1;
            from = mark + 1;
        }
    }
    scan_words(line, from, content, syntax.separators, p, row);
    if (row.fault != kNone) return damage(row.fault);
    // Padding against the last number stands where its last digit was.
    if (row.numbers > 0 && row.padding != kNone && row.padding == row.numbers_end && row.text == kNone)
        return damage(row.padding);
    row.kind = keyed ? RowKind::KeyValue : row.numbers > 0 ? RowKind::Numbers : RowKind::Text;
    return row;
}

}  // namespace textrows
