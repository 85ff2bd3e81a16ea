#pragma once

#include "link/linetap.h"

#include <QByteArray>
#include <QString>

namespace cdesk::records {

// How a line record reads, the same in the traffic log, the line monitor and captionctl --hex.

// "→" sent, "←" received, "·" an event without bytes.
QString directionMark(LineRecord::Kind kind);

// Bytes as upper-case hex, space separated: "5A 5B FF".
QString hexText(const QByteArray& bytes);

// A block longer than this shows its first bytes and its length.
inline constexpr int kShortHexBytes = 32;
// The hex of a block of size bytes whose first bytes are at hand (size -1: all of them): whole up
// to kShortHexBytes, else the first kShortHexBytes and " … （共N字节）".
QString shortHexText(const QByteArray& bytes, qsizetype size = -1);

} // namespace cdesk::records
