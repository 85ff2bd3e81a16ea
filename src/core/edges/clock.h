#pragma once

#include <QtGlobal>

namespace cdesk {

// Millisecond time source of every operation. Tests use VirtualClock so that waits cost nothing.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(qint64 ms) = 0;
};

// The steady clock of the machine and a real thread sleep.
class SteadyClock final : public Clock {
public:
    qint64 nowMs() const override;
    void sleepMs(qint64 ms) override;
};

// Time moves only when someone sleeps or advances it: a 90 s scan runs in microseconds.
class VirtualClock final : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    void sleepMs(qint64 ms) override { advance(ms); }
    void advance(qint64 ms);
    void advanceTo(qint64 ms);

private:
    qint64 m_now = 0;
};

} // namespace cdesk
