#pragma once

#include "edges/sendoutcome.h"
#include "text/unshowablecheck.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {

struct DeviceContext;
class SettingsStore;

// What the boot scroll editor (Frame14) holds.
struct BootScrollRequest {
    QString text;      // RichTextBox5, lines joined by CR LF
    int fontIndex = 0; // "字符尺寸" Combo18: 0 "大号", 1 "小号" — the font byte
    int slotIndex = 0; // "组合滚动编号" Combo19 (hidden): 0..15, the record line − 1
    UnshowablePolicy unshowable = UnshowablePolicy::Ask;
};

inline constexpr int kBootSlots = 16;

// "保存为开机滚动": checks the text (not empty, characters the devices can't show settled by
// request.unshowable, at most 8000 code digits), selects the target and
// sends SaveBootScrollText as frame, queue and block, each drained, with no status box at all;
// then rewrites the slot's line of "ZhKj16.TXT".
SendOutcome saveBootScroll(DeviceContext& ctx, const BootScrollRequest& request);

// The 16 lines of "ZhKj16.TXT" after recording slot (1..16): the slot's line becomes its prefix
// ("[01]:" … "[16]:") and recordText. existing is the file's lines, or nullopt when there is no
// file; missing lines get their prefix and "计算机无信息记录(设备端未知)", extra lines are dropped.
QStringList bootSlotRecordLines(const std::optional<QStringList>& existing, int slot,
                                const QString& recordText);

// Reads, updates and writes "ZhKj16.TXT" (CR LF between lines, none after the last).
void updateBootSlotRecord(SettingsStore& store, int slot, const QString& recordText = {});

} // namespace cdesk
