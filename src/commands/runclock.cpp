/*
 * Lets RunClock switch from steady to virtual time. becomeVirtual starts virtual time at the
 * steady clock's current reading, so nowMs does not jump back. followSchemes wraps each port
 * scheme's factory so that opening a port makes that switch when CAPTIONDESK_VIRTUAL_CLOCK is "1".
 */
#include "runclock.h"

#include "link/serialport.h"
#include "station/stationparts.h"

namespace cdesk {

void RunClock::sleepMs(qint64 ms) {
    if (m_virtual)
        m_virtualTime.sleepMs(ms);
    else
        m_steady.sleepMs(ms);
}

void RunClock::becomeVirtual() {
    if (m_virtual)
        return;
    m_virtualTime.advanceTo(m_steady.nowMs());
    m_virtual = true;
}

void RunClock::followSchemes(StationParts& parts) {
    if (qEnvironmentVariable("CAPTIONDESK_VIRTUAL_CLOCK") != QStringLiteral("1"))
        return;
    for (StationParts::Scheme& scheme : parts.schemes) {
        scheme.make = [make = scheme.make, this](Clock& own) {
            becomeVirtual();
            return make(own);
        };
    }
}

} // namespace cdesk
