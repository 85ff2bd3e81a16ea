#pragma once

#include <QString>
#include <QStringList>

namespace cdesk {
class SettingsStore;
}

// The program's own record of what it last sent to each graphic message slot: "DXD.TXT" for the
// large cells, "DXX.TXT" for the small ones, 30 lines each.
namespace cdesk::graphics {

enum class MessageSlotKind { Large, Small };

// "DXD" or "DXX".
QString slotRecordName(MessageSlotKind kind);
// "[01]:" … "[09]:", "[10]:" … "[30]:".
QString slotPrefix(int slot);

// The record's 30 lines; a missing file gives 30 lines that claim nothing, a file of another
// length is cut or filled to 30.
QStringList readSlotRecord(const SettingsStore& store, MessageSlotKind kind);
// Rewrites line `slot` (1..30) with the description (its line breaks become spaces) and returns
// the rebuilt slot list (messageSlotList).
QString recordMessageSlot(SettingsStore& store, MessageSlotKind kind, int slot, const QString& description);

// The 30 lines, each cut to its first 35 characters, joined by CR LF.
QString messageSlotList(const QStringList& lines);
QString messageSlotList(const SettingsStore& store, MessageSlotKind kind);

// A text message's description: each line break becomes one space.
QString textSlotDescription(const QString& text);
// A picture's: "(图片" W′ " x " D ") " and the file name without its folder, in half-width letters
// and digits.
QString pictureSlotDescription(int width, int cell, const QString& filePath);

} // namespace cdesk::graphics
