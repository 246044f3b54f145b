#include "core/util/errormod.hpp"

#include <algorithm>

#include "core/util/listing.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace errormod {

namespace {

std::string cut_trimmed(std::string_view text) {
    return std::string(textutil::trim_right(textutil::first_chars(text, kErrorMessageLength)));
}

std::string padded(std::string_view text, std::size_t width) {
    std::string s(textutil::first_chars(text, width));
    s.append(width - textutil::char_count(s), ' ');
    return s;
}

// The message box of the front end; none until the bridge installs it.
ReportSink& sink_slot() {
    static ReportSink sink;
    return sink;
}

struct ReportMode {
    bool withWindow = false;
    bool automatic = false;
};
ReportMode reportMode;

// The text up to its last character that is neither blank nor NUL; a
// single blank when that leaves nothing.
std::string listing_text(std::string_view text) {
    std::string s(text.substr(0, static_cast<std::size_t>(textutil::last_nonblank(text))));
    return s.empty() ? std::string(" ") : s;
}

}  // namespace

void error_clear(ERROR_TYPE& err) {
    err.error = false;
    err.warning = false;
    err.message.clear();
    err.rest.clear();
}

void error_set(ERROR_TYPE& err, std::optional<std::string_view> message, std::optional<int> code) {
    err.error = true;
    err.warning = false;
    err.message = message ? cut_trimmed(*message) : std::string();
    err.rest.clear();
    err.code = code.value_or(0);
}

void error_set_warning(ERROR_TYPE& err, std::string_view message, std::optional<int> code) {
    if (err.error) return;
    err.warning = true;
    err.message = cut_trimmed(message);
    err.rest.clear();
    err.code = code.value_or(0);
}

void error_set_whole(ERROR_TYPE& err, std::string_view text, bool warning, std::optional<int> code) {
    if (warning && err.error) return;  // a pending error stays
    if (warning)
        error_set_warning(err, text, code);
    else
        error_set(err, text, code);
    // The message as the other setters cut it; the rest of the text after it.
    const std::string_view all = textutil::trim_right(text);
    err.rest = std::string(all.substr(std::min(err.message.size(), all.size())));
}

std::string error_text(const ERROR_TYPE& err) { return err.message + err.rest; }

void error_report(const ERROR_TYPE& err) {
    const std::string title = padded(err.warning ? "WARNING" : "ERROR", 10);
    const std::string message = err.rest.empty() ? padded(err.message, kErrorMessageLength) : error_text(err);
    write_report_copy(title, message);
    if (auto& sink = sink_slot(); sink && report_shows_box()) sink(title, message, BoxKind::Warning);
}

void error_append_message(ERROR_TYPE& err, std::string_view text) {
    std::string joined = err.message;
    joined.append(textutil::trim_right(text));
    err.message = cut_trimmed(joined);
    err.rest.clear();
}

void error_error_to_warning(ERROR_TYPE& err) {
    if (err.error) {
        err.error = false;
        err.warning = true;
    }
}

void error_warning_to_error(ERROR_TYPE& err) {
    if (err.warning) {
        err.warning = false;
        err.error = true;
    }
}

std::string error_message(const ERROR_TYPE& err) { return err.message; }

void resize_error_array(std::vector<ERROR_TYPE>& array, int n, bool keep) {
    if (n <= 0) {
        array.clear();
        return;
    }
    if (!keep) array.clear();
    array.resize(static_cast<std::size_t>(n));
}

void set_report_sink(ReportSink sink) { sink_slot() = std::move(sink); }

void set_report_mode(bool with_window, bool automatic) {
    reportMode.withWindow = with_window;
    reportMode.automatic = automatic;
}

bool report_shows_box() { return reportMode.withWindow && !reportMode.automatic; }

void write_report_copy(std::string_view title, std::string_view message) {
    // Title and message whole, as the box shows them: a cut would lose the
    // end of a long message, where the file it is about is named; the frame
    // wraps it.
    listingmod::write_boxed_message(fileutil::kListingUnit, listing_text(title), listing_text(message),
                                    listingmod::kBoxWidth);
}
ReportSink report_sink() { return sink_slot(); }

}  // namespace errormod
