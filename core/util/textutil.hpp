// Reading numbers, character classes and editing of texts.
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
// routines have always had.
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

/// A text of n characters holding the stripped text centred (rounding up).
std::string center_text(std::string_view text, int n);
/// Centres the text within its own width (rounding down).
void center_in_place(std::string& text);
/// Cuts out every "(" .. ")" group (no nesting): "Fe(2+) O(3)" -> "Fe O".
void remove_parentheses(std::string& text);
void remove_square_brackets(std::string& text);
std::string without_parentheses(std::string_view text);

// ---- Positions and case -------------------------------------------------

/// Length up to the last character that is neither a blank nor a NUL.
int last_nonblank(std::string_view text);
/// Length up to the last character with a code from 33 to 126.
int last_printable(std::string_view text);
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
void to_upper_in_place(std::string& text);
std::string capitalise_first(std::string_view text);

// ---- Characters in place ------------------------------------------------

void replace_char(std::string& text, char old_char, char new_char);
/// Blanks every ch up to the last non-blank character.
void blank_char(std::string& text, char ch);
/// Blanks control characters, tabs, CR and bytes of 128 and above.
void blank_nonprintable(std::string& text);
/// The text as a UTF-8 console prints it in line: every control code but
/// the tab, and every byte that is not part of a UTF-8 character, written
/// as "\xB0".
std::string printable(std::string_view text);

/// The byte order of UTF-16 text: by its byte-order mark (`mark` receives
/// its 2 bytes, else 0), or, without one, by the zero byte that nine
/// characters in ten of plain text have at the same place in each (a few,
/// such as U+3000 or U+2000, have none) over the first 4 KiB.  None for
/// anything else, UTF-8 and ASCII among them.
enum class Utf16Order { None, Little, Big };
Utf16Order utf16_order(std::string_view text, std::size_t& mark);
/// Length of the UTF-8 byte-order mark that begins the text: 3, else 0.
std::size_t utf8_mark_length(std::string_view text);
/// Length of the UTF-8 character that begins the text: 1 for an ASCII byte,
/// 2 to 4 for a whole sequence (lead byte C2..F4 and its continuation
/// bytes), 0 for bytes that begin no character, and for an empty text.
std::size_t utf8_char_length(std::string_view text);
void tabs_to_blanks(std::string& text);
/// Every tab becomes six blanks, the rest moving right.
void expand_tabs(std::string& text);
/// Blanks the run of ch just before the trailing blanks ("1.2000" -> "1.2").
void strip_trailing_chars(std::string& text, char ch);
/// Tabs to blanks, runs of blanks to one, left-adjusted.
void squeeze_blanks(std::string& text);
/// Deletes every character that occurs in `set` (taken with its full width).
void remove_chars(std::string& text, std::string_view set);

// ---- Copies ---------------------------------------------------------------

/// The non-blank, non-tab characters, padded to the trimmed length.
std::string remove_blanks(std::string_view text);
std::string underscores_to_blanks(std::string_view text);
/// The part before the first `marker` (full width), without trailing
/// blanks; the whole text, trailing blanks included, when it is absent.
std::string text_before_marker(std::string_view text, std::string_view marker);
/// As above but of the text's width; when the marker occurs, writes
/// " line=<result>" to standard error.
std::string text_before_marker_traced(std::string_view text, std::string_view marker);
std::string text_before_nul(std::string_view text);
std::string trim_with_nul(std::string_view text);
std::string nul_terminate_at(std::string_view text, int n);
void swap_texts(std::string& a, std::string& b);

// ---- Appending, deleting and inserting in place ----------------------

void append_word(std::string& text, std::string_view word);
/// The items joined by ", ", the last two by `last` ("a, b or c" with " or ").
std::string joined(const std::vector<std::string>& items, std::string_view last = ", ");
void append_line_crlf(std::string& text, std::string_view line);
/// Deletes characters `from`..`to` (0-based, inclusive; to < 0: to the end).
void delete_chars(std::string& text, int from, int to = -1);
/// Opens a gap of blanks at `from`..`to` (0-based, inclusive).
void insert_blanks(std::string& text, int from, int to);
/// Inserts the trimmed insertion at `position` (0-based).
void insert_text(std::string& text, int position, std::string_view insertion);
/// Deletes every occurrence of `word` (searched with its full width,
/// deleting its trimmed length).
void remove_all(std::string& text, std::string_view word, int* count = nullptr);
std::string remove_all_copy(std::string_view text, std::string_view word);
/// Deletes every occurrence of the trimmed word, closing the gap.
std::string without_word(std::string_view text, std::string_view word);
/// Same routine as without_word.
inline std::string replace_with_blank(std::string_view text, std::string_view word) {
    return without_word(text, word);
}
std::string replaced_copy(std::string_view text, std::string_view old_text,
                          std::string_view new_text);
/// Replaces every occurrence of trimmed `old_text` by trimmed `new_text` in
/// place.  `count`: replacements made; 0 on a refusal; minus (made + 1)
/// when the text overflowed.  Refusals and overflow are written to standard
/// output.
void S_REP(std::string& text, std::string_view old_text, std::string_view new_text,
           int* count = nullptr);

// ---- Sorting and formatting ------------------------------------------

/// One step of a reverse-communication heap sort.  Items are numbered
/// from 1 here (this follows the published algorithm's interface): after a
/// call with state > 0 exchange items i and j, with state < 0 compare them
/// and set sign < 0 when item i comes first; state 0 means sorted.
void sort_heap_driver(int n, int& state, int& i, int& j, int sign);
/// Sorts the first n texts ascending by character code.
void sort_strings(int n, std::vector<std::string>& texts);
/// index[0..n-1] (0-based) so that words[index[0]] <= words[index[1]] ...
void sort_words(int n, const std::vector<std::string>& words, std::vector<int>& index);
/// A 15-character duration such as "45 sec" or " 1min  30sec".
std::string format_duration(int seconds);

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
