/*
 * Simulates one caption machine: a frame parser shared by its channels plus an array of channel
 * states. hear() feeds bytes to the parser, and handleFrame() looks up each whole frame's command.
 * It works out which channels the frame reaches, runs the command's handler, then builds the
 * replies its answer rule asks for. tick() lets frames ended by silence through and fires
 * auto-close timers. restart() resets one channel to its boot items on its own.
 */
#include "device/captionbox.h"

#include "device/commandtable.h"

namespace cdesk::device {

namespace {

int at(const QByteArray& frame, int i) {
    return frameByte(frame, i);
}

} // namespace

QByteArray factoryScrollParameters() {
    return QByteArray::fromHex("1A0055020319 0C0B04700F001E");
}

// setBase runs first so that every channel has its address. The factory scroll parameters also
// become the saved ones, so a restart before any save brings them back.
CaptionBox::CaptionBox(int base, int speedCode, quint8 version)
    : m_version(version) {
    setBase(base);
    setSpeedCode(speedCode);
    for (ChannelState& channel : m_channels) {
        channel.scrollParameters = factoryScrollParameters();
        channel.savedScrollParameters = channel.scrollParameters;
    }
}

void CaptionBox::setBase(int base) {
    // Channel c gets base × channels-per-box + c; with four channels a box, base 3 gives 12..15.
    // Each revision bump tells renderers to draw again.
    m_base = qBound(0, base, wire::kMaxBase);
    for (int c = 0; c < wire::kChannelsPerBox; ++c) {
        m_channels[c].address = m_base * wire::kChannelsPerBox + c;
        ++m_channels[c].revision;
    }
}

void CaptionBox::setSpeedCode(int code) {
    // Clamped to 0..7 because baud() indexes kBaudBySpeedCode with it.
    m_speedCode = qBound(0, code, 7);
}

QList<DeviceReply> CaptionBox::hear(const QByteArray& bytes, qint64 atMs, const ReplyTiming& timing) {
    QList<DeviceReply> replies;
    for (const QByteArray& frame : m_parser.feed(bytes, atMs))
        replies += handleFrame(frame, atMs, timing);
    return replies;
}

QList<DeviceReply> CaptionBox::tick(qint64 nowMs, const ReplyTiming& timing) {
    QList<DeviceReply> replies;
    for (const QByteArray& frame : m_parser.tick(nowMs))
        replies += handleFrame(frame, nowMs, timing);
    for (ChannelState& channel : m_channels)
        runAutoClose(channel, nowMs);
    return replies;
}

bool CaptionBox::runAutoClose(ChannelState& channel, qint64 nowMs) {
    // A negative time means no timer. The time is cleared before closing so each timer fires once.
    // Kind 1 closes the scroll; any other kind closes the static item.
    if (channel.autoCloseAtMs < 0 || nowMs < channel.autoCloseAtMs)
        return false;
    channel.autoCloseAtMs = -1;
    if (channel.autoCloseKind == 1) {
        channel.scrollCodes.clear();
        channel.shownMessage = -1;
    } else {
        channel.staticKind = StaticKind::None;
    }
    ++channel.revision;
    return true;
}

QList<int> CaptionBox::actingChannels(const DeviceCommand& command, const QByteArray& frame) const {
    QList<int> acting;
    const int address = at(frame, 2);
    // The queue count is read only when the command's table entry gives a count position;
    // otherwise it is 0.
    const int count = command.queue.countAt >= 0 ? at(frame, command.queue.countAt) : 0;
    for (int c = 0; c < wire::kChannelsPerBox; ++c) {
        const int own = m_channels[c].address;
        bool acts = address == own;
        // For a broadcast, every channel acts when there is no queue. With a queue, only channels
        // listed in the count bytes from queueAt act. Example: for base 1 (addresses 4..7) and
        // queue 5, 9, only channel 1 acts.
        if (address == wire::kAllDevices) {
            if (count == 0) {
                acts = true;
            } else {
                for (int i = 0; i < count && !acts; ++i)
                    acts = at(frame, command.queue.queueAt + i) == own;
            }
        }
        if (acts)
            acting.append(c);
    }
    return acting;
}

QList<DeviceReply> CaptionBox::handleFrame(const QByteArray& frame, qint64 nowMs, const ReplyTiming& timing) {
    QList<DeviceReply> replies;
    const DeviceCommand* command = commandOf(frame);
    if (!command)
        return replies;
    const QList<int> acting = actingChannels(*command, frame);
    if (acting.isEmpty())
        return replies;
    // The handler runs before the answers are built, so an answer sees the state the frame left.
    if (command->act)
        command->act(HeardFrame{*this, frame, acting, nowMs});
    const AnswerRule& rule = command->answer;
    if (rule.who == Answerer::Nobody)
        return replies;

    auto answer = [&](int channel) {
        DeviceReply r;
        r.bytes = rule.bytes(*this, channel, frame);
        if (r.bytes.isEmpty())
            return;
        if (rule.headBytes > 0) {
            // The first headBytes are the head; the rest is a body the line sends after a gap.
            r.body = r.bytes.mid(rule.headBytes);
            r.bytes.truncate(rule.headBytes);
        }
        r.delayMs = rule.delay == AnswerDelay::FontStart   ? timing.fontStartMs
                    : rule.delay == AnswerDelay::FontBlock ? timing.fontBlockMs
                                                           : timing.replyMs;
        r.responder = m_channels[channel].address;
        r.command = command->code;
        r.subCode = at(frame, 4);
        r.hostWaitMs = rule.hostWaitMs;
        replies.append(r);
    };
    switch (rule.who) {
    case Answerer::NamedChannel: {
        // Byte 4 names a channel index within the box, and it answers only if that index is valid
        // and acting.
        const int channel = at(frame, 4);
        if (channel < wire::kChannelsPerBox && acting.contains(channel))
            answer(channel);
        break;
    }
    case Answerer::Box:
        // Only the lowest-numbered acting channel answers, since acting is built in channel order.
        answer(acting.first());
        break;
    case Answerer::EachChannel:
        for (int c : acting)
            answer(c);
        break;
    case Answerer::Nobody:
        break;
    }
    return replies;
}

void CaptionBox::restart(ChannelState& channel, qint64 nowMs) {
    channel.scrollCodes = channel.bootScrollCodes;
    channel.scrollFont = channel.bootScrollFont;
    channel.scrollParameters = channel.savedScrollParameters;
    // The video source is the low three bits of byte 9 of the saved parameters.
    channel.videoSource = static_cast<quint8>(at(channel.savedScrollParameters, 9) & 0x07);
    channel.shownMessage = -1;
    channel.displayMask = channel.savedDisplayMask;
    channel.captionsOn = true;
    channel.pausesActive = true;
    channel.autoCloseAtMs = -1;
    channel.staticKind = channel.bootStaticKind;
    channel.staticText = channel.bootStaticText;
    channel.staticPicture = channel.bootPicture;
    const int bootSeconds =
        channel.bootStaticKind == StaticKind::Text      ? channel.bootStaticText.autoCloseSeconds
        : channel.bootStaticKind == StaticKind::Picture ? channel.bootPicture.displaySeconds
                                                        : 0;
    // A boot static item with a time arms a static-kind timer: 5 s at nowMs 1000 closes it at
    // 6000.
    if (bootSeconds > 0) {
        channel.autoCloseAtMs = nowMs + bootSeconds * 1000LL;
        channel.autoCloseKind = 0;
    }
    channel.fontLoading = false;
}

} // namespace cdesk::device
