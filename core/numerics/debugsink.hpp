// Debug trace records of the numerical library.  Off by default: records go
// nowhere until a sink is installed (a test, or a developer's run).  A record
// is a label and the value as computed; the sink writes it as it likes, so
// this layer formats no numbers.
#pragma once

#include <functional>
#include <string_view>

namespace numutil {

using DebugSink = std::function<void(std::string_view label, float value)>;

// Installs the sink (an empty function switches the trace off again).
void set_debug_sink(DebugSink sink);
// Hands one record to the sink, if any.
void debug_record(std::string_view label, float value);
bool debug_sink_active();

}  // namespace numutil
