#pragma once

#include <QtGlobal>

// The wire as a caption machine sees it. Kept apart from the host's own constants on purpose: the
// device side is written from the frame layouts, so each side can catch the other's mistakes.
namespace cdesk::device::wire {

inline constexpr quint8 kHeader0 = 0x5A;
inline constexpr quint8 kHeader1 = 0x5B;
inline constexpr quint8 kAllDevices = 0xFF;

// Command codes, byte 3 of a frame.
inline constexpr quint8 kQueryVersion = 0x10;
inline constexpr quint8 kWriteBaseAddress = 0x11;
inline constexpr quint8 kQueryChannelAddress = 0x12;
inline constexpr quint8 kDisplayControl = 0x13;
inline constexpr quint8 kVideoSource = 0x14;
inline constexpr quint8 kRebootOrDelete = 0x15;
inline constexpr quint8 kPoll = 0x16;
inline constexpr quint8 kLinkSpeed = 0x17;
inline constexpr quint8 kCaptionsOnOff = 0x19;
inline constexpr quint8 kScrollParameters = 0x20;
inline constexpr quint8 kScrollText = 0x22;
inline constexpr quint8 kStaticText = 0x23;
inline constexpr quint8 kAutoClose = 0x24;
inline constexpr quint8 kBootScrollText = 0x80;
inline constexpr quint8 kGraphicMessage = 0x81;
inline constexpr quint8 kScrollStatus = 0x84;
inline constexpr quint8 kStaticImage = 0x88;
inline constexpr quint8 kServiceRead = 0x89;
inline constexpr quint8 kStaticImageParams = 0x8B;
inline constexpr quint8 kFontOrStaticRead = 0x90;
inline constexpr quint8 kFontBlock = 0x91;

// Sub-codes and fixed parameter bytes.
inline constexpr quint8 kRebootSub = 0x05;
inline constexpr quint8 kDeleteBootSub = 0x06;
inline constexpr quint8 kSpeedSub = 0x77;
inline constexpr quint8 kFontStartSub = 0x00;
inline constexpr quint8 kStaticReadSub = 0x55;
inline constexpr quint8 kStaticReadSub2 = 0x09;
inline constexpr quint8 kScrollStatusSub = 0xFE;
inline constexpr quint8 kGraphicMessageSub = 0x01;
inline constexpr quint8 kBootBlockMark = 0xFE;
inline constexpr quint8 kLineBreak = 0xFF;

// Replies.
inline constexpr quint8 kAck = 0x55;
inline constexpr quint8 kNak = 0x00;

// Sizes in bytes.
inline constexpr int kScrollStatusBlockBytes = 39;
inline constexpr int kScrollStatusHeadBytes = 3;
inline constexpr int kStaticCaptionHeadBytes = 4;
inline constexpr int kFontBlockBytes = 4096;
inline constexpr int kFontBlocks = 51;
inline constexpr int kMessageSlots = 30;
inline constexpr int kLargeCell = 48; // dots
inline constexpr int kSmallCell = 32; // dots
inline constexpr int kServiceReadBytes[5] = {11, 6, 4096, 4096, 1};
// A scroll line holds at most this many code bytes; what an append brings beyond is dropped.
inline constexpr int kScrollBufferBytes = 8000;

// A box serves four channels: channel address = base × 4 + channel.
inline constexpr int kChannelsPerBox = 4;
inline constexpr int kMaxBase = 62;

// Link speeds by speed code 0..7 (bits per second).
inline constexpr int kBaudBySpeedCode[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kDefaultSpeedCode = 7;

// Display items mask bits.
inline constexpr quint8 kShowScroll = 0x01;
inline constexpr quint8 kShowStatic = 0x02;
inline constexpr quint8 kShowLogo = 0x04;

// Display operations of 0x13 00 op.
inline constexpr quint8 kOpCancelPauses = 8;
inline constexpr quint8 kOpScrollAndPausesOff = 9;
inline constexpr quint8 kOpRestorePauses = 10;
inline constexpr quint8 kOpStaticOff = 12;
inline constexpr quint8 kOpStaticOn = 13;
inline constexpr quint8 kOpLogoOff = 14;
inline constexpr quint8 kOpLogoOn = 15;
inline constexpr quint8 kOpScrollOn = 16;
inline constexpr quint8 kOpEndlessScroll = 17;
inline constexpr quint8 kEndlessScrollCode = 26;

// Static image slots of 0x88 / 0x8B.
inline constexpr quint8 kSlotLogo = 0;
inline constexpr quint8 kSlotTemporary = 1;
inline constexpr quint8 kSlotBoot = 2;

// How long the host waits for each reply, in ms: a late answer arrives just after it.
inline constexpr int kHostWaitVersionMs = 300;
inline constexpr int kHostWaitPollMs = 301;
inline constexpr int kHostWaitScrollStatusMs = 500;
inline constexpr int kHostWaitStaticReadMs = 3000;
inline constexpr int kHostWaitFontStartMs = 58550;
inline constexpr int kHostWaitFontBlockMs = 5500;
inline constexpr int kHostWaitServiceReadMs = 250;

// Parser timing, in ms.
inline constexpr int kServiceFormWaitMs = 20; // 5A 5B FF 14 choice with no sixth byte in this time
inline constexpr int kPartialFrameSilenceMs = 1000;

} // namespace cdesk::device::wire
