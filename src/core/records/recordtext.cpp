/*
 * Turns line records into text: a direction mark, hex, and a shortened hex for long blocks.
 */
#include "records/recordtext.h"

namespace cdesk::records {

QString directionMark(LineRecord::Kind kind) {
    switch (kind) {
    case LineRecord::Kind::Sent:
        return QStringLiteral("→");
    case LineRecord::Kind::Received:
        return QStringLiteral("←");
    case LineRecord::Kind::Event:
        break;
    }
    // Event, and any value the switch does not name, gets the dot.
    return QStringLiteral("·");
}

QString hexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString shortHexText(const QByteArray& bytes, qsizetype size) {
    if (size < 0)
        size = bytes.size();
    if (size <= kShortHexBytes)
        return hexText(bytes);
    // size can exceed bytes.size() when only the head is at hand: 40 bytes show 32 hex pairs, then
    // the count 40.
    return QStringLiteral("%1 … （共%2字节）").arg(hexText(bytes.left(kShortHexBytes))).arg(size);
}

} // namespace cdesk::records
