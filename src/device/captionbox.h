#pragma once

#include "device/channelstate.h"
#include "device/devicereply.h"
#include "device/frameparser.h"

#include <QList>
#include <array>

namespace cdesk::device {

struct DeviceCommand;

// One caption machine: a base address, four channels (addresses base × 4 + 0..3), a version byte
// and a link speed. It parses what it hears and acts on every frame that reaches one of its
// channels: its own address, or 255 with no queue, or 255 with the channel in the queue. What each
// command does and answers is in the command table (commandtable.h).
class CaptionBox {
public:
    CaptionBox(int base, int speedCode, quint8 version);

    int base() const { return m_base; }
    void setBase(int base);
    int speedCode() const { return m_speedCode; }
    int baud() const { return wire::kBaudBySpeedCode[m_speedCode]; }
    void setSpeedCode(int code);
    quint8 version() const { return m_version; }
    void setVersion(quint8 version) { m_version = version; }

    std::array<ChannelState, wire::kChannelsPerBox>& channels() { return m_channels; }
    const std::array<ChannelState, wire::kChannelsPerBox>& channels() const { return m_channels; }
    FrameParser& parser() { return m_parser; }

    // Bytes heard at the box's own speed at atMs (ms); returns the replies of its channels.
    QList<DeviceReply> hear(const QByteArray& bytes, qint64 atMs, const ReplyTiming& timing);
    // Time passes: settles the parser and runs the auto-close timers.
    QList<DeviceReply> tick(qint64 nowMs, const ReplyTiming& timing);
    // Acts on one whole frame: runs its command's handler and builds its answers.
    QList<DeviceReply> handleFrame(const QByteArray& frame, qint64 nowMs, const ReplyTiming& timing);

    // What a restart does to a channel: temporary items go, boot items come back.
    static void restart(ChannelState& channel, qint64 nowMs);
    // Closes what the channel's auto-close timer closes once nowMs has reached it; true if it did.
    static bool runAutoClose(ChannelState& channel, qint64 nowMs);

private:
    QList<int> actingChannels(const DeviceCommand& command, const QByteArray& frame) const;

    int m_base = 0;
    int m_speedCode = wire::kDefaultSpeedCode;
    quint8 m_version = 0;
    FrameParser m_parser;
    std::array<ChannelState, wire::kChannelsPerBox> m_channels;
};

} // namespace cdesk::device
