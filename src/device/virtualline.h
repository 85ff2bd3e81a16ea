#pragma once

#include "station/stationparts.h"

#include <memory>

namespace cdesk::device {

class SimLines;

// What the virtual line brings to a station: the port "sim:" on the station's clock over lines,
// the frame decoder that explains the line's bytes, and the expected display that knows every
// layout (and shows a "sim:" line's own picture once it has heard something).
StationParts virtualLineParts(std::shared_ptr<SimLines> lines);

} // namespace cdesk::device
