// The pieces the readers share (reader_parts.hpp).
#include <algorithm>

#include "core/pattern/reader_parts.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

// Turns header words, repeated keys, title rows and count blocks into values the format readers
// can use. Faults come back in two ways: header_real returns a code and leaves the wording to its
// caller, while the functions that take err set a message there. header_and_counts runs a whole
// read in order, from range header through counts to points, and returns at the first step that
// fails.
int header_real(std::string_view word, float& v) {
    const std::string_view t = textutil::trim_both(word, charclass::kBlankOrTab);
    v = 0.0f;
    // Leaves before parse_real, so v keeps the 0 set above.
    if (!getnum::is_number_word(t)) return getnum::kNotANumberWord;
    textutil::parse_real(t, v);
    return getnum::number_word_fault(t, v);
}

bool first_of_key(std::vector<GivenKey>& given, const std::string& key, const std::string& value,
                  const std::vector<float>& numbers, int line, std::string_view name, errormod::ERROR_TYPE& err,
                  const std::string& layout) {
    for (const GivenKey& g : given) {
        if (textutil::upper_case(g.key) != textutil::upper_case(key)) continue;
        // The numbers are compared exactly, and lists of different lengths differ too.
        if (g.numbers != numbers) {
            if (!layout.empty())
                errormod::error_set(
                    err, header_line_error(line,
                                           key + " begins another range: the scan is given as " + layout +
                                               " ranges; this reader reads the counts of a _COUNTS block only",
                                           name));
            else
                errormod::error_set(
                    err, header_line_error(line,
                                           key + " is given twice: " + textutil::quote_cut(g.value) + " on line " +
                                               std::to_string(g.line) + ", " + textutil::quote_cut(value) +
                                               " on line " + std::to_string(line),
                                           name));
        }
        // An equal repeat ends here as well, with err untouched, so a caller must look at
        // err.error to tell it from a refusal, as read_udf_header does.
        return false;
    }
    // Only the first giving is stored, so each later one is compared with it.
    given.push_back({key, value, numbers, line});
    return true;
}

bool skip_title_rows(fileutil::TEXT_SOURCE& source, int n, std::string_view name, errormod::ERROR_TYPE& err) {
    // With n at 0 or below nothing is read and the result is true.
    for (; n > 0; --n)
        if (!fileutil::read_text_line(source, nullptr)) {
            errormod::error_set(err, error_reading_file(name));
            return false;
        }
    return true;
}

// The views point into the text of `line`, which must outlive them.
std::vector<std::pair<std::size_t, std::string_view>> placed_words(std::string_view line) {
    std::vector<std::pair<std::size_t, std::string_view>> words;
    for (std::size_t i = line.find_first_not_of(charclass::kWordBlanks); i != std::string_view::npos;
         i = line.find_first_not_of(charclass::kWordBlanks, i)) {
        // A word that ends the line has no blank after it, so npos is cut to the line's size: "ab
        // 12" gives "ab" at 0 and "12" at 3.
        const std::size_t j = std::min(line.find_first_of(charclass::kWordBlanks, i), line.size());
        words.emplace_back(i, line.substr(i, j - i));
        i = j;
    }
    return words;
}

void header_and_counts(fileutil::TEXT_SOURCE& source, std::string_view name, int order, PatternReadResult& r,
                       errormod::ERROR_TYPE& err) {
    float first = 0, step = 0, last = 0;
    int header = 0;
    read_range_header(err, source, order, first, step, last, header);
    if (err.error) return;
    std::vector<float> y;
    NumbersBlockEnd end;
    read_numbers_block(source, y, {}, '\0', &end);
    // Damage is tested before emptiness, so a block damaged ahead of its first count is reported
    // as damage.
    if (!block_undamaged(end, name, err)) return;
    if (y.empty()) {
        errormod::error_set(err, error_reading_file(name) + where_counts_stopped(end));
        return;
    }
    if (!counts_block_ended_cleanly(end, y.size(), static_cast<std::size_t>(range_point_count(first, step, last)), name,
                                    err))
        return;
    warn_unread_after_block(end, name, err);
    // Every count read is a point, whatever number the header implies.
    fit_counts_to_range(y, first, step, last, name, err, true);
    build_equidistant_points(r, first, step, y);
    // Moves the rows out of `end`, so this stays the last use of it.
    r.count_line = count_lines(source, std::move(end.rows));
}

// `from` may not pass the line's end, or substr throws. The fault is counted from `from`: 3 with a
// `from` of 8 gives 11.
std::size_t damaged_value_at(std::string_view line, std::size_t from) {
    const std::size_t fault = textrows::value_fault(line.substr(from));
    return fault == textrows::kNone ? std::string_view::npos : from + fault;
}

}  // namespace patternio
