#pragma once

#include "device/commandtable.h"

#include <QByteArray>
#include <QList>

namespace cdesk::device {

// Cuts the byte stream a box hears into whole frames. It hunts for 5A 5B and then follows the
// length that each command's own bytes give (the length rules of the command table), data blocks
// and address queues included, so pauses between the host's writes do not matter. Anything that cannot be a
// frame is dropped and the hunt starts again; a frame left unfinished for a second of silence is dropped too.
class FrameParser {
public:
    // Bytes heard at atMs (ms); returns the frames they complete, in order.
    QList<QByteArray> feed(const QByteArray& bytes, qint64 atMs);
    // Time passing without bytes: settles the five-byte service form of 0x14 and drops stale
    // partial frames.
    QList<QByteArray> tick(qint64 nowMs);
    // Forgets any partial frame (the box heard noise).
    void reset();

    bool hasPartial() const { return !m_buffer.isEmpty(); }
    qint64 droppedBytes() const { return m_dropped; }

    // Length of the frame that starts buf (which begins with 5A 5B): > 0 the full length,
    // kNeedMore when more bytes must come first, kInvalid when it cannot be a frame.
    // serviceFormDue: a waiting 5A 5B FF 14 x has had no sixth byte in time.
    static constexpr int kNeedMore = kFrameNeedsMore;
    static constexpr int kInvalid = 0;
    static int frameLength(const QByteArray& buf, bool serviceFormDue = false);

private:
    void settle(qint64 nowMs, QList<QByteArray>& out);
    void cut(QList<QByteArray>& out, bool serviceFormDue);
    void dropFront(qsizetype count);

    QByteArray m_buffer;
    qint64 m_lastByteMs = 0;
    qint64 m_dropped = 0;
};

} // namespace cdesk::device
