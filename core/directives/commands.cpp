/*
 * Keeps a job as an ordered list of commands, each a code into a constant word table plus its
 * directive lines, and builds, edits, searches and prints such lists. New lines enter a record
 * through command_add_directive, which keeps the lines, their file line numbers and their count in
 * step. Codes, list positions and line numbers count from 1, so vector accesses subtract one and a
 * search returns 0 for no match. The file reader fills records of a list allocated ahead, grows it
 * when full and trims it to the commands found.
 */
#include "core/directives/commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "core/util/fileutil.hpp"
#include "core/util/keywords.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace commandsmod {

namespace {

// The index plus one is the command code, and codes are stored values, so an entry must keep its
// place. Lower case matters too: command_table_match_prefix lowers only the text it is given, not
// these words.
constexpr std::array<std::string_view, kCommandCount> kTable{
    "",           "",          "",              "data",       "extraction",    "normal",
    "seminvariants", "invariants", "phase",     "fourier",    "menu",          "end",
    "continue",   "",          "sdirect",       "polyhedra",  "recycle",       "",
    "export",     "zmatrix",   "automatic",     "patterson",  "kovrax",        "rietveld",
    "vardo",      "crystal",   "sannealing",    "structure",  "window",        "nowindow",
    "initialize", "job",       "fragment",      "save",       "load",          "alltrials",
    "random",     "refine",    "sannel",        "dicvol",     "mcmaille",      "calculate_xpd",
    "sflip",      "oldbuild",  "pdf",           "lebail",     "pawley",        "",
};

// First word of a line and the rest, left-adjusted.
std::string first_word(std::string_view line) {
    // Only a blank ends the word, not a tab; read_command_file turns tabs into blanks before it
    // splits a line.
    const std::string_view t = textutil::trim_both(line);
    const std::size_t b = t.find(' ');
    return std::string(b == std::string_view::npos ? t : t.substr(0, b));
}

std::string rest_after_word(std::string_view line) {
    const std::string_view t = textutil::trim_both(line);
    const std::size_t b = t.find(' ');
    // A line of one word gives a single blank, not an empty string, the same answer the directive
    // getters give for a line that does not exist.
    if (b == std::string_view::npos) return " ";
    const std::string r(textutil::trim_both(t.substr(b)));
    return r.empty() ? " " : r;
}

// Prefix rule of the keyword queries: the shorter is a prefix of the longer.
bool prefix_match(std::string_view a, std::string_view b) {
    a = textutil::trim_right(a);
    b = textutil::trim_right(b);
    // A blank side would be a prefix of anything, so it is made to match nothing.
    if (a.empty() || b.empty()) return false;
    return keywordmod::starts_with_ignore_case(a, b);
}

// Compares the whole word in any case. A code whose table entry is blank matches no word, not even
// a blank one.
bool word_matches(const COMMAND_TYPE& cmd, std::string_view word) {
    if (cmd.code < 1 || cmd.code > kCommandCount) return false;
    const std::string_view w = kTable[cmd.code - 1];
    return !w.empty() && textutil::equal_ignore_case(w, textutil::trim_right(word));
}

// Place of a code in the seven-step chain that starts with x, 0 when it is not part of it. With x
// = 46, code 46 gives 1, code 6 gives 2 and code 12 gives 7.
int chain_rank(int code, int x) {
    static constexpr std::array<int, 6> tail{6, 8, 9, 10, 11, 12};
    if (code == x) return 1;
    for (int i = 0; i < 6; ++i)
        if (code == tail[i]) return i + 2;
    return 0;
}

bool valid_code(int code) { return code >= 1 && code <= kCommandCount; }

// Clamps a 1-based range; false when it is empty or out of the list.
bool clamp_range(int size, int& first, int& last) {
    if (first == 0 && last == 0) {
        first = 1;
        last = size;
        return size > 0;
    }
    // A single 0 leaves that end open: 0..5 becomes 1..5, and 3..0 runs from 3 to the end. A last
    // beyond the list is refused, not cut back, so 1..5 on three commands gives false.
    if (first < 1) first = 1;
    if (last == 0) last = size;
    return first <= size && last >= 1 && last <= size && first <= last;
}

}  // namespace

const std::array<std::string_view, kCommandCount>& command_table() { return kTable; }

// ------------------------------------------------------------ ONE COMMAND

std::string command_word(const COMMAND_TYPE& cmd) {
    return valid_code(cmd.code) ? std::string(kTable[cmd.code - 1]) : std::string();
}

// Only the code changes. The record stays in its list, so the positions of the others hold until
// command_list_remove sweeps the undefined ones out.
void command_undefine(COMMAND_TYPE& cmd) { cmd.code = kUndefinedCommand; }

// The record is reset before the look-up, so an unknown or blank word leaves code 0 and no lines,
// whatever cmd held before. The lines are stored only when the word is found.
void command_set_by_name(COMMAND_TYPE& cmd, std::string_view word, const std::vector<std::string>* lines) {
    cmd = COMMAND_TYPE{};
    const std::string_view w = textutil::trim_right(word);
    if (w.empty()) return;
    for (int k = 1; k <= kCommandCount; ++k) {
        if (kTable[k - 1].empty() || !textutil::equal_ignore_case(kTable[k - 1], w)) continue;
        cmd.code = k;
        if (lines) command_clear_directives(cmd, *lines);
        return;
    }
}

// A code outside 1..48 leaves the old code in place, but the lines are replaced either way.
void command_init(COMMAND_TYPE& cmd, int code, const std::vector<std::string>& lines) {
    if (valid_code(code)) cmd.code = code;
    command_clear_directives(cmd, lines);
}

// The old lines are cleared before the new ones are read, so lines must be a separate vector and
// not cmd.directives itself.
void command_clear_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& lines) {
    cmd.ndirectives = 0;
    cmd.directives.clear();
    cmd.source_lines.clear();
    command_add_directives(cmd, lines);
}

// A valid code also drops the directives, since they belonged to the former command; an invalid
// one changes nothing at all.
void command_set_code(COMMAND_TYPE& cmd, int code) {
    if (!valid_code(code)) return;
    cmd.code = code;
    cmd.ndirectives = 0;
    cmd.directives.clear();
    cmd.source_lines.clear();
}

void command_add_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) command_add_directive(cmd, l);
}

void command_add_directive(COMMAND_TYPE& cmd, std::string_view line, int source_line) {
    if (textutil::is_blank(line)) return;
    // capacity is only a count raised in steps of 20; the vectors manage their own storage.
    if (cmd.ndirectives >= cmd.capacity) cmd.capacity += kDirectiveChunk;
    std::string_view cut = line.substr(0, std::min(line.size(), kDirectiveLength));
    // Both vectors are first brought to exactly ndirectives entries, so the line pushed next lands
    // at index ndirectives and its file line number at the same index.
    cmd.directives.resize(static_cast<std::size_t>(cmd.ndirectives));
    cmd.source_lines.resize(static_cast<std::size_t>(cmd.ndirectives));
    cmd.directives.push_back(std::string(textutil::trim_right(cut)));
    cmd.source_lines.push_back(source_line);
    ++cmd.ndirectives;
}

std::string command_directive(const COMMAND_TYPE& cmd, int k) {
    if (k < 1 || k > cmd.ndirectives) return " ";
    return cmd.directives[static_cast<std::size_t>(k - 1)];
}

// For "rmax 12" this gives "12"; for "rmax" alone, or a k out of range, it gives " ".
std::string command_text(const COMMAND_TYPE& cmd, int k) {
    if (k < 1 || k > cmd.ndirectives) return " ";
    return rest_after_word(cmd.directives[static_cast<std::size_t>(k - 1)]);
}

// The bound is the size of source_lines rather than ndirectives, so a record without line numbers
// answers 0.
int command_source_line(const COMMAND_TYPE& cmd, int k) {
    if (k < 1 || k > static_cast<int>(cmd.source_lines.size())) return 0;
    return cmd.source_lines[static_cast<std::size_t>(k - 1)];
}

void print_command(const COMMAND_TYPE& cmd, std::ostream& out) {
    std::string word = command_word(cmd);
    word.resize(kCommandWordLength, ' ');
    // The head is 11 blanks, "%", the word padded to 14 and one blank, 27 columns in all. The 27
    // blanks before the later lines put them under the first directive, so the two must change
    // together.
    const std::string head = std::string(11, ' ') + "%" + word + " ";
    if (cmd.ndirectives == 0) {
        out << head << "default\n";
        return;
    }
    out << head << cmd.directives[0] << '\n';
    for (int k = 2; k <= cmd.ndirectives; ++k)
        out << std::string(27, ' ') << cmd.directives[static_cast<std::size_t>(k - 1)] << '\n';
}

// nrows is both the place to append at and the running count, so the caller sets it beforehand, to
// 0 for a fresh table. Rows already beyond nrows are dropped by the resize. The text "pa" adds
// {22, 0} and {47, 0}, patterson and pawley.
void command_table_match_prefix(std::string_view text, int& nrows, std::vector<std::array<int, 2>>& table) {
    const std::string t = textutil::lower_case(textutil::trim_right(text));
    if (t.size() > kCommandWordLength) return;
    for (int j = 1; j <= kCommandCount; ++j) {
        const std::string_view w = kTable[j - 1];
        if (!t.empty() && (w.size() < t.size() || w.substr(0, t.size()) != t)) continue;
        table.resize(static_cast<std::size_t>(nrows + 1));
        table[static_cast<std::size_t>(nrows)] = {j, 0};
        ++nrows;
    }
}

// ------------------------------------------------------------ LISTS

int command_list_size(const CommandList& list) { return static_cast<int>(list.size()); }

// A list that already has n records is left as it is, contents included; any other size gives n
// default records. Callers that need fresh records must reset them one by one.
void command_list_allocate(CommandList& list, int n) {
    if (n < 0 || n == command_list_size(list)) return;
    list.assign(static_cast<std::size_t>(n), COMMAND_TYPE{});
}

// With keep, the first records survive and growth adds default ones; without it, all n are fresh.
// An n of 0 or less empties the list.
void command_list_resize(CommandList& list, int n, bool keep) {
    if (n <= 0) {
        list.clear();
        return;
    }
    if (!keep || list.empty()) {
        list.assign(static_cast<std::size_t>(n), COMMAND_TYPE{});
        return;
    }
    list.resize(static_cast<std::size_t>(n));
}

void command_list_free(CommandList& list) { list.clear(); }

void command_list_from_table(CommandList& list, int n, const std::vector<std::array<int, 2>>& table,
                             const std::vector<std::string>& lines) {
    command_list_allocate(list, n);
    std::size_t c = 0;
    for (int i = 0; i < n && i < static_cast<int>(table.size()); ++i) {
        const int code = table[static_cast<std::size_t>(i)][0];
        const int d = table[static_cast<std::size_t>(i)][1];
        // The code goes through its word, so a code with no word in the table, the undefined one
        // included, comes back as 0.
        const std::string word = valid_code(code) ? std::string(kTable[code - 1]) : std::string();
        COMMAND_TYPE& cmd = list[static_cast<std::size_t>(i)];
        if (d <= 0) {
            command_set_by_name(cmd, word);
            continue;
        }
        // When the rows promise more lines than there are, the slice ends at the last line, and
        // later commands get an empty one.
        const std::size_t end = std::min(lines.size(), c + static_cast<std::size_t>(d));
        const std::vector<std::string> part(lines.begin() + static_cast<std::ptrdiff_t>(std::min(c, end)),
                                            lines.begin() + static_cast<std::ptrdiff_t>(end));
        command_set_by_name(cmd, word, &part);
        // Moves on by the promised count, not by the number stored: blank lines are not kept by
        // command_add_directive but still take up their place in the run.
        c += static_cast<std::size_t>(d);
    }
}

// Writes the layout that command_list_from_table reads; n and both vectors are overwritten. Inline
// flags and file line numbers are not carried over.
void command_list_to_table(const CommandList& list, int& n, std::vector<std::array<int, 2>>& table,
                           std::vector<std::string>& lines) {
    n = command_list_size(list);
    table.assign(static_cast<std::size_t>(n), {0, 0});
    lines.clear();
    for (int i = 0; i < n; ++i) {
        const COMMAND_TYPE& cmd = list[static_cast<std::size_t>(i)];
        table[static_cast<std::size_t>(i)] = {cmd.code, cmd.ndirectives};
        for (int k = 0; k < cmd.ndirectives; ++k) lines.push_back(cmd.directives[static_cast<std::size_t>(k)]);
    }
}

// The new commands go after position b, so b = 0 puts them before the first and b = size appends.
// A code outside 1..48 still adds a record, with code 0.
void command_list_insert(CommandList& list, int b, const std::vector<int>& codes) {
    if (b < 0 || b > command_list_size(list) || codes.empty()) return;
    CommandList added(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) command_set_code(added[i], codes[i]);
    list.insert(list.begin() + b, added.begin(), added.end());
}

void command_list_replace(CommandList& list, int a, const std::vector<int>& codes) {
    if (a < 1 || a > command_list_size(list) || codes.empty()) return;
    COMMAND_TYPE& first = list[static_cast<std::size_t>(a - 1)];
    // The first code takes over record a before the rest are inserted after it, because the
    // insertion may move the records and end the life of this reference. A single code leaves an
    // empty rest, which inserts nothing.
    command_set_code(first, codes[0]);
    command_list_insert(list, a, std::vector<int>(codes.begin() + 1, codes.end()));
}

// Changes one command only, the first with old_code or the last when backward. A valid new_code
// clears its lines even if no lines are given; with an invalid one the code stays and only the
// given lines are replaced.
void command_list_redefine(CommandList& list, int old_code, int new_code, const std::vector<std::string>* lines,
                           bool backward) {
    const int p = command_list_find_code(list, old_code, backward);
    if (p == 0) return;
    COMMAND_TYPE& cmd = list[static_cast<std::size_t>(p - 1)];
    if (valid_code(new_code)) command_set_code(cmd, new_code);
    if (lines) command_clear_directives(cmd, *lines);
}

// A position outside the list removes nothing; only p = 0 starts the sweep of undefined commands.
void command_list_remove(CommandList& list, int p) {
    if (list.empty()) return;
    if (p != 0) {
        if (p >= 1 && p <= command_list_size(list)) list.erase(list.begin() + (p - 1));
        return;
    }
    std::erase_if(list, [](const COMMAND_TYPE& c) { return c.code == kUndefinedCommand; });
}

// Marks first and sweeps afterwards, so no record moves during the loop. The sweep also takes
// commands that were undefined before the call.
void command_list_remove_code(CommandList& list, int code) {
    for (COMMAND_TYPE& c : list)
        if (c.code == code) command_undefine(c);
    command_list_remove(list);
}

// k is how much of the chain the command at b has already covered. With phase at b, k is 4, the
// list becomes b + 3 long and fourier, menu and end follow. A command outside the chain, or b = 0,
// gives k = 0 and all seven steps.
void command_list_complete_chain(CommandList& list, int b, int variant) {
    const int x = variant == 1 ? 5 : 46;
    const std::array<int, 7> chain{x, 6, 8, 9, 10, 11, 12};
    int k = 0;
    if (b >= 1 && b <= command_list_size(list)) k = chain_rank(list[static_cast<std::size_t>(b - 1)].code, x);
    if (b < 0) b = 0;
    b = std::min(b, command_list_size(list));
    // This also cuts off whatever lay beyond the end of the chain; records between b and there are
    // reset and overwritten in the loop.
    command_list_resize(list, b + 7 - k, true);
    for (int i = k + 1; i <= 7; ++i) {
        COMMAND_TYPE& c = list[static_cast<std::size_t>(b + i - k - 1)];
        c = COMMAND_TYPE{};
        command_set_code(c, chain[static_cast<std::size_t>(i - 1)]);
    }
}

void print_used_commands(const CommandList& list, std::ostream& out) {
    if (list.empty()) return;
    out << " Used  commands & directives:\n\n";
    for (const COMMAND_TYPE& c : list) {
        print_command(c, out);
        out << '\n';
    }
}

// ------------------------------------------------------------ QUERIES

int command_list_find_word(const CommandList& list, std::string_view word, bool backward, int first, int last) {
    if (!clamp_range(command_list_size(list), first, last)) return 0;
    if (backward) {
        for (int p = last; p >= first; --p)
            if (word_matches(list[static_cast<std::size_t>(p - 1)], word)) return p;
    } else {
        for (int p = first; p <= last; ++p)
            if (word_matches(list[static_cast<std::size_t>(p - 1)], word)) return p;
    }
    return 0;
}

int command_list_find_code(const CommandList& list, int code, bool backward, int first, int last) {
    if (!clamp_range(command_list_size(list), first, last)) return 0;
    if (backward) {
        for (int p = last; p >= first; --p)
            if (list[static_cast<std::size_t>(p - 1)].code == code) return p;
    } else {
        for (int p = first; p <= last; ++p)
            if (list[static_cast<std::size_t>(p - 1)].code == code) return p;
    }
    return 0;
}

// The codes are tried from the last to the first, so a later code wins wherever it stands in the
// list. With codes {28, 26}, structure at 1 and crystal at 3, the result is 3 and which is 2.
int command_list_find_any_code(const CommandList& list, const std::vector<int>& codes, int* which, int first,
                               int last) {
    if (which) *which = 0;
    // Both ends must be given for the range to count; if either is 0, the whole list is searched.
    const bool ranged = first != 0 && last != 0;
    for (int i = static_cast<int>(codes.size()); i >= 1; --i) {
        const int p = ranged ? command_list_find_code(list, codes[static_cast<std::size_t>(i - 1)], false, first, last)
                             : command_list_find_code(list, codes[static_cast<std::size_t>(i - 1)]);
        if (p > 0) {
            if (which) *which = i;
            return p;
        }
    }
    return 0;
}

// Walks down from p - 1, so for a p in the list it finds the nearest earlier command, and command
// p itself is not considered.
int command_list_find_code_before(const CommandList& list, int code, int p) {
    const int top = std::min(p, command_list_size(list));
    for (int q = top - 1; q >= 1; --q)
        if (list[static_cast<std::size_t>(q - 1)].code == code) return q;
    return 0;
}

// Starts at p + 1, so p = 0 searches from the first command.
int command_list_find_code_after(const CommandList& list, int code, int p) {
    if (p < 0 || p >= command_list_size(list)) return 0;
    for (int q = p + 1; q <= command_list_size(list); ++q) {
        const int c = list[static_cast<std::size_t>(q - 1)].code;
        // An end command closes the search before the code is compared, so looking for kCodeEnd
        // itself gives 0.
        if (c == kCodeEnd) return 0;
        if (c == code) return q;
    }
    return 0;
}

bool command_list_word_at_is(const CommandList& list, int p, std::string_view word) {
    if (p < 1 || p > command_list_size(list)) return false;
    return word_matches(list[static_cast<std::size_t>(p - 1)], word);
}

bool command_list_next_word_is(const CommandList& list, int p, std::string_view word) {
    if (p < 0 || p >= command_list_size(list)) return false;
    // p counts from 1 and the vector from 0, so index p is the command after p; p = 0 asks about
    // the first.
    return word_matches(list[static_cast<std::size_t>(p)], word);
}

bool command_list_code_at_is(const CommandList& list, int p, int code) {
    if (p < 1 || p > command_list_size(list)) return false;
    return list[static_cast<std::size_t>(p - 1)].code == code;
}

int command_list_next_code(const CommandList& list, int p) {
    if (p < 0 || p >= command_list_size(list)) return 0;
    return list[static_cast<std::size_t>(p)].code;
}

bool command_list_next_code_is(const CommandList& list, int p, int code) {
    return command_list_next_code(list, p) == code;
}

int command_list_directives_before(const CommandList& list, int p) {
    int total = 0;
    for (int q = 1; q < p && q <= command_list_size(list); ++q) total += list[static_cast<std::size_t>(q - 1)].ndirectives;
    return total;
}

bool command_list_needs_extraction(const CommandList& list) {
    for (const COMMAND_TYPE& c : list) {
        switch (c.code) {
            // In table order these are extraction, normal, invariants, continue, patterson and
            // alltrials. A data command counts only when it holds a findspace line.
            case 5: case 6: case 8: case 13: case 22: case 36: return true;
            case kCodeData:
                if (command_find_directive(c, "findspace") > 0) return true;
                break;
            default: break;
        }
    }
    return false;
}

// The first of normal (6), rietveld (24) or crystal (26) in the list decides: true for the first
// two, false for crystal. A list with none of them gives false.
bool command_list_normal_before_crystal(const CommandList& list) {
    for (const COMMAND_TYPE& c : list) {
        if (c.code == 6 || c.code == 24) return true;
        if (c.code == 26) return false;
    }
    return false;
}

int command_find_directive(const COMMAND_TYPE& cmd, std::string_view text) {
    for (int k = 1; k <= cmd.ndirectives; ++k)
        if (prefix_match(first_word(cmd.directives[static_cast<std::size_t>(k - 1)]), text)) return k;
    return 0;
}

std::vector<int> command_find_directives_all(const COMMAND_TYPE& cmd, std::string_view text) {
    std::vector<int> out;
    for (int k = 1; k <= cmd.ndirectives; ++k)
        if (prefix_match(first_word(cmd.directives[static_cast<std::size_t>(k - 1)]), text)) out.push_back(k);
    return out;
}

// Commands are searched in list order and the first hit ends the search, so a match in command 1
// hides one in command 2.
int command_list_find_directive(const CommandList& list, std::string_view text, std::array<int, 2>& found) {
    found = {0, 0};
    for (int p = 1; p <= command_list_size(list); ++p) {
        const int k = command_find_directive(list[static_cast<std::size_t>(p - 1)], text);
        if (k > 0) {
            found = {p, k};
            return k;
        }
    }
    return 0;
}

bool command_list_has_directive(const CommandList& list, std::string_view text) {
    std::array<int, 2> found{};
    return command_list_find_directive(list, text, found) > 0;
}

// Only the first command with the word is looked at; a later one of the same word is not searched.
bool command_list_command_has_directive(const CommandList& list, std::string_view word, std::string_view text) {
    const int p = command_list_find_word(list, word);
    return p > 0 && command_find_directive(list[static_cast<std::size_t>(p - 1)], text) > 0;
}

std::string command_list_first_directive(const CommandList& list, std::string_view word, int* position) {
    const int p = command_list_find_word(list, word);
    if (position) *position = p;
    if (p == 0 || list[static_cast<std::size_t>(p - 1)].ndirectives < 1) return " ";
    return command_directive(list[static_cast<std::size_t>(p - 1)], 1);
}

// The first matching line settles the answer even if it has nothing after its first word, and then
// the result is " ", just as when no line matches.
std::string command_list_directive_value(const CommandList& list, std::string_view text) {
    for (const COMMAND_TYPE& c : list) {
        const int k = command_find_directive(c, text);
        if (k > 0) return command_text(c, k);
    }
    return " ";
}

// Selected lines are rearranged among their own places and the others stay put. With lines a, b, c
// and words {c, a}, s is {3, 1} and slots {1, 3}, giving c, b, a. A single word leaves the order
// alone.
void command_sort_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& words) {
    if (cmd.ndirectives < 2 || words.size() == 1) return;
    std::vector<int> s;
    for (const std::string& w : words)
        for (int k : command_find_directives_all(cmd, w))
            if (std::find(s.begin(), s.end(), k) == s.end()) s.push_back(k);  // a line is taken once
    if (s.size() < 2) return;
    std::vector<int> slots = s;
    std::sort(slots.begin(), slots.end());
    // Lines are read from copies, since a place may be overwritten before its old line has been
    // moved.
    const std::vector<std::string> old = cmd.directives;
    const std::vector<int> old_src = cmd.source_lines;
    for (std::size_t j = 0; j < slots.size(); ++j) {
        cmd.directives[static_cast<std::size_t>(slots[j] - 1)] = old[static_cast<std::size_t>(s[j] - 1)];
        if (old_src.size() == old.size())
            cmd.source_lines[static_cast<std::size_t>(slots[j] - 1)] = old_src[static_cast<std::size_t>(s[j] - 1)];
    }
}

// In "a cell(5.4) b" with keyword "cell", i is 2 and open 6, the ")" is at 10, so j is 4. That
// gives position 3, span 4 + 1 + 4 = 9 and a value of 3 characters.
void keyword_bracket_value(std::string_view text, std::string_view keyword, std::string& value, int& position,
                           int& span) {
    value.clear();
    position = 0;
    span = 0;
    const std::string_view kw = textutil::trim_right(keyword);
    if (textutil::trim_both(kw).empty()) return;
    const std::string key = std::string(kw) + "(";
    const std::size_t i = text.find(key);
    if (i == std::string_view::npos) return;
    const std::size_t open = i + kw.size();
    if (open + 1 >= text.size()) return;
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) return;
    const std::size_t j = close - open;  // counted from the character after "("
    span = static_cast<int>(kw.size() + 1 + j);
    position = static_cast<int>(i) + 1;
    const std::size_t len = j - 1;
    // Empty brackets still count as found: position and span are set and the value is one blank.
    if (len == 0) {
        value.assign(1, ' ');  // (not = " ": GCC 12 warns falsely of overlapping copies there)
        return;
    }
    std::string content;
    int after = 0, failed = 0;
    keywordmod::strip_brackets(text.substr(open), content, after, failed);
    if (failed != 0) {
        position = 0;
        return;
    }
    // The value is made exactly as long as the text between the brackets, padded with blanks if
    // strip_brackets returned less.
    content.resize(len, ' ');
    value = content;
}

// ------------------------------------------------------------ FILE READER

void read_command_file(const std::string& name, CommandList& commands, errormod::ERROR_TYPE& error,
                       int* error_line) {
    errormod::error_clear(error);
    if (error_line) *error_line = 0;
    const std::string file(textutil::trim_right(name));
    // Only a regular file is read: a pipe would block the job, a device never end.
    if (const std::string fault = fileutil::input_file_fault(file, ~0ull); !fault.empty()) {
        errormod::error_set(error, "Cannot open: " + file + "\n Message: " + fault);
        return;
    }
    std::ifstream in(file);
    if (!in) {
        errormod::error_set(error, "Cannot open: " + file + "\n Message: " + std::strerror(errno));
        return;
    }
    command_list_allocate(commands, 100);
    int n = 0;
    int line_number = 0;
    std::string raw;
    // Records the line being read along with the message; the warning for a short "%" line does
    // not pass here and leaves error_line at 0.
    const auto fail = [&](const std::string& text) {
        errormod::error_set(error, text);
        if (error_line) *error_line = line_number;
    };
    while (std::getline(in, raw)) {
        ++line_number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // The splitting into words knows only blanks, so tabs must be replaced before first_word
        // sees the line.
        std::replace(raw.begin(), raw.end(), '\t', ' ');
        std::string line(textutil::trim_both(raw));
        if (line.empty()) continue;
        // A "%" with at most two characters after it is skipped with a warning and reading goes
        // on. No command is opened, so directive lines that follow go to the command before.
        if (line[0] == '%' && line.size() <= 3) {
            errormod::error_set_warning(error, "Line " + line + " will be ignored");
            continue;
        }
        if (fileutil::is_comment_line(line)) continue;
        if (const std::size_t bang = line.find('!'); bang != std::string::npos)
            line = std::string(textutil::trim_right(std::string_view(line).substr(0, bang)));
        // Cutting at "!" can leave nothing, so emptiness is tested a second time before line[0] is
        // read.
        if (line.empty()) continue;
        if (line[0] != '%') {
            if (n == 0) {
                fail(" no command specified for directive " + line);
                return;
            }
            command_add_directive(commands[static_cast<std::size_t>(n - 1)], line, line_number);
            continue;
        }
        const std::string word = first_word(line);
        const std::string rest(textutil::trim_both(std::string_view(line).substr(word.size())));
        // The word without its "%". In "% crystal" the word is "%" alone, so key is empty, no code
        // is found and the line is an error.
        const std::string_view key = std::string_view(word).substr(1);
        int code = 0;
        if (!key.empty()) {
            // The loop stops at the first entry that fits, so table order decides when a word fits
            // several.
            for (int k = 1; k <= kCommandCount && code == 0; ++k)
                if (!kTable[k - 1].empty() && keywordmod::starts_with_ignore_case(key, kTable[k - 1])) code = k;
        }
        if (code == 0) {
            fail("Wrong command on line: \n" + line);
            return;
        }
        // The list must grow before the reference below is taken, as resizing may move the
        // records.
        if (n == command_list_size(commands)) commands.resize(commands.size() + 100);
        COMMAND_TYPE& cmd = commands[static_cast<std::size_t>(n)];
        // Clears what the list held before the call, which command_list_allocate keeps when the
        // size was already 100.
        cmd = COMMAND_TYPE{};
        cmd.code = code;
        cmd.source_line = line_number;
        if (!rest.empty()) {
            command_add_directive(cmd, rest, line_number);
            cmd.inline_directive = true;
        }
        ++n;
    }
    // Drops the spare records, so that size equals the number of commands read; a file without
    // commands gives an empty list.
    command_list_resize(commands, n, true);
}

}  // namespace commandsmod
