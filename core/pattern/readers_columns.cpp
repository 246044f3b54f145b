// The plain formats, columns and counts, and the building blocks that
// every reader of text rows shares.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace patternio {

namespace {

constexpr std::size_t kRowWidth = 200;   // a column row is read up to this width
constexpr int kRowNumbers = 40;          // numbers read of a column row
constexpr int kValueChunk = 10000;       // value lists grow by this many
// Error codes that tell the column-or-counts dispatch which refusal holds.
constexpr int kColumnOrderError = 14;    // the columns were read, their 2θ falls
constexpr int kNoRangeHeader = 15;       // no line is a range header of three numbers giving a scan
constexpr int kColumnRowError = 16;      // a row after the first points holds no 2θ and intensity
constexpr int kDamagedRow = 17;          // a damaged row (textrows::classify_row)
constexpr int kColumnHeader = 18;        // the first row names the columns

std::string real_value_text(float v) { return numfmt::real_text(v); }

using numfmt::short_real;

// Numbers of a line; false when the line holds none or a word that is not a number.
bool line_numbers(const std::string& line, std::vector<float>& out) {
    out.clear();
    int count = 0;
    getnum::getnum_alloc(line, &out, nullptr, count, 100);
    if (count <= 0 || getnum::getnum_failed) return false;
    out.resize(static_cast<std::size_t>(count));
    return true;
}

// Where record `k` (0 the first) of the text begins.
std::size_t row_offset(std::string_view text, int k) {
    std::size_t at = 0;
    for (int i = 0; i < k && at < text.size(); ++i) {
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return at;
}

// The first word of `text` that is no number, as the number scanner sees it.
std::string first_non_number(std::string_view text) {
    std::vector<float> one;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) {
            int count = 0;
            getnum::getnum_alloc(text.substr(i, j - i), &one, nullptr, count, 4);
            if (count != 1 || getnum::getnum_failed) return std::string(text.substr(i, std::min<std::size_t>(j - i, 40)));
        }
        i = j;
    }
    return {};
}

// The text after a row's first number begins with a word naming 2θ ("θ",
// "Theta", "-theta"): the row names the columns, "2θ Intensity".
bool names_two_theta(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '-' || rest[i] == '_')) ++i;
    rest.remove_prefix(i);
    if (rest.substr(0, 2) == "\xCE\xB8" || rest.substr(0, 2) == "\xCE\x98") return true;  // θ, Θ
    return textutil::starts_with_ignore_case(rest, "THETA");
}

// A word that names the radiation of a wavelength: an element, its line
// ("Cu", "CuKa1", "Kα", "K-alpha1", "alpha2"), or "radiation".  `element`
// receives the element's symbol when the word names one.
bool names_radiation(std::string_view w, std::string_view* element = nullptr) {
    std::size_t i = 0;
    if (i < w.size() && textutil::is_upper(w[i]) && !(w[i] == 'K' && (w.size() == 1 || !textutil::is_lower(w[1])))) {
        ++i;
        if (i < w.size() && textutil::is_lower(w[i]) && w.substr(i, 5) != "alpha") ++i;
    }
    const std::size_t symbol = i;
    if (i < w.size() && (w[i] == 'K' || w[i] == 'k')) ++i;
    if (i < w.size() && w[i] == '-') ++i;
    for (std::string_view g : {"alpha", "ALPHA", "Alpha", "beta", "BETA", "Beta", "\xCE\xB1", "\xCE\xB2", "a", "A", "b", "B"})
        if (w.substr(i, g.size()) == g) {
            i += g.size();
            break;
        }
    if (i < w.size() && (w[i] == '1' || w[i] == '2')) ++i;
    if (i == w.size() && i > 0 && (symbol > 0 || i > symbol)) {
        if (element && symbol > 0) *element = w.substr(0, symbol);
        return true;
    }
    return textutil::upper_case(w) == "RADIATION";
}

// The factor to Å of the text after a lone number before the data, when
// it makes the number a wavelength: nothing, a unit of length, words that
// name the radiation, or both ("1.5406 A", "1.5406 Cu", "0.7093 Mo Ka1");
// 0 for other text.  `element` receives the first element the words name.
float wavelength_words(std::string_view said, std::string& element) {
    float factor = 1.0f;
    bool unit = false;
    std::string text(said);
    for (char& c : text)
        if (c == '\t' || c == ',' || c == ';' || c == '\r') c = ' ';
    std::vector<std::string> words;
    int count = 0;
    getnum::split_words_alloc(text, words, count);
    for (int k = 0; k < count; ++k) {
        const std::string_view w = textutil::trim_right(words[std::size_t(k)]);
        std::string_view named;
        if (const float f = length_unit_factor(w); f > 0.0f && !unit) {
            factor = f;
            unit = true;
        } else if (!names_radiation(w, &named)) {
            return 0.0f;
        }
        if (!named.empty() && element.empty()) element = std::string(named);
    }
    return factor;
}

// Where the n-th word of a row ends (words parted by blanks and page
// breaks), the row's length when it has fewer.
std::size_t word_end(std::string_view row, int n) {
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < row.size() && charclass::is_word_break(row[i])) ++i;
        while (i < row.size() && !charclass::is_word_break(row[i])) ++i;
    }
    return i;
}

// Where the points of a column file stand: the row of a point (1 from the
// first row read), kept where a point does not stand on the row after the
// one before (rows passed over lie between them).
struct RowRun {
    std::size_t point;
    int row;
};
int row_of(const std::vector<RowRun>& runs, std::size_t i) {
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), i, [](std::size_t p, const RowRun& run) { return p < run.point; });
    const RowRun& run = *(after - 1);
    return run.row + static_cast<int>(i - run.point);
}

// The row as far as a reader reads it, its first `n` words: a row damaged
// only after them is classified again without what follows.
textrows::Row read_part(std::string& line, int n, const textrows::RowSyntax& syntax, const textrows::Row& row) {
    if (row.kind != textrows::RowKind::Damage) return row;
    const std::size_t read = word_end(line, n);
    if (row.fault <= read) return row;
    line.resize(read);
    return textrows::classify_row(line, syntax);
}

}  // namespace

bool names_columns(std::string_view row) {
    row = textutil::trim_left(row, " \t");
    const auto degrees = [&row] {
        for (bool more = true; more;) {
            more = false;
            for (std::string_view sign : {"\xC2\xB0", "\xC2\xBA", "\xB0", "\xBA"})
                if (row.substr(0, sign.size()) == sign) {
                    row.remove_prefix(sign.size());
                    more = true;
                }
        }
    };
    degrees();
    if (!row.empty() && row[0] == '2') row.remove_prefix(1);
    degrees();
    return names_two_theta(row);
}

namespace {

// A line that a range header with a bad first value would be: three or more
// words, the first a sign or a point before a digit, or not-a-number or
// infinity written out.
bool looks_like_range_header(std::string_view line) {
    std::vector<std::string> words(3);
    int count = 0;
    getnum::split_words(line, words, count);
    if (count < 3) return false;
    const std::string w = textutil::upper_case(words[0]);
    if (w.size() >= 2 && (w[0] == '+' || w[0] == '-' || w[0] == '.') && textutil::is_digit(w[1])) return true;
    std::string_view b = w;
    if (!b.empty() && (b[0] == '+' || b[0] == '-')) b.remove_prefix(1);
    return b == "NAN" || b == "INF" || b == "INFINITY";
}

}  // namespace

std::string error_reading_file(std::string_view name) {
    return "Error reading file: \n" + std::string(textutil::trim_both(name));
}

std::string damaged_byte_message(unsigned char byte, std::string_view what, int line, std::size_t column,
                                 std::string_view name, bool lost) {
    return "The file is damaged: the byte " + getnum::byte_code(byte) + (lost ? " stands where " : " stands inside ") +
           std::string(what) + (lost ? " stood" : "") + " (line " + std::to_string(line) + ", column " +
           std::to_string(column) + ")\nFile: " + std::string(textutil::trim_both(name));
}

bool block_undamaged(const NumbersBlockEnd& end, std::string_view name, errormod::ERROR_TYPE& err) {
    if (end.stray_byte < 0) return true;
    const unsigned char byte = static_cast<unsigned char>(end.stray_byte);
    errormod::error_set(err, damaged_byte_message(byte, "a row of numbers", end.line, end.column, name, end.lost));
    return false;
}

std::size_t record_column(const fileutil::TEXT_SOURCE& source, std::size_t start, std::string_view line,
                          std::size_t at) {
    const std::string_view t = source.text();
    if (start >= t.size()) return at + 1;
    const std::string_view record = t.substr(start, std::min(t.find('\n', start), t.size()) - start);
    // A left-adjusted line lost the blanks before its first character.
    std::size_t lead = 0;
    if (!line.empty() && line[0] != ' ') lead = std::min(record.find_first_not_of(" \t"), record.size());
    return lead + at + 1;
}

void add_warning(errormod::ERROR_TYPE& err, std::string_view line) {
    if (err.error) return;
    if (err.warning && !err.message.empty()) errormod::error_set_warning(err, err.message + "\n" + std::string(line));
    else errormod::error_set_warning(err, line);
}

int line_number_at(const fileutil::TEXT_SOURCE& source, std::size_t offset) {
    const std::string_view t = source.text().substr(0, std::min(offset, source.size()));
    return 1 + static_cast<int>(std::count(t.begin(), t.end(), '\n'));
}

bool counts_block_ended_cleanly(const NumbersBlockEnd& end, std::size_t read, std::size_t wanted,
                                std::string_view name, errormod::ERROR_TYPE& err) {
    if (end.at_end || (wanted > 0 && read >= wanted)) return true;
    errormod::error_set(err, "Line " + std::to_string(end.line) + ": '" + end.word + "' is not a count (after " +
                                 std::to_string(read) + " counts)\n" + end.text.substr(0, 80) +
                                 "\nFile: " + std::string(textutil::trim_both(name)));
    return false;
}

std::string where_counts_stopped(const NumbersBlockEnd& end) {
    if (end.at_end) return {};
    return "\nLine " + std::to_string(end.line) + ": '" + end.word + "' is not a count";
}

long long range_point_count(float min, float step, float max) {
    const double q = (double(max) - double(min)) / double(step);
    if (!std::isfinite(q) || q < 0.0 || q > 2.0e9) return 0;
    return static_cast<long long>(std::floor(q + 1e-3)) + 1;
}

void fit_counts_to_range(std::vector<float>& counts, float min, float step, float max, std::string_view name,
                         errormod::ERROR_TYPE& err, bool keep, std::string_view surplus) {
    const long long wanted = range_point_count(min, step, max);
    const long long held = static_cast<long long>(counts.size());
    if (wanted <= 0 || held == wanted) return;
    // A step or an end written with few digits moves the grid's end by a
    // little over a long scan: within a point (and a twentieth of a percent)
    // the counts and the range agree, and every count is kept.  A range
    // whose end lies on its grid gives the number of points exactly: a count
    // more is a count split in two ("1,5").
    const double expected = (double(max) - double(min)) / double(step) + 1.0;
    const bool onGrid = std::fabs(expected - std::round(expected)) < 1e-3;
    if (!onGrid && std::fabs(double(held) - expected) < 1.0 + 5e-4 * double(held)) return;
    const std::string range = "The range " + real_value_text(min) + " to " + real_value_text(max) + " by " + real_value_text(step) +
                              " gives " + std::to_string(wanted) + " points, the file holds " + std::to_string(held) +
                              " counts";
    if (keep && held > wanted) {
        add_warning(err, range + ": all are read (" + std::string(textutil::trim_both(name)) + ")");
    } else if (held > wanted) {
        // As many values again, each near the square root of its count:
        // the counts' standard uncertainties.
        bool uncertainties = held == 2 * wanted;
        for (long long i = 0; uncertainties && i < wanted; ++i) {
            const double c = std::fabs(double(counts[std::size_t(i)])), u = counts[std::size_t(i + wanted)];
            uncertainties = u > 0.0 && u * u >= 0.25 * c && u * u <= 4.0 * c + 100.0;
        }
        if (!uncertainties)
            add_warning(err, range + ": the last " + std::to_string(held - wanted) + " are not read" +
                                 (surplus.empty() ? "" : "; " + std::string(surplus)) + " (" +
                                 std::string(textutil::trim_both(name)) + ")");
        counts.resize(static_cast<std::size_t>(wanted));
    } else {
        add_warning(err, range + ": the pattern ends at " + real_value_text(min + step * static_cast<float>(held - 1)) + " (" +
                             std::string(textutil::trim_both(name)) + ")");
    }
}

float mean_step(const std::vector<float>& x) {
    if (x.size() < 2) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) sum += x[i + 1] - x[i];
    return sum / static_cast<float>(x.size() - 1);
}

// ------------------------------------------------------------ building blocks

bool read_row(fileutil::TEXT_SOURCE& source, const textrows::RowSyntax& syntax, SourceRow& out,
              std::span<float> values) {
    out.start = source.offset();
    std::string_view record;
    if (source.read_record(record) != 0) return false;
    out.line.assign(record);
    out.row = textrows::classify_row(out.line, syntax, values);
    return true;
}

void set_damaged_row(const fileutil::TEXT_SOURCE& source, const SourceRow& row, std::size_t at, std::string_view what,
                     std::string_view name, errormod::ERROR_TYPE& err, int code) {
    const unsigned char byte = static_cast<unsigned char>(row.line[at]);
    const int line = line_number_at(source, row.start);
    errormod::error_set(err, damaged_byte_message(byte, what, line, at + 1, name, row.row.lost), code);
}

void read_range_header(errormod::ERROR_TYPE& err, fileutil::TEXT_SOURCE& source, int order, float& min, float& step, float& max,
                       int& npoints) {
    errormod::error_clear(err);
    npoints = 0;
    std::string line;
    const std::size_t here = source.offset();
    if (!fileutil::read_text_line(source, &line, true, true)) {
        errormod::error_set(err, "Error reading 2theta min., 2theta step, 2theta max. before the countings");
        return;
    }
    // Column names ("2θ (°),Intensity (counts)") are no range header.
    if (names_columns(line)) {
        errormod::error_set(err,
                            "Line " + std::to_string(line_number_at(source, here)) + ": '" +
                                textutil::printable(textutil::trim_both(line, charclass::kWordBlanks).substr(0, 60)) +
                                "' is a text header (column names), not 2theta min., 2theta step, 2theta max. "
                                "before the countings\nFile: " +
                                std::string(textutil::trim_both(source.name())),
                            kColumnHeader);
        return;
    }
    // After its three numbers the line is a title, where a ° or an Å is text.
    // A sign against one of the three is no title either ("14.5°").
    if (const textrows::Row row = read_part(line, 3, kPlainRows, textrows::classify_row(line, kPlainRows));
        row.kind == textrows::RowKind::Damage || (row.numbers > 0 && row.numbers <= 3 && row.text == row.numbers_end)) {
        const std::size_t at = row.kind == textrows::RowKind::Damage ? row.fault : row.text;
        errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(line[at]), "the range header",
                                                      line_number_at(source, here),
                                                      record_column(source, here, line, at), source.name()));
        return;
    }
    std::vector<float> v;
    int count = 0;
    getnum::getnum_alloc(line, &v, nullptr, count, 100);
    if (count < 3) {
        std::string why = "It expects 2theta min., 2theta step, 2theta max. before the countings";
        if (getnum::getnum_failed)
            why += "\nLine " + std::to_string(line_number_at(source, here)) + ": '" + textutil::printable(first_non_number(line)) +
                   "' is not a number";
        errormod::error_set(err, why, kNoRangeHeader);
        return;
    }
    {
        // Each of the three a number a real holds: 1e400 is no bound, nor 1e-400 a step.
        std::vector<std::string> words(3);
        int nwords = 0;
        getnum::split_words(line, words, nwords);
        for (int k = 0; k < 3; ++k)
            if (const int fault = getnum::number_word_fault(words[std::size_t(k)], v[std::size_t(k)])) {
                errormod::error_set(err, "Line " + std::to_string(line_number_at(source, here)) +
                                             ": the range value '" + words[std::size_t(k)].substr(0, 40) + "' " +
                                             getnum::number_word_problem(fault) + "\nFile: " +
                                             std::string(textutil::trim_both(source.name())));
                return;
            }
    }
    min = v[0];
    if (order == 1) {
        step = v[1];
        max = v[2];
    } else {
        max = v[1];
        step = v[2];
    }
    // A scan must run upwards: a negative step would give a descending 2θ
    // that nothing downstream can use.  A range with no countable number of
    // points (a zero step, an infinite or not-a-number bound) is as wrong.
    const float points = std::floor((max - min) / step + 1.0f);
    npoints = (points >= 0.0f && points < 2147483648.0f) ? static_cast<int>(points) : 0;  // NaN fails both
    if (!(step > 0.0f) || npoints < 2) {
        errormod::error_set(err, "2theta min =" + real_value_text(min) + "\n2theta max. =" + real_value_text(max) +
                                     "\n2theta step =" + real_value_text(step) +
                                     "\nPlease insert correct 2theta min., 2theta step, 2theta max. before the "
                                     "countings or select the correct format of file",
                            // Three numbers that give no upward scan at all are no range header.
                            !(step > 0.0f) || !(max > min) ? kNoRangeHeader : 0);
    }
}

void read_numbers_block(fileutil::TEXT_SOURCE& source, std::vector<float>& values, std::string_view separator, char closing,
                        NumbersBlockEnd* end, std::size_t max_rows) {
    values.clear();
    values.reserve(kValueChunk);
    NumbersBlockEnd ownEnd;
    NumbersBlockEnd& stop = end ? *end : ownEnd;
    stop = NumbersBlockEnd{};
    const std::string sep(textutil::trim_both(separator));
    textrows::RowSyntax syntax = kPlainRows;
    syntax.comment_marks = "#!;";
    syntax.separators = sep;
    std::vector<float> nums;
    // The numbers of a plain row, read by the classifier with it (rows
    // parted by a separator are read below).
    float plain[64];
    const std::span<float> plainValues = sep.empty() ? std::span<float>(plain) : std::span<float>();
    PendingPadding pad;
    const auto damaged = [&](const SourceRow& row, std::size_t at) {
        stop.at_end = false;
        stop.line = line_number_at(source, row.start);
        stop.stray_byte = static_cast<unsigned char>(row.line[at]);
        stop.column = at + 1;
        stop.lost = row.row.lost;
    };
    for (SourceRow row; read_row(source, syntax, row, plainValues);) {
        bool last = false;
        if (closing != '\0') {
            // The closing mark ends the row's numbers ("2931,2977/").
            const std::string_view t = textutil::trim_right(row.line, charclass::kWordBlanks);
            if (!t.empty() && t.back() == closing) {
                row.line.resize(t.size() - 1);
                row.row = textrows::classify_row(row.line, syntax, plainValues);
                last = true;
                if (row.row.kind == textrows::RowKind::Blank) break;  // the mark alone on its line
            }
        }
        const textrows::Row& k = row.row;
        if (k.kind == textrows::RowKind::Blank) continue;
        if (k.kind == textrows::RowKind::Padding) {
            pad.note(row, k.padding);
            continue;
        }
        if (k.kind == textrows::RowKind::Damage) {
            damaged(row, k.fault);
            break;
        }
        if (k.kind != textrows::RowKind::Numbers || k.text != textrows::kNone) {
            // The first row that is not all numbers ends the block.
            stop.at_end = false;
            stop.line = line_number_at(source, row.start);
            stop.text = textutil::printable(textutil::trim_both(row.line, charclass::kWordBlanks));
            const std::size_t w = k.text != textrows::kNone ? k.text : row.line.find_first_not_of(" \t");
            stop.word = textutil::printable(
                row.line.substr(w, std::min(row.line.find_first_of(charclass::kWordBlanks, w), row.line.size()) - w)
                    .substr(0, 40));
            // The values of the rows of numbers after it, which are not read.
            const std::size_t resume = source.offset();
            for (SourceRow after; read_row(source, syntax, after);) {
                const textrows::RowKind kind = after.row.kind;
                if (kind == textrows::RowKind::Blank || kind == textrows::RowKind::Comment) continue;
                if (kind != textrows::RowKind::Numbers) break;
                stop.unread += static_cast<std::size_t>(after.row.numbers);
            }
            source.seek(resume);
            break;
        }
        // Padding before more numbers stood where a count or a row was.
        if (pad.seen) {
            damaged(pad.row, pad.at);
            break;
        }
        if (k.padding != textrows::kNone) pad.note(row, k.padding);
        if (k.read > 0 && k.read == k.numbers) {
            nums.assign(plain, plain + k.read);
        } else {
            std::string text = row.line.substr(0, k.numbers_end);
            for (char& c : text)
                if (charclass::is_word_break(c) || (!sep.empty() && sep.find(c) != std::string::npos)) c = ' ';
            if (!line_numbers(text, nums)) {
                // Number words the scanner reads no number of ("+5",
                // "1.5D3"): the row's words are read one by one, as the
                // column reader reads such a row, instead of the scanner's
                // padded array.
                nums.clear();
                std::vector<std::string> words;
                int nwords = 0;
                getnum::split_words_alloc(text, words, nwords);
                for (int w = 0; w < nwords; ++w)
                    if (float v = 0.0f; textutil::parse_real(textutil::trim_right(words[std::size_t(w)]), v) == 0)
                        nums.push_back(v);
            }
        }
        if (values.capacity() < values.size() + nums.size()) values.reserve(values.capacity() + kValueChunk);
        values.insert(values.end(), nums.begin(), nums.end());
        stop.rows.emplace_back(row.start, static_cast<int>(nums.size()));
        if (last || (max_rows > 0 && --max_rows == 0)) break;
    }
    values.shrink_to_fit();
}

void warn_unread_after_block(const NumbersBlockEnd& end, std::string_view name, errormod::ERROR_TYPE& err) {
    if (end.at_end || end.stray_byte >= 0 || end.unread == 0) return;
    add_warning(err, "Line " + std::to_string(end.line) + " ('" + end.text.substr(0, 40) + "') ends the counts: the " +
                         std::to_string(end.unread) + " value" + (end.unread == 1 ? "" : "s") +
                         " on the lines of numbers after it " + (end.unread == 1 ? "is" : "are") + " not read (" +
                         std::string(textutil::trim_both(name)) + ")");
}

std::vector<LoneCount> lone_counts(std::span<const pointmod::POINT_TYPE> points) {
    std::vector<LoneCount> found;
    const std::size_t n = points.size();
    // In double: a count near the largest real gives no infinite step.
    const auto y = [&points](std::size_t i) { return double(points[i].y); };
    std::size_t free = 1;  // the first point in no lone count yet
    for (std::size_t i = 1; i + 1 < n; ++i)
        // Two points first: a blank put inside a count makes two low ones,
        // the first of which is also low beside the second.
        for (const std::size_t w : {std::size_t(2), std::size_t(1)}) {
            if (i < free) break;
            if (i + w >= n) continue;
            const std::size_t j = i + w - 1;  // the run's last point
            // The two points on each side where the pattern has them.
            double top = std::max(y(i - 1), y(j + 1)), bottom = std::min(y(i - 1), y(j + 1));
            for (const std::size_t k : {i >= 2 ? i - 2 : i - 1, j + 2 < n ? j + 2 : j + 1}) {
                top = std::max(top, y(k));
                bottom = std::min(bottom, y(k));
            }
            const double low = w == 1 ? y(i) : std::min(y(i), y(j)), high = w == 1 ? y(i) : std::max(y(i), y(j));
            LoneCount c{i, w, true, 0.0f, 0.0};
            if (low > top && low - top > kLoneCountSigmas * std::sqrt(std::max(top, 1.0)) &&
                low > kLoneCountFactor * top) {
                c.beside = static_cast<float>(top);
                c.factor = top > 0.0 ? low / top : std::numeric_limits<double>::infinity();
            } else if (high > 0.0 && high < bottom && bottom - high > kLoneCountSigmas * std::sqrt(bottom) &&
                       bottom > kLowCountFactor * high) {
                c.high = false;
                c.beside = static_cast<float>(bottom);
                c.factor = bottom / high;
            } else {
                continue;
            }
            found.push_back(c);
            free = j + 1;
        }
    return found;
}

void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err) {
    const std::vector<LoneCount> lone = lone_counts(r.points);
    constexpr std::size_t kNamed = 3;  // lone counts named one by one
    const bool d = r.abscissa_kind == datasetmod::kAbscissaDSpacing;
    const std::string file(textutil::trim_both(name));
    for (std::size_t k = 0; k < std::min(lone.size(), kNamed); ++k) {
        const LoneCount& c = lone[k];
        const std::size_t i = c.first;
        const int line = r.count_line ? r.count_line(i) : 0;
        const bool two = c.count == 2;
        char times[32];
        std::snprintf(times, sizeof times, c.factor < 1000.0 ? "%.1f times" : "%.0f times", c.factor);
        const std::string factor = std::isfinite(c.factor) && c.factor < 1e7 ? times : "many times";
        std::string what = (line > 0 ? "Line " + std::to_string(line) + ": the" : std::string("The")) +
                           (two ? " counts " + short_real(r.points[i].y) + " and " + short_real(r.points[i + 1].y) +
                                      " of points " + std::to_string(i + 1) + " and " + std::to_string(i + 2)
                                : " count " + short_real(r.points[i].y) + " of point " + std::to_string(i + 1)) +
                           (d ? " (d " : " (2theta ") + short_real(r.points[i].x) + ") ";
        const std::string them = two ? "them" : "it";
        if (c.high)
            what += (two ? "stand " : "stands ") + factor + " as high as the points beside " + them + " (at most " +
                    short_real(c.beside) + "), far beyond their counting noise: " + (two ? "they" : "it") +
                    " may be a very sharp reflection, or damage (a blank lost between two counts)";
        else
            what +=
                (two ? "are " : "is ") + factor + " lower than the points beside " + them + " (at least " +
                short_real(c.beside) + "), far beyond their counting noise: " +
                (two ? "they may be one count damaged (a blank put inside it)" : "it may be damaged (a digit lost)");
        add_warning(err, what + " (" + file + ")");
    }
    if (lone.size() > kNamed)
        add_warning(err, std::to_string(lone.size() - kNamed) + " more point" + (lone.size() - kNamed == 1 ? "" : "s") +
                             " stand so far from the points beside them (" + file + ")");
}

std::function<int(std::size_t)> count_lines(const fileutil::TEXT_SOURCE& source,
                                            std::vector<std::pair<std::size_t, int>> rows) {
    return [&source, rows = std::move(rows)](std::size_t i) { return line_of_value(source, rows, i); };
}

int line_of_value(const fileutil::TEXT_SOURCE& source, const std::vector<std::pair<std::size_t, int>>& rows,
                  std::size_t i) {
    std::size_t before = 0;
    for (const auto& [start, count] : rows) {
        if (i < before + static_cast<std::size_t>(std::max(count, 0))) return line_number_at(source, start);
        before += static_cast<std::size_t>(std::max(count, 0));
    }
    return 0;
}

void build_equidistant_points(PatternReadResult& r, float first, float step, const std::vector<float>& y) {
    r.points.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        r.points[i].x = first + step * static_cast<float>(i);
        r.points[i].y = y[i];
    }
    r.first = first;
    r.step = step;
    if (!r.points.empty()) r.last = r.points.back().x;
}

// -------------------------------------------------------------- columns

namespace {

constexpr std::size_t kNoPoint = std::numeric_limits<std::size_t>::max();

// A row of one number before the data of a column file: the wavelength it
// states, taken once the first points show that it is none of them.
struct HeaderWavelength {
    float value = 0.0f;
    int row = 0;
    std::size_t start = 0;
    std::string text;
    std::string element;  // the anode the row names ("Cu"), if any
};

// What the rows of a column file give: the points, where they stand, how
// many rows hold each number of numbers (at most kRowNumbers), the first of
// them, and the first of them that goes on with text, or with damage that
// is not read, and a stated wavelength.
struct ColumnRows {
    std::size_t dataStart = 0;
    int firstLine = 0;
    std::vector<pointmod::POINT_TYPE> pts;
    // Where the points stand: a line number is counted only when a message
    // names it.
    std::vector<RowRun> runs;
    int tally[kRowNumbers + 1] = {};
    std::size_t firstOfWidth[kRowNumbers + 1], firstNotedOfWidth[kRowNumbers + 1];
    int lastRow = -1;
    // The first point whose uncertainty (the third number) is negative.
    std::size_t firstNegative = kNoPoint;
    std::optional<HeaderWavelength> wave, replaced;
    ColumnRows() {
        std::fill(std::begin(firstOfWidth), std::end(firstOfWidth), kNoPoint);
        std::fill(std::begin(firstNotedOfWidth), std::end(firstNotedOfWidth), kNoPoint);
    }
    int row_of_point(std::size_t i) const { return row_of(runs, i); }
    int line_of(std::size_t i) const { return firstLine + row_of(runs, i) - 1; }
    // The point of row `irow`, `width` numbers wide; `noted` when text or
    // damage not read follows its numbers.
    void take(float x2, float y2, int irow, int width, bool noted, FurtherColumns further,
              const std::vector<float>& nums) {
        if (lastRow + 1 != irow) runs.push_back({pts.size(), irow});
        lastRow = irow;
        ++tally[width];
        if (firstOfWidth[width] == kNoPoint) firstOfWidth[width] = pts.size();
        if (noted && firstNotedOfWidth[width] == kNoPoint) firstNotedOfWidth[width] = pts.size();
        if (further == FurtherColumns::Uncertainties && width >= 3 && nums[2] < 0.0f && firstNegative == kNoPoint)
            firstNegative = pts.size();
        pts.push_back({x2, y2});
    }
};

// Passes over the leading comment block, which may be indented; the text
// is left where the data begin, which is returned.
std::size_t skip_leading_comments(fileutil::TEXT_SOURCE& source) {
    std::size_t dataStart = source.offset();
    for (SourceRow row; read_row(source, kPlainRows, row);) {
        if (row.row.kind != textrows::RowKind::Comment && row.row.kind != textrows::RowKind::Blank) break;
        dataStart = source.offset();
    }
    source.seek(dataStart);
    return dataStart;
}

// The rows of the data into `rows`; false with the error set on a row that
// is refused.
bool read_column_rows(fileutil::TEXT_SOURCE& source, const std::string& file, FurtherColumns further, ColumnRows& rows,
                      errormod::ERROR_TYPE& err) {
    const bool counts_too = further == FurtherColumns::CountsToo;
    // Among the data a comment mark counts in the first column only.
    textrows::RowSyntax dataRows = kPlainRows;
    dataRows.marks_in_first_column = true;
    std::vector<pointmod::POINT_TYPE>& pts = rows.pts;
    pts.reserve((source.size() - source.offset()) / 4 + 1);
    std::optional<HeaderWavelength>& wave = rows.wave;
    std::optional<HeaderWavelength>& replaced = rows.replaced;
    std::vector<float> nums(kRowNumbers);
    PendingPadding pad;
    SourceRow row;
    // The row's numbers as the classifier reads them with it.
    const std::span<float> values(nums);
    const std::string_view all = source.text();
    for (int irow = 1;; ++irow) {
        const std::size_t rowStart = source.offset();
        // A plain row of two numbers or more, all read, not too wide, with
        // nothing pending: a point.
        textrows::Row plain;
        if (const std::size_t end = textrows::classify_plain_row(all, rowStart, dataRows, values, plain);
            end != textrows::kNone && end - rowStart <= kRowWidth && plain.read == plain.numbers &&
            plain.numbers >= 2 && plain.numbers <= kRowNumbers && !pad.seen) {
            rows.take(nums[0], nums[1], irow, plain.numbers, false, further, nums);
            source.seek(end + 1);
            continue;
        }
        std::string_view record;
        if (source.read_record(record) != 0) break;
        row.start = rowStart;
        row.line.assign(record);
        row.row = textrows::classify_row(record, dataRows, values);
        if (row.line.size() > kRowWidth) {
            row.line.resize(kRowWidth);
            row.row = textrows::classify_row(row.line, dataRows, values);
        }
        const textrows::Row& k = row.row;
        const auto damagedAt = [&](const SourceRow& at, std::size_t offset) {
            set_damaged_row(source, at, offset, "a row of numbers", file, err, kDamagedRow);
            return false;
        };
        const auto shown = [&row] {
            return textutil::printable(textutil::trim_both(row.line, charclass::kWordBlanks));
        };
        const auto refuseRow = [&](int code, std::string_view why) {
            errormod::error_set(err, "Error reading row " + std::to_string(irow) + "\n" + shown() +
                                         std::string(why), code);
            return false;
        };
        if (k.kind == textrows::RowKind::Blank || k.kind == textrows::RowKind::Comment) continue;
        if (k.kind == textrows::RowKind::Padding) {
            pad.note(row, k.padding);
            continue;
        }
        // Only 2theta and intensity are read: damage in a further column
        // changes nothing that is read.
        const std::size_t whole = row.line.size();
        if (!counts_too) row.row = read_part(row.line, 2, dataRows, row.row);
        const bool cut = row.line.size() != whole;
        if (k.kind == textrows::RowKind::Damage) return damagedAt(row, k.fault);
        if (pad.seen) return damagedAt(pad.row, pad.at);  // padding stood where a row was
        if (k.padding != textrows::kNone) pad.note(row, k.padding);
        const std::string_view rest =
            k.text == textrows::kNone ? std::string_view() : std::string_view(row.line).substr(k.text);
        // Column names before the data ("2θ Intensity", "°2θ counts").
        if (pts.empty() && k.numbers < 2 && names_columns(row.line))
            return refuseRow(kColumnHeader, "\nThe row is a text header (column names), not 2theta and intensity");
        int count = 0;
        if (k.kind == textrows::RowKind::Numbers && k.read == k.numbers && k.numbers <= kRowNumbers) {
            count = k.numbers;  // a plain row: its numbers are read
        } else {
            std::string text = row.line;
            textutil::blank_nonprintable(text);
            getnum::GETNUM(text.substr(0, k.numbers_end), nums, nullptr, count);
        }
        if (count < k.numbers) {
            std::string text = row.line;
            textutil::blank_nonprintable(text);
            // Words the scanner reads no number of ("+1.5406").
            std::vector<std::string> words;
            int nwords = 0;
            getnum::split_words_alloc(text.substr(0, k.numbers_end), words, nwords);
            count = 0;
            for (int w = 0; w < std::min(nwords, kRowNumbers); ++w)
                if (textutil::parse_real(textutil::trim_right(words[std::size_t(w)]), nums[std::size_t(count)]) == 0)
                    ++count;
        }
        count = std::min(count, k.numbers);
        if (pts.empty() && count == 1) {
            // What follows the number: nothing, a unit of length or the
            // name of the radiation makes the row a wavelength; a comment
            // may follow ("1.5406 A  # Cu").
            const std::string_view said = rest.substr(0, rest.find_first_of("#!"));
            std::string element;
            const float factor = wavelength_words(said, element);
            if (factor > 0.0f) {
                // A later such row replaces it; the first replaced is named.
                if (wave && !replaced) replaced = wave;
                wave = HeaderWavelength{nums[0] * factor, irow, row.start, shown(), element};
                continue;
            }
        }
        // A sign of text against a data row's last number ("1234µ") is a
        // byte of it damaged: no unit follows an intensity.
        if (count >= 2 && k.numbers == 2 && k.text == k.numbers_end) return damagedAt(row, k.text);
        // Where the intensity is read stands a word of bytes no number
        // holds ("9.98 \xD9\xA1\xD9\xA2"): the intensity is damaged.
        if (count == 1 && k.text != textrows::kNone && textrows::value_fault(row.line.substr(k.text)) == 0)
            return damagedAt(row, k.text);
        if (count < 2) {
            // After the first points the file is one of columns: this row is
            // the reason, not the range header a counts file would have.
            return refuseRow(pts.empty() ? 0 : kColumnRowError, "");
        }
        // A number with a sign of text against it after the two read
        // begins a note ("25°C"), not a column.
        rows.take(nums[0], nums[1], irow,
                  count > 2 && count == k.numbers && k.text == k.numbers_end ? count - 1 : count,
                  cut || k.text != textrows::kNone, further, nums);
    }
    return true;
}

// The wavelength a row before the data states, into r, unless it is a
// point that lost its intensity (refused: false).
bool take_header_wavelength(const fileutil::TEXT_SOURCE& source, const std::string& file, const ColumnRows& rows,
                            PatternReadResult& r, errormod::ERROR_TYPE& err) {
    const std::vector<pointmod::POINT_TYPE>& pts = rows.pts;
    const std::optional<HeaderWavelength>& wave = rows.wave;
    const std::optional<HeaderWavelength>& replaced = rows.replaced;
    if (wave) {
        const float step = pts.size() >= 2 ? pts[1].x - pts[0].x : 0.0f;
        // A lone number one to three steps below the first points' 2θ is a
        // point whose intensity was lost, not a wavelength.
        const float below = step > 0.0f ? (pts[0].x - wave->value) / step : 0.0f;
        if (step > 0.0f && below > 0.5f && below < 3.5f && std::fabs(below - std::round(below)) <= 0.01f * below) {
            errormod::error_set(err, "Error reading row " + std::to_string(wave->row) + "\n" + wave->text +
                                         "\nThe row holds a 2theta " +
                                         (below < 1.5f ? "one step" : below < 2.5f ? "two steps" : "three steps") +
                                         " before the next row's, and no intensity\nFile: " + file,
                                kColumnRowError);
            return false;
        }
        r.nwave = 1;
        r.wavelengths[0] = wave->value;
        r.ratios[0] = 1.0f;
        const std::string line = std::to_string(line_number_at(source, wave->start));
        r.notes.push_back("The wavelength " + short_real(wave->value) + " A is taken from line " + line + " of " +
                          file);
        if (replaced)
            add_warning(err, "Line " + std::to_string(line_number_at(source, replaced->start)) +
                                 " gives the wavelength " + short_real(replaced->value) + " A and line " + line +
                                 " the wavelength " + short_real(wave->value) +
                                 " A, each alone before the data: the last is used, " +
                                 short_real(replaced->value) + " A is not (" + file + ")");
        if (const AnodeLines* anode = other_anode(wave->element, wave->value))
            add_warning(err, "Line " + line + " gives the wavelength " + short_real(wave->value) + " A with " +
                                 std::string(anode->element) + ", whose K-alpha1 is " + short_real(anode->alpha1) +
                                 " A: " + short_real(wave->value) + " A is used (" + file + ")");
        else if (const KnownLine other = other_line_of_anode(wave->element, wave->value); other.anode)
            add_warning(err, "Line " + line + " gives the wavelength " + short_real(wave->value) + " A with " +
                                 std::string(other.anode->element) + ": it is " + known_line_name(other) +
                                 ", whose K-alpha1 is " + short_real(other.anode->alpha1) + " A: " +
                                 short_real(wave->value) + " A is used (" + file + ")");
    }
    return true;
}

// The checks of the points read: a falling 2theta and no point refuse the
// file (false); rows wider or narrower than the others are said.
bool check_column_rows(const fileutil::TEXT_SOURCE& source, const std::string& file, bool uncertainties,
                       const ColumnRows& rows, errormod::ERROR_TYPE& err) {
    const std::vector<pointmod::POINT_TYPE>& pts = rows.pts;
    const auto lineOf = [&rows](std::size_t i) { return rows.line_of(i); };
    const auto& tally = rows.tally;
    const auto& firstOfWidth = rows.firstOfWidth;
    const auto& firstNotedOfWidth = rows.firstNotedOfWidth;
    const std::size_t firstNegative = rows.firstNegative;
    const std::size_t dataStart = rows.dataStart;
    // A first row far below the scan's step (two wavelengths, "0.70930
    // 0.71359") is read as a point, as written; the user is told.
    if (const float step = pts.size() >= 3 ? pts[2].x - pts[1].x : 0.0f; step > 0.0f && pts[1].x - pts[0].x > 20.0f * step)
        add_warning(err, "Line " + std::to_string(lineOf(0)) + ": the first point's 2theta " +
                             short_real(pts[0].x) + " lies " + std::to_string(int(std::lround((pts[1].x - pts[0].x) / step))) +
                             " steps below the next row's; it is read as a point (" + file + ")");
    if (pts.empty()) {
        errormod::error_set(err, "Error reading from file " + file);
        return false;
    }
    // A falling 2theta.  Equal neighbours are measured that way: a fine
    // step printed with few digits, or the junction of a merged scan.
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].x < pts[i - 1].x) {
            errormod::error_set(err, "Error reading column of 2theta\nLine " +
                                         std::to_string(lineOf(i)) + ": the 2theta " +
                                         short_real(pts[i].x) + " is below the " + short_real(pts[i - 1].x) + " of line " +
                                         std::to_string(lineOf(i - 1)) + "\nFile: " + file,
                                kColumnOrderError);
            return false;
        }
    // A row holding more numbers than most rows do (a blank inside a
    // number makes two of it): its further numbers are not read.
    const int usual = static_cast<int>(std::max_element(std::begin(tally), std::end(tally)) - std::begin(tally));
    // The first row of a width the condition takes: its point and width.
    const auto firstRow = [&](const std::size_t* first, auto wanted) {
        std::pair<std::size_t, int> at{kNoPoint, 0};
        for (int w = 0; w <= kRowNumbers; ++w)
            if (wanted(w) && first[w] < at.first) at = {first[w], w};
        return at;
    };
    if (const auto [i, w] = firstRow(firstOfWidth, [usual](int v) { return v > usual; }); i != kNoPoint)
        add_warning(err, "Line " + std::to_string(lineOf(i)) + " holds " + std::to_string(w) +
                             " numbers where the other rows hold " + std::to_string(usual) +
                             ": only its first two (2theta and intensity) are read (" + file + ")");
    // The row of a point as written, for messages.
    const auto rowText = [&](std::size_t i) {
        const std::size_t at = dataStart + row_offset(source.text().substr(dataStart), rows.row_of_point(i) - 1);
        const std::string_view t = source.text().substr(at, std::min(source.text().find('\n', at), source.size()) - at);
        return textutil::printable(textutil::trim_both(t, charclass::kWordBlanks).substr(0, 60));
    };
    // A row whose text begins before the other rows' columns end: a value
    // there is text or damage, and is not read (an XYE's uncertainty).
    const auto [noted, notedWidth] = firstRow(firstNotedOfWidth, [usual](int v) { return v < usual; });
    if (noted != kNoPoint)
        add_warning(err, "Line " + std::to_string(lineOf(noted)) + " ('" + rowText(noted) + "') holds " +
                             std::to_string(notedWidth) + " numbers where the other rows hold " +
                             std::to_string(usual) + ", then text: its further values are not read (" + file + ")");
    if (uncertainties) {
        // An XYE row without the uncertainty the other rows give lost a
        // value: a blank lost between two numbers makes one of them, so
        // that its intensity may be another column's.
        if (const std::size_t i = firstOfWidth[2]; usual >= 3 && i != kNoPoint && i != noted)
            add_warning(err, "Line " + std::to_string(lineOf(i)) + " ('" + rowText(i) +
                                 "') gives no uncertainty where the other rows give 2theta, intensity and its "
                                 "uncertainty: a value of the row is lost, and its intensity may be another "
                                 "column's (" + file + ")");
        if (firstNegative != kNoPoint)
            add_warning(err, "Line " + std::to_string(lineOf(firstNegative)) + " ('" + rowText(firstNegative) +
                                 "') gives a negative uncertainty of its intensity; no count has one: the row may be "
                                 "damaged (" + file + ")");
    }
    return true;
}

// First, last and step of the points; with `equidistant` the abscissae
// become first + step·i with the step passed in r.step.
void set_column_abscissae(std::vector<pointmod::POINT_TYPE>& pts, bool equidistant, PatternReadResult& r) {
    r.first = pts.front().x;
    r.last = pts.back().x;
    if (equidistant) {
        const float step = r.step;
        for (std::size_t i = 0; i < pts.size(); ++i) pts[i].x = r.first + step * static_cast<float>(i);
        r.last = pts.back().x;
    } else {
        // The mean spacing, as mean_step forms it.
        float sum = 0.0f;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) sum += pts[i + 1].x - pts[i].x;
        r.step = pts.size() < 2 ? 0.0f : sum / static_cast<float>(pts.size() - 1);
    }
}

}  // namespace

void read_xy_columns(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool equidistant,
                     errormod::ERROR_TYPE& err, FurtherColumns further) {
    errormod::error_clear(err);
    const std::string file(textutil::trim_both(name));
    ColumnRows rows;
    rows.dataStart = skip_leading_comments(source);
    if (source.at_end()) {
        errormod::error_set(err, "Error reading from file " + file);
        return;
    }
    rows.firstLine = line_number_at(source, rows.dataStart);
    r.nwave = 0;
    if (!read_column_rows(source, file, further, rows, err) || !take_header_wavelength(source, file, rows, r, err) ||
        !check_column_rows(source, file, further == FurtherColumns::Uncertainties, rows, err))
        return;
    set_column_abscissae(rows.pts, equidistant, r);
    r.points = std::move(rows.pts);
    r.count_line = [runs = std::move(rows.runs), firstLine = rows.firstLine](std::size_t i) {
        return firstLine + row_of(runs, i) - 1;
    };
}

void read_columns_or_counts(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                            bool equidistant, errormod::ERROR_TYPE& err) {
    const std::string file(textutil::trim_both(name));
    read_xy_columns(source, file, r, equidistant, err, FurtherColumns::CountsToo);
    if (err.error && err.code == kDamagedRow) {
        // Damage whatever the format, unless the file is a range header
        // with a title ("10 0.02 80 25°C") and its counts.
        const errormod::ERROR_TYPE columns = err;
        source.rewind();
        r = PatternReadResult{};
        read_counts_file(source, file, r, false, err);
        if (err.error) err = columns;
    } else if (err.error) {
        // Not columns: try a range header with counts; only that outcome
        // counts, unless the file has no range header at all and its
        // columns were read but their 2theta falls: then that is the reason.
        const errormod::ERROR_TYPE columns = err;
        source.rewind();
        r = PatternReadResult{};
        read_counts_file(source, file, r, false, err);
        if (err.error && (columns.code == kColumnOrderError || columns.code == kColumnRowError ||
                           columns.code == kColumnHeader) &&
            err.code == kNoRangeHeader)
            err = columns;
    } else {
        // Counts whose first values happen to rise line by line read as
        // columns too: a range header followed by exactly the number of
        // counts it gives is a counts file.
        source.rewind();
        PatternReadResult counts;
        errormod::ERROR_TYPE countsErr;
        read_counts_file(source, file, counts, false, countsErr);
        if (!countsErr.error && !countsErr.warning && lone_counts(counts.points).empty()) {
            r = std::move(counts);
            err = countsErr;
        }
    }
}

// --------------------------------------------------------------- counts

void read_counts_file(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool alternate_lines,
                      errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const std::string file(textutil::trim_both(name));
    // The range header is the first line that begins with a digit, or one
    // that would be a header but for its first value (so that "nan 0.02 80"
    // is refused for what it is, not passed over for the counts below it).
    bool found = false;
    std::string line;
    for (SourceRow row; read_row(source, kPlainRows, row);) {
        // Lines of text before the header are not read.  One whose first
        // number is damaged ("\x01" "10 0.02 80") would have been the header.
        if (row.row.kind == textrows::RowKind::Damage && !row.row.lost) {
            set_damaged_row(source, row, row.row.fault, "the range header", file, err);
            return;
        }
        line = std::string(textutil::trim_both(row.line, charclass::kWordBlanks));
        if (row.row.kind == textrows::RowKind::Numbers || looks_like_range_header(line) || names_columns(line)) {
            source.seek(row.start);
            found = true;
            break;
        }
    }
    if (!found) {
        errormod::error_set(err, "Unexpected end-of-file: file\n" + file, kNoRangeHeader);
        return;
    }
    float min = 0, step = 0, max = 0;
    int header = 0;
    read_range_header(err, source, 1, min, step, max, header);
    if (err.error) return;
    const std::size_t wanted = static_cast<std::size_t>(range_point_count(min, step, max));
    std::vector<float> counts;
    NumbersBlockEnd end;
    std::vector<std::pair<std::size_t, int>> rows;  // each row of counts read
    if (!alternate_lines) {
        read_numbers_block(source, counts, {}, '\0', &end);
        rows = std::move(end.rows);
    } else {
        // Every other row holds counts: a block of one row read at a time.
        for (std::vector<float> row; !source.at_end();) {
            read_numbers_block(source, row, {}, '\0', &end, 1);
            counts.insert(counts.end(), row.begin(), row.end());
            rows.insert(rows.end(), end.rows.begin(), end.rows.end());
            if (!end.at_end || !fileutil::read_text_line(source, nullptr)) break;
        }
    }
    if (!block_undamaged(end, file, err)) return;
    if (counts.empty()) {
        errormod::error_set(err, "Error reading file: \n" + file + where_counts_stopped(end));
        return;
    }
    if (!counts_block_ended_cleanly(end, counts.size(), wanted, file, err)) return;
    warn_unread_after_block(end, file, err);
    fit_counts_to_range(counts, min, step, max, file, err);
    build_equidistant_points(r, min, step, counts);
    r.count_line = count_lines(source, std::move(rows));
}

}  // namespace patternio
