#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Checks on the bytes of a picture file that the decoders do not make: a decoder given a file
// cut short fills the missing pixels itself (black for BMP and GIF, gray for JPEG) and reports
// success, and those pixels would go out as ink.
namespace cdesk::graphics {

// Why the file's data ends before the pixels its headers promise ("图片数据不完整"), or nullopt
// when it is whole. An uncompressed BMP must hold offset + rows × padded row bytes; a GIF must
// close every block it opens; a JPEG must reach its end marker after the scan data; a PNG must
// reach its end chunk. Other files (and compressed BMPs) are left to the decoder.
std::optional<QString> pictureDataShortfall(const QByteArray& data);

} // namespace cdesk::graphics
