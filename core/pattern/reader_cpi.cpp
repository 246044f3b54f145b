// Sietronics CPI: the start, end, step and wavelength on lines of their own, counts after SCANDATA.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/pattern/stated_wavelengths.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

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
    for (std::string_view other :
         {"RAD", "RADS", "RADIAN", "RADIANS", "MRAD", "GRAD", "GRADS", "GON", "GONS", "ARCMIN", "ARCSEC"})
        if (w == other) return AngleUnit::Other;
    return AngleUnit::None;
}

}  // namespace

// CPI: start on line 2, end on line 3, step on line 4, wavelength on line
// 6; counts after "SCANDATA".
void read_cpi_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                      errormod::ERROR_TYPE& err) {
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
            errormod::error_set(
                err, header_line_error(
                         lineNo, std::string("the ") + kWhat[k] + " '" + textutil::quote_cut(line) + "' " + why, name));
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
            if (const float factor = length_unit_factor(value.unit); factor > 0.0f)
                v *= factor;
            else if (value.glued)
                return refuse(noNumber);
            if (!stated_wavelength_holds(v, lineNo, {}, name, err)) return;
        } else if (const AngleUnit unit = angle_unit(value.unit); unit == AngleUnit::Other) {
            return refuse("is given in " + textutil::quote_cut(value.unit, 20) +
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
    if (!counts_read(end, y, name, err)) return;
    // The end angle gives the number of counts; every count read is kept.
    finish_counts(source, end, 0, y, first, step, last, {hasEnd, true, {}}, std::move(end.rows), name, r, err);
}

}  // namespace patternio
