#include "graphics/graphicsresult.h"

#include "edges/devicecontext.h"
#include "link/seriallink.h"

namespace cdesk::graphics {

Outcome refusedStart(const DeviceContext& ctx) {
    return ctx.link.busy() ? Outcome::Cancelled : Outcome::Refused;
}

} // namespace cdesk::graphics
