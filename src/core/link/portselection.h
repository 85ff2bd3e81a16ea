#pragma once

namespace cdesk {

class SerialLink;

// Choosing a port from the list: "关闭" touches nothing; any other port is opened once without
// the pauses of a real open, so a missing or busy port shows at once, and the choice is stored.
// A busy port keeps the previous choice; a missing one leaves the list on "关闭". False when the
// choice did not take or could not be stored (its message has been shown).
bool selectPort(SerialLink& link, int index);

// Startup: the stored port and speed, with their files created when missing. Nothing is opened
// or sent while the secondary window is up.
void restorePortAndSpeed(SerialLink& link);

// End of startup: opens and closes the chosen port once, so a missing or busy port shows at once.
void testOpenChosenPort(SerialLink& link);

} // namespace cdesk
