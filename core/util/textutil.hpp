// Trimming, reading numbers, comparing and centring texts, and the text
// exchange with the front end; the character classes come from
// charclass.hpp, the editing of texts (case, characters in place, copies,
// insertions, sorting) is in textedit.hpp.
//
// Texts come in two kinds.  A fixed-width text is a std::string whose size
// is its width, blank padded; routines that edit one in place never change
// its size (what is pushed past the end is lost, what is freed at the end
// becomes blank).  A text "of any length" carries no padding.  Inputs are
// string_views; trailing blanks are never significant unless a routine says
// so.  A blank is the space only, unless a routine says tabs count too.
// Case folding maps "a".."z" onto "A".."Z" and nothing else.
//
// Indexing: a character position is a 0-based index into the text, -1 when
// there is none.  Lengths and counts of characters (trimmed length, number
// of characters consumed by a parse) are plain counts.  Array indices are
// 0-based.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/charclass.hpp"

namespace textutil {

// ---- Character classes ----------------------------------------------------

// The classes of core/util/charclass.hpp, under the names the core's text
// routines use.
using charclass::is_control_code;
using charclass::is_digit;
using charclass::is_letter;
using charclass::is_lower;
using charclass::is_nonprintable;
using charclass::is_space;
using charclass::is_upper;
inline char to_upper_ascii(char c) { return is_lower(c) ? static_cast<char>(c - 32) : c; }
inline char to_lower_ascii(char c) { return is_upper(c) ? static_cast<char>(c + 32) : c; }

/// 0..9 for "0".."9", 0 for a blank, -1 for anything else.
int digit_value(char c);
void upper_char(char& c);
bool equal_char_ignore_case(char a, char b);

// ---- Trimming ---------------------------------------------------------------
//
// Every trim of the core is one of the three below.  What counts as blank
// is the space alone unless a set is given: kSpaceOrNul for a fixed-width
// field that may come NUL-padded from a C buffer, kWhiteSpace for blank,
// tab, line feed, vertical tab, form feed and carriage return.

inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kSpaceOrNul{" \0", 2};
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// The text without trailing blanks.
std::string_view trim_right(std::string_view text, std::string_view blanks = kSpace);
/// The text without leading blanks.
std::string_view trim_left(std::string_view text, std::string_view blanks = kSpace);
/// The text without leading and trailing blanks.
std::string_view trim_both(std::string_view text, std::string_view blanks = kSpace);
/// Trimmed length: number of characters up to the last one that is not a space.
inline std::size_t trimmed_length(std::string_view text) { return trim_right(text).size(); }

// ---- Reading numbers --------------------------------------------------------

/// Reads a real at the start of the text.  Status 0 success; 1 no number
/// (blank text or a stray character first), 2 a lone sign, 6 an exponent
/// letter with nothing usable after it, 7 an exponent sign with nothing
/// after it; on failure the value is 0.  `consumed` (when given) receives
/// the number of characters that belong to the number, including a
/// separator ("," or ";") that ended it.
int parse_real(std::string_view text, float& value, int* consumed = nullptr);
/// Reads an integer: status 0 success, 1 failure (no digits, or more than
/// a 32-bit integer holds).  `consumed` receives the characters used.
void parse_integer(std::string_view text, int& value, int& status, int* consumed = nullptr);
/// "25%" and "0.25" both give 0.25.  0 success; 1 blank text or a lone "%";
/// the status of parse_real when it fails; 2 outside 0..1 (value still stored).
int parse_percent(std::string_view text, float& fraction);
bool is_integer_text(std::string_view text, int& value);
bool is_real_text(std::string_view text, float& value, bool& flag);

// ---- Comparison and text classes ----------------------------------------

/// Equal after case folding, the excess of the longer being blanks.
bool equal_ignore_case(std::string_view a, std::string_view b);
/// Equal non-blank characters after case folding ("Fe 2" equals "fe2").
bool equal_ignore_blanks(std::string_view a, std::string_view b);
/// The text begins with the prefix, letters compared without regard to
/// case: the one prefix test of the core (keywordmod's either-way test and
/// the CIF lexer's reserved words take it).
inline bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (to_upper_ascii(text[i]) != to_upper_ascii(prefix[i])) return false;
    return true;
}
bool all_letters(std::string_view text, int n);
bool all_alphanumeric(std::string_view text, int n);
bool all_digits(std::string_view text);

// ---- Centring and brackets -----------------------------------------------

/// A text of n characters holding the stripped text centred (rounding up);
/// characters as char_count counts them (a UTF-8 sequence is one), a
/// longer text cut to its first n.
std::string center_text(std::string_view text, int n);
/// Centres the text within its own width (rounding down).
void center_in_place(std::string& text);
/// Cuts out every "(" .. ")" group (no nesting): "Fe(2+) O(3)" -> "Fe O".
void remove_parentheses(std::string& text);
void remove_square_brackets(std::string& text);
std::string without_parentheses(std::string_view text);

// ---- Text exchange with the front end --------------------------------

/// Exactly n bytes (NULs included); n <= 0 gives an empty text.
std::string string_from_c(const char* p, int n);
std::string string_from_cstr(const char* p);
/// The characters before the first NUL.
std::string string_from_c_chars(std::string_view text);
/// Writes min(capacity-1, trimmed length) characters and NULs up to
/// `capacity` bytes.  This is the only form of copying into a caller's
/// buffer: the capacity is always given.
void string_to_c_buffer(std::string_view text, char* buffer, int capacity);
void string_to_c_buffer_nopad(std::string_view text, char* buffer, int capacity);
/// Copy-out with the capacity always known (same as string_to_c_buffer_nopad).
inline void string_to_c(char* buffer, int capacity, std::string_view text) {
    string_to_c_buffer_nopad(text, buffer, capacity);
}
/// The trimmed text followed by one NUL.
std::string concat_nul(std::string_view text);
bool is_blank(const std::string* text);
inline bool is_blank(std::string_view text) { return trimmed_length(text) == 0; }
std::string text_of_width(std::string_view text, int n);

}  // namespace textutil
