#pragma once

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace cdesk::test {

// A white picture of the given size with black pixels at the given points, saved as BMP.
inline QString writePicture(const QDir& folder, const QString& name, int width, int height,
                            const QList<QPoint>& black = {}) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const QPoint& p : black)
        image.setPixel(p, qRgb(0, 0, 0));
    const QString path = folder.filePath(name);
    image.save(path, "BMP");
    return path;
}

// A white picture with its top row black, encoded in the given format ("BMP", "JPEG") from the
// given pixel format (for BMP: RGB32 gives 24 bits a pixel, Indexed8 8 bits, Mono 1 bit).
inline QByteArray encodedPicture(const char* format, int width, int height,
                                 QImage::Format pixels = QImage::Format_RGB32) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < width; ++x)
        image.setPixel(x, 0, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(pixels).save(&buffer, format);
    return bytes;
}

// A picture of many colours as a JPEG: its scan data is long enough to be cut in the middle.
inline QByteArray busyJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 7) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A 16 × 8 GIF, two colours (white, black), top row black; the image's code size byte is at
// kGifCodeSizeAt.
inline QByteArray smallGif() {
    return QByteArray::fromHex("47494638396110000800800000ffffff0000002c00000000100008000002494c983061c2"
                               "840913260408102040800001020408102040800001020408102040800001020408102040"
                               "8000010204081020408000010204081020408000010204081020408000010205003b");
}
inline constexpr int kGifCodeSizeAt = 29;

inline QString writeBytes(const QDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

inline const QString kCjkFont = QStringLiteral("WenQuanYi Micro Hei");

} // namespace cdesk::test
