// Commands of the directive language: the fixed table of 48 command words,
// one command with its directive lines (COMMAND_TYPE), ordered lists of
// commands with their editing and queries, and the reader that turns a
// command file into a list.
//
// A command file is a job: a line beginning with "%" names a command of the
// table, the lines after it (up to the next command) are its directives.
//
//     %structure start.cif        <- inline directive: the text after the word
//     cell 5.43 5.43 5.43 90 90 90
//     %pdf si_pdf.xy
//     rmax 12                     ! a note after "!" is cut off
//
// Numbering: command codes are positions 1..48 of the table (they are
// stored values, fixed for good).  Positions in a command list and line
// numbers of a command count from 1, as the directive handlers and their
// messages use them; 0 means none (or "before the first" where an insert
// says so).
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"

namespace commandsmod {

inline constexpr int kCommandCount = 48;
inline constexpr std::size_t kCommandWordLength = 14;
inline constexpr std::size_t kDirectiveLength = 780;
inline constexpr int kDirectiveChunk = 20;   // line capacity grows by this much
inline constexpr int kUndefinedCommand = -999;

// Codes used by the handlers of this library.
inline constexpr int kCodeData = 4;
inline constexpr int kCodeEnd = 12;
inline constexpr int kCodeStructure = 28;
inline constexpr int kCodeCalculateXpd = 42;
inline constexpr int kCodePdf = 45;

/// The 48 words, lower case, blank where a position carries no word.
const std::array<std::string_view, kCommandCount>& command_table();

struct COMMAND_TYPE {
    int code = 0;                        // 1..48, 0 never set, -999 undefined
    std::vector<std::string> directives; // lines 1..ndirectives in [0..), no trailing blanks, <= 780 chars
    int ndirectives = 0;
    int capacity = 0;                    // grows by kDirectiveChunk lines
    bool inline_directive = false;       // line 1 followed the command word
    // Where the lines came from, for messages: the file's line number of
    // each directive line (0 when not read from a file).
    std::vector<int> source_lines;
    int source_line = 0;                 // line of the command word itself
};
using CommandList = std::vector<COMMAND_TYPE>;

// ------------------------------------------------------------ ONE COMMAND
std::string command_word(const COMMAND_TYPE& cmd);   // "" for a code outside 1..48
void command_undefine(COMMAND_TYPE& cmd);
/// Whole-word look-up in any case; a word outside the table leaves a default record.
void command_set_by_name(COMMAND_TYPE& cmd, std::string_view word,
                         const std::vector<std::string>* lines = nullptr);
void command_init(COMMAND_TYPE& cmd, int code, const std::vector<std::string>& lines);
void command_clear_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& lines);
void command_set_code(COMMAND_TYPE& cmd, int code);
void command_add_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& lines);
/// A blank line is not stored; others are cut to 780 characters.
void command_add_directive(COMMAND_TYPE& cmd, std::string_view line, int source_line = 0);
/// Line k (1-based) without trailing blanks; " " when there is none.
std::string command_directive(const COMMAND_TYPE& cmd, int k = 1);
/// Line k less its first word, left-adjusted.
std::string command_text(const COMMAND_TYPE& cmd, int k = 1);
/// File line of directive k, 0 when unknown.
int command_source_line(const COMMAND_TYPE& cmd, int k);
void print_command(const COMMAND_TYPE& cmd, std::ostream& out);

/// Appends (j, 0) for every table position j whose word begins with the
/// lower-cased text (a blank text matches all 48).
void command_table_match_prefix(std::string_view text, int& nrows, std::vector<std::array<int, 2>>& table);

// ------------------------------------------------------------ LISTS
int command_list_size(const CommandList& list);
void command_list_allocate(CommandList& list, int n);
void command_list_resize(CommandList& list, int n, bool keep = true);
void command_list_free(CommandList& list);
/// Rows (code, number of lines) with the lines of all commands one after the other.
void command_list_from_table(CommandList& list, int n, const std::vector<std::array<int, 2>>& table,
                             const std::vector<std::string>& lines);
void command_list_to_table(const CommandList& list, int& n, std::vector<std::array<int, 2>>& table,
                           std::vector<std::string>& lines);
void command_list_insert(CommandList& list, int b, const std::vector<int>& codes);
void command_list_replace(CommandList& list, int a, const std::vector<int>& codes);
void command_list_redefine(CommandList& list, int old_code, int new_code,
                           const std::vector<std::string>* lines, bool backward);
/// Position p removed; p = 0 removes every undefined command.
void command_list_remove(CommandList& list, int p = 0);
void command_list_remove_code(CommandList& list, int code);
/// The rest of the chain x, normal, invariants, phase, fourier, menu, end
/// after position b (x: extraction for variant 1, lebail otherwise).
void command_list_complete_chain(CommandList& list, int b, int variant);
void print_used_commands(const CommandList& list, std::ostream& out);

// ------------------------------------------------------------ QUERIES
// Ranges first..last are 1-based and inclusive; 0 for both means the whole list.
int command_list_find_word(const CommandList& list, std::string_view word, bool backward = false,
                           int first = 0, int last = 0);
int command_list_find_code(const CommandList& list, int code, bool backward = false, int first = 0,
                           int last = 0);
int command_list_find_any_code(const CommandList& list, const std::vector<int>& codes, int* which = nullptr,
                               int first = 0, int last = 0);
int command_list_find_code_before(const CommandList& list, int code, int p);
int command_list_find_code_after(const CommandList& list, int code, int p);
/// Whether command p has the word (whole word, any case); false beyond the list.
bool command_list_word_at_is(const CommandList& list, int p, std::string_view word);
/// Whether p < size and command p+1 has the word.
bool command_list_next_word_is(const CommandList& list, int p, std::string_view word);
bool command_list_code_at_is(const CommandList& list, int p, int code);
int command_list_next_code(const CommandList& list, int p);
/// Whether command_list_next_code(list, p) is the code (0 at the end of the list).
bool command_list_next_code_is(const CommandList& list, int p, int code);
/// The directive lines of commands 1..p-1 together; 0 when p <= 1.
int command_list_directives_before(const CommandList& list, int p);
bool command_list_needs_extraction(const CommandList& list);
bool command_list_normal_before_crystal(const CommandList& list);
/// First line whose first word and the text agree as prefixes of each other; 0 none.
int command_find_directive(const COMMAND_TYPE& cmd, std::string_view text);
std::vector<int> command_find_directives_all(const COMMAND_TYPE& cmd, std::string_view text);
/// The first command (list order) holding a line that command_find_directive
/// finds: found = {command position, line position} and the line position is
/// returned; {0, 0} and 0 when there is none.
int command_list_find_directive(const CommandList& list, std::string_view text, std::array<int, 2>& found);
bool command_list_has_directive(const CommandList& list, std::string_view text);
/// Whether the first command with the word holds a line the text matches;
/// false when no command has the word.
bool command_list_command_has_directive(const CommandList& list, std::string_view word, std::string_view text);
/// Line 1 of the first command with the word; " " when there is no such
/// command or it has no lines.  position (when given) receives the
/// command's position, 0 when none.
std::string command_list_first_directive(const CommandList& list, std::string_view word, int* position = nullptr);
/// The first matching line anywhere, less its first word; " " when none.
std::string command_list_directive_value(const CommandList& list, std::string_view text);
/// Lines selected by the words take the selected positions in word order.
void command_sort_directives(COMMAND_TYPE& cmd, const std::vector<std::string>& words);

/// The text between "<keyword>(" and the first ")" after it (exact case).
/// position: 1-based start of the keyword, 0 when absent or malformed;
/// span: the length from the keyword through the ")".
void keyword_bracket_value(std::string_view text, std::string_view keyword, std::string& value,
                           int& position, int& span);

// ------------------------------------------------------------ FILE READER
/// Reads a command file into `commands` (one record per command, in file
/// order).  On a failure `error` holds the message and `error_line` (when
/// given) the 1-based line of the file where it arose, 0 when the file did
/// not open.  More than 100 commands are read: the list grows.
void read_command_file(const std::string& name, CommandList& commands, errormod::ERROR_TYPE& error,
                       int* error_line = nullptr);

}  // namespace commandsmod
