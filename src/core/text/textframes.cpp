/*
 * Builds the byte frames of the text commands from a TargetSelection and plain numbers, with no
 * I/O. Each command frame starts from header(), which passes the two header constants, the
 * target's address byte and the command code to protocol::frame. The fields are then appended in
 * wire order. The scroll header and the boot text block are separate pieces that a caller sends
 * after their frames.
 */
#include "text/textframes.h"

#include "link/linkprotocol.h"
#include "text/textprotocol.h"

namespace cdesk {

namespace {

namespace tp = protocol::text;

QByteArray header(const TargetSelection& target, quint8 command) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte, command});
}

// Only the low 16 bits are kept, high byte first: 300 gives 01 2C, and -1 gives FF FF.
void appendWord(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void appendByte(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
}

} // namespace

QByteArray writeScrollTextFrame(const TargetSelection& target, quint8 writeMode) {
    QByteArray out = header(target, protocol::kWriteScrollText);
    appendByte(out, target.queueCount);
    appendByte(out, writeMode);
    out.append(target.queue);
    return out;
}

QByteArray scrollTextHeader(quint8 font, int codeCount) {
    QByteArray out;
    appendByte(out, font);
    appendWord(out, codeCount);
    return out;
}

// The queue count goes in here but the queue bytes do not. blockLength is the size of the
// bootTextBlock result, which is the codes plus its four header bytes.
QByteArray saveBootScrollFrame(const TargetSelection& target, quint8 font, int blockLength) {
    QByteArray out = header(target, protocol::kSaveBootScrollText);
    appendByte(out, tp::kBootSubCode);
    appendByte(out, font);
    appendWord(out, blockLength);
    appendByte(out, target.queueCount);
    appendByte(out, tp::kBootFrameTail);
    return out;
}

QByteArray bootTextBlock(const QByteArray& codes) {
    QByteArray out;
    out.reserve(tp::kBootBlockHeaderBytes + codes.size());
    appendByte(out, tp::kBootBlockMark0);
    appendByte(out, tp::kBootBlockMark1);
    appendWord(out, static_cast<int>(codes.size()));
    out.append(codes);
    return out;
}

QByteArray setAutoCloseFrame(const TargetSelection& target, int seconds, quint8 kind) {
    QByteArray out = header(target, protocol::kSetAutoClose);
    appendByte(out, target.queueCount);
    appendWord(out, seconds);
    appendByte(out, kind);
    out.append(target.queue);
    return out;
}

QByteArray showStaticTextFrame(const TargetSelection& target, const StaticTextFrameFields& fields) {
    QByteArray out = header(target, protocol::kShowStaticText);
    appendByte(out, target.queueCount);
    appendByte(out, fields.font);
    appendByte(out, fields.lineSpacing);
    appendByte(out, fields.horizontalOffset);
    appendWord(out, fields.verticalPosition);
    appendByte(out, fields.brightBack);
    appendWord(out, fields.codeCount);
    appendByte(out, fields.boot ? 1 : 0);
    // A zero or negative timeout both go out as 0, meaning no auto-close.
    appendWord(out, fields.autoCloseSeconds > 0 ? fields.autoCloseSeconds : 0);
    out.append(target.queue);
    return out;
}

quint8 brightBackByte(int brightness, int background) {
    if (brightness >= 4 && brightness <= 9)
        return tp::kBrightBackFixed[brightness - 4];
    // Other brightness values are clamped to 0..3 and background to 0..16, then combined as b × 32
    // + background. For example, brightness 2 with background 5 gives 69 (0x45), and brightness 12
    // falls to 3.
    const int b = qBound(0, brightness, 3);
    return static_cast<quint8>(b * tp::kBrightnessStep + qBound(0, background, 16));
}

} // namespace cdesk
