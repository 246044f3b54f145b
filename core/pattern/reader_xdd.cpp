// XDD: a title or a comment block, a range header (start, step, end), counts.
#include <string>

#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

// XDD: a title line (or a /* ... */ comment block), start step end, counts.
void read_xdd_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    // The title, or a /* ... */ comment block, is not read.
    std::string line;
    if (fileutil::read_text_line(source, &line) && line.size() > 1 && line.compare(0, 2, "/*") == 0) {
        while (fileutil::read_text_line(source, &line)) {
            const std::string_view t = textutil::trim_right(line, charclass::kWordBlanks);
            if (t.size() >= 2 && t.substr(t.size() - 2) == "*/") break;
        }
    }
    header_and_counts(source, name, 1, r, err);
}

}  // namespace patternio
