// The readers of pattern formats, one per format, as the format table
// (pattern_formats.cpp) runs them.  Above the pieces they share
// (reader_parts.hpp, reader_blocks.hpp, stated_wavelengths.hpp,
// anode_lines.hpp), which include none of the readers.
#pragma once

#include <string_view>

#include "core/pattern/read_result.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_rows.hpp"
#include "core/util/text_source.hpp"

namespace patternio {

// The rows of the two instrument formats with keys, as their readers read
// them and the format table (pattern_formats.cpp) states them: "_WL1=1.5406"
// (UXD), "LabdaAlpha1, 1.54060, /" with comma-parted values (UDF).
inline constexpr textrows::RowSyntax kUxdRows{.comment_marks = "#!;", .key_lead = '_', .key_end = '='};
inline constexpr textrows::RowSyntax kUdfRows{.comment_marks = "#!;", .key_end = ',', .separators = ","};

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

}  // namespace patternio
