/*
 * Builds the byte answers a channel gives to read-back commands, from its ChannelState alone and
 * without changing it. The scroll status answer is the scroll text with its length and font,
 * followed by a fixed-size status block, and the static caption answer is a four-byte head with
 * the text codes after it. The service read answer depends on a selector and mixes box settings
 * with the first channel's state. Words go out high byte first, and every value is cut to its
 * field width. staticTextExtent also gives the renderer the size of its static text box.
 */
#include "device/channelreplies.h"

#include "device/scrollblock.h"

#include <QList>

namespace cdesk::device {

namespace {

// High byte first, keeping only the low 16 bits; for example, 600 becomes 02 58.
void putWord(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

// Only the low byte is kept, so 256 goes out as 00.
void putByte(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
}

// A picture with no valid image reads back as height 0xFFFF (481 or more means none) and a look
// byte with bit 7 set (no brightness) over "无背景全透明".
constexpr int kNoPictureHeight = 0xFFFF;
constexpr quint8 kNoPictureLook = 0x80 | 16;

} // namespace

TextExtent staticTextExtent(const StaticTextItem& text) {
    TextExtent extent;
    // Absent text reports zero width, height and lines.
    if (!text.present)
        return extent;
    // Bytes per dot row: 48 dots / 8 = 6 or 32 dots / 8 = 4.
    const int charBytes = text.font == 0 ? 6 : 4; // a 48- or 32-dot character, bytes per dot row
    const int charRows = text.font == 0 ? wire::kLargeCell : wire::kSmallCell;
    int longest = 0;
    int current = 0;
    extent.lines = 1;
    // Line breaks stand between whole character codes of two bytes each, so FF is a break only
    // where a character would start (A3 FF is one character).
    for (qsizetype i = 0; i < text.codes.size();) {
        if (static_cast<quint8>(text.codes.at(i)) == wire::kLineBreak) {
            ++extent.lines;
            current = 0;
            ++i;
            continue;
        }
        // Any non-break byte starts a two-byte character, so a lone final byte still counts as one
        // character.
        i += 2;
        // For example, codes B0 A1 B0 A2 FF B0 A3 give two lines, with the longest holding 2
        // characters, so the large font has widthBytes 12.
        longest = qMax(longest, ++current);
    }
    extent.widthBytes = longest * charBytes;
    // Line spacing falls only between lines; for example, 2 large lines with spacing 4 give 48*2 +
    // 4 = 100.
    extent.height = extent.lines * charRows + text.lineSpacing * (extent.lines - 1);
    return extent;
}

QByteArray scrollStatusReply(const ChannelState& channel, int speedCode, quint8 version) {
    QByteArray reply;
    using Block = ScrollParameterBlock;
    const Block p(channel.scrollParameters);

    // The text length goes first as a word, then the font, then the raw codes.
    putWord(reply, static_cast<int>(channel.scrollCodes.size()));
    putByte(reply, channel.scrollFont);
    reply += channel.scrollCodes;

    QByteArray block;
    putByte(block, p.countCode());  // 0 count code
    putWord(block, p.position());   // 1–2 vertical position
    putByte(block, p.brightness()); // 3 brightness
    putByte(block, p.background()); // 4 background effect
    putByte(block, p.barTop());     // 5 bar top
    putByte(block, p.barBottom());  // 6 bar bottom
    // Bit 1 reports the scrolling line and bit 2 the static layer; the logo bit is not reported.
    // Scroll and static both on give 3.
    const int items = ((channel.displayMask & wire::kShowScroll) ? 1 : 0) +
                      ((channel.displayMask & wire::kShowStatic) ? 2 : 0);
    putByte(block, items);                      // 7 display items
    putByte(block, p.speed());                  // 8 speed
    putByte(block, p.offset());                 // 9 horizontal offset register, as received (index × 4)
    putByte(block, p.at(Block::kVideo));        // 10 video byte (not shown by the host)
    putByte(block, p.at(Block::kFallback));     // 11 fallback byte (not shown)
    putByte(block, channel.captionsOn ? 1 : 0); // 12 captions on (not shown)
    putWord(block, p.pause());                  // 13–14 pause
    putByte(block, channel.scrollFont);         // 15 (not shown)
    putByte(block, channel.videoSource);        // 16 (not shown)
    putByte(block, version);                    // 17 (not shown)
    putByte(block, speedCode);                  // 18 (not shown)
    int bootSeconds = 0;
    // The time comes from whichever boot item is kept; with no boot item it is 0.
    if (channel.bootStaticKind == StaticKind::Text)
        bootSeconds = channel.bootStaticText.autoCloseSeconds;
    else if (channel.bootStaticKind == StaticKind::Picture)
        bootSeconds = channel.bootPicture.displaySeconds;
    putWord(block, bootSeconds); // 19–20 static time after power-up
    const StaticPicture& logo = channel.logo;
    // A missing logo reports the no-picture height and look with zeros elsewhere.
    putByte(block, logo.present ? logo.widthBytes : 0);            // 21
    putWord(block, logo.present ? logo.height : kNoPictureHeight); // 22–23
    putByte(block, logo.present ? logo.hOffset : 0);               // 24
    putWord(block, logo.present ? logo.vPosition : 0);             // 25–26
    putByte(block, logo.present ? logo.look : kNoPictureLook);     // 27
    // A text reports its computed extent while a picture reports its stored size; both fill the
    // same six fields, 28 to 34.
    if (channel.staticKind == StaticKind::Text) {
        const TextExtent extent = staticTextExtent(channel.staticText);
        putByte(block, extent.widthBytes); // 28
        putWord(block, extent.height);     // 29–30
        putByte(block, channel.staticText.hOffset);
        putWord(block, channel.staticText.vPosition);
        putByte(block, channel.staticText.look);
    } else if (channel.staticKind == StaticKind::Picture) {
        const StaticPicture& pic = channel.staticPicture;
        putByte(block, pic.widthBytes);
        putWord(block, pic.height);
        putByte(block, pic.hOffset);
        putWord(block, pic.vPosition);
        putByte(block, pic.look);
    } else {
        putByte(block, 0);
        putWord(block, 0);
        putByte(block, 0);
        putWord(block, 0);
        putByte(block, kNoPictureLook);
    }
    // The enum's value goes out as a byte: None 0, Text 1, Picture 2.
    putByte(block, static_cast<int>(channel.bootStaticKind)); // 35 (not shown)
    int large = 0;
    int small = 0;
    // Counts the filled large and small slots separately.
    for (int i = 0; i < wire::kMessageSlots; ++i) {
        large += channel.largeMessages[i].present ? 1 : 0;
        small += channel.smallMessages[i].present ? 1 : 0;
    }
    putByte(block, large);                        // 36 (not shown)
    putByte(block, small);                        // 37 (not shown)
    putByte(block, channel.pausesActive ? 1 : 0); // 38 pause function
    // Checks in debug builds that the fields written add up to the documented block size.
    Q_ASSERT(block.size() == wire::kScrollStatusBlockBytes);
    return reply + block;
}

QByteArray staticCaptionReply(const ChannelState& channel) {
    QByteArray reply;
    // A text with no codes falls through to the all-zero head.
    if (channel.staticKind == StaticKind::Text && !channel.staticText.codes.isEmpty()) {
        const StaticTextItem& text = channel.staticText;
        putByte(reply, 0x01);
        putByte(reply, text.font == 0 ? 0x30 : 0x20); // 0x20 = 32 dots; the large font answers 0x30
        putWord(reply, static_cast<int>(text.codes.size()));
        return reply + text.codes;
    }
    // The picture head carries no bits after it; only the size is read back.
    if (channel.staticKind == StaticKind::Picture && channel.staticPicture.present) {
        putByte(reply, 0x02);
        putByte(reply, channel.staticPicture.widthBytes);
        putWord(reply, channel.staticPicture.height);
        return reply;
    }
    // Nothing shown gives four zero bytes.
    return QByteArray(4, '\0');
}

QByteArray serviceReadReply(const ChannelState& first, int base, int speedCode, quint8 version,
                            int selector) {
    QByteArray reply;
    switch (selector) {
    // Selector 0: base, speed and version, then one address per channel (base*kChannelsPerBox +
    // c), then the first channel's mask, captions flag, video source and block count.
    case 0:
        putByte(reply, base);
        putByte(reply, speedCode);
        putByte(reply, version);
        for (int c = 0; c < wire::kChannelsPerBox; ++c)
            putByte(reply, base * wire::kChannelsPerBox + c);
        putByte(reply, first.displayMask);
        putByte(reply, first.captionsOn ? 1 : 0);
        putByte(reply, first.videoSource);
        putByte(reply, static_cast<int>(first.fontBlocks.size()));
        break;
    case 1:
        putByte(reply, version);
        putByte(reply, base);
        putByte(reply, speedCode);
        putByte(reply, wire::kChannelsPerBox);
        putByte(reply, first.fontLoading ? 1 : 0);
        putByte(reply, static_cast<int>(first.fontBlocks.size()));
        break;
    case 2:
    case 3:
        // Selectors 2 and 3 return font blocks 0 and 1, or a zero-filled block of kFontBlockBytes
        // if that block was not received.
        reply = first.fontBlocks.value(selector - 2, QByteArray(wire::kFontBlockBytes, '\0'));
        break;
    case 4:
        putByte(reply, version);
        break;
    // Any other selector gives an empty answer.
    default:
        break;
    }
    return reply;
}

} // namespace cdesk::device
