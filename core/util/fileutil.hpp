// File handles, reading text files by line, and file names and paths.
//
// A FILE_HANDLE opens a file on the lowest free unit number (see units.hpp)
// and keeps the outcome of its last open or close with the system's message.
// A failed open is not an error here: the caller tests file_failed and fills
// its own error record with the file name and file_message.
//
// Paths accept both "/" and "\" as folder separators; an extension is only
// looked for in the last path component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/text_source.hpp"
#include "core/util/units.hpp"

namespace fileutil {

struct FILE_HANDLE {
    int unit = 0;         // unit the file is open on; 0 when none could be had
    int status = 0;       // outcome of the last open or close: 0 success
    // The system's reason for the last failed open, whole ("No such file or
    // directory", "File name too long"): it names no file, its caller does.
    std::string message;
};

// ---- File handles ----------------------------------------------------------

/// Mode: absent or without "w"/"b": read an existing text file; "w": write
/// (created when missing, replaced otherwise); "b": unformatted records.
/// Upper-case letters and other characters are ignored.  When every unit is
/// busy the open fails with the message "No free unit is left to open a file on".
void file_open(FILE_HANDLE& fh, std::string_view name, std::string_view mode = {});
void file_close(FILE_HANDLE& fh);
bool file_ok(const FILE_HANDLE& fh);
bool file_failed(const FILE_HANDLE& fh);
int file_unit(const FILE_HANDLE& fh);
int file_status(const FILE_HANDLE& fh);
std::string file_message(const FILE_HANDLE& fh);
/// Back to the start of the file; a failing rewind is a fatal stop.
void file_rewind(const FILE_HANDLE& fh);

/// The first free unit, or 0 when every unit is busy.
int free_unit();
bool file_exists(std::string_view name);
/// Deletes the file; a missing file is no error and nothing is reported.
void delete_file(std::string_view name);
bool read_open_fails(std::string_view name);
/// Why an input file is not read at all: empty when `name` is a regular file
/// (or a link to one) of at most `max_bytes`, or does not exist (the open
/// then reports that); else "... is not a regular file" or "... is larger
/// than ...".  A device or a FIFO would block or never end.
std::string input_file_fault(std::string_view name, unsigned long long max_bytes);
/// True when the file could be written.  The probe leaves nothing behind:
/// an existing file is not touched, a new one is not created.
bool can_write_file(std::string_view name);

// ---- Reading text files by line ----------------------------------------

/// Reads the next line, of any length, into `line` (nullptr: skip it).
/// With `tabs` every tab becomes one blank; with `adjust` the line is then
/// left-adjusted and trimmed.  False at the end of the input (also after a
/// read error), the line then left as it was.
bool read_text_line(int unit, std::string* line, bool adjust = false, bool tabs = false);
inline bool read_text_line(int unit, std::string& line, bool adjust = false, bool tabs = false) {
    return read_text_line(unit, &line, adjust, tabs);
}

/// Reads lines until one contains `text` (full width).  `counter` counts the
/// lines read from its value at entry; at the end of the input it is set
/// back and `status` is negative (kIostatEnd, or kIostatReadError after a
/// read error).  With `width` > 0 each line is cut or blank-padded to that
/// width before the test, as a fixed-width line variable would hold it.
void find_line_containing(int unit, std::string_view text, int& counter, std::string& line,
                          int& status, std::size_t width = 0);
/// Returns the first line containing `keyword` (full width), without
/// trailing blanks, or a single blank; lines are cut at 4096 characters.
void seek_keyword(int unit, std::string_view keyword, int& counter, std::string& result,
                  int& status);
/// Skips n lines; the outcome of the first failing skip (its number, from
/// 1, in `failed_line`), or 0.
int skip_lines(int unit, int n, int* failed_line = nullptr);
/// Rewinds and skips n lines; the file must have them (fatal stop otherwise).
void rewind_and_skip(int unit, int n);
/// Positions the unit before the first line whose first non-blank
/// character is a digit.  True when the end came first.
bool skip_to_numeric_line(int unit);
/// Comment: first character ">", "!" or "#" (textrows::classify_row); with
/// prefixes, a line that begins with one of them (trimmed) instead.
bool is_comment_line(std::string_view line);
bool is_comment_line(std::string_view line, const std::vector<std::string>& prefixes);
/// "STREAM_CRLF", "STREAM_CR", "STREAM_LF" or 11 blanks, from the first 500 bytes.
std::string detect_record_type(std::string_view name);

// ---- Reading a text source by line --------------------------------------
// The same helpers on a TEXT_SOURCE (text_source.hpp): same records, same
// outcomes; a rewind of the unit is a rewind of the source.

bool read_text_line(TEXT_SOURCE& source, std::string* line, bool adjust = false, bool tabs = false);
inline bool read_text_line(TEXT_SOURCE& source, std::string& line, bool adjust = false, bool tabs = false) {
    return read_text_line(source, &line, adjust, tabs);
}
void find_line_containing(TEXT_SOURCE& source, std::string_view text, int& counter, std::string& line,
                          int& status, std::size_t width = 0);
void seek_keyword(TEXT_SOURCE& source, std::string_view keyword, int& counter, std::string& result,
                  int& status);
int skip_lines(TEXT_SOURCE& source, int n, int* failed_line = nullptr);
bool skip_to_numeric_line(TEXT_SOURCE& source);
/// The record type of the first 500 bytes of the text.
std::string detect_record_type(const TEXT_SOURCE& source);

// ---- File names and paths ------------------------------------------------

/// Text after the last "." of the last path component; " " when none.
std::string file_extension(std::string_view name);
bool has_dot(std::string_view name);
bool has_extension(std::string_view name, std::string_view extension);
/// The platform's separator, "/".
std::string path_separator();
/// Last component; the whole trimmed path without a separator; " " when the
/// path ends in a separator.
std::string path_file_name(std::string_view path);
/// The path up to and including its last separator, blank padded to the
/// trimmed length of the path.
std::string path_head(std::string_view path);
/// Cuts a short extension (at most 4 characters after the last "." of the
/// last component): "/data/v1.2/scan" stays, "scan.xy" -> "scan".
std::string strip_extension(std::string_view name);
std::string file_base_name(std::string_view path);
std::string change_extension(std::string_view name, std::string_view extension);
std::string replace_file_name(std::string_view path, std::string_view new_name);

/// Runs a program with an argument list (argv[0] the program, searched on
/// PATH when it holds no "/") and no command interpreter; returns its exit
/// status, or -1 when it could not be run or did not exit normally.
int run_system_command(const std::vector<std::string>& argv);
/// The user's home folder.
std::string home_directory();
std::string current_directory();

}  // namespace fileutil
