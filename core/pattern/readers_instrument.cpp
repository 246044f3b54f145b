// Diffractometer text formats that give a start angle, a step and counts:
// GSAS raw (CONST bins, STD or ESD), Bruker UXD, Sietronics CPI, XDD, XDA
// and Philips UDF.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace patternio {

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

// A header value: one number word, read as parse_real reads it, that a
// real holds; else 0 and the fault (getnum::number_word_fault).
int header_real(std::string_view word, float& v) {
    const std::string_view t = textutil::trim_both(word, " \t");
    v = 0.0f;
    if (!getnum::is_number_word(t)) return getnum::kNotANumberWord;
    textutil::parse_real(t, v);
    return getnum::number_word_fault(t, v);
}

using numfmt::short_real;

std::string file_line(std::string_view name) { return "\nFile: " + std::string(textutil::trim_both(name)); }

// A header line refused: the line and the reason first, then the file.
std::string header_line_error(int line, std::string_view why, std::string_view name) {
    return "Line " + std::to_string(line) + ": " + std::string(why) + file_line(name);
}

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
                const std::string& layout = {}) {
    for (const GivenKey& g : given) {
        if (textutil::upper_case(g.key) != textutil::upper_case(key)) continue;
        if (g.numbers != numbers) {
            if (!layout.empty())
                errormod::error_set(err,
                                    header_line_error(line,
                                                      key + " begins another range: the scan is given as " + layout +
                                                          " ranges; this reader reads the counts of a _COUNTS block only",
                                                      name));
            else
                errormod::error_set(err, header_line_error(line,
                                                           key + " is given twice: " + g.value.substr(0, 40) +
                                                               " on line " + std::to_string(g.line) + ", " +
                                                               value.substr(0, 40) + " on line " + std::to_string(line),
                                                           name));
        }
        return false;
    }
    given.push_back({key, value, numbers, line});
    return true;
}

// Passes over `n` lines that are not read (titles), whatever they hold;
// false with the error set when the text ends first.
bool skip_title_rows(fileutil::TEXT_SOURCE& source, int n, std::string_view name, errormod::ERROR_TYPE& err) {
    for (; n > 0; --n)
        if (!fileutil::read_text_line(source, nullptr)) {
            errormod::error_set(err, error_reading_file(name));
            return false;
        }
    return true;
}

// The words of a line parted by blanks, each with where it begins.
std::vector<std::pair<std::size_t, std::string_view>> placed_words(std::string_view line) {
    std::vector<std::pair<std::size_t, std::string_view>> words;
    for (std::size_t i = line.find_first_not_of(charclass::kWordBlanks); i != std::string_view::npos;
         i = line.find_first_not_of(charclass::kWordBlanks, i)) {
        const std::size_t j = std::min(line.find_first_of(charclass::kWordBlanks, i), line.size());
        words.emplace_back(i, line.substr(i, j - i));
        i = j;
    }
    return words;
}

// The length of a record's text: its first 80 characters without the
// blanks, page breaks and padding at their end.
std::size_t record_length(std::string_view line) {
    return textutil::trim_right(line.substr(0, kGsasWidth), std::string_view(" \t\r\f\v\0\x1A", 7)).size();
}

// A range header in the given order, then counts, each of them a point; a
// number of counts other than the header's is said (see fit_counts_to_range).
void header_and_counts(fileutil::TEXT_SOURCE& source, std::string_view name, int order, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    float first = 0, step = 0, last = 0;
    int header = 0;
    read_range_header(err, source, order, first, step, last, header);
    if (err.error) return;
    std::vector<float> y;
    NumbersBlockEnd end;
    read_numbers_block(source, y, {}, '\0', &end);
    if (!block_undamaged(end, name, err)) return;
    if (y.empty()) {
        errormod::error_set(err, error_reading_file(name) + where_counts_stopped(end));
        return;
    }
    if (!counts_block_ended_cleanly(end, y.size(), static_cast<std::size_t>(range_point_count(first, step, last)),
                                    name, err))
        return;
    warn_unread_after_block(end, name, err);
    // Every count read is a point, whatever number the header implies.
    fit_counts_to_range(y, first, step, last, name, err, true);
    build_equidistant_points(r, first, step, y);
    r.count_line = count_lines(source, std::move(end.rows));
}

// A header's two wavelengths that are no K-alpha pair.  `first` and
// `second` are how the file names them ("_WL1=", "LabdaAlpha1 ").  Where
// the reader uses the second (`second_used`), or the first is itself no
// K-alpha1 of an anode (a digit lost), the file is damaged: refused at the
// line of the second, and false.  A second that is not read, beside a
// first that is a K-alpha1, refuses nothing: it is said, and true.
bool kalpha_pair_holds(float alpha1, int line1, const std::string& first, float alpha2, int line2,
                       const std::string& second, bool second_used, std::string_view name, errormod::ERROR_TYPE& err) {
    const std::string why = kalpha2_mismatch(alpha1, alpha2);
    if (why.empty()) return true;
    const std::string pair = second + short_real(alpha2) + " is no K-alpha2 of " + first + short_real(alpha1) +
                             " (line " + std::to_string(line1) + "): it " + why;
    const KnownLine line = known_kalpha1(alpha1);
    if (second_used || !line.anode) {
        errormod::error_set(err, header_line_error(line2, pair + "; the wavelengths are damaged", name));
        return false;
    }
    add_warning(err, "Line " + std::to_string(line2) + ": " + pair + "; " + std::string(textutil::trim_both(second)) +
                         " is not read: " + short_real(alpha1) + " A, " + known_line_name(line) + ", is used (" +
                         std::string(textutil::trim_both(name)) + ")");
    return true;
}

// A wavelength that is no line of the anode the header names is used, and
// said; so is one that is a line of it no file means as the one used (its
// K-alpha2, its K-beta).  `named` is the anode as the file gives it
// ("_ANODE='Cu'").
void warn_other_anode(float wavelength, int line, std::string_view anode, const std::string& named, int anodeLine,
                      std::string_view name, errormod::ERROR_TYPE& err) {
    const std::string file = std::string(textutil::trim_both(name));
    if (const AnodeLines* a = other_anode(anode, wavelength))
        add_warning(err, "Line " + std::to_string(line) + " gives the wavelength " + short_real(wavelength) +
                             " A with " + named + " (line " + std::to_string(anodeLine) + "), whose K-alpha1 is " +
                             short_real(a->alpha1) + " A: " + short_real(wavelength) + " A is used (" + file + ")");
    else if (const KnownLine other = other_line_of_anode(anode, wavelength); other.anode)
        add_warning(err, "Line " + std::to_string(line) + " gives the wavelength " + short_real(wavelength) +
                             " A with " + named + " (line " + std::to_string(anodeLine) + "): it is " +
                             known_line_name(other) + ", whose K-alpha1 is " + short_real(other.anode->alpha1) +
                             " A: " + short_real(wavelength) + " A is used (" + file + ")");
}

}  // namespace

// GSAS raw file: a "BANK" line, then fixed-width intensity records.
//   BANK 1 4001 401 CONST 500.00 2.00 0 0 STD
// Words 3 and 4 are the numbers of channels and of records; ten counts make
// an STD record, five counts with their uncertainties an ESD record.
namespace {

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
        if (const std::size_t fault = textrows::value_fault(word); k >= 2 && k != 7 && k != 8 && fault != textrows::kNone) {
            errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(word[fault]), "the BANK line",
                                                          bankLine, where + fault + 1, name));
            return false;
        }
        words[k] = std::string(word);
    }
    const std::string at = "Line " + std::to_string(bankLine) + " (BANK): ";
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
        errormod::error_set(err, at + "the data type '" + type + "' is none of STD, ESD, ALT, FXY and FXYE" +
                                     file_line(name));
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
        for (std::string record; fileutil::read_text_line(source, &record) && record.compare(0, 4, "BANK") != 0;)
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

// The counts of the bank, record by record, into `y`: `records` receives
// where each record starts and the values read of it, `unreadInRecord` the
// values of the last record read past the channel count.  False with the
// error set.
bool read_gsas_records(fileutil::TEXT_SOURCE& source, std::string_view name, const GsasBank& bank,
                       std::vector<float>& y, std::vector<std::pair<std::size_t, int>>& records, int& unreadInRecord,
                       errormod::ERROR_TYPE& err) {
    const int nchan = bank.nchan, perLine = bank.per_line();
    const std::size_t width = bank.width(), skip = bank.skip(), valueWidth = bank.value_width();
    y.reserve(static_cast<std::size_t>(nchan));
    std::string line;
    // A record gives the fields its text reaches: a value field that the
    // line ends before is no channel (the record is cut short); a blank
    // field inside the text is 0.  A short record ends the bank.
    bool cut = false;
    int cutLine = 0;
    for (std::size_t here = source.offset();
         static_cast<int>(y.size()) < nchan && fileutil::read_text_line(source, &line); here = source.offset()) {
        if (cut) {
            if (textutil::trim_both(line, charclass::kWordBreaks).empty()) continue;
            if (line.compare(0, 4, "BANK") == 0) break;
            errormod::error_set(err, "Line " + std::to_string(cutLine) + ": the GSAS record holds fewer than " +
                                         std::to_string(perLine) + " values, and more records follow" + file_line(name));
            return false;
        }
        if (line.compare(0, 4, "BANK") == 0) break;  // the next bank
        // A record is 80 characters: text beyond them is no part of a
        // record, and cutting it off would read its first columns as counts.
        // Padding may follow them (a DOS end mark after the last record).
        if (const std::size_t length = textutil::trim_right(line, std::string_view(" \t\r\x1A\0", 5)).size();
            length > kGsasWidth) {
            errormod::error_set(err, "Line " + std::to_string(line_number_at(source, here)) + ": the GSAS record is " +
                                         std::to_string(length) + " characters long; a record holds " +
                                         std::to_string(kGsasWidth) + file_line(name));
            return false;
        }
        // A record holds digits and blanks: a damaged row, or one of padding
        // where a record was, is refused, as is punctuation or a letter in
        // a field's counter columns, which would give a count its last
        // digits only.  Padding passes at the record's end only.
        line.resize(std::min(line.size(), kGsasWidth));
        const textrows::Row kind = textrows::classify_row(line);
        // A page break between records is no record.
        if (kind.kind == textrows::RowKind::Blank && line.find_first_of("\f\v") != std::string::npos) continue;
        if (kind.kind == textrows::RowKind::Damage || kind.kind == textrows::RowKind::Padding) {
            const std::size_t fault = kind.kind == textrows::RowKind::Damage ? kind.fault : kind.padding;
            errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(line[fault]), "a GSAS record",
                                                          line_number_at(source, here), fault + 1, name));
            return false;
        }
        const std::size_t length = record_length(line);
        for (std::size_t f = 0; skip > 0 && f * width < length; ++f)
            for (std::size_t c = f * width; c < std::min(f * width + skip, length); ++c)
                if (line[c] != ' ' && !textutil::is_digit(line[c])) {
                    errormod::error_set(err, "Line " + std::to_string(line_number_at(source, here)) + ": '" +
                                                 textutil::printable(line.substr(f * width, width)) + "' holds '" +
                                                 textutil::printable(line.substr(c, 1)) +
                                                 "' in the counter columns of GSAS field " + std::to_string(f + 1) +
                                                 ", where only a counter's digits stand" + file_line(name));
                    return false;
                }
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
            // Each field is one value, read as it stands: a byte no number
            // holds anywhere in it is damage, a sign of text ("57°") too.
            const std::string_view field = std::string_view(line).substr(from, std::min(valueWidth, length - from));
            if (const std::size_t fault = textrows::value_fault(field); fault != textrows::kNone) {
                errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(field[fault]), "a GSAS record",
                                                              line_number_at(source, here), from + fault + 1, name));
                return false;
            }
            float v = 0;
            if (!field_real(field, v)) {
                errormod::error_set(err, "Error reading GSAS intensity " + std::to_string(y.size() + 1) + "\n" +
                                             textutil::printable(textutil::trim_right(line)) + "\nLine " +
                                             std::to_string(line_number_at(source, here)) + ": '" +
                                             std::string(textutil::trim_both(field, charclass::kWordBlanks)) +
                                             "' is not a count" + file_line(name));
                return false;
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
    if (!read_bank_line(source, name, bank, err) ||
        !read_gsas_records(source, name, bank, y, records, unreadInRecord, err))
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
    build_equidistant_points(r, start, step, y);
    r.count_line = count_lines(source, std::move(records));
}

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
    const std::string line(textutil::trim_left(row.line, " \t"));
    const bool key = line.size() > 0 && (line[0] == '_' || textutil::is_letter(line[0]));
    if (!key) return false;  // a line of text, not read
    if (k.key_end == textrows::kNone) {
        what = "a header key";
        return true;
    }
    const std::string name(textutil::trim_both(row.line.substr(0, k.key_end), " \t"));
    if (!reads(name)) return false;
    what = name;
    return true;
}

// The value of a header key read whole: the damaged byte's offset in
// `line` when one stands in it (textrows::value_fault), else npos.
std::size_t damaged_value_at(std::string_view line, std::size_t from) {
    const std::size_t fault = textrows::value_fault(line.substr(from));
    return fault == textrows::kNone ? std::string_view::npos : from + fault;
}

namespace {

// True when a word of the line names a number that no count is: infinity
// or not-a-number as a number scanner reads them ("inf", "-Infinity",
// "NaN", "nan(0x1)"), in any case.
bool holds_number_name(std::string_view line) {
    for (const auto& placed : placed_words(line)) {
        std::string w = textutil::upper_case(placed.second);
        if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.erase(0, 1);
        if (w == "INF" || w == "INFINITY" || w == "NAN" || w.compare(0, 4, "NAN(") == 0) return true;
    }
    return false;
}

}  // namespace

// UXD: "_KEY=value" lines, then "_COUNTS" and the intensities of the first range.
namespace {

// What the header of a UXD file gives, and the counts of its _COUNTS block.
struct UxdHeader {
    float first = 0, step = 0, stepCount = 0;
    bool hasFirst = false, hasStep = false, hasStepCount = false;
    std::vector<float> y;
    NumbersBlockEnd end;
    bool counts = false;
    std::string otherBlock;     // the first data block of another kind (_2THETACOUNTS, _CPS)
    int wlLine[3] = {0, 0, 0};  // where _WL1, _WL2 and _WL3 stand
    std::string anode;          // the anode _ANODE names, when the table has it
    int anodeLine = 0;
};

// The "_KEY=value" lines up to "_COUNTS", and the counts after it: the
// wavelengths into r, the rest into h.  False with the error set.
bool read_uxd_header(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, UxdHeader& h,
                     errormod::ERROR_TYPE& err) {
    std::string line;
    std::string raw;
    std::vector<GivenKey> given;
    PendingPadding pad;
    const textrows::RowSyntax& uxdRows = pattern_format_info(kFormatUXD)->rows;
    const auto isRead = [](std::string_view key) {
        const std::string k = textutil::upper_case(key);
        return k == "_WL1" || k == "_WL2" || k == "_WL3" || k == "_WLRATIO" || k == "_START" || k == "_STEPSIZE" ||
               k == "_STEPCOUNT";
    };
    for (SourceRow row; read_row(source, uxdRows, row);) {
        const textrows::Row& k = row.row;
        if (k.kind == textrows::RowKind::Blank || k.kind == textrows::RowKind::Comment) continue;
        const std::size_t here = row.start;
        // Padding passes at the file's end only: a row after it stood where
        // padding is.
        if (k.kind == textrows::RowKind::Padding) {
            pad.note(row, k.padding);
            continue;
        }
        if (pad.seen) {
            set_damaged_row(source, pad.row, pad.at, "a header line", name, err);
            return false;
        }
        if (std::string what; header_damage(row, isRead, what)) {
            set_damaged_row(source, row, k.fault,
                            what.front() == '_' ? "the value of " + textutil::upper_case(what) : what, name, err);
            return false;
        }
        raw = std::string(textutil::trim_both(row.line, charclass::kWordBlanks));
        line = raw;
        textutil::blank_nonprintable(line);
        if (textutil::starts_with_ignore_case(line, "_COUNTS")) {
            read_numbers_block(source, h.y, {}, '\0', &h.end);
            h.counts = true;
            break;
        }
        if (h.otherBlock.empty() && line[0] == '_' && line.find('=') == std::string::npos) {
            const std::string key = textutil::upper_case(textutil::trim_both(line));
            const auto endsWith = [&key](std::string_view tail) {
                return key.size() > tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
            };
            if (key.find(' ') == std::string::npos && (endsWith("COUNTS") || endsWith("CPS"))) h.otherBlock = key;
        }
        const std::string key = textutil::upper_case(std::string_view(line).substr(0, line.find_first_of("= ")));
        if (key == "_ANODE") {
            // Read only to check the wavelength against the anode's lines.
            if (const std::size_t eq = raw.find('='); eq != std::string::npos && k.kind != textrows::RowKind::Damage) {
                h.anode = anode_symbol(std::string_view(raw).substr(eq + 1));
                h.anodeLine = line_number_at(source, here);
            }
            continue;
        }
        float* target = nullptr;
        float wlRatio = -1;
        int wl = -1;
        if (key == "_WL1") wl = 0;
        else if (key == "_WL2") wl = 1;
        else if (key == "_WL3") wl = 2;
        if (wl >= 0) target = &r.wavelengths[wl];
        else if (key == "_WLRATIO") target = &wlRatio;
        else if (key == "_START") target = &h.first;
        else if (key == "_STEPSIZE") target = &h.step;
        else if (key == "_STEPCOUNT") target = &h.stepCount;
        else continue;
        // The value is the whole text after "=": one number, or the file is
        // refused (a start of 1.2.3 read as 1.2 would move every peak).
        const int lineNo = line_number_at(source, here);
        const std::size_t eq = raw.find('=');
        if (eq == std::string::npos) {
            errormod::error_set(err, header_line_error(lineNo, key + " has no value (no '=')", name));
            return false;
        }
        if (const std::size_t at = damaged_value_at(row.line, row.line.find('=') + 1); at != std::string_view::npos) {
            set_damaged_row(source, row, at, "the value of " + key, name, err);
            return false;
        }
        const std::string_view text = textutil::trim_both(std::string_view(raw).substr(eq + 1), " \t\r\n\v\f");
        float value = 0;
        if (const int fault = header_real(text, value)) {
            const std::string why = "the value '" + std::string(text.substr(0, 40)) + "' of " + key + " " +
                                    getnum::number_word_problem(fault);
            // The number of steps is read only to check the counts against.
            if (target == &h.stepCount) {
                add_warning(err, "Line " + std::to_string(lineNo) + ": " + why +
                                     ": the number of counts is not checked (" +
                                     std::string(textutil::trim_both(name)) + ")");
                continue;
            }
            errormod::error_set(err, header_line_error(lineNo, why, name));
            return false;
        }
        if (!first_of_key(given, key, std::string(text), {value}, lineNo, name, err, h.otherBlock)) {
            if (err.error) return false;
            continue;  // the same value again
        }
        *target = value;
        if (wl >= 0) {
            h.wlLine[wl] = lineNo;
            static const float kRatios[3] = {1.0f, 0.5f, 0.2f};
            r.ratios[wl] = kRatios[wl];
            r.nwave = std::min(r.nwave + 1, 3);
        } else if (target == &wlRatio) {
            // The intensity of Kα2 relative to Kα1: a ratio from 0 to 1.
            if (value >= 0.0f && value <= 1.0f) {
                r.ratios[1] = value;
            } else {
                r.ratios[1] = 0.5f;
                add_warning(err, "_WLRATIO=" + std::string(textutil::trim_both(line.substr(line.find('=') + 1))) +
                                     " is not an intensity ratio of 0 to 1: the ratio 0.5 is used");
            }
        } else if (target == &h.first) {
            h.hasFirst = true;
        } else if (target == &h.step) {
            h.hasStep = true;
        } else if (target == &h.stepCount) {
            h.hasStepCount = true;
        }
    }
    return true;
}

}  // namespace

void read_uxd_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    r.nwave = 0;
    UxdHeader h;
    if (!read_uxd_header(source, name, r, h, err)) return;
    if (!block_undamaged(h.end, name, err)) return;
    if (h.y.empty()) {
        std::string why = where_counts_stopped(h.end);
        if (!h.counts && !h.otherBlock.empty())
            why = "\nThe scan is given as " + h.otherBlock +
                  (h.otherBlock.compare(0, 7, "_2THETA") == 0 ? " (2theta and intensity pairs)" : "") +
                  "; this reader reads the counts of a _COUNTS block only";
        errormod::error_set(err, error_reading_file(name) + why);
        return;
    }
    // The block ends at the end of the file, at the next key or comment
    // (a second range), or at a line of text after the last count ("END").
    // A word among the counts, or a line of text with counts after it
    // before _STEPCOUNT's counts are read, is refused.  Counts after a
    // comment are not read: that is said.
    if (h.counts && !h.end.at_end && !h.end.text.empty() && h.end.text[0] != '_') {
        // A word that begins as a number does ("12x") is a count damaged.
        const char lead = h.end.word.empty() ? '0' : h.end.word[0];
        // A line that names a number that is none ("inf", "NaN"), or that
        // begins with bytes of 128 or above (digits of another script,
        // "\xD9\xA1\xD9\xA2", "\xEF\xBC\x91"), is a count damaged wherever it
        // stands, the last line too.
        const bool textLine = !textutil::is_digit(lead) && lead != '+' && lead != '-' && lead != '.' &&
                              static_cast<unsigned char>(lead) < 0x80 &&
                              h.end.text.compare(0, h.end.word.size(), h.end.word) == 0 &&
                              !holds_number_name(h.end.text);
        const bool complete = h.hasStepCount && h.stepCount == static_cast<float>(h.y.size());
        if (h.end.text[0] != ';' && !(textLine && (h.end.unread == 0 || complete)) &&
            !counts_block_ended_cleanly(h.end, h.y.size(), 0, name, err))
            return;
        warn_unread_after_block(h.end, name, err);
    }
    if (!h.hasFirst || !h.hasStep) {
        errormod::error_set(err, std::string("The file gives no ") +
                                     (h.hasFirst ? "_STEPSIZE (the step" : "_START (the first 2theta") +
                                     " of the scan)" + file_line(name));
        return;
    }
    if (h.wlLine[0] == 0 && (h.wlLine[1] > 0 || h.wlLine[2] > 0)) {
        const int at = h.wlLine[1] > 0 ? h.wlLine[1] : h.wlLine[2];
        errormod::error_set(err, header_line_error(at,
                                                   std::string(h.wlLine[1] > 0 ? "_WL2" : "_WL3") +
                                                       " is given, but no _WL1 (the K-alpha1): the wavelength "
                                                       "of the scan is not known",
                                                   name));
        return;
    }
    if (h.wlLine[0] > 0 && h.wlLine[1] == 0 && h.wlLine[2] > 0) {
        // The K-beta without a K-alpha2: the slot of the second line stays
        // empty, and the scan is read at _WL1 alone.
        r.nwave = 1;
        r.wavelengths[2] = 0.0f;
        r.ratios = {1.0f, 0.0f, 0.0f};
        r.notes.push_back("Line " + std::to_string(h.wlLine[2]) +
                          " gives _WL3 (the K-beta) and the file no _WL2: " + std::string(textutil::trim_both(name)) +
                          " is read at _WL1=" + short_real(r.wavelengths[0]) + " A, without K-alpha2");
    }
    if (h.wlLine[0] > 0 && h.wlLine[1] > 0 &&
        !kalpha_pair_holds(r.wavelengths[0], h.wlLine[0], "_WL1=", r.wavelengths[1], h.wlLine[1], "_WL2=", true, name,
                           err))
        return;
    if (h.wlLine[0] > 0 && !h.anode.empty())
        warn_other_anode(r.wavelengths[0], h.wlLine[0], h.anode, "_ANODE='" + h.anode + "'", h.anodeLine, name, err);
    if (h.hasStepCount && h.stepCount != static_cast<float>(h.y.size()))
        add_warning(err, "_STEPCOUNT gives " + short_real(h.stepCount) + " counts, the _COUNTS block holds " +
                             std::to_string(h.y.size()) + ": all are read (" + std::string(textutil::trim_both(name)) +
                             ")");
    if (!h.end.at_end)
        for (std::string rest; fileutil::read_text_line(source, &rest, true);)
            if (textutil::starts_with_ignore_case(rest, "_COUNTS")) {
                add_warning(err, "The file holds more than one range: only the first is read");
                break;
            }
    build_equidistant_points(r, h.first, h.step, h.y);
    r.count_line = count_lines(source, std::move(h.end.rows));
}

namespace {

// A CPI header value: its number, and the unit after it, against it
// ("10.00deg", "1.5406\xC3\x85": glued) or as the next word ("10.00 deg").
struct CpiValue {
    std::string_view number, unit;
    bool glued = false;
};

CpiValue cpi_value(std::string_view line) {
    // Words part at blanks and at page breaks ("\f10.00").
    std::vector<std::string_view> words;
    for (std::size_t i = line.find_first_not_of(charclass::kWordBreaks);
         i != std::string_view::npos && words.size() < 2; i = line.find_first_not_of(charclass::kWordBreaks, i)) {
        const std::size_t j = std::min(line.find_first_of(charclass::kWordBreaks, i), line.size());
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    CpiValue out;
    if (words.empty()) return out;
    const std::string_view word = words[0];
    // The longest start of the word that is a number word.
    std::size_t n = word.size();
    while (n > 0 && !getnum::is_number_word(word.substr(0, n))) --n;
    if (n == 0 || n == word.size()) {
        out.number = word;
        if (words.size() > 1) out.unit = words[1];
        return out;
    }
    out.number = word.substr(0, n);
    out.unit = word.substr(n);
    out.glued = true;
    return out;
}

enum class AngleUnit { None, Degrees, Other };

// What the word after an angle names: degrees ("deg", "degrees", a degree
// sign, "\xC2\xB0" "2\xCE\xB8"), another unit of angle ("rad", "mrad", "grad",
// "gon", "arcmin", "arcsec"), or none of them (text that is not read).
AngleUnit angle_unit(std::string_view word) {
    std::string w = textutil::upper_case(textutil::trim_both(word, " \t\r()[]"));
    for (std::string_view sign : {"\xC2\xB0", "\xC2\xBA", "\xB0", "\xBA"})
        if (w.compare(0, sign.size(), sign) == 0) return AngleUnit::Degrees;
    if (w == "DEG" || w == "DEG." || w == "DEGREE" || w == "DEGREES" || w == "DEG2THETA") return AngleUnit::Degrees;
    for (std::string_view other : {"RAD", "RADS", "RADIAN", "RADIANS", "MRAD", "GRAD", "GRADS", "GON", "GONS",
                                   "ARCMIN", "ARCSEC"})
        if (w == other) return AngleUnit::Other;
    return AngleUnit::None;
}

}  // namespace

// CPI: start on line 2, end on line 3, step on line 4, wavelength on line
// 6; counts after "SCANDATA".
void read_cpi_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    r.nwave = 0;
    // Lines 1 (the title) and 5 (the anode) are not read, whatever they hold.
    float values[4] = {0, 0, 0, 0};
    std::string line;
    static const char* const kWhat[4] = {"start", "end", "step", "wavelength"};
    bool hasEnd = false;
    for (int k = 0; k < 4; ++k) {
        float& v = values[k];
        if ((k == 0 || k == 3) && !skip_title_rows(source, 1, name, err)) return;
        SourceRow row;
        if (!read_row(source, kTitleRows, row)) {
            errormod::error_set(err, error_reading_file(name));
            return;
        }
        const int lineNo = line_number_at(source, row.start);
        line = std::string(textutil::trim_both(row.line, charclass::kWordBlanks));
        // The end (line 3) is read when the line is one number: some
        // writers put other text there ("80.00 deg", a date), and then the
        // line is passed over and the count is not checked.
        if (k == 1) {
            hasEnd = damaged_value_at(row.line, 0) == std::string_view::npos && header_real(line, v) == 0;
            continue;
        }
        const textrows::Row& kind = row.row;
        if (kind.kind == textrows::RowKind::Damage)
            return set_damaged_row(source, row, kind.fault, std::string("the ") + kWhat[k], name, err);
        // The line's number and its unit, written after a blank or against
        // it ("10.00 deg", "10.00deg", "0.15406 nm"); other text after a
        // blank is not read.
        const CpiValue value = cpi_value(row.line);
        const auto refuse = [&](const std::string& why) {
            errormod::error_set(err, header_line_error(lineNo, std::string("the ") + kWhat[k] + " '" +
                                                                   line.substr(0, 40) + "' " + why,
                                                       name));
        };
        // A second number is no unit: the line gives no one value.
        if (kind.kind == textrows::RowKind::Numbers && kind.numbers > 1) return refuse("is not one number");
        // "10,00": a decimal comma, which the file's numbers do not take.
        const bool comma = (value.glued ? value.unit : value.number).substr(0, 1) == "," ||
                           value.number.find(',') != std::string_view::npos;
        const std::string noNumber =
            std::string("is not a number") + (comma ? " (a number takes a decimal point)" : "");
        if (const int bad = header_real(value.number, v))
            return refuse(bad == getnum::kNotANumberWord ? noNumber : getnum::number_word_problem(bad));
        if (k == 3) {
            // A wavelength in the unit its line names ("0.15406 nm").
            if (const float factor = length_unit_factor(value.unit); factor > 0.0f) v *= factor;
            else if (value.glued) return refuse(noNumber);
        } else if (const AngleUnit unit = angle_unit(value.unit); unit == AngleUnit::Other) {
            return refuse("is given in " + std::string(value.unit.substr(0, 20)) +
                          ": the angles of a CPI file are read in degrees");
        } else if (unit == AngleUnit::None && value.glued) {
            return refuse(noNumber);
        }
    }
    const float first = values[0], last = values[1], step = values[2];
    hasEnd = hasEnd && last > first;
    r.nwave = 1;
    r.wavelengths[0] = values[3];
    r.ratios[0] = 1.0f;
    int counter = 0, status = 0;
    fileutil::find_line_containing(source, "SCANDATA", counter, line, status, 8);
    std::vector<float> y;
    NumbersBlockEnd end;
    if (status >= 0) read_numbers_block(source, y, {}, '\0', &end);
    if (!block_undamaged(end, name, err)) return;
    if (y.empty()) {
        errormod::error_set(err, error_reading_file(name) + where_counts_stopped(end));
        return;
    }
    if (!counts_block_ended_cleanly(end, y.size(), 0, name, err)) return;
    warn_unread_after_block(end, name, err);
    // The end angle gives the number of counts; every count read is kept.
    if (hasEnd) fit_counts_to_range(y, first, step, last, name, err, true);
    build_equidistant_points(r, first, step, y);
    r.count_line = count_lines(source, std::move(end.rows));
}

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

// XDA: two title lines, start end step, counts.
void read_xda_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    if (!skip_title_rows(source, 2, name, err)) return;
    header_and_counts(source, name, 2, r, err);
}

// Where a count split in two ("1,5" for 15) begins to move the counts of
// a UDF one step on: the one line of counts, but the last, that holds more
// than the others do, by as many as the counts pass the range; "" when no
// line tells.
std::string count_split_at(const fileutil::TEXT_SOURCE& source, const NumbersBlockEnd& end, std::size_t held,
                           float first, float step, float last) {
    const long long wanted = range_point_count(first, step, last);
    if (wanted <= 0 || static_cast<long long>(held) <= wanted || end.rows.size() < 3) return {};
    // The counts most lines but the last hold, two lines at least.
    const auto& rows = end.rows;
    std::map<int, int> tally;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) ++tally[rows[i].second];
    const auto most = std::max_element(tally.begin(), tally.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->second < 2) return {};
    const int usual = most->first;
    std::size_t at = rows.size();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].second == usual) continue;
        if (at != rows.size() || static_cast<long long>(rows[i].second - usual) != static_cast<long long>(held) - wanted)
            return {};
        at = i;
    }
    if (at == rows.size()) return {};
    return "line " + std::to_string(line_number_at(source, rows[at].first)) + " holds " +
           std::to_string(rows[at].second) + " counts where the others hold " + std::to_string(usual) +
           ": a count split in two there (\"1,5\") moves every later count one step on";
}

// UDF: "Key, values,/" header lines, "RawScan", comma-separated counts
// ending with "/".
namespace {

// What the header of a UDF file gives, up to its "RawScan" line.
struct UdfHeader {
    float first = 0, step = 0, last = 0;
    bool hasRange = false, hasStep = false;
    bool rawScan = false;
    float alpha2 = 0;  // LabdaAlpha2, read to check LabdaAlpha1 against
    int wlLine = 0, alpha2Line = 0, anodeLine = 0;
    std::string anode;
};

// The "Key,values,/" lines up to "RawScan": the wavelength into r, the
// rest into h.  False with the error set.
bool read_udf_header(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, UdfHeader& h,
                     errormod::ERROR_TYPE& err) {
    std::string line;
    std::vector<float> nums;
    std::string raw;
    std::vector<GivenKey> given;
    const textrows::RowSyntax& udfRows = pattern_format_info(kFormatUDF)->rows;
    // The keys read; the other key lines (SampleIdent, Title1, ...) are not.
    const auto isRead = [](std::string_view key) {
        const std::string k = textutil::upper_case(key);
        for (std::string_view read : {"LABDAALPHA1", "DATAANGLERANGE", "SCANSTEPSIZE", "RAWSCAN"})
            if (k.find(read) != std::string::npos) return true;
        return false;
    };
    PendingPadding pad;
    for (SourceRow row; read_row(source, udfRows, row);) {
        const textrows::Row& kind = row.row;
        if (kind.kind == textrows::RowKind::Blank || kind.kind == textrows::RowKind::Comment) continue;
        if (kind.kind == textrows::RowKind::Padding) {
            pad.note(row, kind.padding);
            continue;
        }
        if (pad.seen) {
            set_damaged_row(source, pad.row, pad.at, "a header line", name, err);
            return false;
        }
        if (std::string what; header_damage(row, isRead, what)) {
            set_damaged_row(source, row, kind.fault, what.front() == 'a' ? what : "the values of " + what, name, err);
            return false;
        }
        const int lineNo = line_number_at(source, row.start);
        raw = std::string(textutil::trim_both(row.line, charclass::kWordBlanks));
        line = raw;
        textutil::blank_nonprintable(line);
        if (line.find("RawScan") != std::string::npos) {
            h.rawScan = true;
            break;
        }
        for (char& c : line)
            if (c == ',') c = ' ';
        if (textutil::trim_both(line).empty()) continue;
        std::string key;
        getnum::next_word_alloc(line, &key);
        // Keys are matched without regard to case, as the UXD reader does.
        const std::string upper = textutil::upper_case(key);
        if (upper.find("LABDAALPHA2") != std::string::npos || upper == "ANODE") {
            // Read only to check the first wavelength against: a value that
            // cannot be read leaves it unchecked.
            std::vector<std::string> words;
            int nwords = 0;
            getnum::split_words_alloc(line, words, nwords);
            const std::string value = nwords > 0 ? std::string(textutil::trim_right(words[0])) : std::string();
            float v = 0;
            if (kind.kind == textrows::RowKind::Damage || value.empty()) continue;
            if (upper == "ANODE") {
                h.anode = anode_symbol(value);
                h.anodeLine = lineNo;
            } else if (header_real(value, v) == 0 && v > 0.0f) {
                h.alpha2 = v;
                h.alpha2Line = lineNo;
            }
            continue;
        }
        int need = 0;
        float* a = nullptr;
        float* b = nullptr;
        if (upper.find("LABDAALPHA1") != std::string::npos) {
            need = 1;
            a = &r.wavelengths[0];
        } else if (upper.find("DATAANGLERANGE") != std::string::npos) {
            need = 2;
            a = &h.first;
            b = &h.last;
            h.hasRange = true;
        } else if (upper.find("SCANSTEPSIZE") != std::string::npos) {
            need = 1;
            a = &h.step;
            h.hasStep = true;
        } else {
            continue;
        }
        // The values of the key, each one number, then the closing "/"
        // alone: a step of "0.04,5" is no step of 0.04.
        if (kind.value != textrows::kNone)
            if (const std::size_t at = damaged_value_at(row.line, kind.value); at != std::string_view::npos) {
                set_damaged_row(source, row, at, "the values of " + key, name, err);
                return false;
            }
        nums.clear();
        int count = 0;
        getnum::getnum_alloc(line, &nums, nullptr, count, 100);
        std::vector<std::string> words;
        int nwords = 0;
        getnum::split_words_alloc(line, words, nwords);
        for (auto& w : words) w = std::string(textutil::trim_right(w));
        const auto refuse = [&](const std::string& why) {
            errormod::error_set(err, header_line_error(lineNo, why, name));
        };
        for (int k = 0; k < need; ++k) {
            if (k >= nwords || words[std::size_t(k)] == "/") {
                refuse(key + " gives " + std::to_string(k) + " value" + (k == 1 ? "" : "s") + " where it takes " +
                       std::to_string(need));
                return false;
            }
            const int fault = k < count ? getnum::number_word_fault(words[std::size_t(k)], nums[std::size_t(k)])
                                        : getnum::kNotANumberWord;
            if (fault) {
                refuse("the value '" + words[std::size_t(k)].substr(0, 40) + "' of " + key + " " +
                       getnum::number_word_problem(fault));
                return false;
            }
        }
        if (nwords > need && !(nwords == need + 1 && words.back() == "/")) {
            refuse(key + " gives '" + words[std::size_t(need)].substr(0, 40) + "' after its " +
                   (need == 1 ? "value" : std::to_string(need) + " values") +
                   ", where only the closing '/' may follow");
            return false;
        }
        std::string values = words[0];
        for (int k = 1; k < need; ++k) values += ", " + words[std::size_t(k)];
        if (!first_of_key(given, key, values, std::vector<float>(nums.begin(), nums.begin() + need), lineNo, name,
                        err)) {
            if (err.error) return false;
            continue;  // the same values again
        }
        *a = nums[0];
        if (b) *b = nums[1];
        if (a == &r.wavelengths[0]) {
            r.nwave = 1;
            r.ratios[0] = 1.0f;
            h.wlLine = lineNo;
        }
    }
    return true;
}

}  // namespace

void read_udf_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    r.nwave = 0;
    UdfHeader h;
    if (!read_udf_header(source, name, r, h, err)) return;
    std::vector<float> y;
    NumbersBlockEnd end;
    // The last line of counts carries the closing "/": its counts belong to the scan.
    if (h.rawScan) read_numbers_block(source, y, ",", '/', &end);
    if (!block_undamaged(end, name, err)) return;
    if (y.empty()) {
        errormod::error_set(err, error_reading_file(name) + where_counts_stopped(end));
        return;
    }
    if (!h.hasRange || !h.hasStep) {
        errormod::error_set(err, std::string("The file gives no ") +
                                     (h.hasRange ? "ScanStepSize (the step" : "DataAngleRange (the 2theta range") +
                                     " of the scan)" + file_line(name));
        return;
    }
    if (h.wlLine > 0 && h.alpha2Line > 0 &&
        !kalpha_pair_holds(r.wavelengths[0], h.wlLine, "LabdaAlpha1 ", h.alpha2, h.alpha2Line, "LabdaAlpha2 ", false,
                           name, err))
        return;
    if (h.wlLine > 0 && !h.anode.empty())
        warn_other_anode(r.wavelengths[0], h.wlLine, h.anode, "Anode " + h.anode, h.anodeLine, name, err);
    if (!counts_block_ended_cleanly(end, y.size(), 0, name, err)) return;
    warn_unread_after_block(end, name, err);
    fit_counts_to_range(y, h.first, h.step, h.last, name, err, false,
                        count_split_at(source, end, y.size(), h.first, h.step, h.last));
    build_equidistant_points(r, h.first, h.step, y);
    r.count_line = count_lines(source, std::move(end.rows));
}

}  // namespace patternio
