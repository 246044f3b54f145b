#include "core/util/listing_warning.hpp"

#include <cstdio>

#include "core/util/progress_line.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace fileutil {

namespace {

// What a warning is trimmed of before it is collected or shown: blanks and
// the line ends of a message written for the listing (tabs stay).
constexpr std::string_view kBlankOrNewLine = " \n";

WarningSink& warning_sink() {
    static WarningSink sink;
    return sink;
}

std::vector<std::string>*& collected() {
    thread_local std::vector<std::string>* into = nullptr;
    return into;
}

// The innermost collector keeps what it collects from the sink.
bool& collector_keeps() {
    thread_local bool keeps = false;
    return keeps;
}

}  // namespace

void listing_warning(std::string_view text) {
    unit_write_line(kListingUnit, text);
    if (collected()) {
        if (const std::string_view t = textutil::trim_both(text, kBlankOrNewLine); !t.empty())
            collected()->emplace_back(t);
        if (collector_keeps()) return;
    }
    listing_notice(text);
}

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

WarningCollector::WarningCollector(std::vector<std::string>& into, Pass pass)
    : previous_(collected()), previousKeeps_(collector_keeps()) {
    collected() = &into;
    collector_keeps() = pass == Keep;
}

WarningCollector::~WarningCollector() {
    collected() = previous_;
    collector_keeps() = previousKeeps_;
}

}  // namespace fileutil
