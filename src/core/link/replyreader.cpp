/*
 * Reads one device reply in parts from the link's port. waiting() counts the local buffer plus
 * what the port holds; waitFor and settle sleep on the port through the link's clock; front moves
 * bytes into the buffer and off its front. take and takeLast hand each part to the tap. A time-out
 * or an overlong reply shows what came on the tap, empties both the buffer and the port's input,
 * and ends the reply.
 */
#include "link/replyreader.h"

#include "edges/clock.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/serialport.h"

#include <climits>

namespace cdesk {

namespace {

// A line that never falls quiet (a device babbling) ends the settle wait after this long (ms).
constexpr qint64 kSettleLimitMs = 1000;

// Clamps the wait to 1..INT_MAX, so a remainder of 0 still waits 1 ms and a long time-out fits in
// an int.
int waitSlice(qint64 ms) {
    return static_cast<int>(qBound(qint64{1}, ms, qint64{INT_MAX}));
}

} // namespace

QString replyLengthText(qint64 received, qint64 expected) {
    return QStringLiteral("应答长度不对：收到%1字节，应为%2字节（可能有多台设备同时应答）")
        .arg(received)
        .arg(expected);
}

ReplyReader::ReplyReader(SerialLink& link)
    : m_link(link) {}

qint64 ReplyReader::waiting() {
    return m_buffer.size() + m_link.port().inputCount();
}

bool ReplyReader::waitFor(int n, qint64 timeoutMs) {
    Clock& clock = m_link.clock();
    qint64 count = waiting();
    // Restarted at every increase of the count, so the time-out runs from the last new byte, not
    // from the call.
    qint64 since = clock.nowMs();
    while (count < n) {
        const qint64 now = clock.nowMs();
        const qint64 silent = qAbs(now - since);
        if (silent > timeoutMs)
            return false;
        // Sleep on the port until a byte arrives or the time-out can have run out; a port that
        // returns at once (closed under us) still costs no CPU.
        if (!m_link.port().waitForInput(waitSlice(timeoutMs - silent + 1)) && clock.nowMs() == now)
            clock.sleepMs(1);
        const qint64 after = waiting();
        if (after > count) {
            count = after;
            since = clock.nowMs();
        }
    }
    return true;
}

qint64 ReplyReader::settle() {
    Clock& clock = m_link.clock();
    const qint64 settleMs = m_link.replySettleMs();
    qint64 count = waiting();
    qint64 quietSince = clock.nowMs();
    const qint64 giveUpAt = quietSince + kSettleLimitMs;
    for (;;) {
        const qint64 now = clock.nowMs();
        // Ends once the line has been quiet for settleMs, or 1000 ms after the start. With
        // settleMs 20 and a byte at 5 ms, quietSince moves to 5 and settle returns at 25 if
        // nothing more comes.
        if (now - quietSince >= settleMs || now >= giveUpAt)
            return count;
        // Waits no longer than whichever limit comes first.
        if (!m_link.port().waitForInput(waitSlice(qMin(settleMs - (now - quietSince), giveUpAt - now))) &&
            clock.nowMs() == now)
            clock.sleepMs(1);
        const qint64 after = waiting();
        if (after > count) {
            count = after;
            quietSince = clock.nowMs();
        }
    }
}

QByteArray ReplyReader::front(int n) {
    // waitFor has ensured enough bytes exist, so after this read the buffer holds at least n.
    if (m_buffer.size() < n)
        m_buffer += m_link.port().readAll();
    const QByteArray part = m_buffer.left(n);
    m_buffer.remove(0, n);
    // Kept across parts so that fail reports whole-reply totals. After take(3), if takeLast(5)
    // sees 10 bytes, fail(13, 8) is called.
    m_taken += part.size();
    return part;
}

std::optional<QByteArray> ReplyReader::take(int n, qint64 timeoutMs) {
    if (!waitFor(n, timeoutMs)) {
        timedOut(n);
        return std::nullopt;
    }
    const QByteArray part = front(n);
    m_link.tap().received(m_link.choice().portName(), part);
    return part;
}

std::optional<QByteArray> ReplyReader::takeLast(int n, qint64 timeoutMs) {
    if (!waitFor(n, timeoutMs)) {
        timedOut(n);
        return std::nullopt;
    }
    // Marked before settle, so pauseAfterReply counts the settle time toward its pause.
    m_endedAtMs = m_link.clock().nowMs();
    const qint64 arrived = settle();
    if (arrived > n) {
        fail(m_taken + arrived, m_taken + n);
        return std::nullopt;
    }
    const QByteArray part = front(n);
    // Drops bytes that arrived after settle, so they cannot start the next reply.
    m_link.port().discardInput();
    m_link.tap().received(m_link.choice().portName(), part);
    return part;
}

void ReplyReader::pauseAfterReply(qint64 ms) {
    Clock& clock = m_link.clock();
    // With no reply ended yet (-1), the full pause is slept from now.
    const qint64 from = m_endedAtMs >= 0 ? m_endedAtMs : clock.nowMs();
    const qint64 left = from + ms - clock.nowMs();
    if (left > 0)
        clock.sleepMs(left);
}

void ReplyReader::timedOut(int n) {
    m_endedAtMs = m_link.clock().nowMs();
    // What did come is shown before the time-out; it is thrown away all the same.
    SerialPort& port = m_link.port();
    const QString name = m_link.choice().portName();
    if (m_link.tap().listened() && waiting() > 0)
        m_link.tap().received(name, m_buffer + port.readAll());
    m_buffer.clear();
    port.discardInput();
    m_link.tap().event(name, QStringLiteral("Err 等待应答超时（应为%1字节）").arg(n), true);
}

void ReplyReader::fail(qint64 received, qint64 expected) {
    m_tooLong = true;
    SerialPort& port = m_link.port();
    const QString name = m_link.choice().portName();
    if (m_link.tap().listened())
        m_link.tap().received(name, m_buffer + port.readAll());
    m_buffer.clear();
    port.discardInput();
    m_link.tap().event(name, replyLengthText(received, expected), true);
}

} // namespace cdesk
