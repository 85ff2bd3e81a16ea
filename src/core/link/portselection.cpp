#include "link/portselection.h"

#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "settings/settingsstore.h"

namespace cdesk {

bool selectPort(SerialLink& link, int index) {
    PortChoice& choice = link.choice();
    if (index <= 0)
        return choice.choosePort(0);
    if (index >= PortChoice::portEntries().size())
        return false;
    SerialPort& port = link.port();
    if (port.isOpen()) {
        link.showPortError(PortFailure::kOpenWhileOpen);
        return false;
    }
    const PortChoice::Snapshot previous = choice.snapshot();
    choice.showPort(index);
    if (!choice.secondaryWindowVisible()) {
        const int code = port.open(choice.portTarget(), choice.settings());
        if (code != PortFailure::kNone) {
            link.showPortError(code, port.errorText());
            // A missing port has put the list on "关闭"; any other failure keeps the old choice.
            if (code != PortFailure::kNoSuchPort)
                choice.restore(previous);
            return false;
        }
    }
    choice.store().ensureSaveFolder();
    if (port.isOpen())
        port.close();
    return choice.choosePort(index);
}

void restorePortAndSpeed(SerialLink& link) {
    PortChoice& choice = link.choice();
    link.port().discardInput();
    const PortChoice::Stored stored = choice.restoreStored();
    if (stored.portIsStored)
        selectPort(link, stored.portIndex);
    else
        choice.showPort(stored.portIndex); // the operator's file is left alone
    changeLinkSpeed(link, stored.speedIndex);
    choice.useSpeed(choice.speedIndex());
}

void testOpenChosenPort(SerialLink& link) {
    if (link.choice().isClosed())
        return;
    if (link.openPort())
        link.closePort();
}

} // namespace cdesk
