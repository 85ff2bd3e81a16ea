#pragma once

#include <QByteArray>

namespace cdesk::device {

// The 13-byte block of SetScrollParameters, as a channel keeps it and its status report returns
// it. The handler, the answers, the picture and the decoder all read it through these names.
class ScrollParameterBlock {
public:
    static constexpr int kBytes = 13;

    // Byte offsets.
    static constexpr int kCountCode = 0;  // how often the line scrolls; 26: without end
    static constexpr int kPosition = 1;   // vertical position, two bytes, high first
    static constexpr int kBrightness = 3; // 0..3
    static constexpr int kBackground = 4; // background effect 0..16
    static constexpr int kBarTop = 5;     // the bar's height above the line
    static constexpr int kBarBottom = 6;  // and below it
    static constexpr int kSpeed = 7;      // 0 fastest .. 15 slowest
    static constexpr int kOffset = 8;     // horizontal offset register, pixels
    static constexpr int kVideo = 9;      // video source in bits 0–2, the fallback's low bits above
    static constexpr int kFallback = 10;  // fallback index × 2, and the save flag in bit 0
    static constexpr int kPause = 11;     // seconds between cycles, two bytes, high first

    static constexpr int kVideoSourceBits = 0x07;
    static constexpr int kSaveFlag = 0x01;

    // A block as it stands: a short one reads 0 beyond its end.
    explicit ScrollParameterBlock(const QByteArray& bytes)
        : m_bytes(bytes) {}

    int at(int offset) const {
        return offset >= 0 && offset < m_bytes.size() ? static_cast<quint8>(m_bytes.at(offset)) : 0;
    }
    int word(int offset) const { return at(offset) * 256 + at(offset + 1); }

    int countCode() const { return at(kCountCode); }
    int position() const { return word(kPosition); }
    int brightness() const { return at(kBrightness); }
    int background() const { return at(kBackground); }
    int barTop() const { return at(kBarTop); }
    int barBottom() const { return at(kBarBottom); }
    int speed() const { return at(kSpeed); }
    int offset() const { return at(kOffset); }
    int videoSource() const { return at(kVideo) & kVideoSourceBits; }
    bool saved() const { return (at(kFallback) & kSaveFlag) != 0; }
    int pause() const { return word(kPause); }

private:
    QByteArray m_bytes;
};

} // namespace cdesk::device
