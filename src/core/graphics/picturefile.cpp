#include "graphics/picturefile.h"

#include <QtEndian>

#include <cstdlib>

namespace cdesk::graphics {

namespace {

const QString kCutShort = QStringLiteral("图片数据不完整");
const QString kBadCodeSize = QStringLiteral("图片数据已损坏（编码位数 %1）");

quint16 word(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 dword(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint8 byteAt(const QByteArray& data, qsizetype at) {
    return static_cast<quint8>(data.at(at));
}

// File header (14 bytes), then an info header of 12 bytes (OS/2 core) or 40 and more.
std::optional<QString> bmpShortfall(const QByteArray& data) {
    constexpr qsizetype kFileHeader = 14;
    if (data.size() < kFileHeader + 4)
        return kCutShort;
    const quint32 infoSize = dword(data, kFileHeader);
    const bool core = infoSize == 12;
    if (data.size() < kFileHeader + (core ? 12 : 40))
        return kCutShort;
    const qint64 offset = dword(data, 10);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (core) {
        width = word(data, 18);
        height = word(data, 20);
        bits = word(data, 24);
    } else {
        width = static_cast<qint32>(dword(data, 18));
        height = std::abs(static_cast<qint64>(static_cast<qint32>(dword(data, 22))));
        bits = word(data, 28);
        compression = dword(data, 30);
    }
    // Run-length and embedded JPEG/PNG data have no fixed length: the decoder judges them.
    constexpr quint32 kRgb = 0;
    constexpr quint32 kBitFields = 3;
    constexpr quint32 kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    // A size no picture check allows is refused by those checks or by the decoder; beyond it the
    // sum below could overflow.
    constexpr qint64 kLargestSide = 1 << 20;
    if (width <= 0 || width > kLargestSide || height > kLargestSide)
        return std::nullopt;
    // Every row is padded to whole 32-bit words.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const qint64 needed = offset + stride * height;
    if (data.size() < needed)
        return kCutShort;
    return std::nullopt;
}

// Sub-blocks up to the empty one; the position after it, or -1 when the data ends first.
qsizetype skipSubBlocks(const QByteArray& data, qsizetype at) {
    while (at < data.size()) {
        const int length = byteAt(data, at);
        ++at;
        if (length == 0)
            return at;
        at += length;
    }
    return -1;
}

qsizetype colourTableBytes(quint8 flags) {
    return (flags & 0x80) ? 3 * (qsizetype{2} << (flags & 0x07)) : 0;
}

std::optional<QString> gifShortfall(const QByteArray& data) {
    constexpr qsizetype kScreenEnd = 13; // "GIF89a", then the logical screen descriptor
    if (data.size() < kScreenEnd)
        return kCutShort;
    qsizetype at = kScreenEnd + colourTableBytes(byteAt(data, 10));
    bool sawImage = false;
    while (at < data.size()) {
        const quint8 introducer = byteAt(data, at);
        if (introducer == 0x3B) // trailer
            return std::nullopt;
        if (introducer == 0x21) { // extension: label, then its sub-blocks
            at = skipSubBlocks(data, at + 2);
        } else if (introducer == 0x2C) { // image: descriptor, colour table, code size, data
            constexpr qsizetype kDescriptor = 10;
            if (at + kDescriptor > data.size())
                return kCutShort;
            at += kDescriptor + colourTableBytes(byteAt(data, at + 9));
            if (at >= data.size())
                return kCutShort;
            // Codes are at most 12 bits wide; a larger start leaves the decoder filling with colour 0.
            constexpr int kMaxCodeSize = 11;
            if (const int codeSize = byteAt(data, at); codeSize > kMaxCodeSize)
                return kBadCodeSize.arg(codeSize);
            at = skipSubBlocks(data, at + 1);
            sawImage = true;
        } else {
            return std::nullopt; // not a block this check knows: the decoder judges it
        }
        if (at < 0)
            return kCutShort;
    }
    // A missing trailer after complete image data loses no pixels.
    return sawImage ? std::nullopt : std::optional<QString>(kCutShort);
}

std::optional<QString> jpegShortfall(const QByteArray& data) {
    constexpr quint8 kEndOfImage = 0xD9;
    constexpr quint8 kStartOfScan = 0xDA;
    auto standalone = [](quint8 marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); };
    qsizetype at = 2; // after the start-of-image marker
    while (at + 1 < data.size()) {
        if (byteAt(data, at) != 0xFF)
            return std::nullopt; // not a marker where one belongs: the decoder judges it
        const quint8 marker = byteAt(data, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == kEndOfImage)
            return std::nullopt;
        at += 2;
        if (standalone(marker))
            continue;
        if (at + 2 > data.size())
            return kCutShort;
        const qsizetype length = (qsizetype{byteAt(data, at)} << 8) | byteAt(data, at + 1);
        at += length;
        if (at > data.size())
            return kCutShort;
        if (marker != kStartOfScan)
            continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (at + 1 < data.size() && !(byteAt(data, at) == 0xFF && byteAt(data, at + 1) != 0x00 &&
                                         !standalone(byteAt(data, at + 1))))
            ++at;
    }
    return kCutShort;
}

quint32 bigEndian(const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}

// Signature, then chunks (length, type, data, CRC) up to a whole IEND chunk.
std::optional<QString> pngShortfall(const QByteArray& data) {
    constexpr qsizetype kSignature = 8;
    constexpr qsizetype kChunkFrame = 12; // length, type and CRC around the data
    qsizetype at = kSignature;
    while (at + kChunkFrame <= data.size()) {
        const qsizetype length = bigEndian(data, at);
        if (data.mid(at + 4, 4) == "IEND")
            return std::nullopt;
        at += kChunkFrame + length;
    }
    return kCutShort;
}

} // namespace

std::optional<QString> pictureDataShortfall(const QByteArray& data) {
    if (data.startsWith("BM"))
        return bmpShortfall(data);
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return gifShortfall(data);
    if (data.startsWith("\xFF\xD8"))
        return jpegShortfall(data);
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return pngShortfall(data);
    return std::nullopt;
}

} // namespace cdesk::graphics
