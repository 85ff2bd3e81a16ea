#pragma once

#include "device/captionbox.h"
#include "device/devicereply.h"
#include "device/frameparser.h"
#include "expected/expecteddisplay.h"

#include <array>
#include <memory>
#include <vector>

namespace cdesk::device {

class SimLines;

// The expected display of every device this program may talk to: a box for each base address
// 0..62 (channel addresses 0..251), fed with what the host sends. One parser cuts the sent bytes
// into frames and each frame goes to every box, which acts on it as a device would; answers are
// not needed, and the line's speed does not matter (the host's own writes always count). Font
// library frames are not kept: the picture does not need them.
//
// WriteDeviceAddress sent to one address moves that box with its state to the new base, and a
// fresh box takes the base it left. Sent to every device (the way the program asks for it, with
// a single device connected) it names no old base, so the model keeps each base as it was.
class ExpectedLine final : public ExpectedDisplay {
public:
    static constexpr int kBoxes = wire::kMaxBase + 1;

    // lines: the station's virtual lines, whose own picture a "sim:" target shows; may be null.
    explicit ExpectedLine(Clock& clock, std::shared_ptr<SimLines> lines = {});

    // Sent bytes feed the model; an event (a port opened, a failure, a time-out) ends any frame
    // left unfinished, as no operation continues a frame across one.
    void lineRecord(const LineRecord& record) override;
    // Bytes the host sent: its first byte left at startMs, its last at endMs.
    void feed(const QByteArray& bytes, qint64 startMs, qint64 endMs);
    void feed(const QByteArray& bytes, qint64 atMs) { feed(bytes, atMs, atMs); }
    // Time passes without bytes: frames that end by silence, and the auto-close timers.
    void tick(qint64 nowMs);

    QImage picture(int address, const QString& portTarget = {}) override;
    quint64 pictureRevision(int address, const QString& portTarget = {}) override;
    QByteArray scrollStatusAnswer(int address) override;
    QByteArray saveState() override;
    bool loadState(const QByteArray& bytes) override;
    quint64 stateRevision() const override { return m_changes; }
    void sendingEnded() override;

    // The box at base 0..62 and the channel at address 0..251 (null beyond).
    const CaptionBox& box(int base) const { return m_boxes[static_cast<size_t>(base)]; }
    const ChannelState* channel(int address) const;

private:
    void handle(const QByteArray& frame, qint64 atMs);
    // The line has been quiet since the last send, as long as a box waits for the rest of a frame.
    void quietAfterLastSend(qint64 atMs);
    void moveBox(const QByteArray& frame);
    void runTimers(qint64 nowMs);
    quint64 revisionSum() const;
    // True when a "sim:" target's line should be shown for address, with that line's channel.
    const ChannelState* simChannel(int address, const QString& portTarget) const;

    Clock& m_clock;
    std::shared_ptr<SimLines> m_lines;
    std::vector<CaptionBox> m_boxes;            // by base
    std::array<quint32, kBoxes> m_generation{}; // grows when a base gets another box
    FrameParser m_parser;
    ReplyTiming m_timing;
    qint64 m_parserMs = 0;  // the parser's time of the last send
    qint64 m_sendingMs = 0; // ms all sends took from first byte to last
    quint64 m_changes = 0;
};

} // namespace cdesk::device
