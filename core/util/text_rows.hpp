// What a row of a text data file is: blank, a comment, numbers, a key and
// its value, a line of text, padding, or damage.  One function decides it
// for every text reader; a format says only what its comment marks and its
// keys look like.  A reader asks only about the rows and values it reads:
// a byte can damage only a value that is read.
//
// Words part at blanks (space, tab, carriage return) and at the format's
// separators; a vertical tab or form feed parts words too where a blank or
// the row's edge stands on both sides of it, and where it begins the row (a
// printed page that begins on a row); between two digits it is damage.
// The numbers of a row are its leading number words; the text begins at
// the first word that is none.
//
// The byte policy, in the order classify_row applies it:
//
//   | the row                                                  | kind     |
//   |----------------------------------------------------------|----------|
//   | blanks, vertical tabs and form feeds only (a page break) | Blank    |
//   | first character a comment mark of the format             | Comment  |
//   | blanks and page breaks with a NUL or SUB                 | Padding  |
//   | control codes (charclass::is_line_control) and padding   | Damage   |
//   |   only: a row lost                                       |          |
//   | bytes of 128 or above alone, that are no sign of text    | Damage   |
//   | a key of the format ("_WL1=...", "LabdaAlpha1,...") with | Damage   |
//   |   a control code or a byte of 128 or above in the key    |          |
//   | a control code or a byte of 128 or above that is no sign | Damage   |
//   |   of text (° θ Å µ α β), against a number; a sign of text|          |
//   |   between two digits; a word of such bytes between two  |          |
//   |   numbers; the word that ends the numbers, of such bytes |          |
//   |   and digits without a letter ("\xD5" "51.67")           |          |
//   | padding against the last number                          | Damage   |
//   | a key of the format                                      | KeyValue |
//   | begins with a number                                     | Numbers  |
//   | anything else                                            | Text     |
//
// Text is never damage: bytes in a title, a comment or the text after a
// row's numbers refuse no file.  A key's value is looked at as a row of its
// own; damage there leaves key_end set, so that a reader that does not read
// the key can pass the row over.  Padding (a run of NUL or SUB at a row's
// end, or a row of it) is no fault in itself: the reader passes it only
// after its last row of data, where it pads the file, and elsewhere names it
// as damage, since there it stands where a number or a row was.  The DOS end
// mark as the file's very last byte is taken off before any row is read.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace textrows {

enum class RowKind { Blank, Comment, Numbers, KeyValue, Text, Padding, Damage };

// What a format makes differ, written with the fields it sets named
// (`{.comment_marks = "#!;", .key_end = ','}`).
struct RowSyntax {
    // A row whose first non-blank character is one of these is a comment.
    std::string_view comment_marks{};
    // The mark counts only as the row's very first character.
    bool marks_in_first_column = false;
    // Keys: a row whose first word begins with key_lead (any letter when it
    // is '\0') is a key, its value the text after the first key_end.  No
    // keys when key_end is '\0'.
    char key_lead = '\0';
    char key_end = '\0';
    // Characters that part numbers as a blank does (",").
    std::string_view separators{};
};

inline constexpr std::size_t kNone = std::string_view::npos;

struct Row {
    RowKind kind = RowKind::Blank;
    int numbers = 0;               // number words at the start (of the value of a key)
    std::size_t numbers_end = 0;   // where the last of them ends
    std::size_t text = kNone;      // where the first word after them begins
    std::size_t padding = kNone;   // where the run that pads the row's end begins
    std::size_t fault = kNone;     // Damage: the byte at fault
    std::size_t key_end = kNone;   // KeyValue (and damage in its value): where the key ends
    std::size_t value = kNone;     // KeyValue: where the value begins (kNone: no key_end)
    bool lost = false;             // Padding, Damage: the row holds no printable character
    // Values read into the caller's array (classify_row with values): the
    // leading numbers of a row of plain characters (digits, signs, points,
    // exponent letters and blanks), as getnum::GETNUM reads them, up to the
    // first word it reads no number of.  0 for any other row.
    int read = 0;
};

Row classify_row(std::string_view line, const RowSyntax& syntax = {});
// The same, with the values of a row of numbers read into `values` (at most
// its size) in the one pass.
Row classify_row(std::string_view line, const RowSyntax& syntax, std::span<float> values);
// The row that begins at `from` of a whole text, when it is a plain row of
// numbers (its values read as above): `row` as classify_row gives it for
// the line up to the next line feed, and where that line ends (at the line
// feed, or the text's end).  kNone for any other row, which is then read
// and classified as a line.
std::size_t classify_plain_row(std::string_view text, std::size_t from, const RowSyntax& syntax,
                               std::span<float> values, Row& row);

// A value read whole (a fixed-width field, a header value): the offset of
// its first control code (but blanks) or byte of 128 or above, kNone when
// it holds none.  Such a byte is damage wherever it stands in the value.
std::size_t value_fault(std::string_view value);

// Bytes of a sign of text that may stand against a number ("25°C",
// "1.5406Å", "2θ") at `at`, in UTF-8 or Latin-1; 0 when none stands there.
std::size_t text_sign_length(std::string_view line, std::size_t at);

}  // namespace textrows
