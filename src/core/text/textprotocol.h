#pragma once

#include <QtGlobal>

// Wire values, pauses and limits of the text commands: scroll text, boot scroll text, auto-close
// and static text in the devices' own fonts.
namespace cdesk::protocol {

inline constexpr quint8 kWriteScrollText = 0x22;
inline constexpr quint8 kShowStaticText = 0x23;
inline constexpr quint8 kSetAutoClose = 0x24;
inline constexpr quint8 kSaveBootScrollText = 0x80;

} // namespace cdesk::protocol

namespace cdesk::protocol::text {

// Device font byte.
inline constexpr quint8 kFontLarge = 0; // 48 × 48 dots
inline constexpr quint8 kFontSmall = 1; // 32 × 32 dots

// WriteScrollText write mode: the index of the pressed send button.
inline constexpr quint8 kWriteRefresh = 0;
inline constexpr quint8 kWriteAppend = 1;

// SaveBootScrollText: sub-code after the command, the byte closing the frame, and the two
// bytes that open the text block.
inline constexpr quint8 kBootSubCode = 0x00;
inline constexpr quint8 kBootFrameTail = 0x01;
inline constexpr quint8 kBootBlockMark0 = 0xFE;
inline constexpr quint8 kBootBlockMark1 = 0x00;
inline constexpr int kBootFrameBytes = 10;
inline constexpr int kBootBlockHeaderBytes = 4;

// SetAutoClose kind: a scroll text closes its scroll, anything else its static caption.
inline constexpr quint8 kAutoCloseScroll = 1;
inline constexpr quint8 kAutoCloseStatic = 0;

inline constexpr int kScrollFrameBytes = 6;    // before the queue
inline constexpr int kAutoCloseFrameBytes = 8; // before the queue
inline constexpr int kStaticFrameBytes = 16;   // before the queue

// Character codes.
inline constexpr quint8 kCodeRowSymbols = 0xA1;   // a CR or LF on its own, half of a full-width blank
inline constexpr quint8 kCodeRowFullWidth = 0xA3; // row of the full-width ASCII forms
inline constexpr quint8 kCodeLineBreak = 0xFF;    // line break of a static text
inline constexpr quint8 kFullWidthOffset = 0x80;  // one-byte code c becomes A3, c + 0x80
inline constexpr quint8 kFirstMappedByte = 0x11;  // one-byte codes below this have no device code

// Pauses (ms).
inline constexpr int kScrollWritePauseMs = 20; // between frame, header and codes
inline constexpr int kStaticCodesPauseMs = 5;  // between the static frame and its codes
inline constexpr int kAutoCloseLeadMs = 100;   // before the auto-close target is chosen
inline constexpr int kAutoClosePauseMs = 20;   // before the auto-close port open
inline constexpr int kTextFlashMs = 2000;      // "操作完成" after a text download

// Limits.
inline constexpr int kMaxScrollChars = 2000;
inline constexpr int kMaxBootDigits = 8000; // CodeText digits, 4000 code bytes

// Static text geometry.
inline constexpr int kLargeCharRows = 48; // dot rows of a large character
inline constexpr int kSmallCharRows = 32;
inline constexpr int kLargeCharBytes = 288; // bytes of dot data, 6 bytes a row
inline constexpr int kSmallCharBytes = 128; // 4 bytes a row
inline constexpr int kLargeRowBytes = 6;
inline constexpr int kSmallRowBytes = 4;
inline constexpr int kLargeLineChars = 16; // characters on one screen line
inline constexpr int kSmallLineChars = 24;
inline constexpr int kScreenScanLines = 480;
inline constexpr int kDeviceBufferBytes = 33152; // dot data a device can hold

// brightBackByte for the brightness choices 4..9, which ignore the background.
inline constexpr quint8 kBrightBackFixed[6] = {0x6D, 0x4D, 0x71, 0x51, 0x72, 0x52};
inline constexpr int kBrightnessStep = 32; // brightness 0..3: b × 32 + background

} // namespace cdesk::protocol::text
