#pragma once

namespace cdesk::graphics {

// How a picture operation ended.
enum class Outcome {
    Sent,      // everything went out
    Refused,   // a check, the addressing or the port stopped it (after its message)
    Cancelled, // the operator chose no file, or another operation was running
};

} // namespace cdesk::graphics
