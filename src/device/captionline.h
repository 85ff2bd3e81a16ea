#pragma once

#include "device/captionbox.h"
#include "device/lineoptions.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <deque>

namespace cdesk::device {

// Bytes the line sends back to the host, due at atMs (ms), sent at baud by the boxes.
struct LineReply {
    qint64 atMs = 0;
    QByteArray bytes;
    int baud = 0;
};

// A serial line with one or more caption machines on it. It is fed what the host transmits, with
// the time and the speed, and says what the host hears back and when. No clock of its own.
class CaptionLine {
public:
    explicit CaptionLine(const LineOptions& options = {});

    // Host bytes at atMs at the host's speed. Boxes at another speed hear noise and drop it.
    QList<LineReply> receive(const QByteArray& bytes, qint64 atMs, int baud);
    // Time passes without bytes (settles the parsers, runs auto-close timers).
    QList<LineReply> tick(qint64 nowMs);

    std::deque<CaptionBox>& boxes() { return m_boxes; }
    const std::deque<CaptionBox>& boxes() const { return m_boxes; }
    CaptionBox* boxByBase(int base);
    ChannelState* channel(int address);
    const ChannelState* channel(int address) const;
    QList<int> channelAddresses() const;

    LineFaults& faults() { return m_options.faults; }
    ReplyTiming& timing() { return m_options.timing; }
    bool wireTime() const { return m_options.wireTime; }
    void setWireTime(bool on) { m_options.wireTime = on; }
    const LineOptions& options() const { return m_options; }

    // Ms a byte takes on the wire at baud (ten bits a byte), as a fraction.
    static double byteTimeMs(int baud) { return 10000.0 / qMax(1, baud); }

    // The whole state as JSON, and one channel's picture.
    QByteArray dumpJson() const;
    QImage render(int address) const;

    // Frames heard by any box, and bytes dropped as noise or garbage (for tests and the dump).
    qint64 framesHeard() const { return m_framesHeard; }
    qint64 noiseBytes() const { return m_noiseBytes; }

private:
    // Time passes for a box: frames that end by silence are heard (and counted), timers run.
    QList<DeviceReply> tickBox(CaptionBox& box, qint64 nowMs);
    QList<LineReply> deliver(QList<DeviceReply> replies, qint64 atMs, int baud);
    bool faultApplies(const DeviceReply& reply) const;

    LineOptions m_options;
    std::deque<CaptionBox> m_boxes;
    qint64 m_framesHeard = 0;
    qint64 m_noiseBytes = 0;
};

} // namespace cdesk::device
