// Columns: XY and XYE files of 2theta, intensity and further columns, and the choice between columns and counts.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/pattern/stated_wavelengths.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

constexpr std::size_t kRowWidth = 200;  // a column row is read up to this width
constexpr int kRowNumbers = 40;         // numbers read of a column row

using numfmt::short_real;

// Where record `k` (0 the first) of the text begins.
std::size_t row_offset(std::string_view text, int k) {
    std::size_t at = 0;
    for (int i = 0; i < k && at < text.size(); ++i) {
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return at;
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
    i = read_k_line_name(w, i, KLineSpelling::Word).end;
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
        if (charclass::is_word_blank(c) || c == ',' || c == ';') c = ' ';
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

// The next record of the text as a row, cut to kRowWidth and classified
// (its numbers read into `values`); false at the end of the text.
bool classified_record(fileutil::TEXT_SOURCE& source, const textrows::RowSyntax& syntax, std::span<float> values,
                       SourceRow& row) {
    const std::size_t start = source.offset();
    std::string_view record;
    if (source.read_record(record) != 0) return false;
    row.start = start;
    row.line.assign(record);
    row.row = textrows::classify_row(record, syntax, values);
    if (row.line.size() > kRowWidth) {
        row.line.resize(kRowWidth);
        row.row = textrows::classify_row(row.line, syntax, values);
    }
    return true;
}

// The numbers of a row that is not plain (its classification in
// row.row) into `nums`, as many as the classifier counts at most: those
// the scanner reads, or, where it reads fewer, each word that is one
// ("+1.5406"); their number.
int row_numbers(const SourceRow& row, std::vector<float>& nums) {
    const textrows::Row& k = row.row;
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
    return std::min(count, k.numbers);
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
        if (!classified_record(source, dataRows, values, row)) break;
        const textrows::Row& k = row.row;
        const auto damagedAt = [&](const SourceRow& at, std::size_t offset) {
            set_damaged_row(source, at, offset, "a row of numbers", file, err, kDamagedRow);
            return false;
        };
        const auto shown = [&row] {
            return textutil::printable(textutil::trim_both(row.line, charclass::kWordBlanks));
        };
        const auto refuseRow = [&](int code, std::string_view why) {
            errormod::error_set(err, "Error reading row " + std::to_string(irow) + "\n" + shown() + std::string(why),
                                code);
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
        const int count = row_numbers(row, nums);
        if (pts.empty() && count == 1) {
            // What follows the number: nothing, a unit of length or the
            // name of the radiation makes the row a wavelength; a comment
            // may follow ("1.5406 A  # Cu").
            const std::string_view said = rest.substr(0, rest.find_first_of("#!"));
            std::string element;
            if (const float factor = wavelength_words(said, element); factor > 0.0f) {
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
            errormod::error_set(err,
                                "Error reading row " + std::to_string(wave->row) + "\n" + wave->text +
                                    "\nThe row holds a 2theta " +
                                    (below < 1.5f   ? "one step"
                                     : below < 2.5f ? "two steps"
                                                    : "three steps") +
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
            add_warning(err, textutil::line_text(line_number_at(source, replaced->start)) + " gives the wavelength " +
                                 short_real(replaced->value) + " A and line " + line + " the wavelength " +
                                 short_real(wave->value) + " A, each alone before the data: the last is used, " +
                                 short_real(replaced->value) + " A is not (" + file + ")");
        warn_other_anode(wave->value, line_number_at(source, wave->start), wave->element, wave->element, 0, file, err);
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
    if (const float step = pts.size() >= 3 ? pts[2].x - pts[1].x : 0.0f;
        step > 0.0f && pts[1].x - pts[0].x > 20.0f * step)
        add_warning(err, textutil::line_text(lineOf(0)) + ": the first point's 2theta " + short_real(pts[0].x) +
                             " lies " + std::to_string(int(std::lround((pts[1].x - pts[0].x) / step))) +
                             " steps below the next row's; it is read as a point (" + file + ")");
    if (pts.empty()) {
        errormod::error_set(err, "Error reading from file " + file);
        return false;
    }
    // A falling 2theta.  Equal neighbours are measured that way: a fine
    // step printed with few digits, or the junction of a merged scan.
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].x < pts[i - 1].x) {
            errormod::error_set(err,
                                "Error reading column of 2theta\n" + textutil::line_text(lineOf(i)) + ": the 2theta " +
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
        add_warning(err, textutil::line_text(lineOf(i)) + " holds " + std::to_string(w) +
                             " numbers where the other rows hold " + std::to_string(usual) +
                             ": only its first two (2theta and intensity) are read (" + file + ")");
    // The row of a point as written, for messages.
    const auto rowText = [&](std::size_t i) {
        const std::size_t at = dataStart + row_offset(source.text().substr(dataStart), rows.row_of_point(i) - 1);
        const std::string_view t = source.text().substr(at, std::min(source.text().find('\n', at), source.size()) - at);
        return textutil::printable(textutil::quote_cut(textutil::trim_both(t, charclass::kWordBlanks), 60));
    };
    // A row whose text begins before the other rows' columns end: a value
    // there is text or damage, and is not read (an XYE's uncertainty).
    const auto [noted, notedWidth] = firstRow(firstNotedOfWidth, [usual](int v) { return v < usual; });
    if (noted != kNoPoint)
        add_warning(err, textutil::line_text(lineOf(noted)) + " ('" + rowText(noted) + "') holds " +
                             std::to_string(notedWidth) + " numbers where the other rows hold " +
                             std::to_string(usual) + ", then text: its further values are not read (" + file + ")");
    if (uncertainties) {
        // An XYE row without the uncertainty the other rows give lost a
        // value: a blank lost between two numbers makes one of them, so
        // that its intensity may be another column's.
        if (const std::size_t i = firstOfWidth[2]; usual >= 3 && i != kNoPoint && i != noted)
            add_warning(err, textutil::line_text(lineOf(i)) + " ('" + rowText(i) +
                                 "') gives no uncertainty where the other rows give 2theta, intensity and its "
                                 "uncertainty: a value of the row is lost, and its intensity may be another "
                                 "column's (" +
                                 file + ")");
        if (firstNegative != kNoPoint)
            add_warning(err, textutil::line_text(lineOf(firstNegative)) + " ('" + rowText(firstNegative) +
                                 "') gives a negative uncertainty of its intensity; no count has one: the row may be "
                                 "damaged (" +
                                 file + ")");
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
        // The mean spacing, as mean_step forms it, and the extremes for the
        // missing-row check.
        float sum = 0.0f, lo = std::numeric_limits<float>::infinity(), hi = 0.0f;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const float d = pts[i + 1].x - pts[i].x;
            sum += d;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        r.step = pts.size() < 2 ? 0.0f : sum / static_cast<float>(pts.size() - 1);
        r.step_min = lo;
        r.step_max = hi;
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
    r.abscissae_as_written = !equidistant;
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
        if (err.error &&
            (columns.code == kColumnOrderError || columns.code == kColumnRowError || columns.code == kColumnHeader) &&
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

}  // namespace patternio
