#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace cdesk {

class SerialLink;

// "应答长度不对：收到X字节，应为Y字节（可能有多台设备同时应答）".
QString replyLengthText(qint64 received, qint64 expected);

// The reply to one request, read in the parts its exchange expects (a head, then the body the
// head announces). Each part is taken from the front of whatever has arrived, however the line
// or an adapter cut it up: a head and its body in one piece is as good as two pieces or single
// bytes. The last part then waits until the line has been quiet for the link's settle time: more
// bytes than the whole reply is a failure of its own ("应答长度不对…", as when two devices
// answer at once), told to the monitor and the log with the bytes that came. Any failure leaves
// the input empty, so nothing of this reply reaches the next one.
class ReplyReader {
public:
    explicit ReplyReader(SerialLink& link);

    // A part that more parts follow: n bytes, or nullopt once no new byte has come for timeoutMs
    // (each byte restarts the time-out).
    std::optional<QByteArray> take(int n, qint64 timeoutMs);
    // The last part: as take, then the settle time; nullopt too when more bytes came. n may be 0
    // when the parts taken so far turn out to be the whole reply.
    std::optional<QByteArray> takeLast(int n, qint64 timeoutMs);

    // The link clock when the reply was complete or given up; a pause after the reply counts from
    // here, so the settle time is no extra wait where a pause follows anyway.
    qint64 endedAtMs() const { return m_endedAtMs; }
    // Sleeps until ms after endedAtMs() (at once when that has passed).
    void pauseAfterReply(qint64 ms);
    // True when the reply failed by its length, not by silence.
    bool tooLong() const { return m_tooLong; }

private:
    bool waitFor(int n, qint64 timeoutMs);
    qint64 settle();
    QByteArray front(int n);
    void timedOut(int n);
    void fail(qint64 received, qint64 expected);
    qint64 waiting();

    SerialLink& m_link;
    QByteArray m_buffer;     // read from the port, not taken yet
    qint64 m_taken = 0;      // bytes of earlier parts
    qint64 m_endedAtMs = -1; // see endedAtMs()
    bool m_tooLong = false;
};

} // namespace cdesk
