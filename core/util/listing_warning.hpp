// Warnings and failures of the core that the user must see, not only the
// listing output: a background fit without a solution, a structure taken
// without asking, a reader's warning in a database build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/notice_sink.hpp"

namespace fileutil {

/// Writes the text to the listing output as a line and hands it, without
/// surrounding blanks, to the warning sink; without a sink it goes to
/// standard error as one line.
void listing_warning(std::string_view text);

/// While it lives, every text listing_warning hands on from this thread is
/// also appended to `into` (by the innermost collector, when they nest);
/// the sink still receives it, unless the collector keeps it (`Keep`: the
/// window's database build shows each file's warnings in its own box).  A
/// database build keeps each file's warnings this way.
class WarningCollector {
public:
    enum Pass { PassOn, Keep };
    explicit WarningCollector(std::vector<std::string>& into, Pass pass = PassOn);
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

private:
    std::vector<std::string>* previous_;
    bool previousKeeps_;
};

}  // namespace fileutil
