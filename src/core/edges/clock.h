#pragma once

#include <QtGlobal>

namespace cdesk {

// Millisecond time source of every operation. Tests use VirtualClock so that waits cost nothing.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(qint64 ms) = 0;
    // The time of day, as ms since 1970 UTC: what the traffic log and the monitor show.
    virtual qint64 wallMs() const = 0;
};

// The steady clock of the machine and a real thread sleep.
class SteadyClock final : public Clock {
public:
    qint64 nowMs() const override;
    void sleepMs(qint64 ms) override;
    qint64 wallMs() const override;
};

// Time moves only when someone sleeps or advances it: a 90 s scan runs in microseconds.
class VirtualClock final : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    void sleepMs(qint64 ms) override { advance(ms); }
    // The wall time moves with the virtual time from where setWallMs put it.
    qint64 wallMs() const override { return m_wallStart + m_now; }
    void advance(qint64 ms);
    void advanceTo(qint64 ms);
    void setWallMs(qint64 ms) { m_wallStart = ms - m_now; }

private:
    qint64 m_now = 0;
    qint64 m_wallStart = kDefaultWallMs;
    // 2026-12-16 12:00 UTC: a fixed day, so tests never depend on today's date.
    static constexpr qint64 kDefaultWallMs = 1797422400000;
};

} // namespace cdesk
