/*
 * Real and test time sources; the virtual clock only moves forward, since advance ignores steps
 * that are not positive and advanceTo ignores earlier times.
 */
#include "edges/clock.h"

#include <QDateTime>
#include <QThread>
#include <chrono>

namespace cdesk {

qint64 SteadyClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(qint64 ms) {
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

qint64 SteadyClock::wallMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

void VirtualClock::advance(qint64 ms) {
    if (ms > 0)
        m_now += ms;
}

void VirtualClock::advanceTo(qint64 ms) {
    if (ms > m_now)
        m_now = ms;
}

} // namespace cdesk
