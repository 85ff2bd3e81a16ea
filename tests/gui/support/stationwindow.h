#pragma once

#include "gui/mainwindow.h"
#include "station/station.h"

#include <QString>

namespace cdesk::test {

// Holds the station of a StationWindow, so that it is made before the window and goes after it.
struct StationHolder {
    StationHolder(SerialPort* port, Clock& clock, Operator& op, const QString& folder, StationParts parts)
        : station(port, clock, op, folder, std::move(parts)) {}
    Station station;
};

// The real window on a station of its own: port null for the system's ports with the parts'
// schemes (the virtual line's "sim:").
class StationWindow final : private StationHolder, public MainWindow {
public:
    StationWindow(SerialPort* port, Clock& clock, Operator& op, const QString& folder,
                  StationParts parts = {})
        : StationHolder(port, clock, op, folder, std::move(parts))
        , MainWindow(StationHolder::station) {}
};

} // namespace cdesk::test
