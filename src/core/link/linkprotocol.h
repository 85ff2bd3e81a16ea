#pragma once

#include <QByteArray>
#include <initializer_list>

namespace cdesk::protocol {

// Every frame starts with these two bytes, then the address byte and the command code.
inline constexpr quint8 kHeader0 = 0x5A;
inline constexpr quint8 kHeader1 = 0x5B;
inline constexpr quint8 kBroadcast = 0xFF;

// Command codes (byte 3 of a frame).
inline constexpr quint8 kQueryVersion = 0x10;
inline constexpr quint8 kWriteDeviceAddress = 0x11;
inline constexpr quint8 kQueryChannelAddress = 0x12;
inline constexpr quint8 kDisplayControl = 0x13;
inline constexpr quint8 kSelectVideoSource = 0x14;
inline constexpr quint8 kReboot = 0x15; // also DeleteBootCaptions with 0x06 0x00
inline constexpr quint8 kPollDevice = 0x16;
inline constexpr quint8 kSetLinkSpeed = 0x17;
inline constexpr quint8 kSwitchCaptions = 0x19;
inline constexpr quint8 kSetScrollParameters = 0x20;
inline constexpr quint8 kWriteScrollText = 0x22;
inline constexpr quint8 kShowStaticText = 0x23;
inline constexpr quint8 kSetAutoClose = 0x24;
inline constexpr quint8 kSaveBootScrollText = 0x80;
inline constexpr quint8 kGraphicMessage = 0x81;
inline constexpr quint8 kReadScrollStatus = 0x84;
inline constexpr quint8 kStaticImage = 0x88;
inline constexpr quint8 kServiceRead = 0x89;
inline constexpr quint8 kStaticDisplayParams = 0x8B;
inline constexpr quint8 kFontLibrary = 0x90; // FontLibraryStart (0x00) and ReadStaticCaption (0x55 0x09)
inline constexpr quint8 kFontLibraryBlock = 0x91;

inline constexpr quint8 kSpeedSubCode = 0x77;

// Pacing of every transmission.
inline constexpr int kChunkBytes = 64;
inline constexpr int kChunkPauseMs = 2;

// A byte array from values 0..255, for building frames.
inline QByteArray frame(std::initializer_list<int> bytes) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (int b : bytes)
        out.append(static_cast<char>(b & 0xFF));
    return out;
}

} // namespace cdesk::protocol
