// A console progress line rewritten in place ("\r  42%" with no line end)
// and the texts that must not be written onto its end: whatever goes to
// standard error while such a line is open (warnings, log lines, a card
// worker's messages) first ends it, so that it starts on a line of its own
// also when both streams show on one terminal.
#pragma once

#include <cstdio>

namespace fileutil {

/// A progress line has just been written to `stream`, without a line end.
void progress_line_open(std::FILE* stream);
/// The open progress line has been ended or overwritten by its writer.
void progress_line_close();
/// As progress_line_close, when the open line is on `stream` (a stream
/// about to be closed is never written to).
void progress_line_forget(std::FILE* stream);
/// Ends an open progress line with a line feed (and flushes its stream);
/// nothing when none is open.  The next progress text begins with "\r" and
/// so writes its line afresh.
void progress_line_break();

}  // namespace fileutil
