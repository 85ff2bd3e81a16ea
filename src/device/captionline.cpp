/*
 * Simulates a serial line shared by several caption boxes, driven only by the times the caller
 * passes in. receive() and tick() first let each box settle up to that time, then hand bytes to
 * the boxes at the matching speed. Replies from all boxes go through deliver(), which applies the
 * configured faults, adds reply delays and wire time, and merges answers that collide. Counters of
 * frames heard and noise bytes feed tests and the dump.
 */
#include "device/captionline.h"

#include "device/channelrenderer.h"
#include "device/statejson.h"

#include <QJsonDocument>
#include <cmath>

namespace cdesk::device {

CaptionLine::CaptionLine(const LineOptions& options)
    : m_options(options) {
    // Every box gets the same speed code and version from the options.
    for (int base : m_options.bases)
        m_boxes.emplace_back(base, m_options.speedCode, static_cast<quint8>(m_options.version));
}

CaptionBox* CaptionLine::boxByBase(int base) {
    for (CaptionBox& box : m_boxes) {
        if (box.base() == base)
            return &box;
    }
    return nullptr;
}

ChannelState* CaptionLine::channel(int address) {
    for (CaptionBox& box : m_boxes) {
        for (ChannelState& channel : box.channels()) {
            if (channel.address == address)
                return &channel;
        }
    }
    return nullptr;
}

const ChannelState* CaptionLine::channel(int address) const {
    // Reuses the non-const search; nothing is changed through it.
    return const_cast<CaptionLine*>(this)->channel(address);
}

QList<int> CaptionLine::channelAddresses() const {
    QList<int> list;
    for (const CaptionBox& box : m_boxes) {
        for (const ChannelState& channel : box.channels())
            list.append(channel.address);
    }
    return list;
}

QList<LineReply> CaptionLine::receive(const QByteArray& bytes, qint64 atMs, int baud) {
    QList<DeviceReply> replies;
    for (CaptionBox& box : m_boxes) {
        // Each box is ticked to atMs first, so a frame ended by the silence before these bytes is
        // heard before them.
        replies += tickBox(box, atMs);
        if (box.baud() != baud) {
            // At the wrong speed the bytes are noise: they break any frame in progress.
            m_noiseBytes += bytes.size();
            box.parser().reset();
            continue;
        }
        const qint64 droppedBefore = box.parser().droppedBytes();
        const QList<QByteArray> frames = box.parser().feed(bytes, atMs);
        // Only bytes the parser newly dropped during this feed are added to the noise count.
        m_noiseBytes += box.parser().droppedBytes() - droppedBefore;
        for (const QByteArray& frame : frames) {
            ++m_framesHeard;
            replies += box.handleFrame(frame, atMs, m_options.timing);
        }
    }
    return deliver(replies, atMs, baud);
}

QList<LineReply> CaptionLine::tick(qint64 nowMs) {
    QList<DeviceReply> replies;
    for (CaptionBox& box : m_boxes)
        replies += tickBox(box, nowMs);
    return deliver(replies, nowMs, 0);
}

QList<DeviceReply> CaptionLine::tickBox(CaptionBox& box, qint64 nowMs) {
    QList<DeviceReply> replies;
    // The service video form ends by silence: it is a frame heard like any other, so the state
    // dump and the pictures follow it.
    for (const QByteArray& frame : box.parser().tick(nowMs)) {
        ++m_framesHeard;
        replies += box.handleFrame(frame, nowMs, m_options.timing);
    }
    return replies + box.tick(nowMs, m_options.timing);
}

bool CaptionLine::faultApplies(const DeviceReply& reply) const {
    return m_options.faults.onlyCommand < 0 || m_options.faults.onlyCommand == reply.command;
}

QList<LineReply> CaptionLine::deliver(QList<DeviceReply> replies, qint64 atMs, int baud) {
    const LineFaults& faults = m_options.faults;
    QList<DeviceReply> kept;
    for (DeviceReply reply : replies) {
        // The NAK for the chosen font block applies even when onlyCommand selects another command.
        if (reply.command == wire::kFontBlock && faults.nakBlock >= 0 && reply.subCode == faults.nakBlock)
            reply.bytes = QByteArray(1, static_cast<char>(wire::kNak));
        if (faultApplies(reply)) {
            if (faults.noAnswer)
                continue;
            if (faults.lateAnswer)
                reply.delayMs = reply.hostWaitMs + 100;
            if (faults.wrongAddress && reply.command == wire::kPoll && !reply.bytes.isEmpty())
                reply.bytes[0] = static_cast<char>((static_cast<quint8>(reply.bytes.at(0)) + 1) & 0xFF);
            if (faults.corruptByte && !reply.bytes.isEmpty())
                reply.bytes[0] = static_cast<char>(~static_cast<quint8>(reply.bytes.at(0)));
            if (faults.shortReply)
                (reply.body.isEmpty() ? reply.bytes : reply.body).chop(1);
        }
        if (!reply.bytes.isEmpty())
            kept.append(reply);
    }
    if (kept.isEmpty())
        return {};

    const qint64 gapMs = m_options.timing.bodyGapMs;
    // Wire time is rounded up to whole ms: at 9600 baud a byte takes about 1.04 ms, so 5 bytes
    // take 6 ms.
    auto wireMs = [this, baud](qsizetype bytes) {
        return m_options.wireTime
                   ? static_cast<qint64>(std::ceil(byteTimeMs(baud) * static_cast<double>(bytes)))
                   : 0;
    };
    if (kept.size() == 1) {
        const DeviceReply& r = kept.first();
        LineReply head{atMs + r.delayMs + wireMs(r.bytes.size()), r.bytes, baud};
        if (r.body.isEmpty())
            return {head};
        // The body is due a gap after the head, plus its own wire time.
        return {head, LineReply{head.atMs + gapMs + wireMs(r.body.size()), r.body, baud}};
    }

    // Several answers to one request collide: the host hears all their bytes, interleaved.
    LineReply merged{0, {}, baud};
    int delayMs = kept.first().delayMs;
    qsizetype longest = 0;
    QList<QByteArray> whole;
    for (const DeviceReply& r : kept) {
        whole.append(r.bytes + r.body);
        longest = qMax(longest, whole.last().size());
        delayMs = qMin(delayMs, r.delayMs);
    }
    // Bytes are interleaved round-robin: "AB" and "XYZ" give A X B Y Z.
    for (qsizetype i = 0; i < longest; ++i) {
        for (const QByteArray& bytes : whole) {
            if (i < bytes.size())
                merged.bytes.append(bytes.at(i));
        }
    }
    // The merged reply uses the shortest delay and the wire time of all bytes together.
    merged.atMs = atMs + delayMs + wireMs(merged.bytes.size());
    return {merged};
}

QByteArray CaptionLine::dumpJson() const {
    return QJsonDocument(lineToJson(*this)).toJson(QJsonDocument::Indented);
}

QImage CaptionLine::render(int address) const {
    const ChannelState* state = channel(address);
    // An unknown address gives a null image.
    return state ? renderChannel(*state) : QImage();
}

} // namespace cdesk::device
