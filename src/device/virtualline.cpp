/*
 * Assembles the station parts for the virtual line. The "sim:" port factory and the
 * expected-display factory capture the same SimLines, so both see the same lines; the decoder
 * needs no shared state.
 */
#include "device/virtualline.h"

#include "device/expectedline.h"
#include "device/framedecoder.h"
#include "device/simport.h"

namespace cdesk::device {

StationParts virtualLineParts(std::shared_ptr<SimLines> lines) {
    StationParts parts;
    parts.schemes.append(
        {QStringLiteral("sim:"), [lines](Clock& clock) { return std::make_unique<SimPort>(clock, lines); }});
    parts.describer = [] { return std::make_unique<FrameDecoder>(); };
    parts.expected = [lines](Clock& clock) { return std::make_unique<ExpectedLine>(clock, lines); };
    return parts;
}

} // namespace cdesk::device
