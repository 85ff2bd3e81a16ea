#pragma once

#include <QColor>
#include <QDir>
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

inline const QString kCjkFont = QStringLiteral("WenQuanYi Micro Hei");

} // namespace cdesk::test
