#pragma once

#include "addressbook/targeting.h"

#include <QByteArray>

namespace cdesk {

// Frame builders of the text commands: bytes in, bytes out. Two-byte numbers go high byte first.

// WriteScrollText: 5A 5B address 22 count writeMode, then the queue.
QByteArray writeScrollTextFrame(const TargetSelection& target, quint8 writeMode);
// The 3 bytes between the scroll frame and the codes: font, code count high, low.
QByteArray scrollTextHeader(quint8 font, int codeCount);

// SaveBootScrollText: 5A 5B address 80 00 font b-high b-low count 01 (the queue goes separately);
// blockLength is the length of the boot text block.
QByteArray saveBootScrollFrame(const TargetSelection& target, quint8 font, int blockLength);
// The boot text block: FE 00 n-high n-low, then the n codes.
QByteArray bootTextBlock(const QByteArray& codes);

// SetAutoClose: 5A 5B address 24 count s-high s-low kind, then the queue. kind 1 closes a scroll
// text, 0 a static caption.
QByteArray setAutoCloseFrame(const TargetSelection& target, int seconds, quint8 kind);

// What the static text frame carries besides the target.
struct StaticTextFrameFields {
    quint8 font = 0;
    int lineSpacing = 5;        // dot rows, 0..16
    int horizontalOffset = 3;   // 0..72
    int verticalPosition = 150; // scan line
    quint8 brightBack = 0x10;
    int codeCount = 0;
    bool boot = false;
    int autoCloseSeconds = 0; // 0 when there is none
};
// ShowStaticText: the 16-byte frame, then the queue.
QByteArray showStaticTextFrame(const TargetSelection& target, const StaticTextFrameFields& fields);

// One byte from the brightness index (0..9) and the background index (0..16); the brightness
// choices 4..9 carry their own background.
quint8 brightBackByte(int brightness, int background);

} // namespace cdesk
