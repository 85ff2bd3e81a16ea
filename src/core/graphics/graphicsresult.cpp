/*
 * Maps a start that could not begin to Cancelled while the link is busy, otherwise to Refused.
 */
#include "graphics/graphicsresult.h"

#include "edges/devicecontext.h"
#include "link/seriallink.h"

namespace cdesk::graphics {

SendOutcome refusedStart(const DeviceContext& ctx) {
    return ctx.link.busy() ? SendOutcome::Cancelled : SendOutcome::Refused;
}

} // namespace cdesk::graphics
