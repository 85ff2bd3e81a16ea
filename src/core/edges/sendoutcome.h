#pragma once

#include <functional>

namespace cdesk {

// How a device operation ended. The text and picture operations report it alike; a result that
// carries more (what the window must show afterwards) holds it as its `outcome`.
enum class SendOutcome {
    Sent,       // everything went out
    Refused,    // a check, the addressing or the port stopped it (after its message)
    Cancelled,  // the operator chose no file, or another operation was running
    PortClosed, // the port list stands at "关闭": nothing was tried (an operation that needs the
                // port has said so; the window's list choices stay silent)
};

// The one hand-off of the window's countdown: an operation calls it with the seconds at the
// moment the countdown must begin; the caller decides which box counts down.
using CountdownStarter = std::function<void(int seconds)>;

} // namespace cdesk
