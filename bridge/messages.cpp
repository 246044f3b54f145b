// Messages of the core: the framed copy in the listing output, the message
// box of the front end, and the status text.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/util/listing.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/progress_line.hpp"
#include "core/util/units.hpp"

namespace bridge {

namespace {

// The text of a framed copy: whole, without its trailing blanks (a single
// blank when empty).  No copy is cut: the end of a long message names the
// file it is about, and the frame wraps it.
std::string whole(std::string_view text) {
    std::string s = trimmed(text);
    return s.empty() ? std::string(" ") : s;
}

bool listingConnected() { return fileutil::unit_stream(fileutil::kListingUnit) != nullptr; }

// The framed copy on the standard error stream, where no box shows the
// message (console runs, automatic mode), so that it is not lost.
void copyToStderr(std::string_view title, std::string_view message) {
    fileutil::progress_line_break();
    for (const auto& line : listingmod::boxed_message_lines(title, message)) std::fputs((line + "\n").c_str(), stderr);
}

// Whether the front end shows the core's messages in boxes of its own.
bool boxShown() { return gui_mode() > 0 && auto_mode() == 0 && callbacks().guiMessageBox; }

// The framed copy goes to the listing; it is shown on standard error too
// when no box tells the user (console, automatic mode), so that no failure
// is seen only in a file, and only then: beside a box it would say the same
// a second time.
void writeListing(std::string_view title, std::string_view message) {
    if (listingConnected()) listingmod::write_boxed_message(fileutil::kListingUnit, title, message);
    if (!boxShown()) copyToStderr(title, message);
}

int& entryDepth() {
    thread_local int depth = 0;
    return depth;
}

std::vector<std::string>& pendingWarnings() {
    thread_local std::vector<std::string> pending;
    return pending;
}

std::thread::id& windowThread() {
    static std::thread::id id;
    return id;
}

void showWarnings(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& t : texts) line += (line.empty() ? "" : " ") + t;
    if (!line.empty()) show_status_text(line);
}

// A listing warning: in the window's status line once the entry that
// raised it has done its own status texts, else on standard error.
void warningToUser(const std::string& text) {
    // Only the window's own thread may touch it (database builds compute
    // cards on others).
    if (boxShown() && callbacks().guiSetStatusText && std::this_thread::get_id() == windowThread()) {
        if (entryDepth() > 0) pendingWarnings().push_back(text);
        else showWarnings({text});
        return;
    }
    fileutil::progress_line_break();
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

using errormod::BoxAnswer;
using errormod::BoxKind;

// The core's boxes are the front end's of the same numbers.
static_assert(int(BoxKind::Information) == VELMO_BOX_INFORMATION && int(BoxKind::OkCancel) == VELMO_BOX_OK_CANCEL &&
              int(BoxKind::OkCancelDefaultCancel) == VELMO_BOX_OK_CANCEL_DEFAULT_CANCEL &&
              int(BoxKind::YesNo) == VELMO_BOX_YES_NO && int(BoxKind::YesNoDefaultNo) == VELMO_BOX_YES_NO_DEFAULT_NO &&
              int(BoxKind::Warning) == VELMO_BOX_WARNING && int(BoxKind::Critical) == VELMO_BOX_CRITICAL &&
              int(BoxKind::Fatal) == VELMO_BOX_FATAL);
static_assert(int(BoxAnswer::None) == VELMO_ANSWER_NONE && int(BoxAnswer::OkYes) == VELMO_ANSWER_OK_YES &&
              int(BoxAnswer::CancelNo) == VELMO_ANSWER_CANCEL_NO);

BoxAnswer answerOf(int32_t answer) {
    switch (answer) {
    case VELMO_ANSWER_OK_YES: return BoxAnswer::OkYes;
    case VELMO_ANSWER_CANCEL_NO: return BoxAnswer::CancelNo;
    default: return BoxAnswer::None;
    }
}

BoxAnswer showBox(std::string_view title, std::string_view message, BoxKind kind) {
    if (gui_mode() > 0 && auto_mode() == 0) {
        int32_t answer = VELMO_ANSWER_NONE;
        const std::string t = trimmed(title), m = trimmed(message);
        if (callbacks().guiMessageBox) callbacks().guiMessageBox(t.c_str(), m.c_str(), int32_t(kind), &answer);
        return answerOf(answer);
    }
    // Without a box: no answer to the question whose default is No, OK or
    // Yes to every other kind.
    return kind == BoxKind::YesNoDefaultNo ? BoxAnswer::None : BoxAnswer::OkYes;
}

}  // namespace

std::string& program_name_text() {
    static std::string name;
    return name;
}

BoxAnswer report_error_to_gui(std::string_view title, std::string_view message, BoxKind kind) {
    std::string listingMsg = whole(message);
    if (kind == BoxKind::Fatal) listingMsg += "\n" + program_name_text() + " will be terminated!!!";
    writeListing(whole(title), listingMsg);
    return showBox(title, message, kind);
}

void show_status_text(std::string_view text) {
    const std::string t = trimmed(text);
    if (callbacks().guiSetStatusText) callbacks().guiSetStatusText(t.c_str());
}

void install_report_sink() {
    // error_report writes the framed copy to the listing itself and hands
    // every report to the sink, which decides about the box here.
    errormod::set_report_mode(true, false);
    static bool installed = false;
    if (installed) return;
    installed = true;
    errormod::set_report_sink([](const std::string& title, const std::string& message, BoxKind kind) {
        if (!boxShown()) copyToStderr(whole(title), whole(message));
        return showBox(title, message, kind);
    });
    fileutil::set_warning_sink(warningToUser);
}

void set_window_thread() { windowThread() = std::this_thread::get_id(); }

void begin_entry() noexcept { ++entryDepth(); }

void end_entry() noexcept {
    if (entryDepth() > 0) --entryDepth();
    if (entryDepth() > 0 || pendingWarnings().empty()) return;
    try {
        const std::vector<std::string> texts = std::move(pendingWarnings());
        pendingWarnings().clear();
        showWarnings(texts);
    } catch (...) {
        pendingWarnings().clear();
    }
}

void report_exception(std::string_view what) {
    try {
        errormod::ERROR_TYPE err;
        errormod::error_set(err, what);
        install_report_sink();
        errormod::error_report(err);
    } catch (...) {
        // Nothing more can be done without risking the process.
    }
}

}  // namespace bridge
