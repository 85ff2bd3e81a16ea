#pragma once

#include "edges/clock.h"

namespace cdesk {

struct StationParts;

// The clock of a run on one line. The test harness sets CAPTIONDESK_VIRTUAL_CLOCK=1 so that a run
// on the in-process line "sim:" waits in virtual time from the moment that line opens; every
// other port keeps real time. The time of day stays the machine's.
class RunClock final : public Clock {
public:
    qint64 nowMs() const override { return m_virtual ? m_virtualTime.nowMs() : m_steady.nowMs(); }
    void sleepMs(qint64 ms) override;
    qint64 wallMs() const override { return m_steady.wallMs(); }
    void becomeVirtual();
    // Under the test harness, every port scheme of the parts turns this clock virtual as it opens.
    void followSchemes(StationParts& parts);

private:
    SteadyClock m_steady;
    VirtualClock m_virtualTime;
    bool m_virtual = false;
};

} // namespace cdesk
