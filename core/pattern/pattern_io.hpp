// Readers of observed-pattern files.
//
// read_observed_pattern opens the file, runs the reader of the format code
// and closes the file; its TEXT_SOURCE form reads a text in memory (the
// source's name stands for the file name in messages).  Every reader and
// building block reads a TEXT_SOURCE.  Every reader fills a PatternReadResult: the points
// in file order (x = 2θ in degrees, or d in Å when abscissa_kind is d-spacing;
// y = intensity as read), the scan's first and last abscissa and its step,
// and the wavelengths the file states (at most three).  Failures are set on
// the error record with the messages users see.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "core/pattern/result_checks.hpp"  // the checks every reader's result passes
#include "core/util/errormod.hpp"
#include "core/util/pointmod.hpp"
#include "core/util/text_rows.hpp"
#include "core/util/text_source.hpp"

namespace patternio {

// Format codes, the rows of the format table (pattern_formats).  Code 1
// is no format: no extension or name gives it, and no reader reads it.
enum PatternFormat : int {
    kFormatUnknown = 0,
    kFormatUnused = 1,
    kFormatCounts = 2,
    kFormatXY = 3,
    kFormatGSAS = 4,
    kFormatCIF = 5,
    kFormatXYE = 6,
    kFormatUXD = 7,
    kFormatCPI = 8,
    kFormatXDD = 9,
    kFormatDBW = 10,
    kFormatXDA = 11,
    kFormatUDF = 12,
    kFormatXRDML = 13,
    kFormatColumnsOrCounts = 14,
    kFormatDouble = 15
};

struct PatternReadResult {
    float first = 0.0f;
    float step = 0.0f;
    float last = 0.0f;
    std::vector<pointmod::POINT_TYPE> points;
    int nwave = 0;
    std::array<float, 3> wavelengths{};
    std::array<float, 3> ratios{1.0f, 0.0f, 0.0f};
    datasetmod::PatternAbscissa abscissa_kind = datasetmod::kAbscissaTwoTheta;
    // Lines for the user about what was read that are no fault: a
    // wavelength taken from a header row.  The caller passes them on.
    std::vector<std::string> notes;
    // The 1-based line of point i's intensity in the text read (0 or empty:
    // not known), for the checks the dispatch runs on every reader's
    // result; it may refer to that text, and the dispatch clears it.
    std::function<int(std::size_t)> count_line;
    // Each point's 2theta is the first word of the line count_line names,
    // as the file writes it (a column file): the missing-row check reads
    // its digits there, after the reader's pass over the points has given
    // their smallest and largest step.
    bool abscissae_as_written = false;
    float step_min = 0.0f, step_max = 0.0f;
};

// Pattern files larger than this are refused before reading.
inline constexpr unsigned long long kMaxPatternFileBytes = 256ull << 20;

PatternFormat pattern_format_from_extension(std::string_view name);
// The code of a format name (PatternFormatInfo::by_name), upper case or
// not, trailing blanks ignored; 0 for any other text.
PatternFormat pattern_format_from_name(std::string_view name);

// How the dispatcher calls a format's reader: the decoded text, the file's
// name for messages, the result, the equidistant flag (the column reader
// reads it) and the error record.
using PatternReader = void (*)(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                               bool equidistant, errormod::ERROR_TYPE& err);

// One row of the format table: everything a format is.
struct PatternFormatInfo {
    PatternFormat code;
    // What the format is called, upper case and one per row ("XRDML",
    // "COLUMNS OR COUNTS").
    std::string_view name;
    // The name is a format name: pattern_format_from_name maps it to the
    // code.  Only COUNTS, XY, GSAS, CIF and DOUBLE are; every other name
    // gives 0 there.
    bool by_name;
    // The extensions pattern_format_from_extension maps to it, upper case
    // ("" past the last).
    std::array<std::string_view, 3> extensions;
    // The rows of its text: comment marks, key form and separators (the
    // XML and CIF readers read by a grammar of their own: no rows).
    textrows::RowSyntax rows;
    // nullptr: no reader, "Unknown File Type.".
    PatternReader read;
};

// The formats, in the order of their codes.
std::span<const PatternFormatInfo> pattern_formats();
// The table's row of a code; nullptr for a code that is no format.
const PatternFormatInfo* pattern_format_info(int code);

// With `equidistant` the column reader replaces the abscissae by
// first + step·i using the step passed in result.step.
void read_observed_pattern(std::string_view name, int code, PatternReadResult& result, errormod::ERROR_TYPE& err,
                           bool equidistant = false);
void read_observed_pattern(fileutil::TEXT_SOURCE& source, int code, PatternReadResult& result,
                           errormod::ERROR_TYPE& err, bool equidistant = false);

// The 2θ range and the first wavelength of a pattern file, the format taken
// from its extension; the points are read and dropped.  A file that states
// no wavelength gives the default one (d-spacings are converted with it).  error
// is 0 on success and 1 on failure, with the message in err.
void load_pattern_by_name(std::string_view name, float& first, float& last, float& wavelength, int& error,
                          errormod::ERROR_TYPE& err);

// Mean spacing of successive values, 0 for fewer than two.
float mean_step(const std::vector<float>& x);

// Building blocks shared by the readers.
//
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

// The readers, one per format.  The column reader reads 2theta and
// intensity: damage in a further column is none of what it reads, unless
// the file may be one of counts, whose reader reads them all.  The third
// column of an XYE, the intensities' uncertainties, is not read either,
// but a row that lacks it or gives it negative is said.
enum class FurtherColumns { NotRead, CountsToo, Uncertainties };
void read_xy_columns(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool equidistant,
                     errormod::ERROR_TYPE& err, FurtherColumns further = FurtherColumns::NotRead);
void read_counts_file(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool alternate_lines,
                      errormod::ERROR_TYPE& err);
void read_gsas_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                       errormod::ERROR_TYPE& err);
void read_uxd_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err);
void read_cpi_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err);
void read_xdd_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err);
void read_xda_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err);
void read_udf_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err);
void read_xrdml_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                        errormod::ERROR_TYPE& err);
// Columns, and when they are not, or when a range header with as many
// counts as it gives reads too, counts (POW, DAT, TXT).
void read_columns_or_counts(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                            bool equidistant, errormod::ERROR_TYPE& err);

// Points x = first + step·i for the intensities; last = the last x.
void build_equidistant_points(PatternReadResult& r, float first, float step, const std::vector<float>& y);
// "Error reading file: " + line feed + name.
std::string error_reading_file(std::string_view name);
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

}  // namespace patternio
