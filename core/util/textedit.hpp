// Editing of texts: case, characters in place, copies, appending, deleting
// and inserting, sorting and durations.  Texts, blanks, case folding and
// indexing as textutil.hpp states them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/utf8_text.hpp"

namespace textutil {

// ---- Positions and case -------------------------------------------------

/// Length up to the last character that is neither a blank nor a NUL.
int last_nonblank(std::string_view text);
/// Length up to the last character with a code from 33 to 126.
int last_printable(std::string_view text);
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
void to_upper_in_place(std::string& text);
std::string capitalise_first(std::string_view text);
/// The text begins with the word (written in lower case) in one of its
/// three cases: "alpha", "ALPHA" or "Alpha", never "aLpha".
bool starts_with_cased(std::string_view text, std::string_view word);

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

/// Characters of a file's text that a message quotes.
inline constexpr std::size_t kQuoteChars = 40;
/// What a message quotes of a file's text: the whole text, or its first n
/// characters, cut between UTF-8 characters, never inside one, followed by
/// "..." so that a cut quotation is never read as the whole (a number's
/// first digits as a number).
inline std::string quote_cut(std::string_view text, std::size_t n = kQuoteChars) {
    const std::string_view kept = first_chars(text, n);
    return kept.size() < text.size() ? std::string(kept) + "..." : std::string(kept);
}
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
/// Copies the first min(n, 129) characters of src into dst, which grows to
/// take them when shorter; length is the position of the last non-blank
/// among them (0 when all are blanks or n <= 0).
void copy_chars_trimmed(std::string_view src, int n, std::string& dst, int& length);

// ---- Appending, deleting and inserting in place ----------------------

void append_word(std::string& text, std::string_view word);
/// The items joined by ", ", the last two by `last` ("a, b or c" with " or ").
std::string joined(const std::vector<std::string>& items, std::string_view last = ", ");
/// Names a message shows before it counts the others.
inline constexpr std::size_t kNamesShown = 5;
/// A noun with the names it counts: "site Fe1" for one name, "sites Fe1,
/// O1" for several (the last two joined by `last`), the names beyond
/// `shown` counted: "sites C1, C2, C3, C4, C5 and 1203 more".  Either noun
/// may be empty ("Fe1, O1").
std::string counted_names(std::string_view one, std::string_view many, const std::vector<std::string>& names,
                          std::size_t shown = kNamesShown, std::string_view last = ", ");
/// The word that agrees with a count: `one` for 1, `many` for any other
/// count, 0 among them ("1 file is", "0 files are"); the one rule of number
/// the nouns and verbs of messages follow.
template <class Word>
constexpr Word agreeing(long long n, Word one, Word many) {
    return n == 1 ? one : many;
}
/// A count with its noun: "1 value", "3 values", "0 values".
std::string counted(std::size_t n, std::string_view one, std::string_view many);
/// The line a message names at its head: "Line 17".
std::string line_text(long long n);
/// The line a message names within a sentence: "line 17" ("the loop of
/// line 17", "file.cif, line 17").
std::string line_ref(long long n);
/// A place in a file as a message names it within a sentence: "line 17,
/// column 4" (both from 1).
std::string line_column_ref(long long line, long long column);
/// The line a message names after what it speaks of: " (line 17)".
std::string line_note(long long n);
/// As line_note for a line that is known (n > 0); "" when it is not.
std::string line_note_if_known(long long n);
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

}  // namespace textutil
