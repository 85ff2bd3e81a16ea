/*
 * Cuts a box's incoming bytes into whole frames. Bytes are appended to one buffer, and cut() hunts
 * for the header and asks the command table how long the frame is. Each complete frame is removed
 * from the front and returned. Time is passed in by the caller with every feed() and tick().
 * settle() uses that time to finish a frame that ends by silence, or to drop a partial frame that
 * has gone quiet too long. Bytes thrown away are counted in m_dropped.
 */
#include "device/frameparser.h"

#include "device/commandtable.h"

namespace cdesk::device {

namespace {

// Reads the byte as unsigned, 0..255, so comparisons with the header bytes work even where char is
// signed.
int at(const QByteArray& buf, int i) {
    return static_cast<quint8>(buf.at(i));
}

} // namespace

// Fewer than 4 bytes are too few to choose a command. When commandOf finds no row, needsMore tells
// whether more bytes could still name one (kNeedMore) or none ever will (kInvalid). A known
// command's length rule may itself answer kNeedMore.
int FrameParser::frameLength(const QByteArray& buf, bool serviceFormDue) {
    if (buf.size() < 4)
        return kNeedMore;
    bool needsMore = false;
    const DeviceCommand* command = commandOf(buf, &needsMore);
    if (!command)
        return needsMore ? kNeedMore : kInvalid;
    return command->length(buf, serviceFormDue);
}

// settle runs before the new bytes join the buffer, so a frame that had already gone silent is
// finished or dropped on its own. An empty call only settles and leaves m_lastByteMs alone.
QList<QByteArray> FrameParser::feed(const QByteArray& bytes, qint64 atMs) {
    QList<QByteArray> out;
    settle(atMs, out);
    if (bytes.isEmpty())
        return out;
    m_buffer += bytes;
    m_lastByteMs = atMs;
    cut(out, false);
    return out;
}

QList<QByteArray> FrameParser::tick(qint64 nowMs) {
    QList<QByteArray> out;
    settle(nowMs, out);
    return out;
}

void FrameParser::reset() {
    m_dropped += m_buffer.size();
    m_buffer.clear();
}

// The cut comes before the drop, so a service form whose wait has passed is handed out instead of
// being dropped as stale.
void FrameParser::settle(qint64 nowMs, QList<QByteArray>& out) {
    if (m_buffer.isEmpty())
        return;
    const qint64 silence = nowMs - m_lastByteMs;
    // A frame that ends by silence (the five-byte service form of 0x14) is complete now.
    if (silence >= wire::kServiceFormWaitMs)
        cut(out, true);
    if (!m_buffer.isEmpty() && silence > wire::kPartialFrameSilenceMs)
        reset();
}

void FrameParser::dropFront(qsizetype count) {
    m_dropped += count;
    m_buffer.remove(0, count);
}

// The hunt skips every byte that is not the first header byte followed by the second. A lone first
// header byte at the very end is kept, because its partner may still come. For example, 00 5A 5B
// drops one byte. An invalid length drops only the first header byte, so the hunt can find a
// header that starts inside the rejected bytes.
void FrameParser::cut(QList<QByteArray>& out, bool serviceFormDue) {
    for (;;) {
        // Hunt for the header.
        qsizetype start = 0;
        while (start < m_buffer.size() && !(at(m_buffer, static_cast<int>(start)) == wire::kHeader0 &&
                                            (start + 1 == m_buffer.size() ||
                                             at(m_buffer, static_cast<int>(start + 1)) == wire::kHeader1)))
            ++start;
        if (start > 0)
            dropFront(start);
        if (m_buffer.size() < 2)
            return;
        const int length = frameLength(m_buffer, serviceFormDue);
        if (length == kInvalid) {
            dropFront(1);
            continue;
        }
        if (length == kNeedMore || m_buffer.size() < length)
            return;
        out.append(m_buffer.left(length));
        m_buffer.remove(0, length);
    }
}

} // namespace cdesk::device
