/*
 * Edits, compares, sorts and formats text, much of it held as fixed-width fields. An in-place edit
 * of such a field keeps the string's size: it fills the end with blanks when text shrinks and
 * drops what is pushed past the end. Several copying functions just run the in-place edit on their
 * own copy. Appending goes through write_at, and replacing goes through S_REP. The string sort is
 * driven step by step through sort_heap_driver, whose position is kept in one shared object, while
 * sort_words keeps its whole state local.
 */
#include "core/util/textedit.hpp"

#include <algorithm>
#include <string>

#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace textutil {

// ---- Positions and case -------------------------------------------------

int last_nonblank(std::string_view text) { return static_cast<int>(trim_right(text, kSpaceOrNul).size()); }

// Only bytes 33 to 126 count, so blanks, control codes and bytes of 128 or above at the end are
// passed over. The result is a length, 0 when nothing printable is found.
int last_printable(std::string_view text) {
    int n = static_cast<int>(text.size());
    while (n > 0) {
        const auto u = static_cast<unsigned char>(text[static_cast<std::size_t>(n - 1)]);
        if (u >= 33 && u <= 126) break;
        --n;
    }
    return n;
}

std::string upper_case(std::string_view text) {
    std::string s(text);
    to_upper_in_place(s);
    return s;
}

std::string lower_case(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = to_lower_ascii(c);
    return s;
}

void to_upper_in_place(std::string& text) {
    for (char& c : text) c = to_upper_ascii(c);
}

// Stops at the first character that is neither blank nor tab, even if it is no letter, so "2theta"
// keeps its small t.
std::string capitalise_first(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (charclass::is_blank_or_tab(c)) continue;
        c = to_upper_ascii(c);
        break;
    }
    return s;
}

// Accepts three spellings of the word: as given, all capitals, or first letter raised. For "title"
// that takes "TITLE" and "Title" but not "tITLE". A text shorter than the word fails on the size
// test, and an empty word matches any text.
bool starts_with_cased(std::string_view text, std::string_view word) {
    const std::string_view head = text.substr(0, word.size());
    return head.size() == word.size() && (head == word || head == upper_case(word) || head == capitalise_first(word));
}

// ---- Characters in place ------------------------------------------------

void replace_char(std::string& text, char old_char, char new_char) {
    std::replace(text.begin(), text.end(), old_char, new_char);
}

void blank_char(std::string& text, char ch) {
    const std::size_t n = trimmed_length(text);
    for (std::size_t k = 0; k < n; ++k)
        if (text[k] == ch) text[k] = ' ';
}

void blank_nonprintable(std::string& text) {
    for (char& c : text)
        if (is_nonprintable(c)) c = ' ';
}

// Walks by whole UTF-8 characters, so valid ones are copied intact. Control codes other than tab,
// and bytes where utf8_char_length finds no character, become four characters each: byte 27 gives
// \x1B.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escaped = [&out](unsigned char c) {
        static const char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (charclass::is_control(text[i]) && c != '\t') {
            escaped(c);
            ++i;
            continue;
        }
        const std::size_t n = utf8_char_length(text.substr(i));
        if (n == 0) {
            escaped(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

void tabs_to_blanks(std::string& text) { replace_char(text, '\t', ' '); }

// A tab becomes six blanks wherever it stands; there are no tab stops. The last one may overshoot
// the width, which the final resize cuts, so "a\tb" in a field of 3 becomes "a" and two blanks,
// and the b is lost.
void expand_tabs(std::string& text) {
    const std::size_t w = text.size();
    std::string out;
    out.reserve(w);
    for (char c : text) {
        if (out.size() >= w) break;
        if (c == '\t')
            out.append(6, ' ');
        else
            out.push_back(c);
    }
    out.resize(w, ' ');
    text = out;
}

// Blanks the marks instead of erasing them, so the size stays. Any other character ends the run, a
// blank too: "a, ," loses only its last comma.
void strip_trailing_chars(std::string& text, char ch) {
    std::size_t n = trimmed_length(text);
    while (n > 0 && text[n - 1] == ch) text[--n] = ' ';
}

// Tabs count as blanks and each run becomes one, with the freed room moved to the end: "  a\t b"
// becomes "a b" and three blanks.
void squeeze_blanks(std::string& text) {
    const std::size_t w = text.size();
    std::string out;
    out.reserve(w);
    bool blank = true;  // drops leading blanks too
    for (char c : text) {
        if (c == '\t') c = ' ';
        if (c == ' ') {
            if (!blank) out.push_back(' ');
            blank = true;
        } else {
            out.push_back(c);
            blank = false;
        }
    }
    out.resize(w, ' ');
    text = out;
}

void remove_chars(std::string& text, std::string_view set) {
    const std::size_t w = text.size();
    std::string out;
    for (char c : text)
        if (set.find(c) == std::string_view::npos) out.push_back(c);
    out.resize(w, ' ');
    text = out;
}

// ---- Copies ---------------------------------------------------------------

std::string remove_blanks(std::string_view text) {
    const std::string_view t = trim_right(text);
    std::string out;
    for (char c : t)
        if (!charclass::is_blank_or_tab(c)) out.push_back(c);
    // The padding goes to the trimmed length, not the full width: "a b  " gives "ab" and one
    // blank.
    out.resize(t.size(), ' ');
    return out;
}

std::string underscores_to_blanks(std::string_view text) {
    std::string s(text);
    blank_char(s, '_');
    return s;
}

std::string text_before_marker(std::string_view text, std::string_view marker) {
    // find reports an empty marker at position 0, which would cut away the whole text, so an empty
    // marker is treated as not found.
    const std::size_t p = marker.empty() ? std::string_view::npos : text.find(marker);
    if (p == std::string_view::npos) return std::string(text);
    return std::string(trim_right(text.substr(0, p)));
}

std::string text_before_marker_traced(std::string_view text, std::string_view marker) {
    const std::size_t p = marker.empty() ? std::string_view::npos : text.find(marker);
    if (p == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, p));
    // Unlike text_before_marker, a found marker leaves the result at the full width of the input,
    // and the part kept is also echoed to the error unit.
    out.resize(text.size(), ' ');
    std::string line = " line=";
    line.append(trim_right(out));
    fileutil::unit_write_line(fileutil::kStderrUnit, line);
    return out;
}

std::string text_before_nul(std::string_view text) {
    const std::size_t p = text.find('\0');
    // When there is no NUL, p is npos and substr takes the whole text, so no separate case is
    // needed.
    std::string out(text.substr(0, p));
    out.resize(text.size(), ' ');
    return out;
}

std::string trim_with_nul(std::string_view text) {
    std::string out(trim_right(text));
    out.push_back('\0');
    out.resize(text.size(), ' ');
    return out;
}

// n is the room including the NUL. With n = 4, "abcdef" becomes "abc", the NUL, and blanks up to 7
// characters, one more than the input. The max keeps n of 0 or below from turning into a huge
// size.
std::string nul_terminate_at(std::string_view text, int n) {
    const std::string_view t = trim_right(text);
    std::string out;
    if (static_cast<int>(t.size()) < n) {
        out = std::string(t);
    } else {
        out = std::string(t.substr(0, static_cast<std::size_t>(std::max(n - 1, 0))));
    }
    out.push_back('\0');
    out.resize(text.size() + 1, ' ');
    return out;
}

// Each string keeps its own width, so the longer text is cut to fit: "abc" and "xy" become "xy "
// and "ab". At most the first 256 characters of a reach b.
void swap_texts(std::string& a, std::string& b) {
    std::string buffer = a.substr(0, std::min<std::size_t>(a.size(), 256));
    const std::size_t wa = a.size(), wb = b.size();
    a = b.substr(0, std::min(wa, b.size()));
    a.resize(wa, ' ');
    b = buffer.substr(0, std::min(wb, buffer.size()));
    b.resize(wb, ' ');
}

// Copies at most n and never more than 129 characters. dst grows if it is too short, but anything
// it holds past the copied part stays. length is the end of the last copied character that is not
// a blank, and 0 when there is none or when n is not positive, in which case dst is left alone.
void copy_chars_trimmed(std::string_view src, int n, std::string& dst, int& length) {
    length = 0;
    if (n <= 0) return;
    const std::size_t m = std::min<std::size_t>(std::size_t(std::min(n, 129)), src.size());
    if (dst.size() < m) dst.resize(m, ' ');
    dst.replace(0, m, src.substr(0, m));
    for (std::size_t i = m; i > 0; --i)
        if (src[i - 1] != ' ') {
            length = int(i);
            return;
        }
}

// ---- Appending, deleting and inserting in place ----------------------

namespace {

// Overwrites and never inserts or grows. A piece that runs over the end is clipped, and one that
// would begin at or past the end is dropped without notice.
void write_at(std::string& text, std::size_t at, std::string_view piece) {
    if (at >= text.size()) return;
    const std::size_t n = std::min(piece.size(), text.size() - at);
    text.replace(at, n, piece.substr(0, n));
}

}  // namespace

// The joining blank is part of the piece, so "ab    " with "cd" becomes "ab cd ", and in a field
// with less room the word is what gets clipped.
void append_word(std::string& text, std::string_view word) {
    std::string piece = " ";
    piece.append(word);
    write_at(text, trimmed_length(text), piece);
}

std::string joined(const std::vector<std::string>& items, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // last stands only before the final item, so three items joined with " and " read "a, b
        // and c", and a single item gets no joiner.
        if (i > 0) out += i + 1 == items.size() ? last : std::string_view(", ");
        out += items[i];
    }
    return out;
}

std::string counted_names(std::string_view one, std::string_view many, const std::vector<std::string>& names,
                          std::size_t shown, std::string_view last) {
    const std::string_view noun = agreeing(static_cast<long long>(names.size()), one, many);
    std::string list;
    // Past the limit, last is not used and the rest is only counted: five names with shown = 3 end
    // in " and 2 more". The noun still agrees with the full number of names.
    if (names.size() > shown) {
        list = joined(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(shown))) + " and " +
               std::to_string(names.size() - shown) + " more";
    } else {
        list = joined(names, last);
    }
    return noun.empty() ? list : std::string(noun) + " " + list;
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(agreeing(static_cast<long long>(n), one, many));
}

std::string line_text(long long n) { return "Line " + std::to_string(n); }

std::string line_ref(long long n) { return "line " + std::to_string(n); }

std::string line_column_ref(long long line, long long column) {
    return line_ref(line) + ", column " + std::to_string(column);
}

std::string line_note(long long n) { return " (" + line_ref(n) + ")"; }

// Zero or a negative number stands for an unknown line and gives an empty string, so callers can
// append the result without a test.
std::string line_note_if_known(long long n) { return n > 0 ? line_note(n) : std::string(); }

void append_line_crlf(std::string& text, std::string_view line) {
    std::string piece(line);
    piece.append("\r\n");
    write_at(text, trimmed_length(text), piece);
}

// Positions are 0-based and both ends are included; a negative to means up to the end. Deleting 1
// to 2 from "abcdef" gives "adef" and two blanks.
void delete_chars(std::string& text, int from, int to) {
    const int w = static_cast<int>(text.size());
    const int a = std::max(from, 0);
    const int b = to < 0 ? w - 1 : std::min(to, w - 1);
    if (a > b) return;
    text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1));
    text.resize(static_cast<std::size_t>(w), ' ');
}

// Opens a gap covering from to to, both included, and pushes the rest right and off the end: 1 to
// 2 in "abcd" gives "a  b".
void insert_blanks(std::string& text, int from, int to) {
    const int w = static_cast<int>(text.size());
    if (from > to || from >= w) return;
    const int a = std::max(from, 0);
    const int b = std::min(to, w - 1);
    if (a > b) return;
    text.insert(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1), ' ');
    text.resize(static_cast<std::size_t>(w));
}

void insert_text(std::string& text, int position, std::string_view insertion) {
    const std::size_t w = text.size();
    if (position < 0 || static_cast<std::size_t>(position) >= w) return;
    text.insert(static_cast<std::size_t>(position), trim_right(insertion));
    text.resize(w);
}

void remove_all(std::string& text, std::string_view word, int* count) {
    int made = 0;
    const std::size_t cut = trimmed_length(word);
    // A word of blanks alone must not reach the loop: nothing would be erased, at would not move,
    // and the same match would be found forever.
    if (!word.empty() && cut > 0) {
        const std::size_t w = text.size();
        std::size_t at = 0;
        // The search compares the whole word, trailing blanks included, but only the trimmed part
        // is erased. It goes on from the cut, so a match formed across the cut is left: taking
        // "ab" out of "aabb" leaves "ab" and counts 1.
        while ((at = text.find(word, at)) != std::string::npos) {
            text.erase(at, cut);
            text.resize(w, ' ');
            ++made;
        }
    }
    if (count) *count = made;
}

std::string remove_all_copy(std::string_view text, std::string_view word) {
    std::string s(text);
    remove_all(s, word);
    return s;
}

std::string without_word(std::string_view text, std::string_view word) {
    std::string s(text);
    // S_REP trims the replacement, so the single blank amounts to nothing and the text closes up
    // over the word.
    S_REP(s, word, " ");
    return s;
}

std::string replaced_copy(std::string_view text, std::string_view old_text,
                          std::string_view new_text) {
    std::string s(text);
    S_REP(s, old_text, new_text);
    return s;
}

namespace {

void srep_records(std::string_view head, std::string_view detail) {
    fileutil::unit_write_line(fileutil::kStdoutUnit, " ");
    fileutil::unit_write_line(fileutil::kStdoutUnit, head);
    fileutil::unit_write_line(fileutil::kStdoutUnit, detail);
}

}  // namespace

// Trailing blanks of both texts are ignored. The count is 0 for the refused cases, the number of
// replacements after a full pass, and negative when the pass stopped early for lack of room.
void S_REP(std::string& text, std::string_view old_text, std::string_view new_text, int* count) {
    const std::size_t W = text.size();
    const std::string_view oldT = trim_right(old_text);
    const std::string_view newT = trim_right(new_text);
    const std::size_t K = oldT.size(), M = newT.size();
    if (W < 1) {
        srep_records("S_REP - Serious error!", "  Null string not allowed!");
        if (count) *count = 0;
        return;
    }
    if (K < 1) {
        srep_records("S_REP - Serious error!", "  Null SUB1 not allowed!");
        if (count) *count = 0;
        return;
    }
    if (K == M && oldT == newT) {
        srep_records("S_REP - Warning!", "  Replacement = original!");
        if (count) *count = 0;
        return;
    }
    int made = 0;
    std::size_t at = 0;
    while ((at = text.find(oldT, at)) != std::string::npos) {
        // Only a replacement longer than the original can run out of room. Putting "cde" for "b"
        // in "a  b" would need 3 + 3 characters in a field of 4, so the text stays as it is and
        // the count is -1. Replacements already made are kept.
        if (M > K && at + M > W) {
            srep_records("S_REP - Warning!", "  Some replaceable elements remain!");
            if (count) *count = -(made + 1);
            return;
        }
        text.replace(at, K, newT);
        text.resize(W, ' ');
        ++made;
        at += M;  // the new text is never searched again
        if (M == 0 && at >= W) break;
    }
    if (count) *count = made;
}

// ---- Sorting and formatting ------------------------------------------

namespace {

// Saved position of the reverse-communication heap sort.
struct HeapState {
    // Positions are 1-based. i_save and j_save are the pair last handed out, k is the root the
    // heap is being built from, k1 the node being sifted down, and n1 the last position still in
    // the heap.
    int i_save = 0, j_save = 0, k = 0, k1 = 0, n1 = 0;
};
// Shared by all callers, so a sort must run to its end before another one starts, and two threads
// must not sort at once.
HeapState heap;

}  // namespace

// Sorts without seeing the items. The caller starts with state 0 and calls again until state
// returns as 0: a positive state asks it to swap items i and j, a negative one to compare them and
// pass sign below 0 when i comes first, above 0 when j does. state must come back unchanged. n
// must be at least 2, since n = 1 would ask about item 0.
void sort_heap_driver(int n, int& state, int& i, int& j, int sign) {
    HeapState& h = heap;
    auto answer = [&](int newState) {
        state = newState;
        i = h.i_save;
        j = h.j_save;
    };
    auto nextRoot = [&] {
        if (h.n1 == 1) {
            h.i_save = 0;
            h.j_save = 0;
            answer(0);
        } else {
            h.i_save = h.n1;
            h.n1 -= 1;
            h.j_save = 1;
            answer(1);
        }
    };
    if (state == 0) {
        h = HeapState{};
        h.k = n / 2;
        h.k1 = h.k;
        h.n1 = n;
    } else if (state < 0) {
        if (state == -2) {
            // The two children were compared; step to the right one if it is greater, then ask for
            // the greater child against its parent.
            if (sign < 0) h.i_save += 1;
            h.j_save = h.k1;
            h.k1 = h.i_save;
            answer(-1);
            return;
        }
        // The child is greater than its parent, so ask for a swap. After it, state 2 matches no
        // branch above the loop and sifting goes on from k1, already set to the child.
        if (sign > 0) {
            answer(2);
            return;
        }
        if (h.k <= 1) {
            nextRoot();
            return;
        }
        h.k -= 1;
        h.k1 = h.k;
    } else if (state == 1) {
        h.k1 = h.k;
    }
    for (;;) {
        h.i_save = 2 * h.k1;
        // The node has a single child, the last item of the heap, so it goes straight to the
        // comparison with its parent.
        if (h.i_save == h.n1) {
            h.j_save = h.k1;
            h.k1 = h.i_save;
            answer(-1);
            return;
        }
        if (h.i_save <= h.n1) {
            h.j_save = h.i_save + 1;
            answer(-2);
            return;
        }
        if (h.k <= 1) break;
        h.k -= 1;
        h.k1 = h.k;
    }
    nextRoot();
}

namespace {

// The shorter text counts as filled with blanks, so "ab" equals "ab  ". Comparing as unsigned puts
// bytes of 128 or above after ASCII.
int compare_blank_padded(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(k < a.size() ? a[k] : ' ');
        const auto cb = static_cast<unsigned char>(k < b.size() ? b[k] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace

void sort_strings(int n, std::vector<std::string>& texts) {
    n = std::min(n, static_cast<int>(texts.size()));
    if (n <= 1) return;
    int state = 0, i = 0, j = 0, sign = 0;
    for (;;) {
        sort_heap_driver(n, state, i, j, sign);
        if (state > 0) {
            std::swap(texts[static_cast<std::size_t>(i - 1)], texts[static_cast<std::size_t>(j - 1)]);
        } else if (state < 0) {
            // Equal texts count as in order, which spares a swap during sifting, but the heap sort
            // may still change the order of equal items.
            sign = compare_blank_padded(texts[static_cast<std::size_t>(i - 1)],
                                      texts[static_cast<std::size_t>(j - 1)]) <= 0
                       ? -1
                       : 1;
        } else {
            break;
        }
    }
}

// Leaves the words in place and orders 0-based indices to them: "b", "a", "c" gives 1, 0, 2. Only
// the first 255 characters of a word count, and entries of index past n are kept.
void sort_words(int n, const std::vector<std::string>& words, std::vector<int>& index) {
    if (n <= 0) return;
    n = std::min(n, static_cast<int>(words.size()));
    index.resize(static_cast<std::size_t>(std::max<int>(n, static_cast<int>(index.size()))));
    for (int k = 0; k < n; ++k) index[static_cast<std::size_t>(k)] = k;
    if (n == 1) return;
    auto key = [&](int k) {
        const std::string& w = words[static_cast<std::size_t>(k)];
        return std::string_view(w).substr(0, std::min<std::size_t>(w.size(), 255));
    };
    // Index heap sort (1-based l, ir as in the published algorithm).
    int l = n / 2 + 1, ir = n;
    for (;;) {
        int indxt;
        // While l is above 1 the heap is being built, one root per round. After that each round
        // moves the greatest entry to position ir and sifts the displaced one into the smaller
        // heap.
        if (l > 1) {
            indxt = index[static_cast<std::size_t>(--l - 1)];
        } else {
            indxt = index[static_cast<std::size_t>(ir - 1)];
            index[static_cast<std::size_t>(ir - 1)] = index[0];
            if (--ir == 1) {
                index[0] = indxt;
                return;
            }
        }
        const std::string q(key(indxt));
        int i = l, j = l + l;
        while (j <= ir) {
            // Picks the greater of two children. The j < ir test keeps the look at the right child
            // inside the heap.
            if (j < ir && compare_blank_padded(key(index[static_cast<std::size_t>(j - 1)]),
                                             key(index[static_cast<std::size_t>(j)])) < 0)
                ++j;
            if (compare_blank_padded(q, key(index[static_cast<std::size_t>(j - 1)])) < 0) {
                // Moves the child up into the gap rather than swapping; the held entry is stored
                // once, after the loop, where the gap ends up.
                index[static_cast<std::size_t>(i - 1)] = index[static_cast<std::size_t>(j - 1)];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        index[static_cast<std::size_t>(i - 1)] = indxt;
    }
}

namespace {

// An integer right-aligned in w characters; asterisks when it does not fit.
std::string int_field(long long v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

// Shows fewer units as the time grows, always in 15 characters: 125 gives " 2min   5sec", 3599
// gives "59min" and 90000 gives "  1  day". Remainders are dropped, not rounded, and 1000 days or
// more show as asterisks.
std::string format_duration(int seconds) {
    std::string out;
    if (seconds < 60) {
        out = int_field(seconds, 2) + " sec";
    } else if (seconds < 600) {
        out = int_field(seconds / 60, 2) + "min  " + int_field(seconds % 60, 2) + "sec";
    } else if (seconds < 3600) {
        out = int_field(seconds / 60, 2) + "min";
    } else if (seconds < 86400) {
        out = int_field(seconds / 3600, 2) + "h  " + int_field((seconds % 3600) / 60, 2) + "min";
    } else {
        out = int_field(seconds / 86400, 3) + "  day";
    }
    out.resize(15, ' ');
    return out;
}

}  // namespace textutil
