#pragma once

namespace cdesk {

// Drops Qt's remarks about the session the program runs in (no runtime folder, a platform plugin
// that lacks a feature), which an operator can do nothing about and which would stand between the
// program's own messages on stderr. Every other message goes on as before. Call before the
// application object.
void quietQtNotices();

} // namespace cdesk
