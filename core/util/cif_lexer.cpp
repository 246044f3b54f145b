#include "core/util/cif_lexer.hpp"

#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace cif_lex {

namespace {

// White space of CIF: blank, tab, line ends, and any other control byte
// (a stray form feed or NUL separates tokens rather than joining them).
bool is_space(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
}

bool is_eol(char c) { return c == '\n' || c == '\r'; }

// The text without the no-break spaces (0xA0, or C2 A0 in UTF-8) at its
// end, which word processors leave at a line's end.
std::string_view without_trailing_no_break_spaces(std::string_view t) {
    for (;;) {
        if (t.size() > 1 && static_cast<unsigned char>(t.back()) == 0xA0 &&
            static_cast<unsigned char>(t[t.size() - 2]) == 0xC2)
            t.remove_suffix(2);
        else if (!t.empty() && static_cast<unsigned char>(t.back()) == 0xA0)
            t.remove_suffix(1);
        else
            return t;
    }
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

// Passes over blanks, line ends and comments from `pos`, counting lines;
// on local copies of the lexer's place, as this walk is most of its time.
void skip_blanks_and_comments(std::string_view text, std::size_t& pos, int& line) {
    const std::size_t size = text.size();
    while (pos < size) {
        const char c = text[pos];
        if (c == ' ') {  // the most of them
            ++pos;
        } else if (!is_space(c)) {
            if (c != '#') return;
            while (pos < size && !is_eol(text[pos])) ++pos;
        } else if (c == '\n') {
            ++line;
            ++pos;
        } else if (c == '\r') {
            // CR LF counts once; a lone CR ends a line as well.
            if (pos + 1 < size && text[pos + 1] == '\n') ++pos;
            ++line;
            ++pos;
        } else {
            ++pos;
        }
    }
}

// The kind of a bare token: a data name, a reserved word or a value.
CifTokenKind bare_kind(std::string_view t) {
    if (t[0] == '_') return CifTokenKind::Tag;
    if (iequals_prefix(t, "data_")) return CifTokenKind::BlockHeader;
    if (t.size() == 5 && iequals_prefix(t, "loop_")) return CifTokenKind::Loop;
    if (t.size() == 7 && iequals_prefix(t, "global_")) return CifTokenKind::Global;
    if (iequals_prefix(t, "save_")) return CifTokenKind::Save;
    if (t.size() == 5 && iequals_prefix(t, "stop_")) return CifTokenKind::Stop;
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
}

// Inlined into next() and skip(): a token's place handed back through
// memory costs a walk over the tokens a good part of its time.
[[gnu::always_inline]] inline CifLexer::Span CifLexer::scan() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    const int line_before = line_;
    std::size_t pos = pos_;
    int line = line_;
    skip_blanks_and_comments(text_, pos, line);
    pos_ = pos;
    line_ = line;
    Span s;
    s.line = line;
    s.begin = s.end = pos;
    if (pos >= size) return s;  // the end
    const bool line_start = pos == start_ || is_eol(text[pos - 1]);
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
        while (end < size && !is_space(text[end])) ++end;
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
    if (text) *text = text_.substr(s.begin, s.end - s.begin);
    return s.kind;
}

void CifLexer::scan_text_field(Span& s) {
    s.kind = CifTokenKind::Value;
    s.text_field = true;
    s.begin = ++pos_;  // after the opening semicolon
    for (;;) {
        while (pos_ < text_.size() && !is_eol(text_[pos_])) ++pos_;
        s.end = pos_;
        if (pos_ >= text_.size()) {
            problems_.push_back("line " + std::to_string(s.line) +
                                ": text field not closed before the end of the file");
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
    while (pos_ < text_.size() && !is_eol(text_[pos_])) {
        if (text_[pos_] == quote && (pos_ + 1 >= text_.size() || is_space(text_[pos_ + 1]))) {
            s.end = pos_++;
            return;
        }
        ++pos_;
    }
    // No closing quote on this line: the rest of the line is taken.
    s.end = pos_;
    while (s.end > s.begin && is_space(text_[s.end - 1])) --s.end;
    problems_.push_back("line " + std::to_string(s.line) + ": quoted value not closed: " + std::string(1, quote) +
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

constexpr std::size_t npos = std::string_view::npos;

// A control code that the file's text has no business holding.
bool is_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t' && c != '\n' && c != '\r') || u == 127;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Form feeds and vertical tabs break pages; NULs pad records.
bool is_page_break(char c) { return c == '\f' || c == '\v'; }
bool is_filler(char c) { return c == '\0' || is_page_break(c); }

constexpr std::string_view kBlankOrPageBreak(" \t\r\f\v", 5);
constexpr std::string_view kBlankOrFiller(" \t\r\0\f\v", 6);

// A line of blanks, form feeds and vertical tabs: a blank line.
bool page_break_line(std::string_view line) { return line.find_first_not_of(kBlankOrPageBreak) == npos; }
// A line of padding that holds a NUL: where a row of a loop was.
bool filler_line(std::string_view line) { return line.find_first_not_of(kBlankOrFiller) == npos; }

// Offset in a value of a loop row of a byte of 128 or above that stands
// where a character of a number was: the value is a number but for such
// bytes.  npos when there is none (letters beyond ASCII in a name, a label
// or a word of text, however short).
std::size_t high_byte_in_number(std::string_view value) {
    value = without_trailing_no_break_spaces(value);  // after a whole number they are blanks
    std::size_t first = npos;
    std::string rest;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (static_cast<unsigned char>(value[i]) < 128) rest.push_back(value[i]);
        else if (first == npos) first = i;
    }
    if (first == npos || rest.empty()) return npos;
    double v = 0.0;
    return cif_parse_number(rest, v) ? first : npos;
}

// The damage scan walks the text as the lexer cuts it into tokens and
// knows whether it stands in a loop, where a line of padding stands in
// place of a row.
class DamageScan {
public:
    DamageScan(std::string_view text, CifValueUseRule use) : t_(text), rule_(use) {}
    CifDamage run();

private:
    enum class Word { Value, Tag, Loop, Block, Other };
    enum class Place { Outside, Tags, Rows };

    // Notes a token of the given kind (a data name's text for a tag) and
    // gives, for a value, how it is read.
    CifValueUse word(Word w, std::string_view text = {});
    // How the next value will be read, without taking it.
    CifValueUse next_use() const;
    // Whether a control code in or against a value read so matters: it does
    // for a value read, and for any bare value of a loop that reads a
    // column, which a split would shift.
    bool matters(CifValueUse u, bool bare) const {
        return u != CifValueUse::Unread || (bare && place_ == Place::Rows && loop_read_);
    }
    CifValueUse use_of(std::string_view tag) const { return rule_ ? rule_(tag) : CifValueUse::Number; }
    CifDamage at(std::size_t offset, CifDamage::Kind kind) const { return {offset, kind}; }
    CifDamage tokens(std::string_view line, std::size_t pos, std::size_t from, std::size_t stop, bool line_start);

    std::string_view t_;
    CifValueUseRule rule_;
    Place place_ = Place::Outside;
    std::vector<CifValueUse> columns_;  // of the loop being read
    std::size_t cursor_ = 0;            // values of its rows so far
    bool loop_read_ = false;            // a column of it is read
    CifValueUse pending_ = CifValueUse::Unread;  // the value of the last single data name
    // The last token of the line being scanned: a value and how it is read.
    bool last_value_ = false;
    CifValueUse last_use_ = CifValueUse::Number;
};

CifValueUse DamageScan::word(Word w, std::string_view text) {
    switch (w) {
    case Word::Loop:
        place_ = Place::Tags;
        columns_.clear();
        cursor_ = 0;
        loop_read_ = false;
        pending_ = CifValueUse::Unread;
        break;
    case Word::Tag:
        if (place_ == Place::Rows) place_ = Place::Outside;
        if (place_ == Place::Tags) {
            columns_.push_back(use_of(text));
            loop_read_ = loop_read_ || columns_.back() != CifValueUse::Unread;
        } else {
            pending_ = use_of(text);
        }
        break;
    case Word::Value: {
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

CifValueUse DamageScan::next_use() const {
    if (place_ == Place::Tags || place_ == Place::Rows) {
        if (columns_.empty()) return CifValueUse::Unread;
        return columns_[(place_ == Place::Tags ? 0 : cursor_) % columns_.size()];
    }
    return pending_;
}

// The first damaged byte among the tokens of a line outside text fields,
// from `from` up to `stop` (where the padding of the record begins).  Form
// feeds and vertical tabs separate where a blank or the line's edge stands
// on both sides of them; at the start of a line they break a page before
// anything but a value.
CifDamage DamageScan::tokens(std::string_view line, std::size_t pos, std::size_t from, std::size_t stop,
                             bool line_start) {
    std::size_t page = npos;  // a page break that begins the line
    std::size_t i = from;
    while (i < stop) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (is_page_break(c)) {
            std::size_t j = i;
            while (j < stop && is_page_break(line[j])) ++j;
            const bool edge = i == from && line_start;
            if ((edge || (i > from && is_blank(line[i - 1]))) && (j >= stop || is_blank(line[j]))) {
                i = j;
                continue;
            }
            if (edge) {
                page = i;
                i = j;
                continue;
            }
            // Against a character: the rule of control codes below.
        }
        if (is_control(c)) {
            // Against the token before it or the one after it, or between
            // blanks; only against values that nothing reads is it passed.
            const bool after = i > from && !is_blank(line[i - 1]) && !is_control(line[i - 1]);
            std::size_t j = i;
            while (j < stop && is_control(line[j])) ++j;
            const bool before = j < stop && !is_blank(line[j]);
            bool harmless = after || before;
            if (after) harmless = last_value_ && !matters(last_use_, true);
            if (harmless && before) {
                const std::string_view rest = line.substr(j, stop - j);
                const bool value = rest[0] != '_' && rest[0] != '#' && !iequals_prefix(rest, "loop_") &&
                                   !iequals_prefix(rest, "data_") && !iequals_prefix(rest, "save_") &&
                                   !iequals_prefix(rest, "global_") && !iequals_prefix(rest, "stop_");
                harmless = value && !matters(next_use(), true);
            }
            if (!harmless) return at(pos + i, CifDamage::Kind::Inside);
            i = j;
            continue;
        }
        if (c == '#') return {};  // a comment: it holds no value
        const std::size_t begin = i;
        Word w = Word::Value;
        std::string_view value;
        if (c == '\'' || c == '"') {
            const bool read = matters(next_use(), false);
            std::size_t j = i + 1;
            for (; j < stop; ++j) {
                if (line[j] == c && (j + 1 >= line.size() || is_space(line[j + 1]))) break;
                if (is_control(line[j]) && read) return at(pos + j, CifDamage::Kind::Inside);
            }
            value = line.substr(i + 1, std::min(j, stop) - i - 1);
            i = j + 1;
        } else {
            while (i < stop && !is_space(line[i])) ++i;
            const std::string_view bare = line.substr(begin, i - begin);
            if (bare[0] == '_') w = Word::Tag;
            else if (bare.size() == 5 && iequals_prefix(bare, "loop_")) w = Word::Loop;
            else if (iequals_prefix(bare, "data_")) w = Word::Block;
            else if (iequals_prefix(bare, "save_") || iequals_prefix(bare, "global_") || iequals_prefix(bare, "stop_"))
                w = Word::Other;
            else value = bare;
        }
        const bool rows = place_ == Place::Rows || (place_ == Place::Tags && w == Word::Value);
        const CifValueUse u = word(w, w == Word::Tag ? line.substr(begin, i - begin) : std::string_view());
        last_value_ = w == Word::Value;
        last_use_ = u;
        if (w == Word::Value && page != npos) return at(pos + page, CifDamage::Kind::Inside);
        page = npos;
        if (w == Word::Value && rows && u == CifValueUse::Number)
            if (const std::size_t k = high_byte_in_number(value); k != npos)
                return at(pos + static_cast<std::size_t>(value.data() - line.data()) + k, CifDamage::Kind::RowValue);
    }
    return {};
}

CifDamage DamageScan::run() {
    // The DOS end mark, and what follows it, at the end of the file: the
    // last byte, or one that ends a line or follows a blank (against a
    // value, with a line end after it, it stands where a digit was).
    std::size_t end = t_.size();
    for (std::size_t k = t_.size(); k > 0; --k) {
        const char c = t_[k - 1];
        if (c == 0x1A) end = k - 1;
        else if (!is_blank(c) && !is_eol(c) && c != '\0') break;
    }
    if (end + 1 < t_.size() && end > 0 && !is_space(t_[end - 1])) end = t_.size();
    // One with a line end after it ends a line of its own, in a loop a row.
    const std::size_t row_mark = t_.find_first_of("\r\n", end) == npos ? npos : end;
    // Padding after the last line end pads the file (a row replaced by
    // padding keeps its line end).
    const std::size_t last_eol = t_.substr(0, end).find_last_of("\r\n");
    const std::size_t tail = last_eol == npos ? 0 : last_eol + 1;
    bool in_field = false;
    bool field_read = true;  // the text field holds a value that is read
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t eol = pos;
        while (eol < end && !is_eol(t_[eol])) ++eol;
        const std::string_view line = t_.substr(pos, eol - pos);
        const std::size_t mark = pos == 0 ? textutil::utf8_mark_length(line) : 0;
        std::size_t from = mark;
        const bool delimiter = line.size() > mark && line[mark] == ';';
        last_value_ = false;
        if (delimiter) {
            in_field = !in_field;  // the rest of a closing line is read on as tokens
            from = mark + 1;
            if (in_field) field_read = word(Word::Value) != CifValueUse::Unread;
        }
        const std::size_t line_pos = pos;
        pos = eol + (eol + 1 < end && t_[eol] == '\r' && t_[eol + 1] == '\n' ? 2 : 1);
        // A line of blanks and page breaks is a blank line.  A line of
        // padding holds nothing outside a loop, in a text field and at the
        // end of the file; in a loop it stands where a row (or a data name)
        // was.
        const std::string_view body = line.substr(mark);
        if (page_break_line(body)) continue;
        if (filler_line(body)) {
            if (in_field || place_ == Place::Outside || line_pos >= tail) continue;
            if (place_ == Place::Rows && !loop_read_) continue;  // a row nothing reads
            return at(line_pos + line.find_first_not_of(kBlankOrPageBreak, mark),
                      place_ == Place::Rows ? CifDamage::Kind::LostRow : CifDamage::Kind::LostName);
        }
        // NULs (form feeds, vertical tabs) after the last blank pad the
        // record; one right after a character of the line stands where a
        // character of it may have been.
        std::size_t stop = line.size();
        std::size_t k = stop;
        while (k > 0 && (is_blank(line[k - 1]) || is_filler(line[k - 1]))) --k;
        while (k < line.size() && is_blank(line[k])) ++k;
        if (k < line.size() && k > 0 && is_blank(line[k - 1])) stop = k;
        if (!in_field) {
            if (const CifDamage d = tokens(line, line_pos, from, stop, !delimiter); d) return d;
            continue;
        }
        // A page break that begins a line of a text field.
        while (!delimiter && from < stop && is_page_break(line[from])) ++from;
        if (!field_read) continue;
        for (std::size_t i = from; i < stop; ++i)
            if (is_control(line[i])) return at(line_pos + i, CifDamage::Kind::Inside);
    }
    if (place_ == Place::Outside || row_mark == npos) return {};
    return at(row_mark, CifDamage::Kind::Inside);
}

}  // namespace

CifDamage cif_find_damage(std::string_view t, CifValueUseRule use) { return DamageScan(t, use).run(); }

std::string cif_damage_text(std::string_view t, const CifDamage& damage) {
    const std::size_t at = damage.at;
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) {
            ++line;
            line_start = i + 1;
        }
    }
    const std::string code = getnum::byte_code(static_cast<unsigned char>(t[at]));
    const std::string where = "line " + std::to_string(line) + " (column " + std::to_string(at - line_start + 1) + ")";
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
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { norm.push_back(s[i++]); ++digits; }
    if (i < s.size() && s[i] == '.') {
        norm.push_back(s[i++]);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { norm.push_back(s[i++]); ++digits; }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
        std::size_t ed = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') { exp.push_back(s[j++]); ++ed; }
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
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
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
        while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k;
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
