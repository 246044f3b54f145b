// Tokenizer of the Crystallographic Information File, CIF 1.1 syntax.
//
// The lexer turns the text of a CIF file into the tokens of the CIF 1.1
// grammar: data block headings, `loop_`, data names, values (bare, quoted or
// semicolon text fields) and the reserved words `global_`, `save_`, `stop_`.
// Lines are read whole whatever their length.
//
// CIF 1.1 rules followed here:
// - a quoted value begins with an apostrophe or a double quote at the start
//   of a token and ends at the same quote followed by white space or the end
//   of the line, so 'O'Brien, J.' and "x, y, z" are single values;
// - a semicolon in column 1 opens a text field that runs to the next line
//   beginning with a semicolon; the field is one value;
// - `#` begins a comment only at the start of a token; `loop_`, `data_` and
//   the other reserved words are recognised only as whole bare tokens, in
//   any case.
// Not supported: the CIF 2.0 triple quotes, lists and tables.
//
// Bytes outside printable ASCII: tabs and other control characters separate
// tokens like blanks; bytes of 128 and above (Latin-1 or UTF-8 letters in
// labels and names) are ordinary characters; a UTF-8 byte-order mark at the
// start of the file is skipped.  The walk weighs every control code it
// meets (see cif_find_damage): one that may stand where a character of a
// token was is noted with the token (gap(), inner_damage()).  A reader that
// must not take a damaged file for a sound one (a NUL inside a number splits
// it in two, a line of NULs in place of a loop row drops that row) tests the
// text with cif_find_damage first.
//
// Line numbers reported by the lexer are 1-based, as in the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/text_source.hpp"

namespace cif_lex {

enum class CifTokenKind {
    End,          // end of the text
    BlockHeader,  // data_NAME; text holds the whole token, "data_" included
    Loop,         // loop_
    Tag,          // _data_name
    Value,        // a value; text holds it without quotes or semicolons
    Global,       // global_
    Save,         // save_ or save_NAME
    Stop,         // stop_
};

struct CifToken {
    CifTokenKind kind = CifTokenKind::End;
    std::string text;
    bool quoted = false;      // given in apostrophes or double quotes
    bool text_field = false;  // given as a semicolon text field
    int line = 0;             // 1-based line where the token begins
    bool first_on_line = false;
};

// True for an unquoted "?" or "." (unknown or inapplicable value).
bool cif_is_null(const CifToken& tok);

class CifLexer {
public:
    // `source` names the text in messages (usually the file name).
    CifLexer(std::string text, std::string source);
    // The whole text of the source, named by its name.  A borrowed text
    // must outlive the lexer.
    explicit CifLexer(fileutil::TEXT_SOURCE text);
    CifLexer(const CifLexer&) = delete;
    CifLexer& operator=(const CifLexer&) = delete;

    CifToken next();
    // Passes over the next token as next() would return it, and gives its
    // kind and, when asked, a view of its text in the source (a text
    // field's lines with their line ends as written), valid until the next
    // call: a walk over the tokens that copies none of them.
    CifTokenKind skip(std::string_view* text = nullptr);
    // Pushes a token back; the next call of next() or skip() returns it again.
    void push_back(CifToken tok);

    // A control code in the white space before the token last returned
    // (passed over: blank lines of page breaks, separators between blanks,
    // the padding of a record, comments, the DOS end mark).
    struct GapByte {
        enum class Kind {
            Touch,       // a run of control codes against a token, or between blanks
            PageEdge,    // page breaks that begin a line, against what follows
            FillerLine,  // a line of padding holding a NUL (where a row of a loop was)
        };
        Kind kind = Kind::Touch;
        std::size_t at = 0;      // offset of its first byte
        bool after = false;      // against the token before it
        bool before = false;     // against what follows it
        bool comment = false;    // what follows it is a comment
    };
    const std::vector<GapByte>& gap() const { return gap_; }
    // The first control code inside the quoted value or text field last
    // returned (page breaks that begin a line of a field and the padding
    // of a record passed over); npos when none.
    std::size_t inner_damage() const { return inner_; }
    // Whether the token last returned was quoted or a text field.
    bool last_quoted() const { return last_quoted_; }
    bool last_text_field() const { return last_text_field_; }
    // The DOS end mark (0x1A) when a line end follows it: in a loop it stands
    // where a row was.  npos when there is none.
    std::size_t end_mark_row() const { return end_mark_row_; }
    // Offset in the source of a view that skip() gave.
    std::size_t offset_of(std::string_view view) const {
        return static_cast<std::size_t>(view.data() - text_.data());
    }

    // 1-based number of the line holding the last character consumed.
    int line() const { return line_; }
    const std::string& source() const { return source_; }

    // Syntax problems met so far, as texts ready for a warning ("line 12: ...").
    const std::vector<std::string>& problems() const { return problems_; }
    void clear_problems() { problems_.clear(); }

private:
    // Where the next token stands in the text: [begin, end), without its
    // quotes or semicolons.
    struct Span {
        CifTokenKind kind = CifTokenKind::End;
        std::size_t begin = 0, end = 0;
        int line = 0;
        bool quoted = false, text_field = false, first_on_line = false;
    };
    Span scan();
    void scan_text_field(Span& s);
    void scan_quoted(char quote, Span& s);
    // Weighs the control code at `p` in white space and returns where the
    // walk goes on (never past the line's end).
    std::size_t note_control(std::size_t p);
    // The line holding `p` (kept for the next control code of that line):
    // [begin, end) and where its padding begins.
    struct Line {
        std::size_t begin = 0, end = 0, stop = 0;
    };
    const Line& line_of(std::size_t p);
    // The first control code of a line of a text field that damages it.
    std::size_t field_line_damage(std::size_t ls, std::size_t from, std::size_t le, bool opening) const;

    fileutil::TEXT_SOURCE input_;
    std::string_view text_;  // input_'s text
    std::string source_;
    std::size_t start_ = 0;  // where the text begins, after a byte-order mark
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<CifToken> pushed_;
    CifToken skipped_;  // a pushed-back token skip() took, whose text it gave
    std::vector<std::string> problems_;
    std::vector<GapByte> gap_;
    std::size_t inner_ = std::string_view::npos;
    bool last_quoted_ = false, last_text_field_ = false;
    std::size_t end_ = 0;     // where the DOS end mark and what follows it begin
    std::size_t tail_ = 0;    // where the last line before it begins
    std::size_t end_mark_row_ = std::string_view::npos;
    Line cached_line_;
};

// Reads a whole file into `text`; false with the system's message in
// `message` when it cannot be read.
// CIF files larger than this, and anything that is not a regular file, are
// refused before reading.
inline constexpr unsigned long long kMaxCifFileBytes = 128ull << 20;
bool cif_read_file_text(const std::string& file_name, std::string& text, std::string& message);

// Damage in a CIF text: a byte that stands where a character of a value,
// or a whole row of a loop, may have been.  A byte can damage only what is
// read:
// - a control code (other than tab and the line ends) that touches a
//   value, a data name or a keyword, where the lexer would take it for a
//   blank and split the value it falls in or end it early;
// - a byte of 128 or above in a value of a loop row that is a number but
//   for such bytes ("0.\xB05"); bytes beyond ASCII in a word of text (an
//   author's name, a label, a lone "\xC3\x85") are its letters;
// - a line of padding holding a NUL in a loop that reads a column, where a
//   row was.
// The lexer's own walk decides: it weighs each control code as it passes
// it (CifLexer::gap, CifLexer::inner_damage) and cif_find_damage follows
// its tokens to know what each one stands against.  Form feeds and vertical tabs separate where a blank or the line's edge
// stands on both sides of them, and break a page at the start of a line
// before a data name, a keyword or a comment: a line of blanks, form feeds
// and vertical tabs is a blank line wherever it stands.  Passed over:
// codes in a comment (it holds no value), codes after the last blank of a
// line (padding of a record), lines of padding outside loops and in text
// fields, padding after the last line end of the file, and the DOS end
// mark 0x1A with what follows it when only such bytes and white space do
// (against a value only as the last byte).
struct CifDamage {
    enum class Kind {
        Inside,    // a control code inside a line
        RowValue,  // a byte of 128 or above in a number of a loop row
        LostRow,   // a line of padding where a row of a loop was
        LostName,  // a line of padding among the data names of a loop
    };
    std::size_t at = std::string_view::npos;  // offset of the byte, npos: none
    Kind kind = Kind::Inside;
    explicit operator bool() const { return at != std::string_view::npos; }
};
// How a reader takes the values of a data name: not at all, as text, or as
// numbers.  A byte damages only a value that is read: a control code in a
// value nothing reads (a form feed in a title), or a byte beyond ASCII in
// a word of a loop column read as text ("100\xC2\xB0"), is no damage.  A
// control code that splits a value of a loop some column of which is read
// is damage (the columns after it would shift).  Without a rule every
// value counts as read as a number.
enum class CifValueUse { Unread, Text, Number };
using CifValueUseRule = CifValueUse (*)(std::string_view data_name);
CifDamage cif_find_damage(std::string_view text, CifValueUseRule use = nullptr);
// The damage in words of a message: "the control code 0x00 stands inside
// line 2 (column 17)".  Columns count bytes from 1, line 1's from after a
// UTF-8 byte-order mark.
std::string cif_damage_text(std::string_view text, const CifDamage& damage);

// Number of a CIF value: an optional sign, digits with an optional decimal
// point and an optional exponent introduced by E or D, optionally followed
// by a standard uncertainty in parentheses (5.4307(2)).  A plain fraction
// n/m (1/3) is read as its quotient.  Returns false when the text is not
// such a number as a whole (leading and trailing blanks are ignored, and so
// are no-break spaces after it: 0xA0 or C2 A0).
bool cif_parse_number(std::string_view text, double& value);

}  // namespace cif_lex
