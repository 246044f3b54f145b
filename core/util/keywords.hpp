// Text lists and keyword matching: look-ups in arrays of texts, keyword
// abbreviations, joining and quoting, brackets, repeated entries.
//
// Texts compare with trailing blanks insignificant and "a".."z" folded onto
// "A".."Z".  Array positions are 0-based; -1 means not found.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keywordmod {

/// First entry matching the text in search order (from the end when
/// `from_end`), skipping the listed positions and blank entries.  Exact:
/// equal ignoring case; otherwise either is a prefix of the other.
int find_string(std::string_view text, const std::vector<std::string>& array,
                const std::vector<int>* skip = nullptr, bool from_end = false, bool exact = true);
/// Appends the positions of all entries matching in prefix mode at
/// positions[count..]; count grows by their number.
void find_string_all(std::string_view text, const std::vector<std::string>& array,
                     std::vector<int>& positions, int& count);
/// Binary search over the first n entries, sorted ascending (byte order, case significant).
int find_sorted_string(std::string_view text, int n, const std::vector<std::string>& array);
int find_string_ignore_blanks(std::string_view text, const std::vector<std::string>& array);
/// The shorter of the two (trimmed) is a prefix of the other, ignoring case:
/// textutil::starts_with_ignore_case taken either way round.
bool starts_with_ignore_case(std::string_view a, std::string_view b);
/// "CELL", "cell", "CELLPAR" abbreviate "CELLPARAMETERS"; at least `minimum`
/// characters unless the keyword is shorter.
bool abbreviation_of(std::string_view word, std::string_view keyword, int minimum = 4);
/// A keyword of a table, the characters a word must give of it at least
/// and what the word then selects.
template <class Key>
struct KeywordEntry {
    std::string_view word;
    int minimum;
    Key key;
};
/// The first entry in table order that the word abbreviates, or nullptr.
template <class Key, std::size_t N>
const KeywordEntry<Key>* first_abbreviated(std::string_view word, const std::array<KeywordEntry<Key>, N>& table) {
    for (const KeywordEntry<Key>& e : table)
        if (abbreviation_of(word, e.word, e.minimum)) return &e;
    return nullptr;
}
/// Position of the start word (full width) or -1; `span` the length from
/// its first character to the last of the following end word (0 when none).
int find_pair(std::string_view text, std::string_view start_word, std::string_view end_word, int& span);
/// True when position p lies inside a "(" .. ")" pair.
bool inside_parentheses(std::string_view text, int p);
bool all_same_char(std::string_view text, char c);

/// Trimmed entries joined by the separator (full width); " " when n < 1.
std::string join_strings(const std::vector<std::string>& array, int n,
                         std::optional<std::string_view> separator = std::nullopt);
std::string join_ints(const std::vector<int>& array, std::optional<std::string_view> separator = std::nullopt);
std::string quote_text(std::string_view text);
/// Blanks one enclosing pair of quotes ("'abc'" -> " abc ").
std::string strip_quotes(std::string_view text);
/// The text between a "(", "[" or "{" in the first column and its matching
/// closing bracket, the closing bracket's position, error 1 when unmatched.
void strip_brackets(std::string_view text, std::string& content, int& position, int& error);
void append_char_if_absent(std::string& text, char c);
/// Blanks the trailing zeros of the trimmed text ("1.500" -> "1.5").
void strip_trailing_zeros(std::string& text);
/// counts[i]: for the first occurrence of a text (equal ignoring blanks and
/// case) the number of its occurrences; for a later one -(first + 1).
void mark_duplicate_strings(const std::vector<std::string>& texts, std::vector<int>& counts);
/// Keeps later copies of texts that occur at most m times, drops the rest;
/// n becomes the number kept, texts and counts are packed in order.
void compact_duplicate_strings(std::vector<std::string>& texts, int& n, std::vector<int>& counts, int m);

}  // namespace keywordmod
