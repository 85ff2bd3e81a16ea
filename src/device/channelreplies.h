#pragma once

#include "device/channelstate.h"

#include <QByteArray>

namespace cdesk::device {

// The answer to 5A 5B a 84 FE: n (2 bytes), font, the n text bytes, then the 39-byte status block.
QByteArray scrollStatusReply(const ChannelState& channel, int speedCode, quint8 version);
// The answer to 5A 5B a 90 55 09: a 4-byte head, then the text bytes of a text caption.
QByteArray staticCaptionReply(const ChannelState& channel);
// The answer to 5A 5B FF 89 s (selector 0..4); empty for any other selector.
QByteArray serviceReadReply(const ChannelState& first, int base, int speedCode, quint8 version, int selector);

// Size of a static text on screen: widthBytes (× 8 dots) and height (dot rows).
struct TextExtent {
    int widthBytes = 0;
    int height = 0;
    int lines = 0;
};
TextExtent staticTextExtent(const StaticTextItem& text);

} // namespace cdesk::device
