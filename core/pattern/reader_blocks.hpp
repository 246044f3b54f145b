// Building blocks of the readers of pattern formats, the lowest of the
// pieces they share: rows read and classified, blocks of numbers, counts
// fitted to a range, the messages of a damaged or unread row.  The readers
// (pattern_readers.hpp) and their other shared pieces (reader_parts.hpp,
// stated_wavelengths.hpp) use them, and so do core/pattern's other readers
// of text rows (peak_files, the probe, the format table) and the checks of
// a reader's result; they use none of those, only the reader's result
// (read_result.hpp) and core/util.  Outside core/pattern only its tests
// include this header.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pattern/read_result.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_rows.hpp"
#include "core/util/text_source.hpp"

namespace patternio {

// Rows are classified by textrows::classify_row (its table gives the byte
// policy); each format gives only its comment marks and key syntax.
inline constexpr textrows::RowSyntax kPlainRows{.comment_marks = "#!>"};
// Titles and header lines of the instrument formats: a comment passes there
// as it does in every reader.
inline constexpr textrows::RowSyntax kTitleRows{.comment_marks = "#!;"};
// A row of the text: where it starts, as written (tabs kept), its kind.
struct SourceRow {
    std::size_t start = 0;
    std::string line;
    textrows::Row row;
};
// The next row; false at the end of the text.  The numbers of a plain row
// are read into `values` (textrows::Row::read).
bool read_row(fileutil::TEXT_SOURCE& source, const textrows::RowSyntax& syntax, SourceRow& out,
              std::span<float> values = {});
// Sets the error of a damaged byte at `at` of the row ("The file is damaged:
// the byte 0x00 stands inside <what> (line L, column C)"); of a row lost to
// padding or control codes, "the byte 0x00 stands where <what> stood".
void set_damaged_row(const fileutil::TEXT_SOURCE& source, const SourceRow& row, std::size_t at, std::string_view what,
                     std::string_view name, errormod::ERROR_TYPE& err, int code = 0);
// Padding seen before a row of data, which it then stood in place of.
struct PendingPadding {
    bool seen = false;
    SourceRow row;
    std::size_t at = 0;
    void note(const SourceRow& r, std::size_t where) {
        if (!seen) *this = PendingPadding{true, r, where};
    }
};
// order 1: min, step, max; otherwise min, max, step.
void read_range_header(errormod::ERROR_TYPE& err, fileutil::TEXT_SOURCE& source, int order, float& min, float& step,
                       float& max, int& npoints);
// Where a block of numbers ended: at the end of the text or at its closing
// mark (at_end), or at a line that is not all numbers: its 1-based line
// number, its first word that is no number and the trimmed line.
struct NumbersBlockEnd {
    bool at_end = true;
    int line = 0;
    std::string word;
    std::string text;
    // The byte of a damaged row (textrows::classify_row), or padding that
    // stood where a row of numbers was, which ended the block: its code
    // (-1: none) and its 1-based column in the file.
    int stray_byte = -1;
    std::size_t column = 0;
    bool lost = false;  // the line holds no printable character (textrows::Row::lost)
    // Values in the rows of numbers that follow the line that ended the
    // block (up to a row that is neither numbers, blank nor a comment):
    // they are not read.
    std::size_t unread = 0;
    // Each row read: where it starts in the text, and its number of values.
    std::vector<std::pair<std::size_t, int>> rows;
};
// Numbers of the following rows up to the first row that is not all
// numbers, or a damaged one (the block ends there, with the byte in `end`).
// Padding passes only after the last row of numbers.  Each `separator`
// parts numbers as a blank does.  With `closing` a row that ends with it
// gives its numbers and ends the block.  With `max_rows` the block ends
// after so many rows of numbers.
void read_numbers_block(fileutil::TEXT_SOURCE& source, std::vector<float>& values, std::string_view separator = {},
                        char closing = '\0', NumbersBlockEnd* end = nullptr, std::size_t max_rows = 0);

// Mean spacing of successive values, 0 for fewer than two.
float mean_step(const std::vector<float>& x);

// Points x = first + step·i for the intensities; last = the last x.
void build_equidistant_points(PatternReadResult& r, float first, float step, const std::vector<float>& y);
// "Error reading file: " + line feed + name.
std::string error_reading_file(std::string_view name);
// "\nFile: " and the name.
std::string file_line(std::string_view name);

// A header line refused: the line and the reason first, then the file.
std::string header_line_error(int line, std::string_view why, std::string_view name);
// A stray byte where the file holds numbers only: "The file is damaged:
// the byte 0xC3 stands inside <what> (line L, column C)" and the file on a
// second line; with `lost` (a line of padding, control codes or stray bytes
// alone) "stands where <what> stood".
std::string damaged_byte_message(unsigned char byte, std::string_view what, int line, std::size_t column,
                                 std::string_view name, bool lost = false);
// A warning when the block ended at a line that is not numbers and lines of
// numbers follow it: "Line L ('...') ends the counts: the N values on the
// lines of numbers after it are not read".
void warn_unread_after_block(const NumbersBlockEnd& end, std::string_view name, errormod::ERROR_TYPE& err);
// Sets that error when the block of numbers ended at such a byte; false then.
bool block_undamaged(const NumbersBlockEnd& end, std::string_view name, errormod::ERROR_TYPE& err);
// 1-based column in the file of character `at` of `line`, the line read
// (left-adjusted or not, tabs as blanks or not) from the record that starts
// at `start`.
std::size_t record_column(const fileutil::TEXT_SOURCE& source, std::size_t start, std::string_view line,
                          std::size_t at);

// The 1-based line of value `i` (0-based) of rows of values: each row as
// where it starts in the text and how many values it gives, in order (a
// block of numbers' rows); 0 past the last.
int line_of_value(const fileutil::TEXT_SOURCE& source, const std::vector<std::pair<std::size_t, int>>& rows,
                  std::size_t i);
// line_of_value of such rows as a reader's count_line: the rows kept, the
// source referred to.
std::function<int(std::size_t)> count_lines(const fileutil::TEXT_SOURCE& source,
                                            std::vector<std::pair<std::size_t, int>> rows);

// A row that names the columns: its first words name 2θ ("2θ Intensity",
// "°2θ counts", "2°Theta cps", "2-Theta"): a text header, whose "2" is no
// number of the data.
bool names_columns(std::string_view row);

// Adds one line to the warning of err (none is added to an error).
void add_warning(errormod::ERROR_TYPE& err, std::string_view line);
// 1-based number of the line that starts at or holds byte `offset`.
int line_number_at(const fileutil::TEXT_SOURCE& source, std::size_t offset);
// A block of counts that stopped at a word that is no number, before the
// `wanted` counts (0: any number) were read: refused with the line and the
// word.  False when the error is set.
bool counts_block_ended_cleanly(const NumbersBlockEnd& end, std::size_t read, std::size_t wanted, std::string_view name,
                                errormod::ERROR_TYPE& err);
// "" when the block ended cleanly, else a line feed and "Line N: 'word' is
// not a count", to follow the message of a reader that found no counts.
std::string where_counts_stopped(const NumbersBlockEnd& end);
// Number of points of a range from min to max by step, a max within a
// thousandth of a step of the grid counting as on it; 0 when none.
long long range_point_count(float min, float step, float max);
// Counts after a range that gives the scan's end, as from a range header:
// counts within a point (and 0.05 %) of the range's number agree with it;
// else a surplus is dropped and a shortfall ends the pattern early, each named
// in a warning.  A surplus of exactly as many values again, each near the
// square root of its count (the counts' standard uncertainties, as some
// instruments write them), is dropped without one.  With `keep` a surplus
// stays too and the warning names the difference.  `surplus` says where a
// surplus comes from, when the reader can tell.
void fit_counts_to_range(std::vector<float>& counts, float min, float step, float max, std::string_view name,
                         errormod::ERROR_TYPE& err, bool keep = false, std::string_view surplus = {});

// The counts of a block as a counts reader reads them: refused where the
// block is damaged (block_undamaged) or holds no count (error_reading_file
// and where the counts stopped).  False when the error is set.
bool counts_read(const NumbersBlockEnd& end, const std::vector<float>& y, std::string_view name,
                 errormod::ERROR_TYPE& err);
// How the end of a counts reader fits its counts to the range: not at all
// (a range without its end), or as fit_counts_to_range with `keep` and
// `surplus`.
struct RangeFit {
    bool fit = true;
    bool keep = false;
    std::string surplus;
};
// The end of a counts reader, after counts_read: the block ended cleanly
// (`wanted` counts, 0: any), values after it said, the counts fitted to
// the range from `first` by `step` to `last` as `fit` says, the points
// built, and each point's line kept from `rows` (the block's rows).  False
// when the error is set.
bool finish_counts(const fileutil::TEXT_SOURCE& source, const NumbersBlockEnd& end, std::size_t wanted,
                   std::vector<float>& y, float first, float step, float last, const RangeFit& fit,
                   std::vector<std::pair<std::size_t, int>> rows, std::string_view name, PatternReadResult& r,
                   errormod::ERROR_TYPE& err);

// Error codes that tell the column-or-counts dispatch which refusal holds.
inline constexpr int kColumnOrderError = 14;  // the columns were read, their 2θ falls
inline constexpr int kNoRangeHeader = 15;     // no line is a range header of three numbers giving a scan
inline constexpr int kColumnRowError = 16;    // a row after the first points holds no 2θ and intensity
inline constexpr int kDamagedRow = 17;        // a damaged row (textrows::classify_row)
inline constexpr int kColumnHeader = 18;      // the first row names the columns

// The row as far as a reader reads it, its first `n` words: a row damaged
// only after them is classified again without what follows.
textrows::Row read_part(std::string& line, int n, const textrows::RowSyntax& syntax, const textrows::Row& row);

}  // namespace patternio
