#pragma once

#include <functional>

namespace cdesk {
class RunClock;
struct StationParts;
} // namespace cdesk

namespace cdesk::service {

// What captiond's lines get beside the system's ports: the virtual line, when it is built in.
using LinePartsFactory = std::function<StationParts(RunClock& clock)>;

// captiond [--home DIR] [--listen HOST:PORT] [--config FILE]
// captiond [--home DIR] token add NAME ROLE | token list | token remove NAME
int runCaptiond(int argc, char** argv, LinePartsFactory parts);

} // namespace cdesk::service
