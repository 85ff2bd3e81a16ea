#pragma once

namespace cdesk::test {

// Fonts and text drawing need a QGuiApplication: makes one (offscreen, no display needed) unless
// the process already has an application. It lives until the process ends.
void ensureGuiApplication();

} // namespace cdesk::test
