#include "link/linkspeed.h"

#include "link/linkprotocol.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "settings/settingsstore.h"

namespace cdesk {

namespace {
constexpr qint64 kSpeedFlashMs = 1000;
}

namespace protocol {
inline constexpr quint8 kSetLinkSpeed = 0x17;
inline constexpr quint8 kSpeedSubCode = 0x77;
} // namespace protocol

QByteArray setLinkSpeedFrame(int speedIndex) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                            protocol::kSetLinkSpeed, protocol::kSpeedSubCode, speedIndex});
}

bool changeLinkSpeed(SerialLink& link, int index) {
    PortChoice& choice = link.choice();
    if (index < 0 || index >= PortChoice::speedEntries().size())
        return false;
    const PortChoice::Snapshot previous = choice.snapshot();
    choice.showSpeed(index);
    if (choice.opensHeld())
        return true;

    const auto scope = link.beginOperation();
    if (!scope) {
        choice.restore(previous);
        return false;
    }
    choice.store().ensureSaveFolder();
    if (link.tryOpenPort() != PortFailure::kNone) {
        if (choice.isClosed()) {
            // A missing port has put the list back to "关闭": the label says so.
            PortChoice::Snapshot closed = previous;
            closed.portIndex = 0;
            closed.runTarget.clear();
            closed.speedChosenLast = false;
            choice.restore(closed);
        } else {
            choice.restore(previous);
        }
        return false;
    }
    // Sent at the old speed, to every device, whatever the addressing mode.
    if (!link.sendBytes(setLinkSpeedFrame(index)) || !link.flashDone(kSpeedFlashMs)) {
        choice.restore(previous);
        return false;
    }
    const bool stored = choice.storeSpeed(index);
    const bool closed = link.closePort();
    // The devices have switched: the line goes on at the new speed even when it was not stored.
    choice.useSpeed(index);
    link.applyChosenSettings();
    return stored && closed;
}

} // namespace cdesk
