#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cdesk {

struct DeviceContext;
class SettingsStore;

// The scroll parameter panel: how the devices scroll their subtitle line and which video they
// show, sent as one SetScrollParameters command and remembered in "GDCS.txt".
namespace scrollparams {

// The panel's nine drop-down lists, in the order "GDCS.txt" stores them after the position.
enum class List { Count, Brightness, Background, BarTop, BarBottom, Speed, Offset, Video, Fallback };

// The entries of a list; a list field holds the 0-based index of its entry.
const QStringList& entries(List list);
// The captions of the eleven rows, top to bottom ("滚动次数" … "无视频输入自动切换为").
const QStringList& rowCaptions();

inline constexpr int kEndless = 24;          // "不停滚动" in the count list
inline constexpr int kYellowGreen = 4;       // "黄绿字符" in the brightness list
inline constexpr int kYellow = 5;            // "黄色字符"
inline constexpr int kColourBackground = 13; // the background a coloured character always gets

inline constexpr int kBlockBytes = 13;
inline constexpr int kTextDigits = 22;
inline constexpr int kBlockPauseMs = 5; // between the frame and the block
inline constexpr qint64 kDoneFlashMs = 1000;

inline const QString kFileName = QStringLiteral("GDCS.txt");
inline const QString kDoneText = QStringLiteral("设置完成！");

} // namespace scrollparams

// What the panel shows: the list indexes, the two typed boxes as text and the "保存" tick.
// The defaults are the panel's at program start without "GDCS.txt".
struct ScrollParameterFields {
    int count = scrollparams::kEndless;
    QString position = QStringLiteral("85"); // scan line, Text16
    int brightness = 2;                      // "字符较暗"
    int background = 3;                      // "⒋蓝透明背景D"
    int barTop = 25;
    int barBottom = 12;
    int speed = 11;
    int offset = 1;                       // the device gets offset × 4
    int video = 0;                        // "外部视频输入"
    QString pause = QStringLiteral("30"); // seconds between scroll cycles, Text17
    int fallback = 7;                     // "循环切换5秒"
    bool save = true;                     // "保存"

    int& list(scrollparams::List which);
    int list(scrollparams::List which) const;
    bool operator==(const ScrollParameterFields&) const = default;
};

// SetScrollParameters: 5A 5B address 20 count, then the queue in the same transmission.
QByteArray setScrollParametersFrame(const TargetSelection& target);
// The 13-byte block that follows the frame; position and pause are whole numbers 0..65535.
QByteArray scrollParameterBlock(const ScrollParameterFields& fields, int position, int pause);
// The 22 upper-case hex digits "GDCS.txt" holds: the count index, the position (high, low) and
// the other eight list indexes. The pause and the "保存" tick are not stored.
QString scrollParameterText(const ScrollParameterFields& fields, int position);

// Fills fields from a "GDCS.txt" text (its lines already joined): only its first 22 digits
// count. A pair that is missing, not hexadecimal or beyond its list leaves that field as it
// is; the position is set only when both of its pairs read.
void applyScrollParameterText(ScrollParameterFields& fields, const QString& text);

// What the panel shows when it opens: every list field from "GDCS.txt" or, without it or for a
// field the file cannot fill, from the defaults; the position from the file, else as it stood.
// The pause and "保存" keep what current holds. The position is set as text: the caller runs the
// position box's check on it, as on any change of the box.
ScrollParameterFields openScrollParameters(const SettingsStore& store,
                                           const ScrollParameterFields& current = {});

// "设置": checks the position and the pause (a refused field shows its reset text afterwards),
// selects the target, stores "GDCS.txt" when "保存" is ticked, sends the frame with the queue
// inside, waits 5 ms, sends the block and flashes "设置完成！" once the bytes have left.
SendOutcome sendScrollParameters(DeviceContext& ctx, ScrollParameterFields& fields);

} // namespace cdesk
