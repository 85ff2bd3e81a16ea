#pragma once

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "station/station.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QTemporaryDir>
#include <memory>

namespace cdesk::test {

// What the window's port label is made of: the port's name, the speed, and whether the speed was
// the last choice shown (the label then sets it apart).
void expectPortShown(const PortChoice& ports, const QString& port, const QString& speed,
                     bool speedChosenLast);

// Clears CAPTIONDESK_COM1 … CAPTIONDESK_COM12, so where a port leads never depends on the
// environment the tests were started from.
void clearPortEnvironment();

// A station on the fake port and the virtual clock, a temporary program folder, an empty address
// book, no traffic log: what an operation test needs. The port is COM1 at 115200 unless a test
// changes it.
struct LinkFixture {
    static StationOptions quietOptions() {
        StationOptions options;
        options.log = false;
        return options;
    }

    LinkFixture();

    QString programFolder() const { return dir.path(); }
    // Bytes of a file in the save folder (nullopt when missing).
    std::optional<QByteArray> saveFile(const QString& name) const;
    void addRow(const QString& address, bool checked, const QString& description = {});

    bool environmentCleared = (clearPortEnvironment(), true);
    QTemporaryDir dir;
    VirtualClock clock;
    FakeSerialPort port{clock};
    RecordingOperator op;
    Station station{&port, clock, op, dir.path(), {}, quietOptions()};
    SettingsStore& store = station.store();
    PortChoice& ports = station.ports();
    SerialLink& link = station.link();
    AddressBook& book = station.book();
    Addressing& addressing = station.addressing();
    DeviceContext& context = station.context();
};

} // namespace cdesk::test
