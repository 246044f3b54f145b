// Listing output: framed messages, table rows, item lists, banners, dates,
// unformatted text records and edit-format builders.
//
// Every routine writes complete lines to a unit (see units.hpp); the core's
// listing output is fileutil::kListingUnit.  Column arrays are 0-based.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listingmod {

inline constexpr int kBoxWidth = 74;

/// A frame line of two blanks and `width` "*" (74 when width <= 0), the
/// centred title, the message wrapped at blanks and line feeds into pieces
/// of width - 4 characters (a UTF-8 sequence is one, never split), each
/// centred between "*", and the frame line again.  The message is written
/// whole, however long.
/// Nothing when title and message are both blank.
void write_boxed_message(int unit, std::string_view title, std::string_view message,
                         int width = kBoxWidth);
/// The lines write_boxed_message writes.
std::vector<std::string> boxed_message_lines(std::string_view title, std::string_view message,
                                             int width = kBoxWidth);

/// Column types: 1 integer, 3 text, 20 and above real with (type mod 20)
/// decimals; other types skip the column.  One 10-character field per
/// selected column; a number that does not fit is shown as asterisks.
void write_table_row(const std::vector<int>& selectors, const std::vector<int>& types,
                     const std::vector<int>* ints, const std::vector<float>* reals,
                     const std::vector<std::string>& texts, bool mark, int unit);
/// The same with one edit format per column (texts left-adjusted first).
void write_table_row_fmt(const std::vector<int>& selectors, const std::vector<int>& types,
                         const std::vector<int>* ints, const std::vector<float>* reals,
                         const std::vector<std::string>& texts, bool mark, int unit,
                         const std::vector<std::string>& formats);
/// The first n texts, trimmed and joined by ",", after the prefix (kept
/// with its full width): "Atoms: C1,C2,O1".
void write_item_list(const std::vector<std::string>& texts, int n, int unit,
                     std::optional<std::string_view> prefix = std::nullopt);
/// Lines between "+" frames; alignment "c..." (or none given) centres.
void write_banner(int unit, const std::vector<std::string>& lines,
                  const std::vector<std::string>* alignments = nullptr);

/// "Tue 5 March 2024 at  2:07:09 PM", blank-padded to 42 characters.
std::string format_date();
std::string format_date_of(int year, int month, int day, int hour, int minute, int second);
/// " 2:07:09" style: hours right-aligned in 2, minutes and seconds in 2 digits.
std::string time_text();
/// 0 (Sunday) .. 6 (Saturday).
int day_of_week(int day, int month, int year);
std::string day_name(int day, int month, int year);

/// A text as unformatted records: its trimmed length, then its characters
/// (a blank text: the length 0 alone).
void write_line(int unit, std::string_view text);
/// Reads what write_line wrote; empty when the length cannot be read.
void read_line(int unit, std::string& text);

/// Edit formats wide enough for the value(s): "(2x,i4)", "(F8.3)", "(a12)".
std::string int_format(int value, int spacing);
std::string int_array_format(const std::vector<int>& values, int spacing);
std::string real_format(float value, int spacing, int decimals);
std::string real_array_format(const std::vector<float>& values, int spacing, int decimals);
std::string text_format(std::string_view text, int spacing);
std::string text_array_format(const std::vector<std::string>& texts, int spacing);

}  // namespace listingmod
