// Numbered I/O units of the computing core.
//
// The core reads and writes files through small integer unit numbers, as its
// readers and writers expect:
//   0   standard error            5   standard input      6   standard output
//   70  the listing output: framed messages and listings of the core.  It goes
//       to the listing file that the front end names (set_listing_file),
//       opened at the first write, and to nothing before that, so it never
//       lands in the working folder.
//   1..99 other than 5, 6, 9 and 70: files opened by name (fileutil::file_open
//       hands out the lowest free one).
//
// Outcomes ("iostat") follow one rule everywhere: 0 success, kIostatEnd at
// the end of a file, kIostatEor at the end of a record of a non-advancing
// read, a positive number (an errno value) for any other failure.
//
// Formatted records are lines ended by a line feed; a carriage return just
// before the line feed is not part of the line, so files written on Windows
// read the same.  A last line without a line feed is still a line.
// Unformatted records are a 4-byte little-endian length, the bytes and the
// length again.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace fileutil {

inline constexpr int kIostatEnd = -1;
inline constexpr int kIostatEor = -2;
/// Status of the line readers (fileutil.hpp, text_source.hpp) when the unit
/// reports a read error; it counts as the end of the input (negative),
/// distinct from kIostatEnd.
inline constexpr int kIostatReadError = -5;

inline constexpr int kStderrUnit = 0;
inline constexpr int kStdinUnit = 5;
inline constexpr int kStdoutUnit = 6;
inline constexpr int kListingUnit = 70;
inline constexpr int kMaxUnit = 99;

enum class OpenStatus { Old, Unknown };    // must exist / created when missing
enum class OpenAction { Read, Write };     // Write starts at the beginning, replacing
enum class OpenForm { Formatted, Unformatted };

/// True when the unit is connected (the preconnected and reserved units
/// 0, 5, 6, 9 and 70 always count as connected).
bool unit_connected(int unit);

/// Opens a file on a unit that is not connected.  On failure `message`
/// receives the system's reason and the unit stays free.
int unit_open(int unit, std::string_view name, OpenStatus status, OpenAction action,
              OpenForm form, std::string& message);
/// Closes the unit; with `remove_file` the file is deleted as well.
int unit_close(int unit, bool remove_file = false);
int unit_rewind(int unit);

/// Non-advancing read of at most `capacity` characters of the current
/// record: kIostatEor when the record ended (its characters are in `buf`),
/// 0 when the buffer was filled first, kIostatEnd at the end of the file.
int unit_read_piece(int unit, char* buf, int capacity, int& count);
/// Reads a whole formatted record.
int unit_read_record(int unit, std::string& record);
/// Skips one formatted record.
int unit_skip_record(int unit);

/// Writes text without ending the line.
int unit_write(int unit, std::string_view text);
/// Ends the current line.
int unit_end_line(int unit);
/// Writes text and ends the line.
int unit_write_line(int unit, std::string_view text);

/// The whole file behind the unit (from its start, or from where the unit
/// stands when it cannot be positioned) into `text`, and in `position` the
/// offset into `text` where the unit stands; the unit itself stays there.
/// 0, or the errno of a read error (the text read before it is kept).
int unit_read_all(int unit, std::string& text, std::size_t& position);
/// The same into a block of `size` bytes that is not zero-filled before the
/// file is read into it: a large file is written once, by the read.
int unit_read_all(int unit, std::unique_ptr<char[]>& text, std::size_t& size, std::size_t& position);
/// Positions the unit at byte `offset` of its file, at a record boundary.
int unit_seek(int unit, std::size_t offset);

/// Unformatted records.
int unit_write_bytes(int unit, std::string_view bytes);
int unit_read_bytes(int unit, std::string& bytes);

/// The stream behind a unit (nullptr when not connected, or for the listing
/// output while no listing file is named).
std::FILE* unit_stream(int unit);

/// Names the listing file.  It is opened at the first write to the listing
/// output, so nothing is created while there is nothing to list; listings
/// are appended, so an existing file of that name is never cut.  Only a
/// regular file of its own is written: a symbolic or hard link, a pipe, a
/// device, a folder, or `data_file` (the file the listing belongs to, the
/// pattern just opened) is refused.  When the listing cannot be written
/// (refused, no such folder, no room, a name too long), one notice goes
/// through fileutil::listing_notice, saying which file and why, and the
/// listing output stays off.  An empty path stops the listing output;
/// naming the current listing again changes nothing.  Returns false when
/// the listing is already known not to be writable.
bool set_listing_file(std::string_view path, std::string_view data_file = {});
std::string listing_file();

}  // namespace fileutil
