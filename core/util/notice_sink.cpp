/*
 * Trims a notice and hands it to one process-wide sink, or to standard error while none is set; a
 * text of blanks and line feeds alone is dropped.
 */
#include "core/util/notice_sink.hpp"

#include <cstdio>

#include "core/util/progress_line.hpp"
#include "core/util/textutil.hpp"

namespace fileutil {

namespace {

// Constructed at first use, whatever the initialisation order.
WarningSink& warning_sink() {
    static WarningSink sink;
    return sink;
}

}  // namespace

void listing_notice(std::string_view text) {
    const std::string t(textutil::trim_both(text, kBlankOrNewLine));
    if (t.empty()) return;
    if (warning_sink()) {
        warning_sink()(t);
    } else {
        progress_line_break();
        std::fputs((t + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
}

void set_warning_sink(WarningSink sink) { warning_sink() = std::move(sink); }

}  // namespace fileutil
