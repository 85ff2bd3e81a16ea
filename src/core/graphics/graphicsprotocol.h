#pragma once

#include "link/linkprotocol.h"

#include <QtGlobal>

// Constants of the picture commands (static images, display parameters, graphic messages) and of
// the dot-matrix layouts they carry.
namespace cdesk::protocol {

inline constexpr quint8 kGraphicMessage = 0x81;
inline constexpr quint8 kStaticImage = 0x88;
inline constexpr quint8 kStaticDisplayParams = 0x8B;

} // namespace cdesk::protocol

namespace cdesk::graphics {

// Static image (0x88): the header is 16 bytes, the queue follows inside the same transmission.
inline constexpr quint8 kStaticImage = protocol::kStaticImage;
inline constexpr int kStaticImageHeaderBytes = 16;
// Display parameters (0x8B): 11 bytes, the queue follows as a second transmission.
inline constexpr quint8 kStaticDisplayParams = protocol::kStaticDisplayParams;
inline constexpr quint8 kDisplayParamsFixed = 0x01; // byte 9 of the frame
inline constexpr int kStaticDisplayParamsBytes = 11;

// Graphic message (0x81, sub-code 0x01): 11 header bytes, queue inside, cells as a second write.
inline constexpr quint8 kGraphicMessage = protocol::kGraphicMessage;
inline constexpr quint8 kGraphicMessageSubCode = 0x01;
inline constexpr int kGraphicMessageHeaderBytes = 11;

// Pauses of the static downloads (ms).
inline constexpr int kPictureHeaderPauseMs = 10; // after opening, and between header and data
inline constexpr int kTextDataPauseMs = 20;      // between header and data of a text picture
inline constexpr int kStaticFlashMs = 2000;
inline constexpr int kParamsFlashMs = 1000;

// Slot byte and boot flag of the three static images.
inline constexpr quint8 kSlotLogo = 0;
inline constexpr quint8 kSlotTemporary = 1;
inline constexpr quint8 kSlotBoot = 2;

// Ink thresholds on the pixel value R + 256·G + 65536·B.
inline constexpr qint32 kInkBase = 0xD64000;
inline constexpr qint32 kGrayStep = 0x1000; // one step of the gray adjustment
inline constexpr qint32 kWhite = 0xFFFFFF;
inline constexpr int kDefaultGray = 50;

// Static image limits (pixels).
inline constexpr int kStaticMaxWidth = 896;
inline constexpr int kStaticMaxHeight = 560;
inline constexpr qint64 kStaticMaxArea = 265216;
inline constexpr int kStaticWidthStep = 16; // static widths are multiples of 16 columns

// Graphic message cells (pixels) and limits.
inline constexpr int kLargeCell = 48;
inline constexpr int kSmallCell = 32;
inline constexpr quint8 kLargeSizeByte = 0;
inline constexpr quint8 kSmallSizeByte = 1;
inline constexpr qint64 kMessageMaxArea = 96256;
inline constexpr int kMaxLargeCells = 41;
inline constexpr int kMaxSmallCells = 94;
inline constexpr int kMessageSlots = 30;

// Cell trailer: 01 n n A1 F2, then one pair per cell.
inline constexpr quint8 kTrailerStart = 0x01;
inline constexpr quint8 kTrailerPair0 = 0xA1;
inline constexpr quint8 kTrailerPair1 = 0xF2;
inline constexpr quint8 kCellFromText = 0xEE;    // second byte of a cell pair: drawn from text
inline constexpr quint8 kCellFromPicture = 0xF5; // second byte of a cell pair: from a picture file

// Static text drawing: the logical resolution of a standard screen (dots per inch), which text
// is drawn for where no window says otherwise.
inline constexpr double kStandardDotsPerInch = 96;
inline constexpr int kMessageTrailingSpaces = 6;

} // namespace cdesk::graphics
