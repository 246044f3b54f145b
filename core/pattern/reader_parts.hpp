// Pieces the readers of pattern formats share: the header values and keys
// of the instrument formats, their title rows and damaged header rows, a
// range header with its counts.  The top of the shared pieces: the readers
// use it; it uses the building blocks (reader_blocks.hpp) and core/util,
// and no reader, the stated-wavelength rules or the anode lines use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pattern/reader_blocks.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_rows.hpp"
#include "core/util/text_source.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

// A header value: one number word, read as parse_real reads it, that a
// real holds; else 0 and the fault (getnum::number_word_fault).
int header_real(std::string_view word, float& v);

// A header key read, with its values as written and as read, and its line.
struct GivenKey {
    std::string key, value;
    std::vector<float> numbers;
    int line = 0;
};

// True when the key is new (it is noted); false when it was given before:
// with the same numbers (in whatever digits: 1.5406, 1.540600) the line
// changes nothing, with others the file is refused naming both (which one
// the instrument meant is not known).  `layout` names the file's data
// block when it is not the one read: the repeat then comes of that layout.
bool first_of_key(std::vector<GivenKey>& given, const std::string& key, const std::string& value,
                  const std::vector<float>& numbers, int line, std::string_view name, errormod::ERROR_TYPE& err,
                  const std::string& layout = {});

// Passes over `n` lines that are not read (titles), whatever they hold;
// false with the error set when the text ends first.
bool skip_title_rows(fileutil::TEXT_SOURCE& source, int n, std::string_view name, errormod::ERROR_TYPE& err);

// The words of a line parted by blanks, each with where it begins.
std::vector<std::pair<std::size_t, std::string_view>> placed_words(std::string_view line);

// A range header in the given order, then counts, each of them a point; a
// number of counts other than the header's is said (see fit_counts_to_range).
void header_and_counts(fileutil::TEXT_SOURCE& source, std::string_view name, int order, PatternReadResult& r,
                       errormod::ERROR_TYPE& err);

// The damaged byte of a header row of the UXD or UDF keys, and what it
// stands in, when the row is damage the reader must refuse: a lost row, a
// damaged key (the key may be one that is read), or a damaged value of a
// key that is read (`reads` tells which keys are).  False for rows the
// reader passes over.
template <class Reads>
bool header_damage(const SourceRow& row, Reads reads, std::string& what) {
    const textrows::Row& k = row.row;
    if (k.kind != textrows::RowKind::Damage) return false;
    if (k.lost) {
        what = "a header line";
        return true;
    }
    const std::string line(textutil::trim_left(row.line, charclass::kBlankOrTab));
    const bool key = line.size() > 0 && (line[0] == '_' || textutil::is_letter(line[0]));
    if (!key) return false;  // a line of text, not read
    if (k.key_end == textrows::kNone) {
        what = "a header key";
        return true;
    }
    const std::string name(textutil::trim_both(row.line.substr(0, k.key_end), charclass::kBlankOrTab));
    if (!reads(name)) return false;
    what = name;
    return true;
}

// What a header row of the UXD or UDF keys comes to before its key is read.
enum class HeaderRow { Passed, Refused, Read };
// Passed: a blank line, a comment or padding (noted in `pad`: padding passes
// at the file's end only).  Refused, the error set: a row after padding,
// which stood where it is, or a damaged row (header_damage), what the byte
// stands in worded by `worded` from header_damage's text.  Else Read.
template <class Reads, class Worded>
HeaderRow header_row(const fileutil::TEXT_SOURCE& source, const SourceRow& row, PendingPadding& pad, Reads reads,
                     Worded worded, std::string_view name, errormod::ERROR_TYPE& err) {
    const textrows::Row& k = row.row;
    if (k.kind == textrows::RowKind::Blank || k.kind == textrows::RowKind::Comment) return HeaderRow::Passed;
    if (k.kind == textrows::RowKind::Padding) {
        pad.note(row, k.padding);
        return HeaderRow::Passed;
    }
    if (pad.seen) {
        set_damaged_row(source, pad.row, pad.at, "a header line", name, err);
        return HeaderRow::Refused;
    }
    if (std::string what; header_damage(row, reads, what)) {
        set_damaged_row(source, row, k.fault, worded(what), name, err);
        return HeaderRow::Refused;
    }
    return HeaderRow::Read;
}

// The value of a header key read whole: the damaged byte's offset in
// `line` when one stands in it (textrows::value_fault), else npos.
std::size_t damaged_value_at(std::string_view line, std::size_t from);

}  // namespace patternio
