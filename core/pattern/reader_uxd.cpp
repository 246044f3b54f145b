// Bruker UXD: "_KEY=value" lines, then the counts of a _COUNTS block.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_parts.hpp"
#include "core/pattern/stated_wavelengths.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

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
    // A _WL2 or _WL3 of 0 or empty, as the file writes it ("_WL2=0.000000",
    // "an empty _WL3"), and its line: no K-alpha2 or K-beta given.
    std::string none[2];
    int noneLine[2] = {0, 0};
    // A _WL2 that is no wavelength ("nan", "1.5x", a negative), as quoted,
    // and its line.
    std::string notWavelength;
    int notWavelengthLine = 0;
};

// The keys read, by where their values go.
enum class UxdKey { Other, Wl1, Wl2, Wl3, WlRatio, Start, StepSize, StepCount };

UxdKey uxd_key(std::string_view upper) {
    constexpr std::pair<std::string_view, UxdKey> kKeys[] = {{"_WL1", UxdKey::Wl1},
                                                             {"_WL2", UxdKey::Wl2},
                                                             {"_WL3", UxdKey::Wl3},
                                                             {"_WLRATIO", UxdKey::WlRatio},
                                                             {"_START", UxdKey::Start},
                                                             {"_STEPSIZE", UxdKey::StepSize},
                                                             {"_STEPCOUNT", UxdKey::StepCount}};
    for (const auto& [key, kind] : kKeys)
        if (upper == key) return kind;
    return UxdKey::Other;
}

// The key of a line that begins a data block of another kind than _COUNTS
// ("_2THETACOUNTS", "_CPS"); "" for any other line.
std::string other_block_key(const std::string& line) {
    if (line[0] != '_' || line.find('=') != std::string::npos) return {};
    const std::string key = textutil::upper_case(textutil::trim_both(line));
    const auto endsWith = [&key](std::string_view tail) {
        return key.size() > tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    return key.find(' ') == std::string::npos && (endsWith("COUNTS") || endsWith("CPS")) ? key : std::string();
}

// The value of a key read, on line `lineNo`, into its place: a wavelength
// with its fixed ratio, the ratio of K-alpha2, the start, the step or the
// number of steps.  `line` is the key's line as read.
void take_uxd_value(UxdKey kind, float value, int lineNo, const std::string& line, PatternReadResult& r, UxdHeader& h,
                    errormod::ERROR_TYPE& err) {
    switch (kind) {
        case UxdKey::Wl1:
        case UxdKey::Wl2:
        case UxdKey::Wl3: {
            const int wl = static_cast<int>(kind) - static_cast<int>(UxdKey::Wl1);
            static const float kRatios[3] = {1.0f, 0.5f, 0.2f};
            r.wavelengths[wl] = value;
            h.wlLine[wl] = lineNo;
            r.ratios[wl] = kRatios[wl];
            r.nwave = std::min(r.nwave + 1, 3);
            break;
        }
        case UxdKey::WlRatio:
            // The intensity of Kα2 relative to Kα1: a ratio from 0 to 1.
            if (value >= 0.0f && value <= 1.0f) {
                r.ratios[1] = value;
            } else {
                r.ratios[1] = 0.5f;
                add_warning(err, "_WLRATIO=" + std::string(textutil::trim_both(line.substr(line.find('=') + 1))) +
                                     " is not an intensity ratio of 0 to 1: the ratio 0.5 is used");
            }
            break;
        case UxdKey::Start:
        case UxdKey::StepSize:
        case UxdKey::StepCount: {
            const auto [to, given] = kind == UxdKey::Start      ? std::pair{&h.first, &h.hasFirst}
                                     : kind == UxdKey::StepSize ? std::pair{&h.step, &h.hasStep}
                                                                : std::pair{&h.stepCount, &h.hasStepCount};
            *to = value;
            *given = true;
            break;
        }
        case UxdKey::Other:
            break;
    }
}

// The "_KEY=value" lines up to "_COUNTS", and the counts after it: the
// wavelengths into r, the rest into h.  False with the error set.
bool read_uxd_header(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, UxdHeader& h,
                     errormod::ERROR_TYPE& err) {
    std::string line;
    std::string raw;
    std::vector<GivenKey> given;
    PendingPadding pad;
    const textrows::RowSyntax& uxdRows = kUxdRows;
    const auto isRead = [](std::string_view key) { return uxd_key(textutil::upper_case(key)) != UxdKey::Other; };
    const auto worded = [](const std::string& what) {
        return what.front() == '_' ? "the value of " + textutil::upper_case(what) : what;
    };
    for (SourceRow row; read_row(source, uxdRows, row);) {
        if (const HeaderRow at = header_row(source, row, pad, isRead, worded, name, err); at != HeaderRow::Read) {
            if (at == HeaderRow::Refused) return false;
            continue;
        }
        const textrows::Row& k = row.row;
        const std::size_t here = row.start;
        raw = std::string(textutil::trim_both(row.line, charclass::kWordBlanks));
        line = raw;
        textutil::blank_nonprintable(line);
        if (textutil::starts_with_ignore_case(line, "_COUNTS")) {
            read_numbers_block(source, h.y, {}, '\0', &h.end);
            h.counts = true;
            break;
        }
        if (h.otherBlock.empty()) h.otherBlock = other_block_key(line);
        const std::string key = textutil::upper_case(std::string_view(line).substr(0, line.find_first_of("= ")));
        if (key == "_ANODE") {
            // Read only to check the wavelength against the anode's lines.
            if (const std::size_t eq = raw.find('='); eq != std::string::npos && k.kind != textrows::RowKind::Damage) {
                h.anode = anode_symbol(std::string_view(raw).substr(eq + 1));
                h.anodeLine = line_number_at(source, here);
            }
            continue;
        }
        const UxdKey kind = uxd_key(key);
        if (kind == UxdKey::Other) continue;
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
        const std::string_view text = textutil::trim_both(std::string_view(raw).substr(eq + 1), textutil::kWhiteSpace);
        // The K-alpha2 and the K-beta may be left empty, as 0 is written:
        // none given.  A K-alpha2 that is no wavelength at all is read as
        // every reader reads one (stated_second): named, and not read.
        const bool optional = kind == UxdKey::Wl2 || kind == UxdKey::Wl3;
        float value = 0;
        bool noWavelength = false;
        if (kind == UxdKey::Wl2) {
            const StatedSecond second = stated_second(text);
            noWavelength = second.kind == StatedSecond::Kind::NotAWavelength;
            value = second.value;
        } else if (const int fault = optional && text.empty() ? 0 : header_real(text, value)) {
            const std::string why =
                "the value '" + textutil::quote_cut(text) + "' of " + key + " " + getnum::number_word_problem(fault);
            // The number of steps is read only to check the counts against.
            if (kind == UxdKey::StepCount) {
                add_warning(err, textutil::line_text(lineNo) + ": " + why + ": the number of counts is not checked (" +
                                     std::string(textutil::trim_both(name)) + ")");
                continue;
            }
            errormod::error_set(err, header_line_error(lineNo, why, name));
            return false;
        }
        if (!first_of_key(given, key, std::string(text), noWavelength ? std::vector<float>() : std::vector{value},
                          lineNo, name, err, h.otherBlock)) {
            if (err.error) return false;
            continue;  // the same value again
        }
        if (noWavelength) {
            h.notWavelength = textutil::quote_cut(text);
            h.notWavelengthLine = lineNo;
            continue;
        }
        if (optional && value == 0.0f) {
            // A K-alpha1 monochromator's file, or one that states no K-beta.
            const std::size_t at = kind == UxdKey::Wl2 ? 0 : 1;
            h.none[at] = text.empty() ? "an empty " + key : key + "=" + std::string(text);
            h.noneLine[at] = lineNo;
            continue;
        }
        take_uxd_value(kind, value, lineNo, line, r, h, err);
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
        if (h.noneLine[0] == 0 && h.notWavelengthLine == 0)
            r.notes.push_back(textutil::line_text(h.wlLine[2]) + " gives _WL3 (the K-beta) and the file no _WL2: " +
                              std::string(textutil::trim_both(name)) +
                              " is read at _WL1=" + short_real(r.wavelengths[0]) + " A, without K-alpha2");
    }
    if (h.noneLine[0] > 0) {
        r.ratios[1] = 0.0f;  // no K-alpha2, whatever _WLRATIO says
        r.notes.push_back(
            no_kalpha2_note(h.noneLine[0], h.none[0], h.wlLine[0] > 0 ? "_WL1=" : "", r.wavelengths[0], name));
        r.states_no_kalpha2 = true;
    }
    if (h.notWavelengthLine > 0) {
        r.ratios[1] = 0.0f;
        if (!second_wavelength_holds(r.wavelengths[0], h.wlLine[0], "_WL1=", h.notWavelength, h.notWavelengthLine,
                                     "_WL2=", name, err))
            return;
    }
    if (h.noneLine[1] > 0)
        r.notes.push_back(textutil::line_text(h.noneLine[1]) + ": " + h.none[1] + " gives no K-beta (" +
                          std::string(textutil::trim_both(name)) + ")");
    if (h.wlLine[0] > 0 && h.wlLine[1] > 0 &&
        !kalpha_pair_holds(r.wavelengths[0], h.wlLine[0], "_WL1=", r.wavelengths[1], h.wlLine[1], "_WL2=", true, name,
                           err))
        return;
    for (int i = 0; i < r.nwave; ++i)
        if (!stated_wavelength_holds(r.wavelengths[std::size_t(i)], h.wlLine[i], "_WL" + std::to_string(i + 1), name,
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

}  // namespace patternio
