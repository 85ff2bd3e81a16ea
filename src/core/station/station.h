#pragma once

#include "edges/devicecontext.h"
#include "station/stationparts.h"

#include <QString>
#include <memory>

class QTextStream;

namespace cdesk {

class AddressBook;
class Addressing;
class Clock;
class ExpectedDisplay;
class Operator;
class PortChoice;
class SerialLink;
class SerialPort;
class SettingsStore;
class TrafficLog;

struct StationOptions {
    // The traffic log in the settings folder hears the line (the window switches it on and off).
    bool log = true;
    // Reports a log that cannot be written; without one the failure is only kept.
    std::function<void(const QString& message)> logFailure;
    // The expected display, when the parts bring a model: restored, fed and saved.
    bool expectedDisplay = true;
    // Nothing is stored at the end (the window's screenshot and timing runs).
    bool readOnly = false;
    // This run's port (any form --port takes) and speed index, never stored; empty and -1 keep
    // the stored ones.
    QString port;
    int speedIndex = -1;
    // Every byte written and read, with its meaning, printed here (captionctl --hex).
    QTextStream* monitor = nullptr;
    // restore() holds the defaults a fresh folder gets until the caller writes or drops them
    // (captionctl writes them once the command has taken its arguments).
    bool holdDefaults = false;
};

// One line and everything that works on it: the settings folder, the port and speed choice, the
// link with its tap, the address book and the addressing, the traffic log, the expected display,
// and the device context operations take. The window, captionctl and the tests each build one;
// nothing else puts this together. Several stations may live in one process, each driven from
// its own thread.
class Station {
public:
    // transport: the port the link drives; null for the system's ports, tcp:// and the parts'
    // own schemes, chosen by target at each open.
    Station(SerialPort* transport, Clock& clock, Operator& op, const QString& folder, StationParts parts = {},
            StationOptions options = {});
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // At start, opening nothing: stale temporary files go, the expected display's state and the
    // address book are read, the stored port and speed are taken, then this run's. (The log drops
    // its old days when it opens a day's file.)
    void restore();
    // At the end: held defaults and the expected display's state; false, after telling the
    // operator, when a file could not be written. Nothing when read-only.
    bool save();

    SettingsStore& store() { return *m_store; }
    PortChoice& ports() { return *m_ports; }
    SerialLink& link() { return *m_link; }
    AddressBook& book() { return *m_book; }
    Addressing& addressing() { return *m_addressing; }
    TrafficLog& trafficLog() { return *m_log; }
    // Null when the parts bring no model or it is switched off.
    ExpectedDisplay* expectedDisplay() const { return m_expected.get(); }
    DeviceContext& context() { return m_context; }
    Clock& clock() { return m_clock; }
    Operator& op() { return m_op; }
    const StationParts& parts() const { return m_parts; }
    const StationOptions& options() const { return m_options; }

private:
    Clock& m_clock;
    Operator& m_op;
    StationParts m_parts;
    StationOptions m_options;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SerialPort> m_ownPort;
    std::unique_ptr<SerialPort> m_monitorPort;
    std::unique_ptr<TrafficLog> m_log; // outlives the link, which may tell it about the close
    std::unique_ptr<ExpectedDisplay> m_expected;
    std::unique_ptr<PortChoice> m_ports;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<AddressBook> m_book;
    std::unique_ptr<Addressing> m_addressing;
    DeviceContext m_context;
};

} // namespace cdesk
