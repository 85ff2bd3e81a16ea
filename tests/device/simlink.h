#pragma once

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "station/station.h"
#include "support/linkfixture.h"
#include "support/recordingoperator.h"

#include <QTemporaryDir>

namespace cdesk::test {

using device::CaptionLine;

// A station over the system's ports on a fresh "sim:" line of its own, on the virtual clock, with
// a temporary settings folder and no traffic log.
struct SimLink {
    SimLink() {
        store.ensureSaveFolder();
        ports.usePortForThisRun(QStringLiteral("sim:"));
    }
    std::shared_ptr<CaptionLine> line(const QString& setup = QStringLiteral("sim:")) const {
        return lines->line(setup);
    }

    QTemporaryDir dir;
    VirtualClock clock;
    RecordingOperator op;
    std::shared_ptr<device::SimLines> lines = std::make_shared<device::SimLines>();
    // The system's port with "sim:", kept here so tests can look at what it still holds.
    SystemPort port{{{QStringLiteral("sim:"),
                      [this](const QString&) { return std::make_unique<device::SimPort>(clock, lines); }}}};
    Station station{
        &port, clock, op, dir.path(), device::virtualLineParts(lines), LinkFixture::quietOptions()};
    SettingsStore& store = station.store();
    PortChoice& ports = station.ports();
    SerialLink& link = station.link();
    AddressBook& book = station.book();
    Addressing& addressing = station.addressing();
    DeviceContext& ctx = station.context();
};

} // namespace cdesk::test
