#pragma once

#include <QString>

namespace cdesk {

class SettingsStore;

// Where port COMn leads: the environment variable CAPTIONDESK_COMn, else a line "COMn=…" of
// "ports.txt" in the save folder, else the platform's own name (COMn on Windows,
// /dev/ttyS(n-1) elsewhere).
QString resolvePortTarget(int portNumber, const SettingsStore& store);

// Where the target came from, for the tool tip of the port entry.
QString describePortTarget(int portNumber, const SettingsStore& store);

} // namespace cdesk
