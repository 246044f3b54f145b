#include "core/cif/cif_lexer.hpp"

#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace cif_lex {

namespace {

using charclass::is_digit;
using charclass::is_end_mark;
using charclass::is_filler;
using charclass::is_high;
using charclass::is_line_control;
using charclass::is_line_end;
using charclass::is_no_break_space;
using charclass::is_pad;
using charclass::is_page_break;
using charclass::is_token_break;
using charclass::is_word_blank;
using charclass::kWordBreaks;

constexpr std::size_t npos = std::string_view::npos;

// A line of blanks, form feeds and vertical tabs: a blank line.
bool page_break_line(std::string_view line) { return line.find_first_not_of(kWordBreaks) == npos; }
// A line of padding that holds a NUL: where a row of a loop was.
bool filler_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return is_word_blank(c) || is_filler(c); });
}

// Where the padding of the line [ls, le) begins: NULs, form feeds and
// vertical tabs after its last blank pad the record; one right after a
// character of the line stands where a character of it may have been.
std::size_t padding_start(std::string_view t, std::size_t ls, std::size_t le) {
    std::size_t k = le;
    while (k > ls && (is_word_blank(t[k - 1]) || is_filler(t[k - 1]))) --k;
    while (k < le && is_word_blank(t[k])) ++k;
    return k < le && k > ls && is_word_blank(t[k - 1]) ? k : le;
}

// The text without the no-break spaces (0xA0, or C2 A0 in UTF-8) at its
// end, which word processors leave at a line's end.
std::string_view without_trailing_no_break_spaces(std::string_view t) {
    for (;;) {
        if (t.size() > 1 && is_no_break_space(t.back()) && t[t.size() - 2] == charclass::kNoBreakSpaceLead)
            t.remove_suffix(2);
        else if (!t.empty() && is_no_break_space(t.back()))
            t.remove_suffix(1);
        else
            return t;
    }
}

// Passes over blanks, line ends and comments from `pos`, counting lines;
// on local copies of the lexer's place, as this walk is most of its time.
void skip_blanks_and_comments(std::string_view text, std::size_t& pos, int& line) {
    const std::size_t size = text.size();
    while (pos < size) {
        const char c = text[pos];
        if (c == ' ') {  // the most of them
            ++pos;
        } else if (!is_token_break(c)) {
            if (c != '#') return;
            while (pos < size && !is_line_end(text[pos])) ++pos;
        } else if (c == '\n') {
            ++line;
            ++pos;
        } else if (c == '\r') {
            // CR LF counts once; a lone CR ends a line as well.
            if (pos + 1 < size && text[pos + 1] == '\n') ++pos;
            ++line;
            ++pos;
        } else if (c == '\t') {
            ++pos;
        } else {
            return;  // a control code: the lexer weighs it
        }
    }
}

// The kind of a bare token: a data name, a reserved word or a value.
CifTokenKind bare_kind(std::string_view t) {
    if (t[0] == '_') return CifTokenKind::Tag;
    if (textutil::starts_with_ignore_case(t, "data_")) return CifTokenKind::BlockHeader;
    if (t.size() == 5 && textutil::starts_with_ignore_case(t, "loop_")) return CifTokenKind::Loop;
    if (t.size() == 7 && textutil::starts_with_ignore_case(t, "global_")) return CifTokenKind::Global;
    if (textutil::starts_with_ignore_case(t, "save_")) return CifTokenKind::Save;
    if (t.size() == 5 && textutil::starts_with_ignore_case(t, "stop_")) return CifTokenKind::Stop;
    return CifTokenKind::Value;
}

}  // namespace

bool cif_is_null(const CifToken& tok) {
    return tok.kind == CifTokenKind::Value && !tok.quoted && !tok.text_field &&
           (tok.text == "?" || tok.text == ".");
}

CifLexer::CifLexer(std::string text, std::string source)
    : CifLexer(fileutil::TEXT_SOURCE::own(std::move(text), std::move(source))) {}

CifLexer::CifLexer(fileutil::TEXT_SOURCE text) : input_(std::move(text)), source_(input_.name()) {
    text_ = input_.text();
    start_ = pos_ = textutil::utf8_mark_length(text_);
    // The DOS end mark, and what follows it, at the end of the file: the
    // last byte, or one that ends a line or follows a blank (against a
    // value, with a line end after it, it stands where a digit was).
    const std::string_view t = text_;
    end_ = t.size();
    for (std::size_t k = t.size(); k > 0; --k) {
        const char c = t[k - 1];
        if (is_end_mark(c)) end_ = k - 1;
        else if (!is_word_blank(c) && !is_line_end(c) && !is_pad(c)) break;
    }
    if (end_ + 1 < t.size() && end_ > 0 && !is_token_break(t[end_ - 1])) end_ = t.size();
    // One with a line end after it ends a line of its own, in a loop a row.
    end_mark_row_ = t.find_first_of("\r\n", end_) == npos ? npos : end_;
    // Padding after the last line end pads the file (a row replaced by
    // padding keeps its line end).
    const std::size_t last_eol = t.substr(0, end_).find_last_of("\r\n");
    tail_ = last_eol == npos ? 0 : last_eol + 1;
}

const CifLexer::Line& CifLexer::line_of(std::size_t p) {
    if (p >= cached_line_.begin && p < cached_line_.end) return cached_line_;
    std::size_t ls = p;
    while (ls > 0 && !is_line_end(text_[ls - 1])) --ls;
    std::size_t le = p;
    while (le < end_ && !is_line_end(text_[le])) ++le;
    cached_line_ = {ls, le, padding_start(text_, ls, le)};
    return cached_line_;
}

std::size_t CifLexer::note_control(std::size_t p) {
    const std::string_view t = text_;
    if (p >= end_) return p + 1;  // the DOS end mark and what follows it
    const Line& L = line_of(p);
    const std::size_t ls = L.begin, le = L.end, stop = L.stop;
    const std::size_t body = ls == 0 ? start_ : ls;
    const std::string_view line = t.substr(body, le - body);
    // A line of blanks and page breaks is a blank line.  A line of padding
    // holds nothing outside a loop and at the end of the file; in a loop it
    // stands where a row (or a data name) was.
    if (page_break_line(line)) return le;
    if (filler_line(line)) {
        if (ls < tail_)
            gap_.push_back(
                {GapByte::Kind::FillerLine, body + line.find_first_not_of(kWordBreaks), false, false, false});
        return le;
    }
    if (p >= stop) return le;
    // The rest of a line that closes a text field is read on as tokens.
    const bool delimiter = !line.empty() && line[0] == ';';
    const std::size_t from = delimiter ? body + 1 : body;
    std::size_t j = p;
    if (is_page_break(t[p])) {
        // Page breaks separate where a blank or the line's edge stands on
        // both sides of them; at the start of a line they break a page
        // before anything but a value.
        while (j < stop && is_page_break(t[j])) ++j;
        const bool edge = p == from && !delimiter;
        if ((edge || (p > from && is_word_blank(t[p - 1]))) && (j >= stop || is_word_blank(t[j]))) return j;
        if (edge) {
            gap_.push_back({GapByte::Kind::PageEdge, p, false, true, t[j] == '#'});
            return j;
        }
    }
    j = p;
    while (j < stop && is_line_control(t[j])) ++j;
    const bool after = p > from && !is_word_blank(t[p - 1]) && !is_line_control(t[p - 1]);
    const bool before = j < stop && !is_word_blank(t[j]);
    gap_.push_back({GapByte::Kind::Touch, p, after, before, before && t[j] == '#'});
    return j;
}

std::size_t CifLexer::field_line_damage(std::size_t ls, std::size_t from, std::size_t le, bool opening) const {
    const std::string_view t = text_;
    if (le > end_) le = std::max(end_, ls);
    if (!opening) {
        const std::string_view line = t.substr(ls, le - ls);
        if (page_break_line(line) || filler_line(line)) return npos;
    }
    const std::size_t stop = padding_start(t, ls, le);
    std::size_t f = from;
    // A page break that begins a line of a text field.
    if (!opening)
        while (f < stop && is_page_break(t[f])) ++f;
    for (std::size_t i = f; i < stop; ++i)
        if (is_line_control(t[i])) return i;
    return npos;
}

// Inlined into next() and skip(): a token's place handed back through
// memory costs a walk over the tokens a good part of its time.
[[gnu::always_inline]] inline CifLexer::Span CifLexer::scan() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    const int line_before = line_;
    std::size_t pos = pos_;
    int line = line_;
    if (!gap_.empty()) gap_.clear();
    inner_ = npos;
    skip_blanks_and_comments(text_, pos, line);
    while (pos < size && is_line_control(text[pos])) [[unlikely]] {
        pos = note_control(pos);
        skip_blanks_and_comments(text_, pos, line);
    }
    pos_ = pos;
    line_ = line;
    Span s;
    s.line = line;
    s.begin = s.end = pos;
    if (pos >= size) return s;  // the end
    const bool line_start = pos == start_ || is_line_end(text[pos - 1]);
    s.first_on_line = line_start || line != line_before;
    const char c = text[pos];
    if (c == ';' && line_start) {
        scan_text_field(s);
    } else if (c == '\'' || c == '"') {
        scan_quoted(c, s);
    } else {
        // A bare token, the most of them: scanned here, its kind told by
        // its first letter before any word is compared.
        std::size_t end = pos + 1;
        while (end < size && !is_token_break(text[end])) ++end;
        pos_ = s.end = end;
        s.kind = CifTokenKind::Value;
        switch (c) {
        case '_': case 'd': case 'D': case 'l': case 'L': case 'g': case 'G': case 's': case 'S':
            s.kind = bare_kind(text_.substr(pos, end - pos));
            break;
        default: break;
        }
    }
    return s;
}

void CifLexer::push_back(CifToken tok) { pushed_.push_back(std::move(tok)); }

CifToken CifLexer::next() {
    if (!pushed_.empty()) {
        CifToken t = std::move(pushed_.back());
        pushed_.pop_back();
        return t;
    }
    const Span s = scan();
    last_quoted_ = s.quoted;
    last_text_field_ = s.text_field;
    CifToken tok;
    tok.kind = s.kind;
    tok.line = s.line;
    tok.quoted = s.quoted;
    tok.text_field = s.text_field;
    tok.first_on_line = s.first_on_line;
    const std::string_view raw = text_.substr(s.begin, s.end - s.begin);
    if (!s.text_field) {
        tok.text.assign(raw);
        return tok;
    }
    // The lines of a text field joined by line feeds, whatever their ends.
    tok.text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') tok.text.push_back(raw[i]);
        else if (i + 1 >= raw.size() || raw[i + 1] != '\n') tok.text.push_back('\n');
    }
    return tok;
}

CifTokenKind CifLexer::skip(std::string_view* text) {
    if (!pushed_.empty()) {
        skipped_ = std::move(pushed_.back());
        pushed_.pop_back();
        if (text) *text = skipped_.text;
        return skipped_.kind;
    }
    const Span s = scan();
    last_quoted_ = s.quoted;
    last_text_field_ = s.text_field;
    if (text) *text = text_.substr(s.begin, s.end - s.begin);
    return s.kind;
}

void CifLexer::scan_text_field(Span& s) {
    s.kind = CifTokenKind::Value;
    s.text_field = true;
    const std::size_t opening = pos_;
    s.begin = ++pos_;  // after the opening semicolon
    for (std::size_t ls = opening;; ls = pos_) {
        const std::size_t from = pos_;
        bool control = false;
        for (; pos_ < text_.size() && !is_line_end(text_[pos_]); ++pos_) control = control || is_line_control(text_[pos_]);
        if (control && inner_ == npos) inner_ = field_line_damage(ls, from, pos_, ls == opening);
        s.end = pos_;
        if (pos_ >= text_.size()) {
            problems_.push_back(textutil::line_ref(s.line) + ": text field not closed before the end of the file");
            return;
        }
        // End of this line.
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
        if (pos_ < text_.size() && text_[pos_] == ';') {
            ++pos_;  // the closing semicolon; the rest of its line is read on
            return;
        }
    }
}

void CifLexer::scan_quoted(char quote, Span& s) {
    s.kind = CifTokenKind::Value;
    s.quoted = true;
    s.begin = ++pos_;
    std::size_t control = npos;  // the first control code inside it
    const auto weigh = [&] {
        if (control != npos && control < end_ && control < line_of(control).stop) inner_ = control;
    };
    while (pos_ < text_.size() && !is_line_end(text_[pos_])) {
        if (text_[pos_] == quote && (pos_ + 1 >= text_.size() || is_token_break(text_[pos_ + 1]))) {
            s.end = pos_++;
            weigh();
            return;
        }
        if (control == npos && is_line_control(text_[pos_])) control = pos_;
        ++pos_;
    }
    weigh();
    // No closing quote on this line: the rest of the line is taken.
    s.end = pos_;
    while (s.end > s.begin && is_token_break(text_[s.end - 1])) --s.end;
    problems_.push_back(textutil::line_ref(s.line) + ": quoted value not closed: " + std::string(1, quote) +
                        std::string(text_.substr(s.begin, s.end - s.begin)));
}

bool cif_read_file_text(const std::string& file_name, std::string& text, std::string& message) {
    if (std::string fault = fileutil::input_file_fault(file_name, kMaxCifFileBytes); !fault.empty()) {
        message = std::move(fault);
        return false;
    }
    errno = 0;
    std::FILE* in = std::fopen(file_name.c_str(), "rb");
    if (!in) {
        message = errno ? std::strerror(errno) : "cannot open the file";
        return false;
    }
    // Read in large pieces straight into the text (a stream copy through
    // the buffers of two streams costs as much as lexing a small file);
    // the file's size is only a first guess, the end of the file decides.
    text.clear();
    std::size_t size = 0;
    std::size_t room = 64 * 1024;
    if (std::fseek(in, 0, SEEK_END) == 0)
        if (const long end = std::ftell(in); end > 0) room = static_cast<std::size_t>(end) + 1;
    std::rewind(in);
    for (;;) {
        text.resize(size + room);
        const std::size_t got = std::fread(text.data() + size, 1, room, in);
        size += got;
        if (got < room) break;
        room = size;  // more than the size said: grow by doubling
    }
    text.resize(size);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        text.clear();
        message = "read error";
        return false;
    }
    return true;
}

namespace {

// Offset in a value of a loop row of a byte of 128 or above that stands
// where a character of a number was: the value is a number but for such
// bytes.  npos when there is none (letters beyond ASCII in a name, a label
// or a word of text, however short).
std::size_t high_byte_in_number(std::string_view value) {
    value = without_trailing_no_break_spaces(value);  // after a whole number they are blanks
    std::size_t first = npos;
    std::string rest;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!is_high(value[i])) rest.push_back(value[i]);
        else if (first == npos) first = i;
    }
    if (first == npos || rest.empty()) return npos;
    double v = 0.0;
    return cif_parse_number(rest, v) ? first : npos;
}

// Where the lexer's walk stands in the grammar of blocks: outside loops,
// among the data names of a loop or in its rows, and how the values there
// are read.
class DamagePlace {
public:
    explicit DamagePlace(CifValueUseRule use) : rule_(use) {}
    enum class Place { Outside, Tags, Rows };

    // Notes a token (a data name's text for a tag) and gives, for a value,
    // how it is read.
    CifValueUse token(CifTokenKind kind, std::string_view text);
    // How the next value will be read, without taking it.
    CifValueUse next_use() const;
    // Whether a control code in or against a value read so matters: it does
    // for a value read, and for any bare value of a loop that reads a
    // column, which a split would shift.
    bool matters(CifValueUse u, bool bare) const {
        return u != CifValueUse::Unread || (bare && place_ == Place::Rows && loop_read_);
    }
    Place place() const { return place_; }
    bool loop_read() const { return loop_read_; }

private:
    CifValueUse use_of(std::string_view tag) const { return rule_ ? rule_(tag) : CifValueUse::Number; }

    CifValueUseRule rule_;
    Place place_ = Place::Outside;
    std::vector<CifValueUse> columns_;  // of the loop being read
    std::size_t cursor_ = 0;            // values of its rows so far
    bool loop_read_ = false;            // a column of it is read
    CifValueUse pending_ = CifValueUse::Unread;  // the value of the last single data name
};

CifValueUse DamagePlace::token(CifTokenKind kind, std::string_view text) {
    switch (kind) {
    case CifTokenKind::Loop:
        place_ = Place::Tags;
        columns_.clear();
        cursor_ = 0;
        loop_read_ = false;
        pending_ = CifValueUse::Unread;
        break;
    case CifTokenKind::Tag:
        if (place_ == Place::Rows) place_ = Place::Outside;
        if (place_ == Place::Tags) {
            columns_.push_back(use_of(text));
            loop_read_ = loop_read_ || columns_.back() != CifValueUse::Unread;
        } else {
            pending_ = use_of(text);
        }
        break;
    case CifTokenKind::Value: {
        if (place_ == Place::Tags) place_ = Place::Rows;
        if (place_ == Place::Rows) return columns_.empty() ? CifValueUse::Unread : columns_[cursor_++ % columns_.size()];
        const CifValueUse u = pending_;
        pending_ = CifValueUse::Unread;  // a second value is read by no one
        return u;
    }
    default:
        place_ = Place::Outside;
        pending_ = CifValueUse::Unread;
        break;
    }
    return CifValueUse::Unread;
}

CifValueUse DamagePlace::next_use() const {
    if (place_ == Place::Tags || place_ == Place::Rows) {
        if (columns_.empty()) return CifValueUse::Unread;
        return columns_[(place_ == Place::Tags ? 0 : cursor_) % columns_.size()];
    }
    return pending_;
}

}  // namespace

// The lexer's walk over the tokens, with the control codes it noted in and
// between them weighed by what they stand against.
CifDamage cif_find_damage(std::string_view t, CifValueUseRule use) {
    using Kind = CifDamage::Kind;
    using Gap = CifLexer::GapByte;
    CifLexer lexer(fileutil::TEXT_SOURCE::borrow(t));
    DamagePlace place(use);
    bool last_value = false;  // the token before is a value, read as last_use
    CifValueUse last_use = CifValueUse::Unread;
    for (;;) {
        std::string_view text;
        const CifTokenKind kind = lexer.skip(&text);
        // Page breaks that begin the line of the token count against it
        // once the codes between them and the token are weighed.
        for (const Gap& g : lexer.gap()) {
            switch (g.kind) {
            case Gap::Kind::FillerLine:
                if (place.place() == DamagePlace::Place::Tags) return {g.at, Kind::LostName};
                if (place.place() == DamagePlace::Place::Rows && place.loop_read()) return {g.at, Kind::LostRow};
                break;
            case Gap::Kind::PageEdge: break;
            case Gap::Kind::Touch: {
                // Only against values that nothing reads is it passed.
                bool harmless = g.after || g.before;
                if (g.after) harmless = last_value && !place.matters(last_use, true);
                if (harmless && g.before)
                    harmless = !g.comment && kind == CifTokenKind::Value && !place.matters(place.next_use(), true);
                if (!harmless) return {g.at, Kind::Inside};
                break;
            }
            }
        }
        for (const Gap& g : lexer.gap())
            if (g.kind == Gap::Kind::PageEdge && !g.comment && kind == CifTokenKind::Value) return {g.at, Kind::Inside};
        if (kind == CifTokenKind::End) {
            if (place.place() == DamagePlace::Place::Outside || lexer.end_mark_row() == npos) return {};
            return {lexer.end_mark_row(), Kind::Inside};
        }
        const bool field = lexer.last_text_field();
        const bool rows = place.place() == DamagePlace::Place::Rows ||
                          (place.place() == DamagePlace::Place::Tags && kind == CifTokenKind::Value);
        const bool read = kind == CifTokenKind::Value && place.matters(place.next_use(), false);
        if (lexer.inner_damage() != npos && read) return {lexer.inner_damage(), Kind::Inside};
        const CifValueUse u = place.token(kind, text);
        last_value = kind == CifTokenKind::Value;
        last_use = u;
        if (last_value && rows && !field && u == CifValueUse::Number)
            if (const std::size_t k = high_byte_in_number(text); k != npos) return {lexer.offset_of(text) + k, Kind::RowValue};
    }
}

std::string cif_damage_text(std::string_view t, const CifDamage& damage) {
    const std::size_t at = damage.at;
    int line = 1;
    // Columns count the bytes of a line from its first; a byte-order mark
    // before the first line is no part of it.
    const std::size_t mark = textutil::utf8_mark_length(t);
    std::size_t line_start = at >= mark ? mark : 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) {
            ++line;
            line_start = i + 1;
        }
    }
    const std::string code = getnum::byte_code(static_cast<unsigned char>(t[at]));
    const std::string where = textutil::line_column_ref(line, static_cast<long long>(at - line_start + 1));
    switch (damage.kind) {
    case CifDamage::Kind::RowValue: return "the byte " + code + " stands in a value of a loop row, " + where;
    case CifDamage::Kind::LostRow:
        return "the control code " + code + " fills " + where + " where a row of a loop stands";
    case CifDamage::Kind::LostName:
        return "the control code " + code + " fills " + where + " among the data names of a loop";
    case CifDamage::Kind::Inside: break;
    }
    return "the control code " + code + " stands inside " + where;
}

namespace {

// Digits with an optional point and exponent; returns the length read, 0 when
// no digit was found.
std::size_t scan_real(std::string_view s, double& value) {
    std::size_t i = 0;
    std::string norm;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm.push_back(s[i++]);
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) { norm.push_back(s[i++]); ++digits; }
    if (i < s.size() && s[i] == '.') {
        norm.push_back(s[i++]);
        while (i < s.size() && is_digit(s[i])) { norm.push_back(s[i++]); ++digits; }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
        std::size_t ed = 0;
        while (j < s.size() && is_digit(s[j])) { exp.push_back(s[j++]); ++ed; }
        if (ed > 0) {
            norm += exp;
            i = j;
        }
    }
    const char* first = norm.data();
    if (*first == '+') ++first;
    auto res = std::from_chars(first, norm.data() + norm.size(), value);
    if (res.ec != std::errc()) return 0;
    return i;
}

}  // namespace

bool cif_parse_number(std::string_view text, double& value) {
    // Trimmed by class, not by a set of textutil: whatever parts the
    // tokens of a CIF (every control code, DEL among them) goes.
    while (!text.empty() && is_token_break(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_token_break(text.back())) text.remove_suffix(1);
    text = without_trailing_no_break_spaces(text);
    double v = 0.0;
    std::size_t n = scan_real(text, v);
    if (n == 0) return false;
    std::string_view rest = text.substr(n);
    if (rest.empty()) {
        value = v;
        return true;
    }
    if (rest.front() == '(') {
        // Standard uncertainty: digits in parentheses, nothing after them.
        std::size_t k = 1;
        while (k < rest.size() && is_digit(rest[k])) ++k;
        if (k > 1 && k + 1 == rest.size() && rest[k] == ')') {
            value = v;
            return true;
        }
        return false;
    }
    if (rest.front() == '/') {
        double d = 0.0;
        std::string_view den = rest.substr(1);
        std::size_t m = scan_real(den, d);
        if (m == den.size() && m > 0 && d != 0.0) {
            value = v / d;
            return true;
        }
    }
    return false;
}

}  // namespace cif_lex
