// Opening observed-pattern files: the interface the rest of the program
// uses.
//
// read_observed_pattern opens the file, runs the reader of the format code
// and closes the file; its TEXT_SOURCE form reads a text in memory (the
// source's name stands for the file name in messages).  Every reader fills
// a PatternReadResult (read_result.hpp).  Failures are set on the error
// record with the messages users see.  The readers themselves
// (pattern_readers.hpp) and the pieces they share (reader_parts.hpp,
// reader_blocks.hpp, stated_wavelengths.hpp, anode_lines.hpp) stand below
// this header and include none of it but the result; only core/pattern's
// reader files include them.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "core/pattern/read_result.hpp"
#include "core/pattern/result_checks.hpp"  // the checks every reader's result passes
#include "core/util/errormod.hpp"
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

}  // namespace patternio
