/*
 * Keeps a per-kind record, one line per graphic message slot, of what was last sent there.
 * readSlotRecord brings the stored lines to exactly kMessageSlots entries, cutting extras and
 * filling gaps with a placeholder. recordMessageSlot replaces one entry, rewrites the whole file
 * with CR LF between lines, and returns the trimmed list that messageSlotList builds for display.
 * Descriptions reach it through textSlotDescription or pictureSlotDescription.
 */
#include "graphics/messageslots.h"

#include "graphics/graphicsprotocol.h"
#include "graphics/textraster.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cdesk::graphics {

namespace {

// Placeholder written for every slot the stored file does not reach.
const QString kNeverFilled = QStringLiteral("计算机无信息记录(设备端未知)");
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kListWidth = 35; // characters of a record line shown in the slot list

} // namespace

QString slotRecordName(MessageSlotKind kind) {
    return kind == MessageSlotKind::Large ? QStringLiteral("DXD") : QStringLiteral("DXX");
}

QString slotPrefix(int slot) {
    // Two digits, zero-padded: slot 7 gives "[07]:", slot 30 gives "[30]:".
    return QStringLiteral("[%1]:").arg(slot, 2, 10, QLatin1Char('0'));
}

QStringList readSlotRecord(const SettingsStore& store, MessageSlotKind kind) {
    QStringList lines =
        store.readLines(slotRecordName(kind) + QStringLiteral(".TXT")).value_or(QStringList());
    if (lines.size() > kMessageSlots)
        lines = lines.mid(0, kMessageSlots);
    // Numbering resumes after the stored lines: a file of 28 lines gains placeholders only for
    // slots 29 and 30.
    for (int k = static_cast<int>(lines.size()) + 1; k <= kMessageSlots; ++k)
        lines.append(slotPrefix(k) + kNeverFilled);
    return lines;
}

QString recordMessageSlot(SettingsStore& store, MessageSlotKind kind, int slot, const QString& description) {
    QStringList lines = readSlotRecord(store, kind);
    // A slot outside 1..kMessageSlots changes no line, yet the normalized record is still written
    // back.
    if (slot >= 1 && slot <= kMessageSlots)
        lines[slot - 1] = slotPrefix(slot) + textSlotDescription(description);
    store.writeWhole(slotRecordName(kind) + QStringLiteral(".TXT"), lines.join(kCrLf));
    return messageSlotList(lines);
}

QString messageSlotList(const QStringList& lines) {
    QStringList cut;
    for (const QString& line : lines)
        cut.append(line.left(kListWidth));
    return cut.join(kCrLf);
}

QString messageSlotList(const SettingsStore& store, MessageSlotKind kind) {
    return messageSlotList(readSlotRecord(store, kind));
}

QString textSlotDescription(const QString& text) {
    // CR LF is tried before a lone CR or LF, so a Windows line break becomes one space, not two.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    QString out = text;
    return out.replace(kBreak, QStringLiteral(" "));
}

QString pictureSlotDescription(int width, int cell, const QString& filePath) {
    return QStringLiteral("(图片%1 x %2) ").arg(width).arg(cell) +
           toHalfWidthAlnum(QFileInfo(filePath).fileName());
}

} // namespace cdesk::graphics
