/*
 * Formats and writes listing output: framed messages, table rows, item lists, banners, dates and
 * edit formats, sent to numbered units. Wrapping, the ten-character fields and banner centring
 * count characters instead of bytes, so UTF-8 text stays aligned. The two table writers share one
 * row loop and differ in the function that renders a field. write_line and read_line belong
 * together, as a text is stored as a length record followed by a record of its bytes. The format
 * builders derive a descriptor's width from the values it must hold.
 */
#include "core/util/listing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace listingmod {

// ---- Framed messages ------------------------------------------------------

std::vector<std::string> boxed_message_lines(std::string_view title, std::string_view message,
                                             int width) {
    std::vector<std::string> lines;
    const std::string msg(textutil::trim_both(message));
    const auto L = msg.size();
    const auto T = textutil::trimmed_length(title);
    // With no title and no message there is not even a frame, so write_boxed_message writes
    // nothing.
    if (L == 0 && T == 0) return lines;
    const int w = width > 0 ? width : kBoxWidth;
    const std::string frame = "  " + std::string(static_cast<std::size_t>(w), '*');
    // The two stars and the w - 2 characters between them match the w stars of the frame.
    auto boxed = [&](std::string_view text) { return "  *" + textutil::center_text(text, w - 2) + "*"; };
    lines.push_back(frame);
    if (T > 0) lines.push_back(boxed(title));
    // Pieces of at most c characters, not bytes: a UTF-8 name ("données")
    // is wrapped between its characters, never inside one.
    const auto c = static_cast<std::size_t>(std::max(w - 4, 1));
    const std::string_view all(msg);
    std::size_t h = 0;  // first byte of the piece (0-based)
    for (;;) {
        const std::size_t f = h + textutil::char_prefix_bytes(all.substr(h), c);  // one past the longest piece
        std::string piece;
        std::size_t end = f;                       // one past the piece
        const std::size_t lf = msg.find('\n', h);
        // The rest fits, so it is the last piece, and a line feed within it becomes a blank below.
        // A title without a message also comes through here and gets one empty line under it.
        if (f == L) {
            piece = msg.substr(h);
        } else if (msg[f] == '\n') {
            // The line feed sits just past a full piece; it is consumed here so that it does not
            // cause another break.
            end = f + 1;
            piece = msg.substr(h, f - h);
        } else if (lf != std::string::npos && lf < f) {
            // A line feed inside the piece breaks the line early, at the first one found.
            end = lf + 1;
            piece = msg.substr(h, lf - h);
        } else if (msg[f] == ' ') {
            // The piece ends exactly at a word's end, so no search back is needed.
            piece = msg.substr(h, f - h);
        } else {
            // The cut would fall inside a word, so go back to the last blank. With w = 14, c is 10
            // and "hello brave world" becomes "hello", "brave", "world". A word longer than the
            // line has no blank after h and is cut at f.
            const std::size_t blank = msg.rfind(' ', f - 1);
            if (blank != std::string::npos && blank >= h) end = blank;
            piece = msg.substr(h, end - h);
        }
        std::replace(piece.begin(), piece.end(), '\n', ' ');
        lines.push_back(boxed(piece));
        if (end >= L) break;
        // Skipping blanks and line feeds starts the next piece on a word, so a run of line feeds
        // makes one break, not empty lines.
        h = msg.find_first_not_of(" \n", end);
        if (h == std::string::npos) break;
    }
    lines.push_back(frame);
    return lines;
}

void write_boxed_message(int unit, std::string_view title, std::string_view message, int width) {
    for (const std::string& line : boxed_message_lines(title, message, width))
        fileutil::unit_write_line(unit, line);
}

// ---- Table rows and lists -----------------------------------------------

namespace {

// Ten characters: a longer text cut after its tenth (a UTF-8 sequence is
// one character, never split), a shorter one padded with blanks.
std::string field10(std::string_view text) {
    std::string s(text.substr(0, textutil::char_prefix_bytes(text, 10)));
    // The cut above leaves at most ten characters, so this unsigned subtraction cannot wrap
    // around.
    s.append(10 - textutil::char_count(s), ' ');
    return s;
}

// A number that does not fit its 10 characters is shown as asterisks
// rather than with digits cut off; only decimals may be dropped.
std::string number_field(const std::string& text) {
    if (text.size() <= 10) return field10(text);
    const std::size_t point = text.find('.');
    // Cutting is allowed only if at least one decimal survives and no exponent would be lost.
    // "123456.7891" becomes "123456.789", while "123456789.5" has its point at index 9 and turns
    // into asterisks.
    if (text.find('E') == std::string::npos && point != std::string::npos && point < 9)
        return text.substr(0, 10);
    return std::string(10, '*');
}

template <typename Field>
void table_row(const std::vector<int>& selectors, const std::vector<int>& types, bool mark,
              int unit, Field field) {
    const std::size_t n = selectors.size();
    // A row with no selected column writes nothing, not even the mark.
    if (n < 1 || std::all_of(selectors.begin(), selectors.end(), [](int s) { return s == 0; }))
        return;
    if (mark) fileutil::unit_write(unit, "#");
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (selectors[i] == 0 || i >= types.size()) continue;
        const int t = types[i];
        // Type 1 takes its value from the integers, 3 from the texts and 20 or more from the
        // reals; columns of other types are passed over.
        if (t != 1 && t != 3 && t < 20) continue;
        fileutil::unit_write(unit, field(i, t));
        any = true;
    }
    if (any) fileutil::unit_end_line(unit);
}

}  // namespace

void write_table_row(const std::vector<int>& selectors, const std::vector<int>& types,
                     const std::vector<int>* ints, const std::vector<float>* reals,
                     const std::vector<std::string>& texts, bool mark, int unit) {
    table_row(selectors, types, mark, unit, [&](std::size_t i, int t) {
        // A value the caller did not give shows as an empty field.
        if (t == 1) return ints && i < ints->size() ? number_field(numfmt::int_text((*ints)[i])) : field10("");
        if (t == 3) return field10(i < texts.size() ? std::string_view(texts[i]) : std::string_view());
        // The remainder is what real_text receives as its second argument: type 23 passes 3, type
        // 20 passes 0.
        return reals && i < reals->size() ? number_field(numfmt::real_text((*reals)[i], t % 20)) : field10("");
    });
}

void write_table_row_fmt(const std::vector<int>& selectors, const std::vector<int>& types,
                         const std::vector<int>* ints, const std::vector<float>* reals,
                         const std::vector<std::string>& texts, bool mark, int unit,
                         const std::vector<std::string>& formats) {
    table_row(selectors, types, mark, unit, [&](std::size_t i, int t) {
        numfmt::FmtValue v;
        if (t == 1 && ints && i < ints->size()) {
            v = static_cast<long long>((*ints)[i]);
        } else if (t == 3 && i < texts.size()) {
            const std::string_view body = textutil::trim_both(texts[i]);
            // Leading blanks move to the end, so the text starts at the left of its field and
            // keeps its length: "  ab" becomes "ab  ".
            v = std::string(body) + std::string(texts[i].size() - body.size(), ' ');
        } else if (t >= 20 && reals && i < reals->size()) {
            v = static_cast<double>((*reals)[i]);
        } else {
            // An asterisk marks a missing value, and below also a column whose format is missing
            // or rejected, so the row keeps an entry for it.
            return std::string("*");
        }
        std::string out;
        if (i >= formats.size() || !numfmt::format_record(formats[i], {v}, out)) return std::string("*");
        return out;
    });
}

void write_item_list(const std::vector<std::string>& texts, int n, int unit,
                     std::optional<std::string_view> prefix) {
    n = std::min(n, static_cast<int>(texts.size()));
    if (n <= 0) return;
    std::string line = prefix ? std::string(*prefix) : std::string();
    for (int k = 0; k < n; ++k) {
        if (k > 0) line += ",";
        // Only the right side is trimmed, so leading blanks survive: "a " and " b" give "a, b".
        line += textutil::trim_right(texts[static_cast<std::size_t>(k)]);
    }
    fileutil::unit_write_line(unit, line);
}

void write_banner(int unit, const std::vector<std::string>& lines,
                  const std::vector<std::string>* alignments) {
    const std::string frame = " " + std::string(78, '+');
    fileutil::unit_write_line(unit, frame);
    fileutil::unit_write_line(unit, "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = textutil::trim_both(lines[i]);
        // Centring is the default and also covers lines past the end of the alignments. An entry
        // that is given must start with "c"; an empty one means left.
        const bool centre = !alignments || i >= alignments->size() ||
                            (!(*alignments)[i].empty() && (*alignments)[i][0] == 'c');
        // A text of 20 characters gets (78 - 20) / 2 = 29 blanks. One too long to centre still
        // starts after a single blank, as left-aligned lines do.
        const int lead = centre ? std::max((78 - static_cast<int>(textutil::char_count(t))) / 2, 1) : 1;
        fileutil::unit_write_line(unit, std::string(static_cast<std::size_t>(lead), ' ') + std::string(t));
    }
    fileutil::unit_write_line(unit, "");
    fileutil::unit_write_line(unit, frame);
}

// ---- Dates ------------------------------------------------------------------

int day_of_week(int day, int month, int year) {
    int y = year, m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // Zeller's congruence, shifted by the -1 so that Sunday is 0. For 1 January 2000, y = 1999 and
    // m = 13: 1 + 36 + 99 + 24 + 4 + 95 - 1 = 258, and 258 % 7 = 6, a Saturday.
    const int w = (day + (26 * (m + 1)) / 10 + (y % 100) + (y % 100) / 4 + y / 400 + 5 * (y / 100) - 1) % 7;
    // The remainder of a negative sum is negative in C++; this brings it into 0..6, which day_name
    // needs for its index.
    return (w + 7) % 7;
}

std::string day_name(int day, int month, int year) {
    static constexpr std::string_view names = "SunMonTueWedThuFriSat";
    // Three letters per day: day 6 starts at offset 18, "Sat".
    return std::string(names.substr(static_cast<std::size_t>(3 * day_of_week(day, month, year)), 3));
}

namespace {

std::string two_digits(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string clock_text(int hour, int minute, int second) {
    return numfmt::int_text_width(hour, 2) + ":" + two_digits(minute) + ":" + two_digits(second);
}

std::tm now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, while localtime would return a buffer shared
    // between calls.
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string format_date_of(int year, int month, int day, int hour, int minute, int second) {
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    std::string period;
    int shown = hour;
    if (hour < 12) {
        period = "AM";
    } else if (hour == 12) {
        // Only 12:00:00 is called Noon; one second later it is PM. Hours after 12 are reduced by
        // 12, so 15 shows as 3, and hour 0 stays 0 with AM.
        period = minute == 0 && second == 0 ? "Noon" : "PM";
    } else {
        shown = hour - 12;
        period = "PM";
    }
    std::string s = day_name(day, month, year) + " " + std::to_string(day) + " " +
                    months[std::clamp(month, 1, 12) - 1] + " " + numfmt::int_text_width(year, 4) + " at " +
                    clock_text(shown, minute, second) + " " + period;
    // Gives a fixed width of 42 characters, so the result can be placed in columns.
    s.resize(42, ' ');
    return s;
}

std::string format_date() {
    const std::tm tm = now();
    // The tm struct counts years from 1900 and months from 0.
    return format_date_of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string time_text() {
    const std::tm tm = now();
    return clock_text(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// ---- Unformatted text records -------------------------------------------

namespace {

std::string int32_bytes(std::int32_t v) {
    // Shifting an unsigned value fixes the order as lowest byte first whatever the machine: 258
    // becomes 2, 1, 0, 0. read_line rebuilds the number in the same order.
    const auto u = static_cast<std::uint32_t>(v);
    return std::string{static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                       static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff)};
}

}  // namespace

void write_line(int unit, std::string_view text) {
    const std::string_view t = textutil::trim_right(text);
    fileutil::unit_write_bytes(unit, int32_bytes(static_cast<std::int32_t>(t.size())));
    // An empty text consists of its length record alone. read_line relies on this and reads no
    // second record when the length is below 1.
    if (!t.empty()) fileutil::unit_write_bytes(unit, t);
}

void read_line(int unit, std::string& text) {
    text.clear();
    std::string rec;
    // A failed read or a record too short for a length leaves the text empty, which a caller can
    // tell from a stored empty text, returned as one blank.
    if (fileutil::unit_read_bytes(unit, rec) != 0 || rec.size() < 4) return;
    const auto* b = reinterpret_cast<const unsigned char*>(rec.data());
    const auto n = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                             (static_cast<std::uint32_t>(b[3]) << 24));
    if (n < 1) {
        text = " ";
        return;
    }
    if (fileutil::unit_read_bytes(unit, rec) != 0) return;
    text = rec.substr(0, static_cast<std::size_t>(n));
    // The result has exactly n characters: a longer record was cut by the line above, a shorter
    // one is padded with blanks here.
    text.resize(static_cast<std::size_t>(n), ' ');
}

// ---- Edit-format builders --------------------------------------------------

namespace {

std::string spaced(int spacing, const std::string& descriptor) {
    // A spacing below 1 leaves the skip out: spacing 3 with "i5" gives "(3x,i5)", spacing 0 gives
    // "(i5)".
    if (spacing < 1) return "(" + descriptor + ")";
    return "(" + numfmt::int_text(spacing) + "x," + descriptor + ")";
}

}  // namespace

std::string int_format(int value, int spacing) {
    const int w = numfmt::count_digits(value) + (value < 0 ? 1 : 0);
    return spaced(spacing, "i" + numfmt::int_text(w));
}

std::string int_array_format(const std::vector<int>& values, int spacing) {
    long long largest = 0;
    bool negative = false;
    for (int v : values) {
        // Widened before taking the absolute value, since that of the lowest int does not fit an
        // int.
        largest = std::max(largest, std::llabs(static_cast<long long>(v)));
        negative = negative || v < 0;
    }
    // Capping the magnitude does not change the width, as 2147483648 and 2147483647 both have ten
    // digits. One negative value reserves the sign column for all: 7 and -120 give 3 + 1 = 4.
    const int w = numfmt::count_digits(static_cast<int>(std::min<long long>(largest, 2147483647LL))) +
                  (negative ? 1 : 0);
    return spaced(spacing, "i" + numfmt::int_text(w));
}

std::string real_format(float value, int spacing, int decimals) {
    const double whole = std::trunc(std::fabs(static_cast<double>(value)));
    int k = 1;
    // Counts the digits before the point, with at least one for values below 1: 1234 is divided
    // three times, so k = 4.
    for (double t = whole; t >= 10.0; t /= 10.0) ++k;
    const std::string letter = k <= 6 ? "F" : "E";
    // Digits, point, decimals and a sign if needed: 1234.5 with two decimals gives 4 + 1 + 2 = 7,
    // so "F7.2". More than six digits before the point switch the letter to E with the same width
    // rule.
    const int w = k + 1 + decimals + (value < 0 ? 1 : 0);
    return spaced(spacing, letter + numfmt::int_text(w) + "." + numfmt::int_text(decimals));
}

std::string real_array_format(const std::vector<float>& values, int spacing, int decimals) {
    // With no values to measure, the lowest float stands in, so the field has room for any finite
    // value, sign included.
    if (values.empty()) return real_format(-std::numeric_limits<float>::max(), spacing, decimals);
    float largest = 0.0f;
    bool negative = false;
    for (float v : values) {
        largest = std::max(largest, std::fabs(v));
        negative = negative || v < 0.0f;
    }
    // The sign goes onto the largest magnitude even if that value was positive, so the column is
    // reserved: 12.5 and -3 with one decimal give "F5.1".
    return real_format(negative ? -largest : largest, spacing, decimals);
}

std::string text_format(std::string_view text, int spacing) {
    // The width is the length in bytes and includes trailing blanks.
    return spaced(spacing, "a" + numfmt::int_text(static_cast<int>(text.size())));
}

std::string text_array_format(const std::vector<std::string>& texts, int spacing) {
    // The first entry sets the width for the whole array, so the entries should have equal length.
    // An empty array gives width 0.
    return spaced(spacing, "a" + numfmt::int_text(texts.empty() ? 0 : static_cast<int>(texts[0].size())));
}

}  // namespace listingmod
