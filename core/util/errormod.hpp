// The error record of the computing core.
//
// A fallible routine fills its caller's ERROR_TYPE and returns; each caller
// tests `error` and returns in turn (possibly adding context); only the
// routine entered from outside the core calls error_report once.
//
// The message is a fixed-width text of kErrorMessageLength characters.  It
// is held here without its blank padding: a blank message is an empty
// string, and every setter cuts the text at kErrorMessageLength characters
// (a UTF-8 sequence is one, never split).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace errormod {

inline constexpr std::size_t kErrorMessageLength = 500;

struct ERROR_TYPE {
    bool error = false;
    bool warning = false;
    std::string message;  // at most kErrorMessageLength characters, no trailing blanks
    int code = 0;
    // What a text set whole (error_set_whole) holds beyond the message's
    // kErrorMessageLength characters, reported after them; empty after
    // every other setter.
    std::string rest;
};

void error_clear(ERROR_TYPE& err);
void error_set(ERROR_TYPE& err, std::optional<std::string_view> message = std::nullopt,
               std::optional<int> code = std::nullopt);
void error_set_warning(ERROR_TYPE& err, std::string_view message, std::optional<int> code = std::nullopt);
void error_report(const ERROR_TYPE& err);
void error_append_message(ERROR_TYPE& err, std::string_view text);
void error_error_to_warning(ERROR_TYPE& err);
void error_warning_to_error(ERROR_TYPE& err);
std::string error_message(const ERROR_TYPE& err);
// Sets an error (`warning` false) or a warning, as error_set and
// error_set_warning do, from a text that may be longer than the message:
// its first kErrorMessageLength characters are the message, the rest is
// kept beside it, so that a long text (findings and the name of a file in
// a deep folder) reaches the user whole.
void error_set_whole(ERROR_TYPE& err, std::string_view text, bool warning, std::optional<int> code = std::nullopt);
// The message and what is kept beside it: the text error_report shows.
std::string error_text(const ERROR_TYPE& err);

// Resizes an array of records; new records are cleared.  A negative n gives
// an empty array.
void resize_error_array(std::vector<ERROR_TYPE>& array, int n, bool keep = true);

// The message boxes the core asks for, under the numbers of the front
// end's box: information with OK; a question with OK and Cancel, OK or
// Cancel the default; a question with Yes and No, Yes or No the default; a
// warning with OK; a critical box with OK (Fatal: the listing's copy adds
// that the program ends).  The box's answer: None after a box of one button
// or none, OkYes for OK or Yes, CancelNo for Cancel or No.
enum class BoxKind : int {
    Information = 1,
    OkCancel = 2,
    OkCancelDefaultCancel = 3,
    YesNo = 4,
    YesNoDefaultNo = 5,
    Warning = 7,
    Critical = 8,
    Fatal = 9
};
enum class BoxAnswer : int { None = 0, OkYes = 1, CancelNo = 2 };

// error_report first writes a framed copy of the report to the core's
// listing output (write_report_copy).  Then, when the core runs with a
// window and not in automatic mode (set_report_mode), it hands the title
// ("ERROR" or "WARNING", blank padded to 10 characters), the whole message
// (padded to 500, or longer with what is kept beside it: error_text) and a
// warning box to the report sink.  The bridge
// installs the front end's message box as the sink and keeps the mode in
// step with its own window and automatic flags.
using ReportSink = std::function<BoxAnswer(const std::string& title, const std::string& message, BoxKind kind)>;
void set_report_sink(ReportSink sink);
ReportSink report_sink();
void set_report_mode(bool with_window, bool automatic);
bool report_shows_box();

// The framed copy of a message box in the listing output: title and message
// whole up to their last character that is neither blank nor NUL (a single
// blank when empty), framed 74 wide.
void write_report_copy(std::string_view title, std::string_view message);

}  // namespace errormod
