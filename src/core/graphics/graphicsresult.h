#pragma once

#include "edges/sendoutcome.h"

namespace cdesk {
struct DeviceContext;
}

namespace cdesk::graphics {

// The outcome when an operation could not start: Cancelled while another one runs, Refused when
// the port list stands at "关闭" (after its message).
SendOutcome refusedStart(const DeviceContext& ctx);

} // namespace cdesk::graphics
