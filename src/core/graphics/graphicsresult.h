#pragma once

namespace cdesk {
struct DeviceContext;
}

namespace cdesk::graphics {

// How a picture operation ended.
enum class Outcome {
    Sent,      // everything went out
    Refused,   // a check, the addressing or the port stopped it (after its message)
    Cancelled, // the operator chose no file, or another operation was running
};

// The outcome when an operation could not start: Cancelled while another one runs, Refused when
// the port list stands at "关闭" (after its message).
Outcome refusedStart(const DeviceContext& ctx);

} // namespace cdesk::graphics
