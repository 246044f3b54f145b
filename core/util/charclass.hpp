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
//   | is_word_blank      | blank, tab, CR: what parts the words of a row      |
//   | is_page_break      | vertical tab, form feed                            |
//   | is_pad             | NUL, SUB: what pads a row or a file                |
//   | is_high            | 128 and above                                      |
//   | is_nonprintable    | below 32, and above 126                            |
//   | is_control_code    | below 32 but tab, LF, VT, FF, CR and SUB; DEL      |
//   | is_row_control     | a control code, a pad or a page break              |
//   | is_stray_byte      | 127 and above, below 32 but tab, CR and LF         |
//   | is_number_byte     | a digit, "." "+" "-", the exponent letters E e D d |
//   | is_line_end        | line feed, CR                                      |
//   | is_line_control    | below 32 but tab, LF and CR; DEL                   |
//   | is_token_break     | 32 and below, DEL: what parts the tokens of a CIF  |
//   | is_filler          | NUL, vertical tab, form feed: what pads a record   |
#pragma once

namespace charclass {

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool is_word_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
constexpr bool is_page_break(char c) { return c == '\f' || c == '\v'; }
constexpr bool is_pad(char c) { return c == '\0' || c == '\x1A'; }
constexpr bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }
constexpr bool is_nonprintable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u > 126;
}
/// A control code no line of text holds.  Zero bytes are such codes too;
/// the row classifier (textrows::classify_row) tells padding from damage.
constexpr bool is_control_code(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) || c == 0x7F;
}
/// Any control code of a row but the word blanks.
constexpr bool is_row_control(char c) {
    return is_control_code(static_cast<unsigned char>(c)) || is_pad(c) || is_page_break(c);
}
/// A byte no text of numbers holds.
constexpr bool is_stray_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 127 || (u < 32 && c != '\t' && c != '\r' && c != '\n');
}
constexpr bool is_number_byte(char c) {
    return is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

constexpr bool is_line_end(char c) { return c == '\n' || c == '\r'; }
/// A control code that a line of text has no business holding.
constexpr bool is_line_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t' && c != '\n' && c != '\r') || u == 127;
}
/// White space of CIF: blank, tab, line ends, and any other control byte (a
/// stray form feed or NUL separates tokens rather than joining them).
constexpr bool is_token_break(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
}
/// Page breaks, and the NULs that pad a record.
constexpr bool is_filler(char c) { return c == '\0' || is_page_break(c); }

}  // namespace charclass
