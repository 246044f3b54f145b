// Debug trace records of the numerical library.  Off by default: records go
// nowhere until a sink is installed (a test, or a developer's run).
#pragma once

#include <functional>
#include <string_view>

namespace numutil {

using DebugSink = std::function<void(std::string_view record)>;

// Installs the sink (an empty function switches the trace off again).
void set_debug_sink(DebugSink sink);
// Hands one record to the sink, if any.
void debug_record(std::string_view record);
bool debug_sink_active();

}  // namespace numutil
