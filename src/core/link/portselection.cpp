/*
 * Connects the port list of a SerialLink's PortChoice to the link: selectPort shows the chosen
 * entry, test-opens it unless opensHeld() holds, then stores it. restorePortAndSpeed replays the
 * stored port through selectPort, then applies the speed. testOpenChosenPort ends startup.
 */
#include "link/portselection.h"

#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"

namespace cdesk {

bool selectPort(SerialLink& link, int index) {
    PortChoice& choice = link.choice();
    // Index 0 or below is the closed entry: chosen and stored without any open test.
    if (index <= 0)
        return choice.choosePort(0);
    // Indices past the list are refused without a message.
    if (index >= PortChoice::portEntries().size())
        return false;
    if (link.isOpen()) {
        link.showPortError(PortFailure::kOpenWhileOpen);
        return false;
    }
    // Taken before showPort so that a failed test can put the old entry back.
    const PortChoice::Snapshot previous = choice.snapshot();
    choice.showPort(index);
    if (!choice.opensHeld()) {
        const int code = link.testOpen();
        if (code != PortFailure::kNone) {
            link.showPortError(code, link.lastPortError());
            // A missing port has put the list on "关闭"; any other failure keeps the old choice.
            if (code != PortFailure::kNoSuchPort)
                choice.restore(previous);
            return false;
        }
    }
    // The save folder must exist before choosePort stores the choice.
    choice.store().ensureSaveFolder();
    return choice.choosePort(index);
}

void restorePortAndSpeed(SerialLink& link) {
    PortChoice& choice = link.choice();
    link.discardInput();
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
    // Closes only what the open actually opened.
    if (link.openPort())
        link.closePort();
}

} // namespace cdesk
