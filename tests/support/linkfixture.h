#pragma once

#include "addressbook/addressbook.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "link/addressing.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QTemporaryDir>
#include <memory>

namespace cdesk::test {

// Clears CAPTIONDESK_COM1 … CAPTIONDESK_COM12, so where a port leads never depends on the
// environment the tests were started from.
void clearPortEnvironment();

// A link on the fake port and the virtual clock, a temporary program folder, an empty address
// book: what an operation test needs. The port is COM1 at 115200 unless a test changes it.
struct LinkFixture {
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
    SettingsStore store{dir.path(), &op};
    PortChoice ports{store};
    SerialLink link{port, clock, op, ports};
    AddressBook book{store, op};
    Addressing addressing{store, &book};
    DeviceContext context{link, addressing, store, op, clock};
};

} // namespace cdesk::test
