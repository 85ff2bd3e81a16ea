#pragma once

#include "graphics/graphicsprotocol.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// One-bit dot matrices: the ink test, widening, the row and cell layouts, the size limits and
// the reading of picture files. Pure functions: images in, bytes out.
namespace cdesk::graphics {

// Which rule turns a pixel into ink.
enum class InkRule {
    StaticPicture, // value < kInkBase + 4096·g
    StaticText,    // any pixel that is not pure white
    Message,       // value < kInkBase
};

// Where the cells of a graphic message came from (second byte of each trailer pair).
enum class CellSource { Text, Picture };

// kInkBase + 4096·g.
qint32 inkThreshold(int gray);
// The bit of one pixel value under a rule; gray counts only for StaticPicture.
bool inkTest(qint32 pixel, InkRule rule, int gray = kDefaultGray);

int roundUpTo(int value, int step);

// Output column x takes source column x·W div W′ (nearest neighbour to the left); same height.
QImage stretchColumns(const QImage& picture, int width);
// A static picture made ready for packing: widened to the next multiple of 16 columns when needed.
QImage widenStaticPicture(const QImage& picture);
// A message picture padded with white columns to a multiple of the cell and white rows to the cell.
QImage padMessagePicture(const QImage& picture, int cell);

// Rows top to bottom, columns left to right, 8 pixels a byte, first pixel in bit 7: W·H/8 bytes.
QByteArray packRowImage(const QImage& canvas, InkRule rule, int gray = kDefaultGray);
// 01 n n A1 F2, then n pairs A1 EE (text) or A1 F5 (picture).
QByteArray cellTrailer(int cells, CellSource source);
// Square cells left to right, each row by row, then the trailer: n·D²/8 + 5 + 2n bytes.
// Always the message ink rule.
QByteArray packCellImage(const QImage& canvas, int cell, CellSource source);

// Packed bytes back into a black-and-white image (1 = black): what the devices will show.
QImage rowImageToPicture(const QByteArray& rows, int width, int height);
QImage cellImageToPicture(const QByteArray& cells, int cell);

// The size checks, each in its order; the message of the first that fails, or nullopt.
std::optional<QString> staticPictureSizeError(QSize size);
std::optional<QString> staticTextSizeError(QSize size);
std::optional<QString> staticFontSizeError(qint64 pixelSize);
std::optional<QString> messagePictureSizeError(QSize size, int cell);
std::optional<QString> messageCellCountError(int cells, int cell);

// A picture file read onto a white canvas (transparent parts white).
struct LoadedPicture {
    enum class Failure { None, Size, Decode };
    QImage canvas;
    Failure failure = Failure::None;
    QString message; // the size check's message or the decoder's reason
};

using SizeCheck = std::function<std::optional<QString>(QSize)>;
// The size comes from the file's header and is checked before decoding, so a huge picture is
// refused before it takes the memory; the decoded size is checked again.
LoadedPicture loadPicture(const QString& path, const SizeCheck& check);

} // namespace cdesk::graphics
