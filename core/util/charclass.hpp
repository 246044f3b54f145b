// Classes of bytes and characters: the one set the core's texts are read
// with.  Letters and digits are ASCII alone; every class takes a byte of
// any value (a char below 0 is a byte of 128 or above).
//
//   | class              | bytes                                              |
//   |--------------------|----------------------------------------------------|
//   | is_letter          | "A".."Z", "a".."z"                                 |
//   | is_upper, is_lower | "A".."Z"; "a".."z"                                 |
//   | is_digit           | "0".."9"                                           |
//   | is_space           | blank, tab, line feed, vertical tab, form feed, CR |
//   | is_blank_or_tab    | blank, tab: what parts the words of a line         |
//   | is_word_blank      | blank, tab, CR: what parts the words of a row      |
//   | is_markup_space    | blank, tab, LF, CR: XML's and JSON's white space   |
//   | is_page_break      | vertical tab, form feed                            |
//   | is_word_break      | a word blank or a page break                       |
//   | is_line_end        | line feed, CR                                      |
//   | is_end_mark        | SUB, the DOS end mark                              |
//   | is_pad             | NUL, SUB: what pads a row or a file                |
//   | is_filler          | NUL, vertical tab, form feed: what pads a record   |
//   | is_high            | 128 and above                                      |
//   | is_no_break_space  | 0xA0 (Latin-1; the second byte of UTF-8's C2 A0)   |
//   | is_decimal_byte    | a digit, "." "+" "-", the exponent letters E e     |
//   | is_number_byte     | a decimal byte, or the exponent letters D d        |
//
// The control codes are one rule: every byte below 32 and DEL, less what
// a class lets pass, each class a part of the one above it.
//
//   | class              | control codes                           | who reads by it                 |
//   |--------------------|-----------------------------------------|---------------------------------|
//   | is_c0              | below 32                                | the edges of a CIF text line    |
//   | is_control         | all: below 32, DEL                      | messages that show bytes as \xNN |
//   | is_line_control    | all but tab, LF and CR                  | lines, rows, CIF values         |
//   | is_control_code    | a line control but VT, FF and SUB       | text told from binary data      |
//
// and with the other classes they make:
//
//   | is_nonprintable    | a control code, or a byte of 128 or above (outside 32..126) |
//   | is_stray_byte      | a line control, or a byte of 128 or above: no text of numbers holds it |
//   | is_token_break     | a control code or a blank: what parts the tokens of a CIF |
#pragma once

#include <string_view>

namespace charclass {

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
/// The same bytes as a set.
inline constexpr std::string_view kBlankOrTab = " \t";
/// Blanks, tabs and the NULs that pad a C buffer: what a symbol or a label
/// of a structure is trimmed of.
inline constexpr std::string_view kBlankTabOrNul{" \t\0", 3};
/// The same, and the CR a DOS line end leaves: what a line of a structure
/// file is trimmed of at its end.
inline constexpr std::string_view kBlankTabNulOrCr{" \t\0\r", 4};
constexpr bool is_word_blank(char c) { return is_blank_or_tab(c) || c == '\r'; }
/// The same bytes as a set.
inline constexpr std::string_view kWordBlanks = " \t\r";
constexpr bool is_page_break(char c) { return c == '\f' || c == '\v'; }
/// What parts the words of a row: blanks, and page breaks.
constexpr bool is_word_break(char c) { return is_word_blank(c) || is_page_break(c); }
/// The same bytes as a set, for find_first_of and its kind.
inline constexpr std::string_view kWordBreaks = " \t\r\f\v";
constexpr bool is_line_end(char c) { return c == '\n' || c == '\r'; }
constexpr bool is_markup_space(char c) { return is_blank_or_tab(c) || is_line_end(c); }
/// The DOS end mark (^Z), which closes a text file.
inline constexpr char kEndMark = '\x1A';
constexpr bool is_end_mark(char c) { return c == kEndMark; }
constexpr bool is_pad(char c) { return c == '\0' || is_end_mark(c); }
/// Page breaks, and the NULs that pad a record.
constexpr bool is_filler(char c) { return c == '\0' || is_page_break(c); }
constexpr bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }
/// The no-break space of Latin-1, which is also the second byte of UTF-8's
/// (C2 A0): word processors leave it at a line's end.
inline constexpr char kNoBreakSpace = '\xA0';
inline constexpr char kNoBreakSpaceLead = '\xC2';
constexpr bool is_no_break_space(char c) { return c == kNoBreakSpace; }
/// The bytes of a decimal number as C and JSON write it.
constexpr bool is_decimal_byte(char c) {
    return is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}
/// The bytes of a number word, the Fortran exponent letters among them.
constexpr bool is_number_byte(char c) { return is_decimal_byte(c) || c == 'd' || c == 'D'; }

// ---- Control codes ----------------------------------------------------------

/// The C0 control codes: below 32.
constexpr bool is_c0(char c) { return static_cast<unsigned char>(c) < 32; }
/// Every control code: the C0 codes, and DEL.
constexpr bool is_control(char c) { return is_c0(c) || c == '\x7F'; }
/// A control code that a line of text has no business holding: all but tab
/// and the line ends.
constexpr bool is_line_control(char c) { return is_control(c) && c != '\t' && !is_line_end(c); }
/// A control code no text file holds: a line control but the page breaks
/// and the DOS end mark.  Zero bytes are such codes too; the row classifier
/// (textrows::classify_row) tells padding from damage.
constexpr bool is_control_code(char c) { return is_line_control(c) && !is_page_break(c) && !is_end_mark(c); }

/// Outside the printable codes 32 to 126.
constexpr bool is_nonprintable(char c) { return is_control(c) || is_high(c); }
/// A byte no text of numbers holds.
constexpr bool is_stray_byte(char c) { return is_line_control(c) || is_high(c); }
/// White space of CIF: blank, tab, line ends, and any other control byte (a
/// stray form feed or NUL separates tokens rather than joining them).
constexpr bool is_token_break(char c) { return c == ' ' || is_control(c); }

}  // namespace charclass
