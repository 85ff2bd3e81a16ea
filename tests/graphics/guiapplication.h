#pragma once

namespace cdesk::test {

// The logical resolution (dots per inch) the screen of the graphics tests reports: half a standard
// screen's, so drawing that read the screen instead of its request would change what they check.
inline constexpr double kTestScreenDotsPerInch = 48;

} // namespace cdesk::test
