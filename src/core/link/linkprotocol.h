#pragma once

#include <QByteArray>
#include <initializer_list>

namespace cdesk::protocol {

// Every frame starts with these two bytes, then the address byte and the command code.
inline constexpr quint8 kHeader0 = 0x5A;
inline constexpr quint8 kHeader1 = 0x5B;
inline constexpr quint8 kBroadcast = 0xFF;

// Each command's code (byte 3 of a frame) sits with the frame builders that use it.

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
