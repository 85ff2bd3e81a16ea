#pragma once

#include <csignal>

namespace cdesk {

class StopRequest;

// The exit code of a run that Ctrl-C or SIGTERM stopped.
inline constexpr int kExitInterrupted = 130;

// Ctrl-C (SIGINT) and SIGTERM for the whole run. The first raises the link's stop request: the
// operation ends at the next point that leaves the devices in a known state. The second ends the
// process at once with kExitInterrupted, its port closing with it, and warns as its last line
// when a frame was cut off. The handlers that stood before come back when it goes.
class InterruptHandler {
public:
    explicit InterruptHandler(StopRequest& stop);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

} // namespace cdesk
