/*
 * Turns peak lists into text and text back into measured peaks. For output, peak_file_text takes
 * the shared current list and formats it as one column of values or through peak_table_lines. For
 * input, read_value_column reads one number per row and gives up the whole load at the first bad
 * row, leaving no values behind. Such values can then go through peaks_from_values, which drops
 * those without a place on the pattern, merges close ones and measures the rest. It counts the
 * dropped values in a PassedOver, which passed_over_text words as a message.
 */
#include "core/pattern/peak_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/pattern/export.hpp"
#include "core/pattern/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/util/charclass.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace peakutil {

namespace {

// A number too long for its column becomes asterisks, so that the columns after it stay in place:
// 11 characters for a width of 10 give ten asterisks.
std::string field(float v, int width, int decimals) {
    std::string s = patternio::fixed_field(v, width, decimals);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(width), '*');
    return s;
}

}  // namespace

// Accepts only the listed enumerators, so 3 and 4 give nullopt. A new kind has to be added to this
// list as well as to the enum.
std::optional<PeakFileKind> peak_file_kind(int code) {
    for (PeakFileKind k : {PeakFileKind::TwoTheta, PeakFileKind::DSpacing, PeakFileKind::Table})
        if (code == static_cast<int>(k)) return k;
    return std::nullopt;
}

std::vector<std::string> peak_table_lines(const PeakList& list, std::optional<std::string_view> title, int first,
                                          int last) {
    std::vector<std::string> out;
    if (list.empty()) return out;
    const int n = static_cast<int>(list.size());
    first = std::max(first, 0);
    // A negative last means the final peak, and a larger one is cut to it: with 5 peaks both -1
    // and 9 become 4. If first then lies beyond last, the heading is returned without rows.
    last = last < 0 ? n - 1 : std::min(last, n - 1);
    const std::string rule = "  " + std::string(63, '-');
    out.push_back(rule);
    if (title) {
        // Characters, not bytes: a file name in UTF-8 is centred as it shows
        // and cut between characters.
        const std::string t(textutil::first_chars(textutil::trim_both(*title), 63));
        // Centres the title over the 63-character rule: 20 characters get a pad of 32 - 10 = 22,
        // and a full 63 get 32 - 32 = 0.
        const int pad = 32 - static_cast<int>(std::lround(static_cast<float>(textutil::char_count(t)) / 2.0f));
        out.push_back("  " + std::string(static_cast<std::size_t>(std::max(pad, 0)), ' ') + t);
    } else {
        out.push_back(std::string(26, ' ') + "Peak positions");
    }
    out.push_back(rule);
    out.push_back("             2theta           d            FWHM     100.*I/Imax");
    out.push_back(rule);
    // The maximum is taken over the whole list, not just the rows printed, so a peak shows the
    // same percentage whatever range is asked for.
    float imax = list.front().intensity;
    for (const auto& p : list) imax = std::max(imax, p.intensity);
    for (int i = first; i <= last; ++i) {
        const auto& p = list[i];
        out.push_back(numfmt::int_text_width(i + 1, 5) + ")    " + field(p.twotheta, 10, 4) + "  " +
                      field(p.dspacing, 12, 6) + "    " + field(p.fwhm, 10, 4) + "    " +
                      field(100.0f * p.intensity / imax, 8, 2));
    }
    return out;
}

std::string peak_file_text(PeakFileKind kind, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const auto& list = current_peak_list();
    if (list.empty()) {
        errormod::error_set(err, "There are no peaks to save");
        return {};
    }
    if (kind == PeakFileKind::TwoTheta || kind == PeakFileKind::DSpacing) {
        const bool twotheta = kind == PeakFileKind::TwoTheta;
        std::vector<float> v;
        for (const auto& p : list) v.push_back(twotheta ? p.twotheta : p.dspacing);
        return patternio::columns_text(v, nullptr, twotheta ? "#2theta values" : "#d values");
    }
    std::string text;
    for (const auto& line : peak_table_lines(list)) text += line + "\n";
    return text;
}

void read_value_column(std::string_view name, std::vector<float>& values, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    values.clear();
    const std::string file(textutil::trim_both(name));
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file);
    if (!fileutil::file_ok(fh)) {
        errormod::error_set(err, "Cannot open: " + file + "\n Message: " +
                                     std::string(textutil::trim_both(fileutil::file_message(fh))));
        return;
    }
    // The text is taken while the unit is open and the handle is closed before parsing, so the
    // parser's many early returns need not close anything.
    fileutil::TEXT_SOURCE source = fileutil::unit_text_source(fileutil::file_unit(fh), file);
    fileutil::file_close(fh);
    read_value_column(source, values, err);
}

void read_value_column(fileutil::TEXT_SOURCE& text, std::vector<float>& values, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    values.clear();
    const std::string file(textutil::trim_both(text.name()));
    // A UTF-8 byte-order mark opens the text and the DOS end mark as the
    // file's last byte closes it, as for a pattern file.
    std::string_view body = text.text();
    body.remove_prefix(textutil::utf8_mark_length(body));
    if (!body.empty() && charclass::is_end_mark(body.back())) body.remove_suffix(1);
    fileutil::TEXT_SOURCE trimmed = fileutil::TEXT_SOURCE::borrow(body, text.name());
    // Trimming can only shorten the body, so equal sizes mean that nothing was cut and the
    // caller's own source is read.
    fileutil::TEXT_SOURCE& source = body.size() == text.size() ? text : trimmed;
    // A comment mark counts in the first column only.
    static constexpr textrows::RowSyntax kPeakRows{.comment_marks = "#!>", .marks_in_first_column = true};
    // Where the first word ends: at a blank, page breaks at its end left
    // out; a page break inside it ("3\v5.40") stands inside the number.
    const auto numberEnd = [](std::string_view line) {
        // A search that finds nothing is capped at the line's length, so a lone number ends with
        // its line and a line without a word gives its full size. For "  30.25 100", b is 2 and e
        // is 7.
        const std::size_t b = std::min(line.find_first_not_of(charclass::kWordBreaks), line.size());
        std::size_t e = std::min(line.find_first_of(charclass::kWordBlanks, b), line.size());
        while (e > b && charclass::is_page_break(line[e - 1])) --e;
        return e;
    };
    patternio::PendingPadding pad;
    // A blank line passes after the last value, as an editor writes it; one
    // before a value stops the load.
    int blankLine = 0;
    std::vector<float> nums(40);
    // Counts every row, comments and blanks included, because the messages use it as the line
    // number.
    int k = 0;
    for (patternio::SourceRow row; patternio::read_row(source, kPeakRows, row);) {
        ++k;
        if (row.line.size() > 250) {
            // The row's kind and offsets described the longer line, so it must be classified again
            // after the cut.
            row.line.resize(250);
            row.row = textrows::classify_row(row.line, kPeakRows);
        }
        // Only the first number is read: damage after it changes nothing read.
        if (row.row.kind == textrows::RowKind::Damage && !row.row.lost && row.row.fault >= numberEnd(row.line)) {
            // Cutting the line at its first word removes the fault, and classifying it again lets
            // the row count as a number. If the word ends at 5, a fault at offset 8 is dropped
            // this way, while one at offset 3 stays and refuses the file.
            row.line.resize(numberEnd(row.line));
            row.row = textrows::classify_row(row.line, kPeakRows);
        }
        const textrows::Row& kind = row.row;
        if (kind.kind == textrows::RowKind::Comment) continue;
        if (kind.kind == textrows::RowKind::Blank) {
            if (blankLine == 0) blankLine = k;
            continue;
        }
        // Padding passes after the last value, where it pads the file.
        if (kind.kind == textrows::RowKind::Padding) {
            pad.note(row, kind.padding);
            continue;
        }
        const auto damaged = [&](const patternio::SourceRow& at, std::size_t offset) {
            // Values already read are dropped as well, so a caller never gets part of a file
            // together with an error.
            patternio::set_damaged_row(source, at, offset, "a peak position", file, err);
            values.clear();
        };
        if (kind.kind == textrows::RowKind::Damage) return damaged(row, kind.fault);
        // Padding noted on an earlier row becomes an error only here, once a further row that
        // should hold a value follows it. The message points at the padding, not at the present
        // row.
        if (pad.seen) return damaged(pad.row, pad.at);
        const auto refuseLine = [&](long long line, const std::string& what) {
            errormod::error_set(err, "Error reading " + textutil::line_ref(line) + " in " + file + "\n" + what);
            values.clear();
        };
        if (blankLine > 0) return refuseLine(blankLine, "The line is blank, and peak positions follow it");
        const auto refuse = [&](const std::string& why) {
            refuseLine(k, textutil::printable(textutil::trim_both(row.line, charclass::kWordBreaks)) + why);
        };
        // A line that names the column ("2θ", "2-Theta") is a text header,
        // not a peak at 2.
        if (patternio::names_columns(row.line))
            return refuse("\nThe line is a text header (column names), not a peak position");
        int count = 0;
        std::string first;
        if (kind.kind == textrows::RowKind::Numbers) {
            first = row.line.substr(0, std::min(numberEnd(row.line), kind.numbers_end));
            for (char& c : first)
                if (charclass::is_page_break(c)) c = ' ';
            getnum::GETNUM(first, nums, nullptr, count);
            // A number word the scanner reads no number of ("+30.25").
            if (count < 1 && textutil::parse_real(textutil::trim_both(first), nums[0]) == 0) count = 1;
        }
        // A row of any kind other than Numbers arrives with count still 0, so plain text is
        // refused in the same way as a word that yields no number.
        if (count < 1) return refuse("");
        // A number no real holds (1e400, 1e-400) is a damaged one, not a
        // position at infinity or at 0.
        const std::string_view word = textutil::trim_both(first);
        // Only these two faults refuse the row; any other result lets the number stand.
        if (const int fault = getnum::number_word_fault(word, nums[0]); fault == getnum::kNumberTooLarge ||
                                                                         fault == getnum::kNumberTooSmall)
            return refuse("\nThe peak position '" + textutil::quote_cut(word) + "' " +
                          getnum::number_word_problem(fault));
        // Noted after the check of pad.seen above, so padding behind a number does not refuse its
        // own row, only a later one with a value.
        if (kind.padding != textrows::kNone) pad.note(row, kind.padding);
        values.push_back(nums[0]);
    }
    // Only a text without a single row is an error here. One that holds nothing but comments or
    // blank rows returns no values and no error, so callers have to check for an empty result.
    if (k == 0) errormod::error_set(err, "Error reading from file " + file);
}

PeakList peaks_from_values(const std::vector<float>& values, PeakFileKind kind, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& b, float lambda, PassedOver* passed) {
    PeakList list;
    PassedOver skipped;
    // Without a pattern the function returns early, and `passed` keeps whatever the caller had in
    // it.
    if (x.empty()) return list;
    // The range comes from the two ends, so x must be in ascending order.
    const float lo = x.front(), hi = x.back();
    skipped.lo = lo;
    skipped.hi = hi;
    skipped.lambda = lambda;
    skipped.kind = kind;
    for (float v : values) {
        PEAK_TYPE p;
        if (kind == PeakFileKind::TwoTheta) {
            // Written as a negated test so that NaN is refused too; it then counts under no_angle.
            // For a pattern from 10 to 90, the values 10 and 95 count as outside and 190 as
            // no_angle.
            if (!(lo < v && v < hi)) {
                ++(v > 0.0f && v < 180.0f ? skipped.outside : skipped.no_angle);
                continue;
            }
            peak_set_position(p, v, lambda);
        } else if (kind == PeakFileKind::DSpacing) {
            // A d-spacing of 0 or less is no spacing at all (a negative one
            // would give a negative angle).
            const float t = v > 0.0f ? diffgeom::twotheta_from_d(v, lambda) : diffgeom::kUnreachable;
            // Bragg's law, wavelength = 2 d sin(theta), has no solution for d below half the
            // wavelength: at 1.54 a d of 0.5 would need a sine of 1.54.
            if (t == diffgeom::kUnreachable) {
                ++skipped.no_angle;
                continue;
            }
            if (!(lo < t && t < hi)) {
                ++skipped.outside;
                continue;
            }
            p.twotheta = t;
            p.dspacing = v;
        } else {
            // The Table kind yields no peaks, and its values are not counted as passed over.
            continue;
        }
        list.push_back(p);
    }
    // Stored before the merge, so values that fall together with a neighbour are not reported as
    // passed over.
    if (passed) *passed = skipped;
    peak_list_sort(list, 1);
    // Merging precedes the measuring loop, so only the peaks that remain are measured.
    peak_list_merge_close(list, kPeakTolerance);
    const std::vector<float>* bg = b.size() == y.size() ? &b : nullptr;
    for (auto& p : list) {
        peak_intensity_from_pattern(p, x, y, bg);
        const int j = arrayutil::nearest_index(x, p.twotheta);
        float pos = 0, h = 0, w = 0;
        int flag = 0;
        // Fits a Gaussian to the logarithms of up to nine points, four on each side of the nearest
        // one and fewer at the pattern's ends. It works on y without subtracting the background;
        // the fitted position and height are not used.
        peak_width_estimate(x, y, j, 4, pos, h, w, flag);
        // The flag is set when an intensity in the window is zero or negative, when there are
        // fewer than three points, or when the fit opens upwards. The width would then be NaN, so
        // 0.2 stands in, the same fallback as in neighbour_fwhm_mean.
        p.fwhm = flag != 0 ? 0.2f : w;
        peak_area_from_pattern(p, x, y, bg);
    }
    return list;
}

// With 2 values outside and 1 without an angle among 10, the line reads "3 values of 10 passed
// over", followed by both reasons separated by a comma. A reason with a count of 0 is left out.
std::string passed_over_text(const PassedOver& passed, std::size_t count, std::string_view file) {
    if (passed.total() == 0) return {};
    std::string why;
    if (passed.outside > 0)
        why = std::to_string(passed.outside) + " outside the pattern's 2theta range (" + numfmt::short_real(passed.lo) +
              " to " + numfmt::short_real(passed.hi) + ", its ends left out)";
    if (passed.no_angle > 0)
        why += (why.empty() ? "" : ", ") + std::to_string(passed.no_angle) + " with no diffraction angle (" +
               (passed.kind == PeakFileKind::DSpacing ? "a d-spacing of 0 or less, or below half the wavelength, " +
                                                            numfmt::short_real(passed.lambda / 2.0f) + " A)"
                                                      : std::string("a 2theta of 0 or less, or of 180 or more)"));
    return "Peak positions of " + std::string(textutil::trim_both(file)) + ": " +
           textutil::counted(std::size_t(passed.total()), "value", "values") + " of " + std::to_string(count) +
           " passed over, " + why;
}

}  // namespace peakutil
