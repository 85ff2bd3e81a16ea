#pragma once

#include <QString>

namespace cdesk {

class SettingsStore;

// Where port COMn leads: the environment variable CAPTIONDESK_COMn, else a line "COMn=…" of
// "ports.txt" in the save folder, else the platform's own name (COMn on Windows,
// /dev/ttyS(n-1) elsewhere).
QString resolvePortTarget(int portNumber, const SettingsStore& store);

// Where the port leads, for the tool tip of the port entry; for a device file, what the system
// tells about it on the lines below (stable path, USB ids, description, whether this user may
// open it).
QString describePortTarget(int portNumber, const SettingsStore& store);

} // namespace cdesk
