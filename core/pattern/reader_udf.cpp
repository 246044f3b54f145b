// Philips UDF: "Key, values,/" header lines, then RawScan and comma-separated counts ending with "/".
#include <algorithm>
#include <map>
#include <string>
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
    const auto most =
        std::max_element(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->second < 2) return {};
    const int usual = most->first;
    std::size_t at = rows.size();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].second == usual) continue;
        if (at != rows.size() ||
            static_cast<long long>(rows[i].second - usual) != static_cast<long long>(held) - wanted)
            return {};
        at = i;
    }
    if (at == rows.size()) return {};
    return textutil::line_ref(line_number_at(source, rows[at].first)) + " holds " + std::to_string(rows[at].second) +
           " counts where the others hold " + std::to_string(usual) +
           ": a count split in two there (\"1,5\") moves every later count one step on";
}

}  // namespace

// UDF: "Key, values,/" header lines, "RawScan", comma-separated counts
// ending with "/".
namespace {

// What the header of a UDF file gives, up to its "RawScan" line.
struct UdfHeader {
    float first = 0, step = 0, last = 0;
    bool hasRange = false, hasStep = false;
    bool rawScan = false;
    float alpha2 = 0;        // LabdaAlpha2, read to check LabdaAlpha1 against
    std::string alpha2None;  // a LabdaAlpha2 that is no wavelength ("nan", -1, 1e400)
    std::string alpha2Zero;  // one of 0 or empty, as said: no K-alpha2 given
    int wlLine = 0, alpha2Line = 0, anodeLine = 0;
    std::string anode;
};

// LabdaAlpha2 and Anode (`upper`, the key in capitals), read only to check
// the first wavelength against: a LabdaAlpha2 that is no wavelength is
// kept as written, to be said; the first LabdaAlpha2 counts.  `line` is the rest of the key's line; false for other
// keys.
bool note_udf_check_key(const std::string& upper, const std::string& line, bool damaged, int lineNo, UdfHeader& h) {
    if (upper.find("LABDAALPHA2") == std::string::npos && upper != "ANODE") return false;
    std::vector<std::string> words;
    int nwords = 0;
    getnum::split_words_alloc(line, words, nwords);
    const std::string value = nwords > 0 ? std::string(textutil::trim_right(words[0])) : std::string();
    const bool empty = value.empty() || value == "/";
    if (damaged || (empty && upper == "ANODE")) return true;
    if (upper == "ANODE") {
        h.anode = anode_symbol(value);
        h.anodeLine = lineNo;
    } else if (h.alpha2Line == 0) {
        h.alpha2Line = lineNo;
        // 0 or no value: a K-alpha1 monochromator's file states no K-alpha2.
        const StatedSecond second = stated_second(empty ? std::string() : value);
        if (second.kind == StatedSecond::Kind::NoneGiven)
            h.alpha2Zero = empty ? "an empty LabdaAlpha2" : "LabdaAlpha2 " + second.written;
        else if (second.kind == StatedSecond::Kind::Wavelength)
            h.alpha2 = second.value;
        else
            h.alpha2None = second.written;
    }
    return true;
}

// The `need` values of a key on line `lineNo`, each one number, then the
// closing "/" alone: a step of "0.04,5" is no step of 0.04.  `line` is the
// rest of the key's line, commas as blanks.  The numbers into `nums`, the
// values as written into `values`; false with the error set.
bool udf_key_values(const std::string& line, const std::string& key, int need, int lineNo, std::string_view name,
                    std::vector<float>& nums, std::string& values, errormod::ERROR_TYPE& err) {
    nums.clear();
    int count = 0;
    getnum::getnum_alloc(line, &nums, nullptr, count, 100);
    std::vector<std::string> words;
    int nwords = 0;
    getnum::split_words_alloc(line, words, nwords);
    for (auto& w : words) w = std::string(textutil::trim_right(w));
    const auto refuse = [&](const std::string& why) { errormod::error_set(err, header_line_error(lineNo, why, name)); };
    for (int k = 0; k < need; ++k) {
        if (k >= nwords || words[std::size_t(k)] == "/") {
            refuse(key + " gives " + textutil::counted(std::size_t(k), "value", "values") + " where it takes " +
                   std::to_string(need));
            return false;
        }
        const int fault = k < count ? getnum::number_word_fault(words[std::size_t(k)], nums[std::size_t(k)])
                                    : getnum::kNotANumberWord;
        if (fault) {
            refuse("the value '" + textutil::quote_cut(words[std::size_t(k)]) + "' of " + key + " " +
                   getnum::number_word_problem(fault));
            return false;
        }
    }
    if (nwords > need && !(nwords == need + 1 && words.back() == "/")) {
        refuse(key + " gives '" + textutil::quote_cut(words[std::size_t(need)]) + "' after its " +
               (need == 1 ? "value" : std::to_string(need) + " values") + ", where only the closing '/' may follow");
        return false;
    }
    values = words[0];
    for (int k = 1; k < need; ++k) values += ", " + words[std::size_t(k)];
    return true;
}

// The "Key,values,/" lines up to "RawScan": the wavelength into r, the
// rest into h.  False with the error set.
bool read_udf_header(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, UdfHeader& h,
                     errormod::ERROR_TYPE& err) {
    std::string line;
    std::vector<float> nums;
    std::string raw;
    std::vector<GivenKey> given;
    const textrows::RowSyntax& udfRows = kUdfRows;
    // The keys read; the other key lines (SampleIdent, Title1, ...) are not.
    const auto isRead = [](std::string_view key) {
        const std::string k = textutil::upper_case(key);
        for (std::string_view read : {"LABDAALPHA1", "DATAANGLERANGE", "SCANSTEPSIZE", "RAWSCAN"})
            if (k.find(read) != std::string::npos) return true;
        return false;
    };
    PendingPadding pad;
    const auto worded = [](const std::string& what) { return what.front() == 'a' ? what : "the values of " + what; };
    for (SourceRow row; read_row(source, udfRows, row);) {
        if (const HeaderRow at = header_row(source, row, pad, isRead, worded, name, err); at != HeaderRow::Read) {
            if (at == HeaderRow::Refused) return false;
            continue;
        }
        const textrows::Row& kind = row.row;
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
        if (note_udf_check_key(upper, line, kind.kind == textrows::RowKind::Damage, lineNo, h)) continue;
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
        std::string values;
        if (!udf_key_values(line, key, need, lineNo, name, nums, values, err)) return false;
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
    if (!counts_read(end, y, name, err)) return;
    if (!h.hasRange || !h.hasStep) {
        errormod::error_set(err, std::string("The file gives no ") +
                                     (h.hasRange ? "ScanStepSize (the step" : "DataAngleRange (the 2theta range") +
                                     " of the scan)" + file_line(name));
        return;
    }
    if (!h.alpha2Zero.empty()) {
        r.notes.push_back(
            no_kalpha2_note(h.alpha2Line, h.alpha2Zero, h.wlLine > 0 ? "LabdaAlpha1 " : "", r.wavelengths[0], name));
        r.states_no_kalpha2 = true;
    }
    if (!h.alpha2None.empty()) {
        if (!second_wavelength_holds(r.wavelengths[0], h.wlLine, "LabdaAlpha1 ", h.alpha2None, h.alpha2Line,
                                     "LabdaAlpha2 ", name, err))
            return;
    } else if (h.wlLine > 0 && h.alpha2Line > 0 && h.alpha2Zero.empty() &&
               !kalpha_pair_holds(r.wavelengths[0], h.wlLine, "LabdaAlpha1 ", h.alpha2, h.alpha2Line, "LabdaAlpha2 ",
                                  false, name, err)) {
        return;
    }
    if (h.wlLine > 0 && !stated_wavelength_holds(r.wavelengths[0], h.wlLine, "LabdaAlpha1", name, err)) return;
    if (h.wlLine > 0 && !h.anode.empty())
        warn_other_anode(r.wavelengths[0], h.wlLine, h.anode, "Anode " + h.anode, h.anodeLine, name, err);
    const RangeFit fit{true, false, count_split_at(source, end, y.size(), h.first, h.step, h.last)};
    finish_counts(source, end, 0, y, h.first, h.step, h.last, fit, std::move(end.rows), name, r, err);
}

}  // namespace patternio
