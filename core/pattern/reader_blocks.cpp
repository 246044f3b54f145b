// The building blocks that every reader of text rows shares (reader_blocks.hpp).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/pattern/reader_blocks.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

constexpr int kValueChunk = 10000;  // value lists grow by this many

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
            if (count != 1 || getnum::getnum_failed)
                return std::string(text.substr(i, std::min<std::size_t>(j - i, 40)));
        }
        i = j;
    }
    return {};
}

// The text after a row's first number begins with a word naming 2θ ("θ",
// "Theta", "-theta"): the row names the columns, "2θ Intensity".
bool names_two_theta(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && (charclass::is_blank_or_tab(rest[i]) || rest[i] == '-' || rest[i] == '_')) ++i;
    rest.remove_prefix(i);
    if (rest.substr(0, 2) == "\xCE\xB8" || rest.substr(0, 2) == "\xCE\x98") return true;  // θ, Θ
    return textutil::starts_with_ignore_case(rest, "THETA");
}

}  // namespace

bool names_columns(std::string_view row) {
    row = textutil::trim_left(row, charclass::kBlankOrTab);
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

std::string error_reading_file(std::string_view name) {
    return "Error reading file: \n" + std::string(textutil::trim_both(name));
}

std::string file_line(std::string_view name) { return "\nFile: " + std::string(textutil::trim_both(name)); }

std::string header_line_error(int line, std::string_view why, std::string_view name) {
    return textutil::line_text(line) + ": " + std::string(why) + file_line(name);
}

std::string damaged_byte_message(unsigned char byte, std::string_view what, int line, std::size_t column,
                                 std::string_view name, bool lost) {
    return "The file is damaged: the byte " + getnum::byte_code(byte) + (lost ? " stands where " : " stands inside ") +
           std::string(what) + (lost ? " stood" : "") + " (" + textutil::line_column_ref(line, static_cast<long long>(column)) + ")\nFile: " + std::string(textutil::trim_both(name));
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
    if (!line.empty() && line[0] != ' ')
        lead = std::min(record.find_first_not_of(charclass::kBlankOrTab), record.size());
    return lead + at + 1;
}

void add_warning(errormod::ERROR_TYPE& err, std::string_view line) {
    if (err.error) return;
    // Whole: the findings of a long warning are not lost to its record.
    if (err.warning && !err.message.empty())
        errormod::error_set_whole(err, errormod::error_text(err) + "\n" + std::string(line), true);
    else
        errormod::error_set_whole(err, line, true);
}

int line_number_at(const fileutil::TEXT_SOURCE& source, std::size_t offset) {
    const std::string_view t = source.text().substr(0, std::min(offset, source.size()));
    return 1 + static_cast<int>(std::count(t.begin(), t.end(), '\n'));
}

bool counts_block_ended_cleanly(const NumbersBlockEnd& end, std::size_t read, std::size_t wanted, std::string_view name,
                                errormod::ERROR_TYPE& err) {
    if (end.at_end || (wanted > 0 && read >= wanted)) return true;
    errormod::error_set(err, textutil::line_text(end.line) + ": '" + end.word + "' is not a count (after " +
                                 std::to_string(read) + " counts)\n" + textutil::quote_cut(end.text, 80) +
                                 "\nFile: " + std::string(textutil::trim_both(name)));
    return false;
}

bool counts_read(const NumbersBlockEnd& end, const std::vector<float>& y, std::string_view name,
                 errormod::ERROR_TYPE& err) {
    if (!block_undamaged(end, name, err)) return false;
    if (!y.empty()) return true;
    errormod::error_set(err, error_reading_file(name) + where_counts_stopped(end));
    return false;
}

bool finish_counts(const fileutil::TEXT_SOURCE& source, const NumbersBlockEnd& end, std::size_t wanted,
                   std::vector<float>& y, float first, float step, float last, const RangeFit& fit,
                   std::vector<std::pair<std::size_t, int>> rows, std::string_view name, PatternReadResult& r,
                   errormod::ERROR_TYPE& err) {
    if (!counts_block_ended_cleanly(end, y.size(), wanted, name, err)) return false;
    warn_unread_after_block(end, name, err);
    if (fit.fit) fit_counts_to_range(y, first, step, last, name, err, fit.keep, fit.surplus);
    build_equidistant_points(r, first, step, y);
    r.count_line = count_lines(source, std::move(rows));
    return true;
}

std::string where_counts_stopped(const NumbersBlockEnd& end) {
    if (end.at_end) return {};
    return "\n" + textutil::line_text(end.line) + ": '" + end.word + "' is not a count";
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
    const std::string range = "The range " + real_value_text(min) + " to " + real_value_text(max) + " by " +
                              real_value_text(step) + " gives " + std::to_string(wanted) + " points, the file holds " +
                              std::to_string(held) + " counts";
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
        add_warning(err, range + ": the pattern ends at " + real_value_text(min + step * static_cast<float>(held - 1)) +
                             " (" + std::string(textutil::trim_both(name)) + ")");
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

void read_range_header(errormod::ERROR_TYPE& err, fileutil::TEXT_SOURCE& source, int order, float& min, float& step,
                       float& max, int& npoints) {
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
        errormod::error_set(
            err,
            textutil::line_text(line_number_at(source, here)) + ": '" +
                textutil::printable(textutil::quote_cut(textutil::trim_both(line, charclass::kWordBlanks), 60)) +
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
            why += "\n" + textutil::line_text(line_number_at(source, here)) + ": '" +
                   textutil::printable(first_non_number(line)) + "' is not a number";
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
                errormod::error_set(err, textutil::line_text(line_number_at(source, here)) + ": the range value '" +
                                             textutil::quote_cut(words[std::size_t(k)]) + "' " +
                                             getnum::number_word_problem(fault) +
                                             "\nFile: " + std::string(textutil::trim_both(source.name())));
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
        errormod::error_set(err,
                            "2theta min =" + real_value_text(min) + "\n2theta max. =" + real_value_text(max) +
                                "\n2theta step =" + real_value_text(step) +
                                "\nPlease insert correct 2theta min., 2theta step, 2theta max. before the "
                                "countings or select the correct format of file",
                            // Three numbers that give no upward scan at all are no range header.
                            !(step > 0.0f) || !(max > min) ? kNoRangeHeader : 0);
    }
}

void read_numbers_block(fileutil::TEXT_SOURCE& source, std::vector<float>& values, std::string_view separator,
                        char closing, NumbersBlockEnd* end, std::size_t max_rows) {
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
            const std::size_t w =
                k.text != textrows::kNone ? k.text : row.line.find_first_not_of(charclass::kBlankOrTab);
            stop.word = textutil::printable(textutil::quote_cut(
                row.line.substr(w, std::min(row.line.find_first_of(charclass::kWordBlanks, w), row.line.size()) - w)));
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
    add_warning(err, textutil::line_text(end.line) + " ('" + textutil::quote_cut(end.text) +
                         "') ends the counts: the " + textutil::counted(end.unread, "value", "values") +
                         " on the lines of numbers after it " +
                         textutil::agreeing(static_cast<long long>(end.unread), "is", "are") + " not read (" +
                         std::string(textutil::trim_both(name)) + ")");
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

namespace {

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

}  // namespace

textrows::Row read_part(std::string& line, int n, const textrows::RowSyntax& syntax, const textrows::Row& row) {
    if (row.kind != textrows::RowKind::Damage) return row;
    const std::size_t read = word_end(line, n);
    if (row.fault <= read) return row;
    line.resize(read);
    return textrows::classify_row(line, syntax);
}

}  // namespace patternio
