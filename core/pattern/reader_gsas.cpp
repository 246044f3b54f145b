// GSAS raw files: a BANK line of CONST bins, then STD or ESD records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

// GSAS raw file: a "BANK" line, then fixed-width intensity records.
//   BANK 1 4001 401 CONST 500.00 2.00 0 0 STD
// Words 3 and 4 are the numbers of channels and of records; ten counts make
// an STD record, five counts with their uncertainties an ESD record.
namespace {

constexpr std::size_t kGsasWidth = 80;

// A fixed field read as a real; a blank field is 0.  "." or "e5" (read as
// 0 by parse_real) and "1.5e3.2" (an exponent with a fraction) are none.
bool field_real(std::string_view field, float& v) {
    const std::string_view t = textutil::trim_both(field, charclass::kWordBlanks);
    v = 0.0f;
    if (t.empty()) return true;
    return getnum::is_number_word(t) && textutil::parse_real(t, v) == 0;
}

// The length of a record's text: its first 80 characters without the
// blanks, page breaks and padding at their end.
std::size_t record_length(std::string_view line) {
    return textutil::trim_right(line.substr(0, kGsasWidth), std::string_view(" \t\r\f\v\0\x1A", 7)).size();
}

// What the BANK line of a GSAS file gives of its bank, and the layout of
// its records: ten counts in fields of 8 (STD, a 2-character counter and 6
// for the count), or five counts with their uncertainties in fields of 16
// (ESD, 8 for each).
struct GsasBank {
    int nchan = 0;
    float start = 0, step = 0;  // degrees
    bool esd = false;
    int per_line() const { return esd ? 5 : 10; }
    std::size_t width() const { return esd ? 16 : 8; }
    std::size_t skip() const { return esd ? 0 : 2; }
    std::size_t value_width() const { return esd ? 8 : 6; }
    // Fields in a record's text: those a value field begins in.
    int fields_in(std::size_t length) const {
        return length <= skip()
                   ? 0
                   : std::min<int>(per_line(), static_cast<int>((length - skip() + width() - 1) / width()));
    }
};

// Finds and reads the BANK line into `bank`, and checks that the bank's
// records are laid out for its data type; false with the error set.
bool read_bank_line(fileutil::TEXT_SOURCE& source, std::string_view name, GsasBank& bank, errormod::ERROR_TYPE& err) {
    std::string line;
    bool found = false;
    int bankLine = 0;
    // The lines before the BANK line (a title, comments) are not read.
    for (std::size_t here = source.offset(); fileutil::read_text_line(source, &line); here = source.offset())
        if (line.compare(0, 4, "BANK") == 0) {
            found = true;
            bankLine = line_number_at(source, here);
            break;
        }
    if (!found) {
        errormod::error_set(err, "It doesn't seem GSAS file");
        return false;
    }
    // Words 3 to 7 and 10 of the line's 80 characters are read: each is
    // one value, whole or damaged.
    line.resize(std::min(line.size(), kGsasWidth));
    const auto placed = placed_words(line);
    std::string words[10];
    for (std::size_t k = 0; k < 10 && k < placed.size(); ++k) {
        const auto& [where, word] = placed[k];
        if (const std::size_t fault = textrows::value_fault(word);
            k >= 2 && k != 7 && k != 8 && fault != textrows::kNone) {
            errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(word[fault]), "the BANK line",
                                                          bankLine, where + fault + 1, name));
            return false;
        }
        words[k] = std::string(word);
    }
    const std::string at = textutil::line_text(bankLine) + " (BANK): ";
    int nchan = 0, status = 0, used = 0;
    const std::string_view count = textutil::trim_both(words[2]);
    textutil::parse_integer(count, nchan, status, &used);
    if (status != 0 || used != static_cast<int>(count.size()) || nchan <= 0) {
        errormod::error_set(err, at + "the number of channels '" + std::string(count) +
                                     "' is not a positive whole number" + file_line(name));
        return false;
    }
    // CONS is the four-letter form of the same constant-step binning.
    const std::string bintype(textutil::trim_both(words[4]));
    if (bintype != "CONST" && bintype != "CONS") {
        errormod::error_set(err, "Cannot read GSAS file with BINTYP=" + bintype);
        return false;
    }
    float start = 0, step = 0;
    for (int k : {5, 6}) {
        float& v = k == 5 ? start : step;
        if (const int fault = header_real(words[k], v)) {
            errormod::error_set(err, at + "the " + (k == 5 ? "start '" : "step '") +
                                         std::string(textutil::trim_both(words[k])) + "' " +
                                         getnum::number_word_problem(fault) + file_line(name));
            return false;
        }
    }
    start *= 0.01f;  // centidegrees
    step *= 0.01f;
    // No tenth word: STD.
    const std::string type(textutil::trim_both(words[9]));
    if (type == "ALT" || type == "FXY" || type == "FXYE") {
        errormod::error_set(err, "Cannot read GSAS file with keyword TYPE=" + type);
        return false;
    }
    if (!type.empty() && type != "STD" && type != "ESD") {
        errormod::error_set(
            err, at + "the data type '" + type + "' is none of STD, ESD, ALT, FXY and FXYE" + file_line(name));
        return false;
    }
    bank.esd = type == "ESD";
    const bool esd = bank.esd;
    const int perLine = bank.per_line();
    // Records laid out for the other data type would be read as every other
    // count (STD records as ESD) or with each uncertainty as a count: the
    // bank's records and its record count tell which layout it holds.
    {
        const std::size_t bankEnd = source.offset();
        int held = 0;
        for (std::string_view record; source.read_record(record) == 0 && record.compare(0, 4, "BANK") != 0;)
            if (!textutil::trim_both(record, " \t\r\x1A\f\v").empty()) ++held;
        source.seek(bankEnd);
        int stated = 0, statedStatus = 0;
        textutil::parse_integer(textutil::trim_both(words[3]), stated, statedStatus);
        const int own = (nchan + perLine - 1) / perLine, other = esd ? (nchan + 9) / 10 : (nchan + 4) / 5;
        if (own != other && held != own && (statedStatus != 0 || stated != own) && (held == other || stated == other)) {
            errormod::error_set(err, at + "the data type is " + (esd ? "ESD" : "STD") + ", but the bank holds " +
                                         std::to_string(held) + " records, as " + std::to_string(nchan) +
                                         " channels take in " + (esd ? "STD" : "ESD") + " records; " +
                                         (esd ? "ESD" : "STD") + " records of " + std::to_string(nchan) +
                                         " channels are " + std::to_string(own) + file_line(name));
            return false;
        }
    }
    bank.nchan = nchan;
    bank.start = start;
    bank.step = step;
    return true;
}

// A record of blanks and digits alone: no byte of it needs the classifier,
// and its counter columns hold nothing but a counter's digits.
bool plain_record(std::string_view line) {
    for (const char c : line)
        if (c != ' ' && !textutil::is_digit(c)) return false;
    return true;
}

// A field of a plain record read as field_real reads it, when it is blanks,
// digits and blanks: a blank field is 0, and a whole number of at most
// eight digits is the real parse_real makes of it (exact up to 2^24,
// rounded once above).  False for any other field (a blank between two
// digits), which field_real then reads.
bool plain_field(std::string_view field, float& v) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    std::uint32_t n = 0;
    const std::size_t digits = i;
    for (; i < field.size() && field[i] != ' '; ++i) n = 10 * n + static_cast<std::uint32_t>(field[i] - '0');
    if (i - digits > 8) return false;
    for (; i < field.size(); ++i)
        if (field[i] != ' ') return false;
    v = static_cast<float>(n);
    return true;
}

// The checks of a record that is not plain: a damaged row, or one of
// padding where a record was, is refused, as is punctuation or a letter in
// a field's counter columns, which would give a count its last digits only.
// False with the error set, or without it for a page break between records,
// which is no record.
bool record_holds_counts(const fileutil::TEXT_SOURCE& source, std::size_t here, std::string_view line,
                         const GsasBank& bank, std::string_view name, errormod::ERROR_TYPE& err) {
    const textrows::Row kind = textrows::classify_row(line);
    if (kind.kind == textrows::RowKind::Blank && line.find_first_of("\f\v") != std::string_view::npos) return false;
    if (kind.kind == textrows::RowKind::Damage || kind.kind == textrows::RowKind::Padding) {
        const std::size_t fault = kind.kind == textrows::RowKind::Damage ? kind.fault : kind.padding;
        errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(line[fault]), "a GSAS record",
                                                      line_number_at(source, here), fault + 1, name));
        return false;
    }
    const std::size_t length = record_length(line), width = bank.width(), skip = bank.skip();
    for (std::size_t f = 0; skip > 0 && f * width < length; ++f)
        for (std::size_t c = f * width; c < std::min(f * width + skip, length); ++c)
            if (line[c] != ' ' && !textutil::is_digit(line[c])) {
                errormod::error_set(err, textutil::line_text(line_number_at(source, here)) + ": '" +
                                             textutil::printable(line.substr(f * width, width)) + "' holds '" +
                                             textutil::printable(line.substr(c, 1)) +
                                             "' in the counter columns of GSAS field " + std::to_string(f + 1) +
                                             ", where only a counter's digits stand" + file_line(name));
                return false;
            }
    return true;
}

// A count field of the record `line` (at `here`) that begins at `from`,
// read as it stands into `v`: a byte no number holds anywhere in it is
// damage, a sign of text ("57°") too, and a word that is no number is no
// count.  `read` is the number of counts read before it.  False with the
// error set.
bool read_field(const fileutil::TEXT_SOURCE& source, std::size_t here, std::string_view line, std::size_t from,
                std::string_view field, std::size_t read, std::string_view name, float& v, errormod::ERROR_TYPE& err) {
    if (const std::size_t fault = textrows::value_fault(field); fault != textrows::kNone) {
        errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(field[fault]), "a GSAS record",
                                                      line_number_at(source, here), from + fault + 1, name));
        return false;
    }
    if (!field_real(field, v)) {
        errormod::error_set(err, std::string("Error reading GSAS intensity ") + std::to_string(read + 1) + "\n" +
                                     textutil::printable(textutil::trim_right(line)) + "\n" +
                                     textutil::line_text(line_number_at(source, here)) + ": '" +
                                     std::string(textutil::trim_both(field, charclass::kWordBlanks)) +
                                     "' is not a count" + file_line(name));
        return false;
    }
    return true;
}

// The uncertainties of ESD counts that are none (not a number, damaged,
// not finite, negative): the reader does not read them, so that they refuse
// nothing, but they are said, the first by its line and column.
struct BadUncertainties {
    int count = 0;
    int line = 0;
    std::size_t column = 0, channel = 0;
    std::string text, why;
    void note(const fileutil::TEXT_SOURCE& source, std::size_t here, std::string_view field, std::size_t from,
              std::size_t channel_number) {
        std::string reason;
        float u = 0.0f;
        if (const std::size_t fault = textrows::value_fault(field); fault != textrows::kNone)
            reason = "holds the byte " + getnum::byte_code(static_cast<unsigned char>(field[fault]));
        else if (!field_real(field, u))
            reason = "is not a number";
        else if (!std::isfinite(u))
            reason = "is not finite";
        else if (u < 0.0f)
            reason = "is negative";
        if (reason.empty()) return;
        if (count++ > 0) return;
        line = line_number_at(source, here);
        column = from + 1;
        channel = channel_number;
        text = textutil::printable(textutil::quote_cut(textutil::trim_both(field, charclass::kWordBlanks)));
        why = reason;
    }
    // The warning, after the bank is read.
    void say(std::string_view name, errormod::ERROR_TYPE& err) const {
        if (count == 0) return;
        add_warning(err, textutil::capitalise_first(textutil::line_column_ref(line, column)) + ": the uncertainty '" +
                             text + "' of GSAS intensity " + std::to_string(channel) + " " + why +
                             (count > 1 ? ", and " + std::to_string(count - 1) + " more uncertainties are none" : "") +
                             "; the uncertainties are not read, the counts are (" +
                             std::string(textutil::trim_both(name)) + ")");
    }
};

// The counts of the bank, record by record, into `y`: `records` receives
// where each record starts and the values read of it, `unreadInRecord` the
// values of the last record read past the channel count.  False with the
// error set.
bool read_gsas_records(fileutil::TEXT_SOURCE& source, std::string_view name, const GsasBank& bank,
                       std::vector<float>& y, std::vector<std::pair<std::size_t, int>>& records, int& unreadInRecord,
                       BadUncertainties& uncertain, errormod::ERROR_TYPE& err) {
    const int nchan = bank.nchan, perLine = bank.per_line();
    const std::size_t width = bank.width(), skip = bank.skip(), valueWidth = bank.value_width();
    y.reserve(static_cast<std::size_t>(nchan));
    std::string_view line;
    // A record gives the fields its text reaches: a value field that the
    // line ends before is no channel (the record is cut short); a blank
    // field inside the text is 0.  A short record ends the bank.
    bool cut = false;
    int cutLine = 0;
    for (std::size_t here = source.offset(); static_cast<int>(y.size()) < nchan && source.read_record(line) == 0;
         here = source.offset()) {
        if (cut) {
            if (textutil::trim_both(line, charclass::kWordBreaks).empty()) continue;
            if (line.compare(0, 4, "BANK") == 0) break;
            errormod::error_set(err, textutil::line_text(cutLine) + ": the GSAS record holds fewer than " +
                                         std::to_string(perLine) + " values, and more records follow" +
                                         file_line(name));
            return false;
        }
        if (line.compare(0, 4, "BANK") == 0) break;  // the next bank
        // A record is 80 characters: text beyond them is no part of a
        // record, and cutting it off would read its first columns as counts.
        // Padding may follow them (a DOS end mark after the last record).
        if (const std::size_t length = line.size() <= kGsasWidth
                                           ? line.size()
                                           : textutil::trim_right(line, std::string_view(" \t\r\x1A\0", 5)).size();
            length > kGsasWidth) {
            errormod::error_set(err, textutil::line_text(line_number_at(source, here)) + ": the GSAS record is " +
                                         std::to_string(length) + " characters long; a record holds " +
                                         std::to_string(kGsasWidth) + file_line(name));
            return false;
        }
        // A record holds digits and blanks; padding passes at its end only.
        line = line.substr(0, kGsasWidth);
        const bool plain = plain_record(line);
        if (!plain && !record_holds_counts(source, here, line, bank, name, err)) {
            if (err.error) return false;
            continue;  // a page break between records
        }
        const std::size_t length = plain ? textutil::trim_right(line, " ").size() : record_length(line);
        const int wanted = std::min(perLine, nchan - static_cast<int>(y.size()));
        unreadInRecord = std::max(0, bank.fields_in(length) - wanted);
        records.emplace_back(here, 0);
        for (int k = 0; k < wanted; ++k) {
            const std::size_t from = k * width + skip;
            if (from >= length) {
                cut = true;
                cutLine = line_number_at(source, here);
                break;
            }
            const std::string_view field = line.substr(from, std::min(valueWidth, length - from));
            float v = 0;
            if (!(plain && plain_field(field, v)) &&
                !read_field(source, here, line, from, field, y.size(), name, v, err))
                return false;
            // The uncertainty of an ESD count is not read: one that is none
            // is said, and refuses nothing.
            if (const std::size_t at = from + valueWidth; bank.esd && at < length) {
                const std::string_view sigma = line.substr(at, std::min(valueWidth, length - at));
                float u = 0;
                if (!(plain && plain_field(sigma, u))) uncertain.note(source, here, sigma, at, y.size() + 1);
            }
            y.push_back(v);
            ++records.back().second;
        }
    }
    return true;
}

}  // namespace

void read_gsas_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                       errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    GsasBank bank;
    std::vector<float> y;
    int unreadInRecord = 0;                            // values of the last record read past the channel count
    std::vector<std::pair<std::size_t, int>> records;  // where each record starts, its values read
    BadUncertainties uncertain;
    if (!read_bank_line(source, name, bank, err) ||
        !read_gsas_records(source, name, bank, y, records, unreadInRecord, uncertain, err))
        return;
    const int nchan = bank.nchan;
    const float start = bank.start, step = bank.step;
    std::string line;
    if (y.empty()) {
        errormod::error_set(err, error_reading_file(name));
        return;
    }
    if (static_cast<int>(y.size()) < nchan) {
        add_warning(err, "The GSAS bank ends after " + std::to_string(y.size()) + " of " + std::to_string(nchan) +
                             " channels; the pattern is shorter");
    } else {
        // Records after the last channel, before the next bank, hold values
        // the BANK line does not count: the pattern ends short of the scan.
        // The fields that fill up the last channel's record are padding,
        // unless such records follow.
        long long unread = 0;
        while (fileutil::read_text_line(source, &line) && line.compare(0, 4, "BANK") != 0)
            unread += bank.fields_in(record_length(line));
        if (unread > 0) unread += unreadInRecord;
        if (unread > 0)
            add_warning(err, "The BANK line gives " + std::to_string(nchan) + " channels, the file holds " +
                                 std::to_string(nchan + unread) + " values: the last " + std::to_string(unread) +
                                 " are not read; the pattern ends at " +
                                 short_real(start + step * static_cast<float>(nchan - 1)) + " (" +
                                 std::string(textutil::trim_both(name)) + ")");
    }
    // Further banks (another detector, another scan) are not read.
    int banks = 0;
    const std::string_view t = source.text();
    for (std::size_t pos = 0; pos < t.size();) {
        if (t.compare(pos, 4, "BANK") == 0) ++banks;
        const std::size_t eol = t.find('\n', pos);
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
    }
    if (banks > 1)
        add_warning(err, "The file holds " + std::to_string(banks) + " banks: only the first is read (" +
                             std::string(textutil::trim_both(name)) + ")");
    uncertain.say(name, err);
    build_equidistant_points(r, start, step, y);
    r.count_line = count_lines(source, std::move(records));
}

}  // namespace patternio
