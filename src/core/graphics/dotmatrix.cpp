/*
 * Turns images into one-bit dot matrices and back, and reads picture files under a size check.
 * Every image is first brought to RGB32 so that each scan line can be read as QRgb words; packRun
 * then tests each pixel against an InkRule and packs eight pixels a byte, first pixel in bit 7.
 * packRowImage lays an image out row by row, while packCellImage cuts it into square cells and
 * appends cellTrailer. rowImageToPicture and cellImageToPicture undo those layouts into
 * Format_Mono images. loadPicture checks the header size, then the file's length, then decodes,
 * and rechecks a decoded size that differs from the header's.
 */
#include "graphics/dotmatrix.h"

#include "fields/numberfield.h"
#include "graphics/picturefile.h"
#include "graphics/textraster.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace cdesk::graphics {

namespace {

// Every caller reads scan lines as arrays of QRgb, which holds only for a 32-bit format; an image
// already in Format_RGB32 is returned without conversion.
QImage asRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Packs one run of pixels of a scan line into bytes, most significant bit first.
void packRun(const QRgb* line, int from, int count, InkRule rule, int gray, QByteArray& out) {
    // Each pass reads eight pixels whether or not count is a multiple of eight; callers pass a
    // width already cut to whole bytes or a cell side of 32 or 48. With count 16 two bytes come
    // out, and ink at x = 3 sets 0x80 >> 3 = 0x10.
    for (int x = 0; x < count; x += 8) {
        quint8 byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (inkTest(pixelValue(line[from + x + bit]), rule, gray))
                byte |= static_cast<quint8>(0x80 >> bit);
        }
        out.append(static_cast<char>(byte));
    }
}

// Index 0 is white and index 1 black, so a set bit shows as ink; fill(0) starts the picture all
// white. Format_Mono keeps the most significant bit first, the same order packRun writes, so
// packed bytes can be copied straight into scan lines.
QImage monoPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_Mono);
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    picture.fill(0);
    return picture;
}

// The file's bytes against what its headers promise; a file that cannot be read is left to the
// decoder, which then gives its own reason.
std::optional<QString> fileShortfall(const QString& path) {
    // The whole file is read into memory here; loadPicture calls this only after the header size
    // has passed its check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return pictureDataShortfall(file.readAll());
}

// The decoder's reason in the operator's words.
QString decodeFailureText(QImageReader::ImageReaderError error) {
    // InvalidDataError, UnknownError and any value not listed all end in the "incomplete data"
    // text.
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("文件不存在");
    case QImageReader::DeviceError:
        return QStringLiteral("文件无法读取");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("不是支持的图片格式");
    case QImageReader::InvalidDataError:
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("图片数据不完整");
}

} // namespace

// Gray 50 gives 0xD64000 + 50·0x1000 = 0xD96000; gray 0 gives kInkBase itself, the message
// threshold.
qint32 inkThreshold(int gray) {
    return kInkBase + kGrayStep * gray;
}

// The pixel value is compared as one integer, so a lower value means more ink. StaticText inks
// every pixel below 0xFFFFFF. A value outside the three rules gives no ink.
bool inkTest(qint32 pixel, InkRule rule, int gray) {
    switch (rule) {
    case InkRule::StaticPicture:
        return pixel < inkThreshold(gray);
    case InkRule::StaticText:
        return pixel < kWhite;
    case InkRule::Message:
        return pixel < kInkBase;
    }
    return false;
}

// 100 with step 16 gives 115 / 16 = 7, then 7·16 = 112. 0 stays 0, and a multiple is returned
// unchanged; step must be positive.
int roundUpTo(int value, int step) {
    return (value + step - 1) / step * step;
}

// An empty source gives an all-white canvas of the asked width. The product is taken in 64 bits so
// that x·W cannot overflow. From 100 to 112 columns, x = 111 takes 11100 / 112 = 99, and 12 source
// columns appear twice.
QImage stretchColumns(const QImage& picture, int width) {
    const QImage source = asRgb32(picture);
    const int sourceWidth = source.width();
    QImage out = whiteCanvas(width, source.height());
    if (sourceWidth == 0)
        return out;
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = in[static_cast<qint64>(x) * sourceWidth / width];
    }
    return out;
}

// A width that is already a multiple of 16 is only converted, never stretched.
QImage widenStaticPicture(const QImage& picture) {
    if (picture.width() % kStaticWidthStep == 0)
        return asRgb32(picture);
    return stretchColumns(picture, roundUpTo(picture.width(), kStaticWidthStep));
}

// At least one column so that an empty picture still yields one cell; the height is at least the
// cell, and a taller picture keeps its height. 100×20 with cell 32 becomes 128×32, with the
// picture at the top left.
QImage padMessagePicture(const QImage& picture, int cell) {
    QImage out = whiteCanvas(roundUpTo(std::max(1, picture.width()), cell), std::max(cell, picture.height()));
    QPainter(&out).drawImage(0, 0, picture);
    return out;
}

// The width is cut down to whole bytes, so trailing columns past the last multiple of 8 are
// dropped; a static picture widened to 16 columns loses none.
QByteArray packRowImage(const QImage& canvas, InkRule rule, int gray) {
    const QImage image = asRgb32(canvas);
    const int width = image.width() / 8 * 8;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(width) / 8 * image.height());
    for (int y = 0; y < image.height(); ++y)
        packRun(reinterpret_cast<const QRgb*>(image.constScanLine(y)), 0, width, rule, gray, out);
    return out;
}

// Only the low byte of the count is written, twice, while the pair loop writes every cell; the
// limits of 41 and 94 cells keep the count within a byte. Three text cells give 01 03 03 A1 F2 A1
// EE A1 EE A1 EE, 5 + 2·3 = 11 bytes.
QByteArray cellTrailer(int cells, CellSource source) {
    QByteArray out;
    out.append(static_cast<char>(kTrailerStart));
    out.append(static_cast<char>(cells & 0xFF));
    out.append(static_cast<char>(cells & 0xFF));
    out.append(static_cast<char>(kTrailerPair0));
    out.append(static_cast<char>(kTrailerPair1));
    const char second = static_cast<char>(source == CellSource::Text ? kCellFromText : kCellFromPicture);
    for (int i = 0; i < cells; ++i) {
        out.append(static_cast<char>(kTrailerPair0));
        out.append(second);
    }
    return out;
}

// Columns after the last whole cell are dropped, and only the top cell rows of a taller canvas are
// read. Two 48-pixel cells give 2·288 + 5 + 4 = 585 bytes.
QByteArray packCellImage(const QImage& canvas, int cell, CellSource source) {
    const QImage image = asRgb32(canvas);
    const int cells = image.width() / cell;
    const int rows = std::min(cell, image.height());
    QByteArray out;
    out.reserve(static_cast<qsizetype>(cells) * cell * cell / 8 + 5 + 2 * cells);
    for (int j = 0; j < cells; ++j) {
        // Cell j is the column slice from j·cell, cell/8 bytes a row: 6 bytes for 48, 4 for 32.
        for (int y = 0; y < rows; ++y)
            packRun(reinterpret_cast<const QRgb*>(image.constScanLine(y)), j * cell, cell, InkRule::Message,
                    0, out);
        // A canvas lower than the cell reads as white below.
        out.append(QByteArray(static_cast<qsizetype>(cell - rows) * cell / 8, '\0'));
    }
    out.append(cellTrailer(cells, source));
    return out;
}

QImage rowImageToPicture(const QByteArray& rows, int width, int height) {
    QImage picture = monoPicture(width, height);
    const int stride = width / 8;
    // Rows stop where the data runs out, and the rows below stay white. A width not divisible by 8
    // leaves its last partial byte of columns white.
    for (int y = 0; y < height && (y + 1) * stride <= rows.size(); ++y)
        std::copy_n(rows.constData() + static_cast<qsizetype>(y) * stride, stride,
                    reinterpret_cast<char*>(picture.scanLine(y)));
    return picture;
}

QImage cellImageToPicture(const QByteArray& cells, int cell) {
    const int cellBytes = cell * cell / 8;
    // The five leading trailer bytes are subtracted, then each cell counts as its pixel bytes plus
    // its trailer pair: (585 − 5) / (288 + 2) = 2. Fewer than five bytes gives a negative count,
    // hence a zero-width picture and no copying. Only the cell bytes at the start are read, never
    // the trailer.
    const int count = (static_cast<int>(cells.size()) - 5) / (cellBytes + 2);
    QImage picture = monoPicture(std::max(0, count) * cell, cell);
    const int rowBytes = cell / 8;
    for (int j = 0; j < count; ++j) {
        for (int y = 0; y < cell; ++y) {
            const char* from = cells.constData() + static_cast<qsizetype>(j) * cellBytes + y * rowBytes;
            std::copy_n(from, rowBytes, reinterpret_cast<char*>(picture.scanLine(y)) + j * rowBytes);
        }
    }
    return picture;
}

// Width, then height, then area, each against the static limits; the area is computed in 64 bits.
std::optional<QString> staticPictureSizeError(QSize size) {
    if (size.width() > kStaticMaxWidth)
        return QStringLiteral("图片的宽度不能大于896像素");
    if (size.height() > kStaticMaxHeight)
        return QStringLiteral("图片的高度不能大于560线");
    if (static_cast<qint64>(size.width()) * size.height() > kStaticMaxArea)
        return QStringLiteral("这张图片太大了，图片的最大像素不能大于265216像素");
    return std::nullopt;
}

// The same limits and order as for a static picture, with messages about text drawn as a picture.
std::optional<QString> staticTextSizeError(QSize size) {
    if (size.width() > kStaticMaxWidth)
        return QStringLiteral("单行字符转换成图片后宽度太大，不能大于896像素");
    if (size.height() > kStaticMaxHeight)
        return QStringLiteral("字符转换成图片后图片的高度不能大于560线");
    if (static_cast<qint64>(size.width()) * size.height() > kStaticMaxArea)
        return QStringLiteral("字符转换成图片后图片太大了，图片的最大像素不能大于265216像素");
    return std::nullopt;
}

// Only the maximum is checked here, and the message is the field rule's own outOfRange text, so
// the box and this check say the same thing.
std::optional<QString> staticFontSizeError(qint64 pixelSize) {
    // Compared as a side, not as a square: the square of a typed number can overflow.
    const NumberFieldRule& rule = fieldRule(FieldId::PictureFontSize);
    if (pixelSize > rule.maximum)
        return rule.outOfRange;
    return std::nullopt;
}

// The height limit applies only to the 48 and 32 cells; any other cell is checked for area alone.
// 200×48 = 9600 pixels passes the 96256 limit.
std::optional<QString> messagePictureSizeError(QSize size, int cell) {
    const int height = size.height();
    if (cell == kLargeCell && height > kLargeCell)
        return QStringLiteral("选择大号字符时图片的高度不能大于48像素，当前图片高度为%1像素").arg(height);
    if (cell == kSmallCell && height > kSmallCell)
        return QStringLiteral("选择小号字符时图片的高度不能大于32像素，当前图片高度为%1像素").arg(height);
    if (static_cast<qint64>(size.width()) * height > kMessageMaxArea)
        return QStringLiteral("这张图片太大了，图片的最大像素不能大于96256像素");
    return std::nullopt;
}

// The count is taken after drawing or padding, so 42 large cells are refused while 94 small ones
// pass.
std::optional<QString> messageCellCountError(int cells, int cell) {
    if (cell == kLargeCell && cells > kMaxLargeCells)
        return QStringLiteral("大号字不能存入超过41个字符，当前共有%1字符").arg(cells);
    if (cell == kSmallCell && cells > kMaxSmallCells)
        return QStringLiteral("小号字不能存入超过94个字符，当前共有%1字符").arg(cells);
    return std::nullopt;
}

LoadedPicture loadPicture(const QString& path, const SizeCheck& check) {
    LoadedPicture result;
    // A missing path or a directory is reported as a decoding failure before any reader is made.
    if (!QFileInfo(path).isFile()) {
        result.failure = LoadedPicture::Failure::Decode;
        result.message = QStringLiteral("文件不存在");
        return result;
    }
    QImageReader reader(path);
    // Without automatic transformation the decoded pixels keep the layout the header described, so
    // the announced and decoded sizes stay comparable.
    reader.setAutoTransform(false);
    // A format that gives no size from its header yields an invalid size; then only the decoded
    // size is checked.
    const QSize announced = reader.size();
    if (announced.isValid()) {
        if (const auto error = check(announced)) {
            result.failure = LoadedPicture::Failure::Size;
            result.message = *error;
            return result;
        }
    }
    // Length is checked before decoding, so a truncated file gets the shortfall message instead of
    // the decoder's.
    if (const auto shortfall = fileShortfall(path)) {
        result.failure = LoadedPicture::Failure::Decode;
        result.message = *shortfall;
        return result;
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        result.failure = LoadedPicture::Failure::Decode;
        result.message = decodeFailureText(reader.error());
        return result;
    }
    // The announced size has already passed; only a different decoded size, or one after an
    // invalid announcement, is checked again.
    if (decoded.size() != announced) {
        if (const auto error = check(decoded.size())) {
            result.failure = LoadedPicture::Failure::Size;
            result.message = *error;
            return result;
        }
    }
    // The decoded image is painted onto the canvas from whiteCanvas, so every later step works on
    // that canvas and not on the decoder's format.
    result.canvas = whiteCanvas(decoded.width(), decoded.height());
    QPainter(&result.canvas).drawImage(0, 0, decoded);
    return result;
}

} // namespace cdesk::graphics
