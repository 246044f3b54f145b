// Requests of the front end to a running computation, polled between
// evaluations by the least-squares runs.
#pragma once

namespace nlsq {

/// A request under the code it is posted with: none; Stop and StopToo end
/// the run; GoOn is handed back and the run goes on.
enum class GuiRequest : int { None = 0, Stop = 1, StopToo = 2, GoOn = 3 };

/// The request of a posted code; a code that is none of them is None.
constexpr GuiRequest gui_request_of(int code) {
    switch (code) {
    case int(GuiRequest::Stop): return GuiRequest::Stop;
    case int(GuiRequest::StopToo): return GuiRequest::StopToo;
    case int(GuiRequest::GoOn): return GuiRequest::GoOn;
    default: return GuiRequest::None;
    }
}

constexpr bool ends_run(GuiRequest request) { return request == GuiRequest::Stop || request == GuiRequest::StopToo; }

}  // namespace nlsq
