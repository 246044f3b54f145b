/*
 * Looks texts up in lists, tests abbreviations, brackets and quotes, and joins or packs lists of
 * texts. The look-ups return a 0-based index, or -1 when nothing matches, and the prefix look-ups
 * share one test that accepts either text as the shorter. Repeated entries are handled by two
 * calls in a fixed order: mark_duplicate_strings fills the counts, then compact_duplicate_strings
 * reads them to pack the list. No state is kept between calls; results come back by value or
 * through reference arguments.
 */
#include "core/util/keywords.hpp"

#include <algorithm>

#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace keywordmod {

int find_string(std::string_view text, const std::vector<std::string>& array,
                const std::vector<int>* skip, bool from_end, bool exact) {
    const int n = static_cast<int>(array.size());
    for (int step = 0; step < n; ++step) {
        // Only the visiting order is reversed: with three entries and from_end the loop tries 2,
        // 1, 0, and the index returned still counts from the front.
        const int k = from_end ? n - 1 - step : step;
        if (skip && std::find(skip->begin(), skip->end(), k) != skip->end()) continue;
        const std::string& entry = array[static_cast<std::size_t>(k)];
        // Blank entries are passed over in both modes, so a blank text finds nothing in an exact
        // search and a blank entry cannot pass as a prefix of the text.
        if (textutil::trimmed_length(entry) == 0) continue;
        if (exact ? textutil::equal_ignore_case(entry, text) : starts_with_ignore_case(text, entry)) return k;
    }
    return -1;
}

void find_string_all(std::string_view text, const std::vector<std::string>& array,
                     std::vector<int>& positions, int& count) {
    for (std::size_t k = 0; k < array.size(); ++k) {
        const std::string& entry = array[k];
        if (textutil::trimmed_length(entry) == 0 || !starts_with_ignore_case(text, entry)) continue;
        // The vector grows by one only when it has no slot at index count. A longer vector is
        // reused, so entries past the returned count may be left over from earlier. The count must
        // not be negative on entry.
        if (positions.size() <= static_cast<std::size_t>(count)) positions.resize(static_cast<std::size_t>(count) + 1);
        positions[static_cast<std::size_t>(count++)] = static_cast<int>(k);
    }
}

namespace {

int compare_padded(std::string_view a, std::string_view b) {
    const std::string_view ta = textutil::trim_right(a), tb = textutil::trim_right(b);
    // After trimming, "AB" and "AB  " are equal. Otherwise bytes decide, and a text that is a
    // prefix of another sorts before it, which is the order the list must have.
    return ta == tb ? 0 : (ta < tb ? -1 : 1);
}

}  // namespace

int find_sorted_string(std::string_view text, int n, const std::vector<std::string>& array) {
    // An empty array or n < 1 gives hi = -1, so the loop is skipped. While it runs, a match can
    // lie only within lo..hi.
    int lo = 0, hi = std::min(n, static_cast<int>(array.size())) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare_padded(text, array[static_cast<std::size_t>(mid)]);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

int find_string_ignore_blanks(std::string_view text, const std::vector<std::string>& array) {
    for (std::size_t k = 0; k < array.size(); ++k)
        if (textutil::equal_ignore_blanks(text, array[k])) return static_cast<int>(k);
    return -1;
}

// Either way round: the trimmed texts, the shorter as the prefix.
bool starts_with_ignore_case(std::string_view a, std::string_view b) {
    const std::string_view ta = textutil::trim_right(a), tb = textutil::trim_right(b);
    return tb.size() < ta.size() ? textutil::starts_with_ignore_case(ta, tb)
                                 : textutil::starts_with_ignore_case(tb, ta);
}

bool abbreviation_of(std::string_view word, std::string_view keyword, int minimum) {
    const int lw = static_cast<int>(textutil::trimmed_length(word));
    const int lk = static_cast<int>(textutil::trimmed_length(keyword));
    if (lw > lk) return false;
    // A keyword shorter than the minimum must be given whole: with minimum 4 and "END" the limit
    // is 3, so "EN" is refused.
    if (lw < std::min(minimum, lk)) return false;
    // A blank word gets this far only when the minimum is 0 or less or the keyword is blank too,
    // and it then counts as a match.
    if (lw == 0) return true;
    return textutil::equal_ignore_case(word.substr(0, static_cast<std::size_t>(lw)),
                             keyword.substr(0, static_cast<std::size_t>(lw)));
}

int find_pair(std::string_view text, std::string_view start_word, std::string_view end_word, int& span) {
    span = 0;
    if (start_word.empty()) return -1;
    const std::size_t i = text.find(start_word);
    if (i == std::string_view::npos) return -1;
    const std::size_t ls = start_word.size();
    // Nothing but blanks can follow the start word here, so it is reported alone with span 0: "a("
    // with "(" gives position 1.
    if (i + ls >= textutil::trimmed_length(text)) return static_cast<int>(i);
    const std::size_t j = text.find(end_word, i + ls);
    if (j == std::string_view::npos) return -1;
    // Both words plus the gap between them: in "a(bc)d" with "(" and ")", i = 1 and j = 4, so span
    // = 1 + 1 + (4 - 2) = 4, the length of "(bc)".
    span = static_cast<int>(ls + end_word.size() + (j - (i + ls)));
    return static_cast<int>(i);
}

bool inside_parentheses(std::string_view text, int p) {
    // The first and the last character cannot have a bracket on both sides, and positions outside
    // the text are refused here as well.
    if (p <= 0 || p + 1 >= static_cast<int>(textutil::trimmed_length(text))) return false;
    const std::string_view before = text.substr(0, static_cast<std::size_t>(p));
    const std::size_t open = before.rfind('(');
    if (open == std::string_view::npos) return false;
    const std::size_t close = before.rfind(')');
    if (close != std::string_view::npos && close > open) return false;
    return text.find(')', static_cast<std::size_t>(p) + 1) != std::string_view::npos;
}

bool all_same_char(std::string_view text, char c) {
    for (char ch : textutil::trim_right(text))
        if (ch != c) return false;
    // A blank or empty text also ends here, since the loop has nothing to object to.
    return true;
}

std::string join_strings(const std::vector<std::string>& array, int n, std::optional<std::string_view> separator) {
    n = std::min(n, static_cast<int>(array.size()));
    // Entry 0 is read next, so an empty list has to leave here.
    if (n < 1) return " ";
    std::string out(textutil::trim_right(array[0]));
    for (int k = 1; k < n; ++k) {
        if (separator) out += *separator;
        out += textutil::trim_right(array[static_cast<std::size_t>(k)]);
    }
    return out;
}

std::string join_ints(const std::vector<int>& array, std::optional<std::string_view> separator) {
    std::vector<std::string> texts;
    for (int v : array) texts.push_back(numfmt::int_text(v));
    return join_strings(texts, static_cast<int>(texts.size()), separator);
}

std::string quote_text(std::string_view text) { return "'" + std::string(textutil::trim_right(text)) + "'"; }

std::string strip_quotes(std::string_view text) {
    std::string s(textutil::trim_right(text));
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return s;
    const char q = s[first];
    // The size test keeps a lone quote character from being taken as both ends of a pair. The
    // quotes become blanks instead of being removed, so the characters between them keep their
    // positions.
    if ((q == '\'' || q == '"') && first + 1 < s.size() && s.back() == q) {
        s[first] = ' ';
        s.back() = ' ';
    }
    return s;
}

void strip_brackets(std::string_view text, std::string& content, int& position, int& error) {
    error = 0;
    content.clear();
    position = -1;
    // An empty text stands in as a blank, which has no closing partner and so ends in error 1
    // below.
    const char open = text.empty() ? ' ' : text[0];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : '\0';
    const std::size_t len = textutil::trimmed_length(text);
    if (close == '\0' || len < 2) {
        error = 1;
        return;
    }
    int depth = 0;
    // The scan starts after the opening bracket, so depth counts only nested ones of the same
    // kind. In "(a(b)c)d" depth is back to 0 after position 4, and the bracket at 6 ends the
    // content "a(b)c".
    for (std::size_t k = 1; k < len; ++k) {
        if (text[k] == open) {
            ++depth;
        } else if (text[k] == close) {
            if (depth == 0) {
                content = std::string(text.substr(1, k - 1));
                position = static_cast<int>(k);
                return;
            }
            --depth;
        }
    }
    error = 1;
}

void append_char_if_absent(std::string& text, char c) {
    if (text.find(c) != std::string::npos) return;
    // Trailing blanks go first so that the character follows the text directly: "AB  " with a
    // comma becomes "AB,". A text that already has the character keeps its blanks.
    text = std::string(textutil::trim_right(text)) + c;
}

void strip_trailing_zeros(std::string& text) { textutil::strip_trailing_chars(text, '0'); }

void mark_duplicate_strings(const std::vector<std::string>& texts, std::vector<int>& counts) {
    const std::size_t n = texts.size();
    counts.assign(n, 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // An entry already claimed by an earlier one is negative and cannot start a group of its
        // own. For A, B, A, A the counts end as 3, 1, -1, -1.
        if (counts[i] != 1) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (counts[j] == 1 && textutil::equal_ignore_blanks(texts[i], texts[j])) {
                ++counts[i];
                // The added 1 lets a copy of entry 0 carry a negative mark, as -0 would not differ
                // from 0.
                counts[j] = -static_cast<int>(i + 1);
            }
        }
    }
}

void compact_duplicate_strings(std::vector<std::string>& texts, int& n, std::vector<int>& counts, int m) {
    n = std::min({n, static_cast<int>(texts.size()), static_cast<int>(counts.size())});
    for (int i = 0; i < n; ++i) {
        int& c = counts[static_cast<std::size_t>(i)];
        if (c >= 0) continue;
        // Undoes the -(first + 1) coding. First occurrences are not changed in this loop, so the
        // group size is still there for each later copy. With A, B, A and m = 2 the last count
        // goes from -1 to 2 and the copy stays; with m = 1 it stays negative and is dropped.
        const int g = counts[static_cast<std::size_t>(-c - 1)];
        if (g <= m) c = g;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (counts[static_cast<std::size_t>(i)] <= 0) continue;
        // Packing in place works because kept is at most i, so no unread entry is overwritten. The
        // vectors are not shortened: what lies past the new n is left over.
        texts[static_cast<std::size_t>(kept)] = texts[static_cast<std::size_t>(i)];
        counts[static_cast<std::size_t>(kept)] = counts[static_cast<std::size_t>(i)];
        ++kept;
    }
    n = kept;
}

}  // namespace keywordmod
