#include "core/util/listing_warning.hpp"

#include <cstdio>

#include "core/util/progress_line.hpp"
#include "core/util/units.hpp"

namespace fileutil {

namespace {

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
        const auto first = text.find_first_not_of(" \n");
        if (first != std::string_view::npos)
            collected()->emplace_back(text.substr(first, text.find_last_not_of(" \n") - first + 1));
        if (collector_keeps()) return;
    }
    listing_notice(text);
}

void listing_notice(std::string_view text) {
    const auto first = text.find_first_not_of(" \n");
    if (first == std::string_view::npos) return;
    const auto last = text.find_last_not_of(" \n");
    const std::string t(text.substr(first, last - first + 1));
    if (warning_sink()) {
        warning_sink()(t);
    } else {
        progress_line_break();
        std::fprintf(stderr, "%s\n", t.c_str());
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
