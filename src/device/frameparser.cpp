#include "device/frameparser.h"

#include "device/deviceprotocol.h"

namespace cdesk::device {

namespace {

int at(const QByteArray& buf, int i) {
    return static_cast<quint8>(buf.at(i));
}

int word(const QByteArray& buf, int i) {
    return at(buf, i) * 256 + at(buf, i + 1);
}

bool isServiceVideoForm(const QByteArray& buf) {
    return buf.size() == 5 && at(buf, 2) == wire::kAllDevices && at(buf, 3) == wire::kVideoSource;
}

} // namespace

int FrameParser::frameLength(const QByteArray& buf, bool serviceFormDue) {
    using namespace wire;
    constexpr int more = kNeedMore;
    const int size = static_cast<int>(buf.size());
    if (size < 4)
        return more;
    // need(n): the length cannot be known before n bytes are there.
    auto need = [size](int n) { return size >= n; };
    switch (at(buf, 3)) {
    case kQueryVersion:
    case kWriteBaseAddress:
    case kQueryChannelAddress:
    case kPoll:
        return 6;
    case kLinkSpeed:
        if (!need(5))
            return more;
        return at(buf, 4) == kSpeedSub ? 6 : kInvalid;
    case kDisplayControl:
        return need(7) ? 7 + at(buf, 6) : more;
    case kVideoSource:
        if (at(buf, 2) == kAllDevices && size == 5)
            return serviceFormDue ? 5 : more;
        return need(6) ? 6 + at(buf, 5) : more;
    case kRebootOrDelete:
        if (!need(5))
            return more;
        if (at(buf, 4) == kDeleteBootSub)
            return 6;
        if (at(buf, 4) != kRebootSub)
            return kInvalid;
        return need(6) ? 6 + at(buf, 5) : more;
    case kCaptionsOnOff:
        return need(6) ? 6 + at(buf, 5) : more;
    case kScrollParameters:
        return need(5) ? 5 + at(buf, 4) + kScrollParameterBytes : more;
    case kScrollText: {
        if (!need(5))
            return more;
        const int head = 6 + at(buf, 4);
        return need(head + 3) ? head + 3 + word(buf, head + 1) : more;
    }
    case kStaticText:
        return need(16) ? 16 + at(buf, 4) + word(buf, 11) : more;
    case kAutoClose:
        return need(5) ? 8 + at(buf, 4) : more;
    case kBootScrollText:
        if (!need(5))
            return more;
        if (at(buf, 4) != 0x00)
            return kInvalid;
        return need(10) ? 10 + at(buf, 8) + word(buf, 6) : more;
    case kGraphicMessage: {
        if (!need(5))
            return more;
        if (at(buf, 4) != kGraphicMessageSub)
            return kInvalid;
        if (!need(11))
            return more;
        const int cells = at(buf, 5);
        const int dots = at(buf, 6) == 0 ? kLargeCell : kSmallCell;
        return 11 + at(buf, 9) + cells * dots * dots / 8 + 5 + 2 * cells;
    }
    case kScrollStatus:
        if (!need(5))
            return more;
        return at(buf, 4) == kScrollStatusSub ? 5 : kInvalid;
    case kStaticImage:
        return need(16) ? 16 + at(buf, 12) + at(buf, 4) * word(buf, 5) : more;
    case kServiceRead:
        return 5;
    case kStaticImageParams:
        return need(11) ? 11 + at(buf, 10) : more;
    case kFontOrStaticRead:
        if (!need(5))
            return more;
        if (at(buf, 4) == kFontStartSub)
            return 5;
        return at(buf, 4) == kStaticReadSub ? 6 : kInvalid;
    case kFontBlock:
        return 5 + kFontBlockBytes;
    default:
        return kInvalid;
    }
}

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

void FrameParser::settle(qint64 nowMs, QList<QByteArray>& out) {
    if (m_buffer.isEmpty())
        return;
    const qint64 silence = nowMs - m_lastByteMs;
    if (isServiceVideoForm(m_buffer) && silence >= wire::kServiceFormWaitMs) {
        cut(out, true);
        return;
    }
    if (silence > wire::kPartialFrameSilenceMs)
        reset();
}

void FrameParser::dropFront(qsizetype count) {
    m_dropped += count;
    m_buffer.remove(0, count);
}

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
