/*
 * Keeps one process-wide callback, created empty on first use, and passes records to it while it
 * is set.
 */
#include "core/numerics/debugsink.hpp"

namespace numutil {

namespace {
DebugSink& sink() {
    static DebugSink s;
    return s;
}
}  // namespace

void set_debug_sink(DebugSink s) { sink() = std::move(s); }
void debug_record(std::string_view label, float value) {
    if (sink()) sink()(label, value);
}
bool debug_sink_active() { return bool(sink()); }

}  // namespace numutil
