#include "device/captionbox.h"

#include "device/channelreplies.h"

#include <optional>

namespace cdesk::device {

namespace {

int at(const QByteArray& frame, int i) {
    return i < frame.size() ? static_cast<quint8>(frame.at(i)) : 0;
}

int word(const QByteArray& frame, int i) {
    return at(frame, i) * 256 + at(frame, i + 1);
}

// Where a command keeps its queue count and its queue; none for commands without a count.
struct QueueLayout {
    int countAt = 0;
    int queueAt = 0;
};

std::optional<QueueLayout> queueLayout(const QByteArray& frame) {
    using namespace wire;
    switch (at(frame, 3)) {
    case kDisplayControl:
        return QueueLayout{6, 7};
    case kVideoSource:
        if (frame.size() == 5)
            return std::nullopt; // the service form
        return QueueLayout{5, 6};
    case kRebootOrDelete:
        if (at(frame, 4) == kDeleteBootSub)
            return std::nullopt;
        return QueueLayout{5, 6};
    case kCaptionsOnOff:
        return QueueLayout{5, 6};
    case kScrollParameters:
        return QueueLayout{4, 5};
    case kScrollText:
        return QueueLayout{4, 6};
    case kStaticText:
        return QueueLayout{4, 16};
    case kAutoClose:
        return QueueLayout{4, 8};
    case kBootScrollText:
        return QueueLayout{8, 10};
    case kGraphicMessage:
        return QueueLayout{9, 11};
    case kStaticImage:
        return QueueLayout{12, 16};
    case kStaticImageParams:
        return QueueLayout{10, 11};
    default:
        return std::nullopt;
    }
}

int queueCount(const QByteArray& frame) {
    const auto layout = queueLayout(frame);
    return layout ? at(frame, layout->countAt) : 0;
}

StaticPicture pictureFrom(const QByteArray& frame) {
    StaticPicture pic;
    pic.present = true;
    pic.widthBytes = at(frame, 4);
    pic.height = word(frame, 5);
    pic.hOffset = at(frame, 7);
    pic.vPosition = word(frame, 8);
    pic.look = static_cast<quint8>(at(frame, 10));
    pic.slot = static_cast<quint8>(at(frame, 11));
    pic.displaySeconds = word(frame, 14);
    pic.bits = frame.mid(16 + at(frame, 12));
    return pic;
}

void setPlacement(StaticPicture& pic, const QByteArray& frame) {
    pic.hOffset = at(frame, 4);
    pic.vPosition = word(frame, 5);
    pic.look = static_cast<quint8>(at(frame, 7));
}

// A scroll line holds at most this many code bytes; what an append brings beyond is dropped.
constexpr int kScrollBufferBytes = 8000;

} // namespace

QByteArray factoryScrollParameters() {
    return QByteArray::fromHex("1A0055020319 0C0B04700F001E");
}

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
    m_base = qBound(0, base, wire::kMaxBase);
    for (int c = 0; c < wire::kChannelsPerBox; ++c) {
        m_channels[c].address = m_base * wire::kChannelsPerBox + c;
        ++m_channels[c].revision;
    }
}

void CaptionBox::setSpeedCode(int code) {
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
    for (ChannelState& channel : m_channels) {
        if (channel.autoCloseAtMs < 0 || nowMs < channel.autoCloseAtMs)
            continue;
        channel.autoCloseAtMs = -1;
        if (channel.autoCloseKind == 1) {
            channel.scrollCodes.clear();
            channel.shownMessage = -1;
        } else {
            channel.staticKind = StaticKind::None;
        }
        ++channel.revision;
    }
    return replies;
}

QList<int> CaptionBox::actingChannels(const QByteArray& frame) const {
    QList<int> acting;
    const int address = at(frame, 2);
    const auto layout = queueLayout(frame);
    const int count = layout ? at(frame, layout->countAt) : 0;
    for (int c = 0; c < wire::kChannelsPerBox; ++c) {
        const int own = m_channels[c].address;
        bool acts = address == own;
        if (address == wire::kAllDevices) {
            if (count == 0) {
                acts = true;
            } else {
                for (int i = 0; i < count && !acts; ++i)
                    acts = at(frame, layout->queueAt + i) == own;
            }
        }
        if (acts)
            acting.append(c);
    }
    return acting;
}

QList<DeviceReply> CaptionBox::handleFrame(const QByteArray& frame, qint64 nowMs, const ReplyTiming& timing) {
    using namespace wire;
    QList<DeviceReply> replies;
    const QList<int> acting = actingChannels(frame);
    if (acting.isEmpty())
        return replies;
    const int command = at(frame, 3);
    auto reply = [&](const QByteArray& bytes, int channel, int delayMs, int hostWaitMs) {
        DeviceReply r;
        r.bytes = bytes;
        r.delayMs = delayMs;
        r.responder = m_channels[channel].address;
        r.command = static_cast<quint8>(command);
        r.subCode = at(frame, 4);
        r.hostWaitMs = hostWaitMs;
        replies.append(r);
    };

    switch (command) {
    case kQueryVersion:
    case kQueryChannelAddress: {
        // One answer a box: from the channel the request names, if it is reached.
        const int channel = at(frame, 4);
        if (channel < kChannelsPerBox && acting.contains(channel)) {
            const int value = command == kQueryVersion ? m_version : m_channels[channel].address;
            reply(QByteArray(1, static_cast<char>(value)), channel, timing.replyMs, kHostWaitVersionMs);
        }
        return replies;
    }
    case kWriteBaseAddress:
        if (at(frame, 4) == 0x00 && at(frame, 5) <= kMaxBase)
            setBase(at(frame, 5));
        return replies;
    case kLinkSpeed:
        if (at(frame, 5) <= 7)
            setSpeedCode(at(frame, 5));
        return replies;
    case kPoll:
        for (int c : acting)
            reply(QByteArray(1, static_cast<char>(m_channels[c].address)), c, timing.replyMs,
                  kHostWaitPollMs);
        return replies;
    case kScrollStatus:
        for (int c : acting) {
            reply(scrollStatusReply(m_channels[c], m_speedCode, m_version), c, timing.replyMs,
                  kHostWaitScrollStatusMs);
            replies.last().body = replies.last().bytes.mid(kScrollStatusHeadBytes);
            replies.last().bytes.truncate(kScrollStatusHeadBytes);
        }
        return replies;
    case kServiceRead: {
        const QByteArray bytes =
            serviceReadReply(m_channels[0], m_base, m_speedCode, m_version, at(frame, 4));
        if (!bytes.isEmpty())
            reply(bytes, acting.first(), timing.replyMs, kHostWaitServiceReadMs);
        return replies;
    }
    case kFontOrStaticRead:
        if (at(frame, 4) == kStaticReadSub) {
            for (int c : acting) {
                reply(staticCaptionReply(m_channels[c]), c, timing.replyMs, kHostWaitStaticReadMs);
                replies.last().body = replies.last().bytes.mid(kStaticCaptionHeadBytes);
                replies.last().bytes.truncate(kStaticCaptionHeadBytes);
            }
            return replies;
        }
        for (int c : acting) {
            m_channels[c].fontBlocks.clear();
            m_channels[c].fontLoading = true;
            ++m_channels[c].revision;
        }
        reply(QByteArray(1, static_cast<char>(kAck)), acting.first(), timing.fontStartMs,
              kHostWaitFontStartMs);
        return replies;
    case kFontBlock: {
        const int block = at(frame, 4);
        const bool valid = block < kFontBlocks;
        if (valid) {
            for (int c : acting) {
                m_channels[c].fontBlocks.insert(block, frame.mid(5, kFontBlockBytes));
                if (block == kFontBlocks - 1)
                    m_channels[c].fontLoading = false;
                ++m_channels[c].revision;
            }
        }
        reply(QByteArray(1, static_cast<char>(valid ? kAck : kNak)), acting.first(), timing.fontBlockMs,
              kHostWaitFontBlockMs);
        return replies;
    }
    default:
        break;
    }

    for (int c : acting) {
        actOnChannel(m_channels[c], frame, nowMs);
        ++m_channels[c].revision;
    }
    return replies;
}

void CaptionBox::actOnChannel(ChannelState& channel, const QByteArray& frame, qint64 nowMs) {
    using namespace wire;
    const int q = queueCount(frame);
    switch (at(frame, 3)) {
    case kDisplayControl: {
        const int first = at(frame, 4);
        const int second = at(frame, 5);
        if (first == 0 && second >= kOpCancelPauses) {
            switch (second) {
            case kOpCancelPauses:
                channel.pausesActive = false;
                break;
            case kOpScrollAndPausesOff:
                channel.displayMask &= ~kShowScroll;
                channel.pausesActive = false;
                break;
            case kOpRestorePauses:
                channel.displayMask |= kShowScroll;
                channel.pausesActive = true;
                break;
            case kOpStaticOff:
                channel.displayMask &= ~kShowStatic;
                break;
            case kOpStaticOn:
                channel.displayMask |= kShowStatic;
                break;
            case kOpLogoOff:
                channel.displayMask &= ~kShowLogo;
                break;
            case kOpLogoOn:
                channel.displayMask |= kShowLogo;
                break;
            case kOpScrollOn:
                channel.displayMask |= kShowScroll;
                break;
            case kOpEndlessScroll:
                if (!channel.scrollParameters.isEmpty())
                    channel.scrollParameters[0] = static_cast<char>(kEndlessScrollCode);
                break;
            default:
                break; // 11 and above 17: no such operation
            }
        } else if (first <= 1 && second <= 7) {
            channel.displayMask = static_cast<quint8>(second);
            if (first == 1)
                channel.savedDisplayMask = static_cast<quint8>(second);
        }
        break;
    }
    case kVideoSource: {
        const int choice = at(frame, 4);
        if (frame.size() == 5) {
            // Service list: 0..8 screens (8 internal white), 9 no outline, 10 outline.
            if (choice <= 8)
                channel.videoSource = static_cast<quint8>(choice);
            else if (choice <= 10)
                channel.outline = choice == 10;
        } else if (choice <= 7) {
            channel.videoSource = static_cast<quint8>(choice);
        }
        break;
    }
    case kRebootOrDelete:
        if (at(frame, 4) == kRebootSub) {
            restart(channel, nowMs);
        } else {
            channel.bootScrollCodes.clear();
            channel.bootStaticKind = StaticKind::None;
            channel.bootStaticText = {};
            channel.bootPicture = {};
        }
        break;
    case kCaptionsOnOff:
        channel.captionsOn = at(frame, 4) != 0;
        break;
    case kScrollParameters: {
        const QByteArray block = frame.mid(5 + q, kScrollParameterBytes);
        channel.scrollParameters = block;
        if (at(block, 10) & 0x01)
            channel.savedScrollParameters = block;
        channel.videoSource = static_cast<quint8>(at(block, 9) & 0x07);
        break;
    }
    case kScrollText: {
        const int head = 6 + q;
        const QByteArray codes = frame.mid(head + 3);
        channel.scrollFont = static_cast<quint8>(at(frame, head));
        if (at(frame, 5) == 1)
            channel.scrollCodes = (channel.scrollCodes + codes).left(kScrollBufferBytes);
        else
            channel.scrollCodes = codes.left(kScrollBufferBytes);
        channel.shownMessage = -1;
        break;
    }
    case kStaticText: {
        StaticTextItem text;
        text.present = true;
        text.font = static_cast<quint8>(at(frame, 5));
        text.lineSpacing = at(frame, 6);
        text.hOffset = at(frame, 7);
        text.vPosition = word(frame, 8);
        text.look = static_cast<quint8>(at(frame, 10));
        text.autoCloseSeconds = word(frame, 14);
        text.codes = frame.mid(16 + q, word(frame, 11));
        channel.staticText = text;
        channel.staticKind = StaticKind::Text;
        if (at(frame, 13) == 1) {
            channel.bootStaticText = text;
            channel.bootStaticKind = StaticKind::Text;
        }
        if (text.autoCloseSeconds > 0) {
            channel.autoCloseAtMs = nowMs + text.autoCloseSeconds * 1000LL;
            channel.autoCloseKind = 0;
        }
        break;
    }
    case kAutoClose: {
        const int seconds = word(frame, 5);
        channel.autoCloseAtMs = seconds > 0 ? nowMs + seconds * 1000LL : -1;
        channel.autoCloseKind = static_cast<quint8>(at(frame, 7));
        break;
    }
    case kBootScrollText: {
        const QByteArray block = frame.mid(10 + at(frame, 8));
        if (at(block, 0) != kBootBlockMark)
            break;
        channel.bootScrollCodes = block.mid(4, word(block, 2));
        channel.bootScrollFont = static_cast<quint8>(at(frame, 5));
        break;
    }
    case kGraphicMessage: {
        const int slot = at(frame, 7);
        if (slot >= kMessageSlots)
            break;
        const bool small = at(frame, 6) != 0;
        MessageSlot& target = small ? channel.smallMessages[slot] : channel.largeMessages[slot];
        target.present = true;
        target.cells = at(frame, 5);
        target.data = frame.mid(11 + at(frame, 9));
        if (at(frame, 8) == 1)
            channel.shownMessage = (small ? kMessageSlots : 0) + slot;
        break;
    }
    case kStaticImage: {
        const StaticPicture pic = pictureFrom(frame);
        if (pic.slot == kSlotLogo) {
            channel.logo = pic;
            // Storing a logo restarts the machine: the temporary items are lost.
            restart(channel, nowMs);
        } else if (pic.slot == kSlotTemporary || pic.slot == kSlotBoot) {
            channel.staticPicture = pic;
            channel.staticKind = StaticKind::Picture;
            if (pic.slot == kSlotBoot) {
                channel.bootPicture = pic;
                channel.bootStaticKind = StaticKind::Picture;
            }
            if (pic.displaySeconds > 0) {
                channel.autoCloseAtMs = nowMs + pic.displaySeconds * 1000LL;
                channel.autoCloseKind = 0;
            }
        }
        break;
    }
    case kStaticImageParams: {
        const int slot = at(frame, 8);
        if (slot == kSlotLogo && channel.logo.present)
            setPlacement(channel.logo, frame);
        if (slot == kSlotBoot && channel.bootPicture.present)
            setPlacement(channel.bootPicture, frame);
        if ((slot == kSlotTemporary || slot == kSlotBoot) && channel.staticKind == StaticKind::Picture &&
            channel.staticPicture.slot == slot)
            setPlacement(channel.staticPicture, frame);
        break;
    }
    default:
        break;
    }
}

void CaptionBox::restart(ChannelState& channel, qint64 nowMs) {
    channel.scrollCodes = channel.bootScrollCodes;
    channel.scrollFont = channel.bootScrollFont;
    channel.scrollParameters = channel.savedScrollParameters;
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
    if (bootSeconds > 0) {
        channel.autoCloseAtMs = nowMs + bootSeconds * 1000LL;
        channel.autoCloseKind = 0;
    }
    channel.fontLoading = false;
}

} // namespace cdesk::device
