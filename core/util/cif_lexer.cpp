#include "core/util/cif_lexer.hpp"

#include "core/util/fileutil.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace cif_lex {

namespace {

// White space of CIF: blank, tab, line ends, and any other control byte
// (a stray form feed or NUL separates tokens rather than joining them).
bool is_space(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
}

bool is_eol(char c) { return c == '\n' || c == '\r'; }

bool iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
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
    if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

bool CifLexer::at_line_start() const { return pos_ == 0 || is_eol(text_[pos_ - 1]) || (pos_ == 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0); }

void CifLexer::skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == '\r') {
            // CR LF counts once; a lone CR ends a line as well.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
            ++line_;
            ++pos_;
        } else if (is_space(c)) {
            ++pos_;
        } else if (c == '#') {
            while (pos_ < text_.size() && !is_eol(text_[pos_])) ++pos_;
        } else {
            return;
        }
    }
}

void CifLexer::push_back(CifToken tok) { pushed_.push_back(std::move(tok)); }

CifToken CifLexer::next() {
    if (!pushed_.empty()) {
        CifToken t = std::move(pushed_.back());
        pushed_.pop_back();
        return t;
    }
    const int line_before = line_;
    skip_blanks_and_comments();
    CifToken tok;
    tok.line = line_;
    if (pos_ >= text_.size()) {
        tok.kind = CifTokenKind::End;
        return tok;
    }
    const bool line_start = at_line_start();
    const char c = text_[pos_];
    if (c == ';' && line_start) {
        tok = read_text_field();
    } else if (c == '\'' || c == '"') {
        tok = read_quoted(c);
    } else {
        tok = read_bare();
    }
    tok.first_on_line = line_start || tok.line != line_before;
    return tok;
}

CifToken CifLexer::read_text_field() {
    CifToken tok;
    tok.kind = CifTokenKind::Value;
    tok.text_field = true;
    tok.line = line_;
    ++pos_;  // the opening semicolon
    std::string content;
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_eol(text_[pos_])) ++pos_;
        content.append(text_, start, pos_ - start);
        if (pos_ >= text_.size()) {
            problems_.push_back("line " + std::to_string(tok.line) +
                                ": text field not closed before the end of the file");
            break;
        }
        // End of this line.
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
        if (pos_ < text_.size() && text_[pos_] == ';') {
            ++pos_;  // the closing semicolon; the rest of its line is read on
            break;
        }
        content.push_back('\n');
    }
    tok.text = std::move(content);
    return tok;
}

CifToken CifLexer::read_quoted(char quote) {
    CifToken tok;
    tok.kind = CifTokenKind::Value;
    tok.quoted = true;
    tok.line = line_;
    const std::size_t start = ++pos_;
    while (pos_ < text_.size() && !is_eol(text_[pos_])) {
        if (text_[pos_] == quote &&
            (pos_ + 1 >= text_.size() || is_space(text_[pos_ + 1]))) {
            tok.text.assign(text_, start, pos_ - start);
            ++pos_;
            return tok;
        }
        ++pos_;
    }
    // No closing quote on this line: the rest of the line is taken.
    tok.text.assign(text_, start, pos_ - start);
    while (!tok.text.empty() && is_space(tok.text.back())) tok.text.pop_back();
    problems_.push_back("line " + std::to_string(tok.line) + ": quoted value not closed: " +
                        std::string(1, quote) + tok.text);
    return tok;
}

CifToken CifLexer::read_bare() {
    CifToken tok;
    tok.line = line_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    tok.text.assign(text_, start, pos_ - start);
    const std::string_view t = tok.text;
    if (t[0] == '_') {
        tok.kind = CifTokenKind::Tag;
    } else if (iequals_prefix(t, "data_")) {
        tok.kind = CifTokenKind::BlockHeader;
    } else if (t.size() == 5 && iequals_prefix(t, "loop_")) {
        tok.kind = CifTokenKind::Loop;
    } else if (t.size() == 7 && iequals_prefix(t, "global_")) {
        tok.kind = CifTokenKind::Global;
    } else if (iequals_prefix(t, "save_")) {
        tok.kind = CifTokenKind::Save;
    } else if (t.size() == 5 && iequals_prefix(t, "stop_")) {
        tok.kind = CifTokenKind::Stop;
    } else {
        tok.kind = CifTokenKind::Value;
    }
    return tok;
}

bool cif_read_file_text(const std::string& file_name, std::string& text, std::string& message) {
    if (std::string fault = fileutil::input_file_fault(file_name, kMaxCifFileBytes); !fault.empty()) {
        message = std::move(fault);
        return false;
    }
    errno = 0;
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        message = errno ? std::strerror(errno) : "cannot open the file";
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        message = "read error";
        return false;
    }
    text = std::move(buf).str();
    return true;
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A control code that the file's text has no business holding.
bool is_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t' && c != '\n' && c != '\r') || u == 127;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first stray control code of one line (without its line end), npos
// when there is none.  `from` is where the line's own text begins (after a
// semicolon that opens or closes a text field); `field`: the line is text
// of a text field, where "#" and quotes are plain characters.
std::size_t stray_in_line(std::string_view line, std::size_t from, bool field) {
    if (line.find_first_not_of(std::string_view(" \t\0\f\v", 5)) == npos) return npos;
    // NULs (form feeds, vertical tabs) after the last blank pad the record;
    // one right after a character of the line stands where a character of
    // it may have been.
    const auto filler = [](char c) { return c == '\0' || c == '\f' || c == '\v'; };
    std::size_t stop = line.size();
    std::size_t k = stop;
    while (k > 0 && (is_blank(line[k - 1]) || filler(line[k - 1]))) --k;
    while (k < line.size() && is_blank(line[k])) ++k;
    if (k < line.size() && k > 0 && is_blank(line[k - 1])) stop = k;
    if (field) {
        for (std::size_t i = from; i < stop; ++i)
            if (is_control(line[i])) return i;
        return npos;
    }
    // The tokens as the lexer cuts them, to find where a comment begins.
    std::size_t i = from;
    while (i < stop) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
        } else if (is_control(c)) {
            return i;
        } else if (c == '#') {
            return npos;  // a comment: it holds no value
        } else if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            for (; j < stop; ++j) {
                if (line[j] == c && (j + 1 >= line.size() || is_space(line[j + 1]))) break;
                if (is_control(line[j])) return j;
            }
            i = j + 1;
        } else {
            while (i < stop && !is_space(line[i])) ++i;
        }
    }
    return npos;
}

}  // namespace

std::size_t cif_stray_control(std::string_view t) {
    // The DOS end mark, and what follows it, at the end of the file.
    std::size_t end = t.size();
    for (std::size_t k = t.size(); k > 0; --k) {
        const char c = t[k - 1];
        if (c == 0x1A) end = k - 1;
        else if (!is_blank(c) && !is_eol(c) && c != '\0') break;
    }
    bool in_field = false;
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t eol = pos;
        while (eol < end && !is_eol(t[eol])) ++eol;
        const std::string_view line = t.substr(pos, eol - pos);
        const std::size_t bom = pos == 0 && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        std::size_t from = bom;
        if (line.size() > bom && line[bom] == ';') {
            in_field = !in_field;  // the rest of a closing line is read on as tokens
            from = bom + 1;
        }
        if (const std::size_t at = stray_in_line(line, from, in_field); at != npos) return pos + at;
        pos = eol + (eol + 1 < end && t[eol] == '\r' && t[eol + 1] == '\n' ? 2 : 1);
    }
    return npos;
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
