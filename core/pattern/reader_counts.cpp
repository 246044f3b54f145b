// Counts: a range header (start, step, end), then counts.
#include <string>
#include <vector>

#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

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
    if (!counts_read(end, counts, file, err)) return;
    finish_counts(source, end, wanted, counts, min, step, max, {}, std::move(rows), file, r, err);
}

}  // namespace patternio
