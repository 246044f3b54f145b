// XDA: two title lines, a range header (start, end, step), counts.
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"

namespace patternio {

// XDA: two title lines, start end step, counts.
void read_xda_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    if (!skip_title_rows(source, 2, name, err)) return;
    header_and_counts(source, name, 2, r, err);
}

}  // namespace patternio
