/*
 * A serial port driven entirely by a virtual clock. Open, close and write are recorded with
 * virtual times, and a write can call the onWrite handler so tests can script replies. Scheduled
 * replies stay queued until the clock reaches their time and are moved into the input buffer by
 * deliverDue, which each read-side call runs first. Output draining is modelled as bits left over
 * at a chosen baud. waitForInput moves the clock forward itself instead of really waiting.
 */
#include "support/fakeserialport.h"

#include "link/portfailure.h"

#include <algorithm>

namespace cdesk::test {

int FakeSerialPort::open(const QString& target, const QString& settings) {
    m_lastTarget = target;
    if (m_open)
        return PortFailure::kAlreadyOpen;
    // A scripted open failure is returned once, then cleared, and the port stays closed with
    // nothing recorded.
    if (m_nextOpenFailure != 0)
        return std::exchange(m_nextOpenFailure, 0);
    m_open = true;
    m_openSettings = settings;
    ++m_openCount;
    m_events.append({Event::Open, m_clock.nowMs(), {}});
    return PortFailure::kNone;
}

void FakeSerialPort::close() {
    if (!m_open)
        return;
    m_open = false;
    m_leftBits = 0; // a closed port throws away what it still held
    m_events.append({Event::Close, m_clock.nowMs(), {}});
}

int FakeSerialPort::setSettings(const QString&) {
    return PortFailure::kNone;
}

int FakeSerialPort::write(const QByteArray& bytes) {
    if (!m_open)
        return PortFailure::kNotOpen;
    // A scripted write failure is returned once, then cleared, and nothing is recorded for that
    // write.
    if (m_nextWriteFailure != 0)
        return std::exchange(m_nextWriteFailure, 0);
    if (m_drainBaud > 0) {
        // Drains the leftover bits up to now before adding this write's bits, ten per byte.
        outputCount();
        m_leftBits += static_cast<qint64>(bytes.size()) * 10;
    }
    m_writes.append({m_clock.nowMs(), bytes});
    m_events.append({Event::Write, m_clock.nowMs(), bytes});
    if (m_onWrite)
        m_onWrite(bytes, *this);
    return PortFailure::kNone;
}

int FakeSerialPort::outputCount() {
    if (m_drainBaud > 0) {
        const qint64 now = m_clock.nowMs();
        // Example: 1000 bits left, 50 ms later at 9600 baud, 50 × 9600 / 1000 = 480 bits drain and
        // 520 remain. The count never goes below zero.
        m_leftBits = qMax<qint64>(0, m_leftBits - (now - m_leftAtMs) * m_drainBaud / 1000);
        m_leftAtMs = now;
    }
    // Leftover bits round up to whole bytes (520 bits gives 52, 521 gives 53), added to any stuck
    // output set by the test.
    return m_stuckOutput + static_cast<int>((m_leftBits + 9) / 10);
}

void FakeSerialPort::deliverDue() {
    const qint64 now = m_clock.nowMs();
    // The schedule is kept sorted by time, so delivery stops at the first reply still in the
    // future.
    while (!m_scheduled.isEmpty() && m_scheduled.first().first <= now)
        m_input += m_scheduled.takeFirst().second;
}

int FakeSerialPort::inputCount() {
    deliverDue();
    return static_cast<int>(m_input.size());
}

QByteArray FakeSerialPort::readAll() {
    deliverDue();
    return std::exchange(m_input, {});
}

void FakeSerialPort::discardInput() {
    deliverDue();
    m_discarded += static_cast<int>(m_input.size());
    m_input.clear();
}

bool FakeSerialPort::waitForInput(int ms) {
    deliverDue();
    const qint64 deadline = m_clock.nowMs() + ms;
    // When a reply falls due by the deadline, the clock jumps only to that reply's time and true
    // is returned. Otherwise the clock moves to the deadline and false is returned.
    if (!m_scheduled.isEmpty() && m_scheduled.first().first <= deadline) {
        m_clock.advanceTo(m_scheduled.first().first);
        deliverDue();
        return true;
    }
    m_clock.advanceTo(deadline);
    return false;
}

void FakeSerialPort::failNextOpen(int code, const QString& text, PortRefusal refusal) {
    m_nextOpenFailure = code;
    m_errorText = text;
    m_refusal = refusal;
}

void FakeSerialPort::replyAt(qint64 atMs, const QByteArray& bytes) {
    // One byte per entry, so a burst arrives as the bytes of one moment.
    auto pos = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), atMs,
                                [](qint64 t, const QPair<qint64, QByteArray>& e) { return t < e.first; });
    m_scheduled.insert(pos, {atMs, bytes});
}

QList<QByteArray> FakeSerialPort::writtenBlocks() const {
    QList<QByteArray> blocks;
    for (const Write& w : m_writes)
        blocks.append(w.bytes);
    return blocks;
}

QByteArray FakeSerialPort::written() const {
    QByteArray all;
    for (const Write& w : m_writes)
        all += w.bytes;
    return all;
}

void FakeSerialPort::clearRecord() {
    m_writes.clear();
    m_events.clear();
}

// Spaces and newlines are removed before decoding, so "5A 5B\nFF" gives the three bytes 5A, 5B,
// FF.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('\n', ""));
}

} // namespace cdesk::test
