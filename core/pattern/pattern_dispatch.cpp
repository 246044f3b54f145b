// The dispatch of a pattern file: the file opened, its text decoded (UTF-16
// and a UTF-8 byte-order mark read as the text they hold, bytes that are no
// text refused, the DOS end mark that closes it taken off), the reader of
// the format's row of the table run on it, and the checks every reader's
// result passes.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

using numfmt::short_real;

// UTF-16 text (by its byte-order mark, or by the zero bytes that nearly
// every other byte of plain text in it has) as UTF-8; false when it is none.
// `shifted` receives the offset from which the code units stand one byte
// off, as after a byte lost or added (plain characters then read as
// U+3100, U+2000, ...), npos when they do not.
bool utf16_as_utf8(std::string_view t, std::string& out, std::size_t& shifted) {
    shifted = std::string_view::npos;
    std::size_t start = 0;
    const textutil::Utf16Order order = textutil::utf16_order(t, start);
    if (order == textutil::Utf16Order::None) return false;
    const bool little = order == textutil::Utf16Order::Little;
    out.clear();
    out.reserve(t.size() / 2);
    auto unit = [&](std::size_t i) {
        const unsigned a = (unsigned char)t[i], b = (unsigned char)t[i + 1];
        return little ? a | (b << 8) : (a << 8) | b;
    };
    // Characters in a row that are plain ones read a byte off, and the
    // first three different ones among them: text read a byte off holds
    // digits, blanks and line ends, while a run of one character (eight
    // ideographic spaces, U+3000) is text as written.
    std::size_t swapped = 0, runStart = 0;
    unsigned kinds[3] = {};
    std::size_t nkinds = 0;
    for (std::size_t i = start; i + 1 < t.size(); i += 2) {
        unsigned c = unit(i);
        if ((c & 0xFF) == 0 && (c >> 8) >= 0x09 && (c >> 8) < 0x7F) {
            if (swapped++ == 0) {
                runStart = i;
                nkinds = 0;
            }
            if (nkinds < 3 && std::find(kinds, kinds + nkinds, c) == kinds + nkinds) kinds[nkinds++] = c;
            if (swapped >= 8 && nkinds == 3 && shifted == std::string_view::npos) shifted = runStart;
        } else {
            swapped = 0;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < t.size()) {
            const unsigned lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = '?';
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// Offset of the first control character other than tab, line and page
// ends and the DOS end mark, when such bytes are more than one in a hundred
// of the first 64 KiB, or of the first zero byte when those are more than
// three in ten: no text file holds so many (a title padded with zero bytes
// is still text); npos for text.
std::size_t binary_byte(std::string_view t) {
    // Zero bytes that pad the file's end are no sign of binary data.  Not
    // textutil's trim: the end mark, line ends, tabs and NULs go too.
    t = textutil::trim_right(t, std::string_view("\0\x1A\r\n \t", 6));
    const std::size_t n = std::min<std::size_t>(t.size(), 65536);
    std::size_t controls = 0, first = std::string_view::npos, zeros = 0, firstZero = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)t[i];
        if (c == 0) {
            if (zeros++ == 0) firstZero = i;
            continue;
        }
        if (charclass::is_control_code(static_cast<char>(c))) {
            if (first == std::string_view::npos) first = i;
            ++controls;
        }
    }
    if (controls >= 3 && controls * 100 > n) return first;
    return zeros * 10 > n * 3 ? firstZero : std::string_view::npos;
}

// The reader of the format's row on the decoded text, and the checks of
// its result.
void read_decoded(fileutil::TEXT_SOURCE& source, int code, PatternReadResult& r, errormod::ERROR_TYPE& err,
                  bool equidistant, const std::string& file) {
    if (textutil::trim_right(fileutil::detect_record_type(source)) == "STREAM_CR") {
        // Lines ended by a carriage return alone would read as one line and
        // give a pattern of one point.
        errormod::error_set(err,
                            "The lines of this file end with carriage returns alone; save it with Unix or "
                            "Windows line ends.\nFile: " +
                                file);
        return;
    }
    const PatternFormatInfo* format = pattern_format_info(code);
    if (!format || !format->read) {
        errormod::error_set(err, "Unknown File Type.\nFile: " + file);
        return;
    }
    format->read(source, file, r, equidistant, err);
    if (!err.error && !check_pattern_result(r, file, err)) r.points.clear();
    if (!err.error) warn_lone_count(r, file, err);
    if (!err.error) warn_missing_rows(r, source.text(), file, err);
    r.count_line = nullptr;
}

}  // namespace

void read_observed_pattern(std::string_view name, int code, PatternReadResult& r, errormod::ERROR_TYPE& err,
                           bool equidistant) {
    const float stepIn = r.step;
    r = PatternReadResult{};
    r.step = stepIn;
    errormod::error_clear(err);
    const std::string file(textutil::trim_both(name));
    if (const std::string fault = fileutil::input_file_fault(file, kMaxPatternFileBytes); !fault.empty()) {
        errormod::error_set(err, "Cannot read the file: " + fault);
        return;
    }
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file);
    if (!fileutil::file_ok(fh)) {
        errormod::error_set_whole(
            err, "Cannot open " + file + "\n Message: " + std::string(textutil::trim_both(fileutil::file_message(fh))),
            false);
        return;
    }
    fileutil::TEXT_SOURCE source = fileutil::unit_text_source(fileutil::file_unit(fh), file);
    fileutil::file_close(fh);
    read_observed_pattern(source, code, r, err, equidistant);
}

void read_observed_pattern(fileutil::TEXT_SOURCE& source, int code, PatternReadResult& r, errormod::ERROR_TYPE& err,
                           bool equidistant) {
    const float stepIn = r.step;
    r = PatternReadResult{};
    r.step = stepIn;
    errormod::error_clear(err);
    const std::string file(textutil::trim_both(source.name()));
    // UTF-16 and a UTF-8 byte-order mark are read as the text they hold;
    // bytes that are no text are refused before a reader sees them.
    fileutil::TEXT_SOURCE decoded;
    std::string text;
    const std::string_view raw = source.text();
    long byteShift = 0;  // file offset minus text offset; -1: the text is re-encoded
    if (const std::size_t mark = textutil::utf8_mark_length(raw); mark != 0) {
        decoded = fileutil::TEXT_SOURCE::own(std::string(raw.substr(mark)), source.name());
        byteShift = long(mark);
    } else if (std::size_t shifted = 0; utf16_as_utf8(raw, text, shifted)) {
        if (shifted != std::string_view::npos) {
            errormod::error_set(err, "The file is UTF-16 text, damaged at byte " + std::to_string(shifted + 1) +
                                         ": from there on its characters stand one byte off, as after a byte lost "
                                         "or added\nFile: " +
                                         file);
            return;
        }
        decoded = fileutil::TEXT_SOURCE::own(std::move(text), source.name());
        byteShift = -1;
    } else if (const std::size_t at = binary_byte(raw); at != std::string_view::npos) {
        errormod::error_set(err, "This is not a text file: byte " + std::to_string(at + 1) + " is the control code " +
                                     getnum::byte_code(static_cast<unsigned char>(raw[at])) + ".\nFile: " + file);
        return;
    } else {
        decoded = fileutil::TEXT_SOURCE::borrow(raw, source.name());
    }
    if (decoded.text().empty()) {
        errormod::error_set(err, "The file is empty\nFile: " + file);
        return;
    }
    // The DOS end mark as the file's last byte closes the text; anywhere
    // else it is a byte of a row (textrows::classify_row).
    if (charclass::is_end_mark(decoded.text().back()))
        decoded = fileutil::TEXT_SOURCE::own(std::string(decoded.text().substr(0, decoded.size() - 1)), source.name());
    read_decoded(decoded, code, r, err, equidistant, file);
    // Lines, columns and bytes of a refusal count the text as read, which is
    // not what a byte editor shows of UTF-16.
    if (err.error && byteShift < 0)
        errormod::error_set_whole(err, errormod::error_text(err) + "\nThe file is UTF-16 text.", false, err.code);
}

}  // namespace patternio
