#pragma once

#include "device/simport.h"
#include "edges/clock.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "support/recordingoperator.h"

#include <QTemporaryDir>

namespace cdesk::test {

// The real link over SystemPort on a fresh "sim:" line, on the virtual clock, with a temporary
// settings folder.
struct SimLink {
    SimLink() {
        device::resetSimLines();
        device::registerSimPort(clock);
        store.ensureSaveFolder();
        ports.usePortForThisRun(QStringLiteral("sim:"));
    }

    QTemporaryDir dir;
    VirtualClock clock;
    SystemPort port;
    RecordingOperator op;
    SettingsStore store{dir.path(), &op};
    PortChoice ports{store};
    SerialLink link{port, clock, op, ports};
};

} // namespace cdesk::test
