#pragma once

#include "device/deviceprotocol.h"

#include <QByteArray>
#include <QMap>
#include <array>

namespace cdesk::device {

// A one-bit image the channel keeps: the temporary, boot or logo picture.
struct StaticPicture {
    bool present = false;
    int widthBytes = 0; // × 8 = dots
    int height = 0;     // dot rows
    int hOffset = 0;
    int vPosition = 0; // scan line
    quint8 look = 0;   // brightness and background byte
    quint8 slot = 0;
    int displaySeconds = 0;
    QByteArray bits; // rows top to bottom, first dot in bit 7
};

// A static caption in the device's own fonts.
struct StaticTextItem {
    bool present = false;
    QByteArray codes; // character codes, FF = line break
    quint8 font = 0;  // 0 large (48 dots), 1 small (32 dots)
    int lineSpacing = 0;
    int hOffset = 0;
    int vPosition = 0;
    quint8 look = 0;
    int autoCloseSeconds = 0;
};

// One stored scrolling graphic message: the cells and their trailer as received.
struct MessageSlot {
    bool present = false;
    int cells = 0;
    QByteArray data;
};

enum class StaticKind { None, Text, Picture };

// Everything one channel (one address) holds. Plain data: CaptionBox changes it, the replies,
// the renderer and the state dump read it.
struct ChannelState {
    int address = 0;

    // The scrolling line.
    QByteArray scrollCodes;
    quint8 scrollFont = 0;
    QByteArray scrollParameters;      // the 13-byte block in force
    QByteArray savedScrollParameters; // the block a restart brings back
    int shownMessage = -1;            // size × 30 + slot of a graphic message being scrolled, or -1

    // What is shown.
    quint8 displayMask = wire::kShowScroll | wire::kShowStatic | wire::kShowLogo;
    quint8 savedDisplayMask = wire::kShowScroll | wire::kShowStatic | wire::kShowLogo;
    bool captionsOn = true;
    bool pausesActive = true;
    quint8 videoSource = 0; // 0 external, 1..7 internal colours, 8 internal white (service list)
    bool outline = false;

    // The static layer: a text or a picture.
    StaticKind staticKind = StaticKind::None;
    StaticTextItem staticText;
    StaticPicture staticPicture;

    // Boot items, shown again after a restart.
    StaticKind bootStaticKind = StaticKind::None;
    StaticTextItem bootStaticText;
    StaticPicture bootPicture;
    QByteArray bootScrollCodes;
    quint8 bootScrollFont = 0;

    StaticPicture logo;

    std::array<MessageSlot, wire::kMessageSlots> largeMessages;
    std::array<MessageSlot, wire::kMessageSlots> smallMessages;

    QMap<int, QByteArray> fontBlocks; // block number → its 4096 bytes
    bool fontLoading = false;

    // Auto-close: at this time (ms) the scrolling line (kind 1) or the static layer (kind 0) closes.
    qint64 autoCloseAtMs = -1;
    quint8 autoCloseKind = 0;

    // Grows with every change, so a renderer knows when to draw again.
    quint64 revision = 0;
};

// The scroll block of a fresh box: endless, line 85, dim, blue D bar 25/12, speed 11, offset 4,
// external video with fallback "循环切换5秒", saved, pause 30 s.
QByteArray factoryScrollParameters();

} // namespace cdesk::device
