/*
 * Writes a warning to the listing, copies it to this thread's innermost collector if there is one,
 * and passes it on to the sink unless that collector keeps it.
 */
#include "core/util/listing_warning.hpp"

#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace fileutil {

namespace {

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

// Each collector saves the state it replaces, so nested ones must end in reverse order, on the
// thread that made them.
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
