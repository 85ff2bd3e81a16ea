/*
 * Builds the scroll parameter panel's drop-down lists and moves the panel's fields between three
 * forms: the fields themselves, the 13-byte block sent to a device, and the 22 hex digits stored
 * in the settings file. scrollParameterText writes the stored list pairs in kStoredLists order and
 * applyScrollParameterText reads them back in that same order, so the two must change together.
 * sendScrollParameters checks both typed boxes, picks a target, optionally stores the file, then
 * sends the frame, waits, and sends the block, all inside one link operation.
 */
#include "maintenance/scrollparameters.h"

#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "link/seriallink.h"
#include "maintenance/maintenanceprotocol.h"
#include "settings/settingsstore.h"
#include "text/statictextparams.h"

#include <algorithm>
#include <array>
#include <optional>

namespace cdesk {

namespace sp = scrollparams;

namespace {

const QString kErrorTitle = QStringLiteral("错误");

// Inclusive range, so numbered(0, 45) gives 46 entries "0" to "45". A first value above the last
// gives an empty list.
QStringList numbered(int first, int last) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out.append(QString::number(n));
    return out;
}

// Builds 25 entries: "1次" to "20次" at indexes 0 to 19, then 30, 40, 50 and 100 times, then "不停滚动"
// at index 24 (kEndless).
QStringList makeCountEntries() {
    QStringList out;
    for (int n = 1; n <= 20; ++n)
        out.append(QStringLiteral("%1次").arg(n));
    out << QStringLiteral("30次") << QStringLiteral("40次") << QStringLiteral("50次")
        << QStringLiteral("100次") << QStringLiteral("不停滚动");
    return out;
}

// Builds 16 entries, laid out so that each index equals the speed shown: "最快" at 0, 1 to 14 at
// indexes 1 to 14 (with 8 marked as the default), and "最慢" at 15.
QStringList makeSpeedEntries() {
    QStringList out{QStringLiteral("最快")};
    out += numbered(1, 7);
    out.append(QStringLiteral("8(默认)"));
    out += numbered(9, 14);
    out.append(QStringLiteral("最慢"));
    return out;
}

// Shared by two lists: the video list puts these at indexes 1 to 7 after the external input, and
// the fallback list at indexes 0 to 6.
const QStringList kInternalVideos{QStringLiteral("内部视频黑屏"), QStringLiteral("内部视频蓝屏"),
                                  QStringLiteral("内部视频红屏"), QStringLiteral("内部视频紫屏"),
                                  QStringLiteral("内部视频绿屏"), QStringLiteral("内部视频青屏"),
                                  QStringLiteral("内部视频黄屏")};

// Builds 19 entries: the seven internal videos, then cycling every 5 to 60 seconds at indexes 7 to
// 18. Index 7 is the default "循环切换5秒".
QStringList makeFallbackEntries() {
    QStringList out = kInternalVideos;
    for (int seconds = 5; seconds <= 60; seconds += 5)
        out.append(QStringLiteral("循环切换%1秒").arg(seconds));
    return out;
}

// The order of the pairs in "GDCS.txt" after the count and the position.
constexpr std::array<sp::List, 8> kStoredLists{sp::List::Brightness, sp::List::Background, sp::List::BarTop,
                                               sp::List::BarBottom,  sp::List::Speed,      sp::List::Offset,
                                               sp::List::Video,      sp::List::Fallback};

// The value of the two hex digits at pair k (0-based) of text, or nullopt when the text is too
// short there or holds something else.
std::optional<int> pairAt(const QString& text, int k) {
    // Pair k covers characters 2k and 2k+1, so k = 2 needs at least 6 characters.
    if (text.size() < 2 * (k + 1))
        return std::nullopt;
    const QString pair = text.mid(2 * k, 2);
    const auto isHexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
    };
    // Only ASCII hex digits of either case pass. That leaves toInt a clean two-digit input, so the
    // result is always 0 to 255.
    if (!std::all_of(pair.begin(), pair.end(), isHexDigit))
        return std::nullopt;
    return pair.toInt(nullptr, 16);
}

// The index is taken only when it lies inside the list. For example, a brightness pair "06" is
// past its 6 entries (0 to 5) and leaves the field unchanged.
void setListFrom(ScrollParameterFields& fields, sp::List list, std::optional<int> index) {
    if (index && *index < sp::entries(list).size())
        fields.list(list) = *index;
}

QString hexPair(int value) {
    // Keeps the low byte, zero-padded and upper case: 10 gives "0A" and 300 gives "2C".
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

void append(QByteArray& out, int value) {
    // Only the low 8 bits go out. Calling this with value >> 8 and then with value therefore
    // writes a big-endian 16-bit word.
    out.append(static_cast<char>(value & 0xFF));
}

// The member of fields (const or not) that holds a list's index.
template <typename Fields> auto& listField(Fields& fields, sp::List which) {
    switch (which) {
    case sp::List::Count:
        return fields.count;
    case sp::List::Brightness:
        return fields.brightness;
    case sp::List::Background:
        return fields.background;
    case sp::List::BarTop:
        return fields.barTop;
    case sp::List::BarBottom:
        return fields.barBottom;
    case sp::List::Speed:
        return fields.speed;
    case sp::List::Offset:
        return fields.offset;
    case sp::List::Video:
        return fields.video;
    case sp::List::Fallback:
        return fields.fallback;
    }
    // Reached only for a value outside the enumerators.
    return fields.count;
}

} // namespace

// Each list is built once, on the first call. Background is taken from the static text's list
// rather than built here.
const QStringList& sp::entries(List list) {
    static const QStringList kCount = makeCountEntries();
    static const QStringList kBrightness{QStringLiteral("字符最亮"), QStringLiteral("字符较亮"),
                                         QStringLiteral("字符较暗"), QStringLiteral("字符最暗"),
                                         QStringLiteral("黄绿字符"), QStringLiteral("黄色字符")};
    static const QStringList kBarHeights = numbered(0, 45);
    static const QStringList kSpeed = makeSpeedEntries();
    static const QStringList kOffset = numbered(0, 63);
    static const QStringList kVideo = QStringList{QStringLiteral("外部视频输入")} + kInternalVideos;
    static const QStringList kFallback = makeFallbackEntries();
    switch (list) {
    case List::Count:
        return kCount;
    case List::Brightness:
        return kBrightness;
    case List::Background:
        return backgroundEntries(); // the same list as the static text's
    case List::BarTop:
    case List::BarBottom:
        return kBarHeights;
    case List::Speed:
        return kSpeed;
    case List::Offset:
        return kOffset;
    case List::Video:
        return kVideo;
    case List::Fallback:
        return kFallback;
    }
    return kCount;
}

const QStringList& sp::rowCaptions() {
    // There are eleven rows: the nine lists plus the position and pause boxes, placed in panel
    // order rather than enum order.
    static const QStringList kCaptions{QStringLiteral("滚动次数"),
                                       QStringLiteral("滚动垂直位置"),
                                       QStringLiteral("字符亮度"),
                                       QStringLiteral("背景条效果"),
                                       QStringLiteral("背景条上部高度"),
                                       QStringLiteral("背景条下部高度"),
                                       QStringLiteral("滚动速度"),
                                       QStringLiteral("水平偏移"),
                                       QStringLiteral("视频选择"),
                                       QStringLiteral("循环间歇时间(秒)"),
                                       QStringLiteral("无视频输入自动切换为")};
    return kCaptions;
}

int& ScrollParameterFields::list(sp::List which) {
    // Both overloads go through listField, so the const and non-const versions always pick the
    // same member.
    return listField(*this, which);
}

int ScrollParameterFields::list(sp::List which) const {
    return listField(*this, which);
}

QByteArray setScrollParametersFrame(const TargetSelection& target) {
    QByteArray out = protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte,
                                      protocol::kSetScrollParameters, target.queueCount});
    // The queue bytes are appended after what protocol::frame returns, inside the same byte array.
    out.append(target.queue);
    return out;
}

QByteArray scrollParameterBlock(const ScrollParameterFields& f, int position, int pause) {
    // A coloured character has its own brightness and always the same background.
    int brightness = f.brightness;
    int background = f.background;
    // For example, "黄绿字符" (index 4) goes out as brightness 3 and "黄色字符" (index 5) as 2, both with
    // background 13. Any other index is sent unchanged with the chosen background.
    if (f.brightness == sp::kYellowGreen || f.brightness == sp::kYellow) {
        brightness = f.brightness == sp::kYellowGreen ? 3 : 2;
        background = sp::kColourBackground;
    }
    QByteArray out;
    out.reserve(sp::kBlockBytes);
    // The device count is the index plus 2: "1次" (index 0) is sent as 2 and kEndless (24) as 26.
    // The status read-back subtracts 1 from codes up to 21, so 2 reads back as once.
    append(out, f.count + 2);
    append(out, position >> 8);
    append(out, position);
    append(out, brightness);
    append(out, background);
    append(out, f.barTop);
    append(out, f.barBottom);
    append(out, f.speed);
    // The largest offset index, 63, is sent as 252, which still fits one byte.
    append(out, f.offset * 4);
    // The high nibble keeps only the fallback's low three bits; the whole index follows.
    append(out, f.video + 16 * (f.fallback & 7));
    // Fallback 7 with "保存" ticked gives 15. The largest value is 18 × 2 + 1 = 37.
    append(out, f.fallback * 2 + (f.save ? 1 : 0));
    append(out, pause >> 8);
    append(out, pause);
    return out;
}

QString scrollParameterText(const ScrollParameterFields& fields, int position) {
    // 3 pairs plus the 8 stored lists make 11 pairs, which is the 22 digits of kTextDigits. The
    // position is written high byte first.
    QString out = hexPair(fields.count) + hexPair(position >> 8) + hexPair(position);
    for (const sp::List list : kStoredLists)
        out += hexPair(fields.list(list));
    return out;
}

void applyScrollParameterText(ScrollParameterFields& fields, const QString& text) {
    // Digits past the 22nd are ignored. A shorter text fills only the pairs it has, so "18" on its
    // own sets only the count.
    const QString digits = text.left(sp::kTextDigits);
    setListFrom(fields, sp::List::Count, pairAt(digits, 0));
    const auto high = pairAt(digits, 1);
    const auto low = pairAt(digits, 2);
    if (high && low)
        fields.position = QString::number(*high * 256 + *low);
    for (int k = 0; k < static_cast<int>(kStoredLists.size()); ++k)
        setListFrom(fields, kStoredLists[k], pairAt(digits, 3 + k));
}

ScrollParameterFields openScrollParameters(const SettingsStore& store, const ScrollParameterFields& current) {
    // The lists start from the defaults, not from current, so any list the file cannot fill falls
    // back to its default.
    ScrollParameterFields fields;
    fields.position = current.position;
    fields.pause = current.pause;
    fields.save = current.save;
    if (const auto lines = store.readLines(sp::kFileName))
        applyScrollParameterText(fields, lines->join(QString()));
    return fields;
}

SendOutcome sendScrollParameters(DeviceContext& ctx, ScrollParameterFields& fields) {
    // The scope is held until the function returns, so no other link operation can start mid-send.
    // A refused scope returns its own outcome.
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    // An empty position gets its own message here, before readForSend sees the box.
    if (fields.position.isEmpty()) {
        ctx.op.message(QStringLiteral("滚动垂直位置的参数不能为空"), kErrorTitle, Operator::Icon::Error);
        return SendOutcome::Refused;
    }
    // Both boxes are read before anything is stored or sent.
    const auto position = readForSend(FieldId::ScrollPosition, fields.position, ctx.op);
    if (!position)
        return SendOutcome::Refused;
    const auto pause = readForSend(FieldId::ScrollPause, fields.pause, ctx.op);
    if (!pause)
        return SendOutcome::Refused;
    // The save folder is prepared before the target prompt and before any file write.
    ctx.store.ensureSaveFolder();
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target)
        return SendOutcome::Refused;
    const int positionValue = static_cast<int>(*position);
    const int pauseValue = static_cast<int>(*pause);
    // Stored before the port opens: a send that fails afterwards still leaves the new file.
    if (fields.save)
        ctx.store.writeWhole(sp::kFileName, scrollParameterText(fields, positionValue));
    // Short-circuit: when the port does not open, nothing is sent.
    if (!ctx.link.openPort() || !ctx.link.sendBytes(setScrollParametersFrame(*target)))
        return SendOutcome::Refused;
    // The 5 ms pause separates the frame from the block.
    ctx.clock.sleepMs(sp::kBlockPauseMs);
    // Waiting for the output to drain means "设置完成！" flashes only after the bytes have left.
    if (!ctx.link.sendBytes(scrollParameterBlock(fields, positionValue, pauseValue)) ||
        !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    ctx.link.flashStatus(sp::kDoneText, sp::kDoneFlashMs);
    // A failed close reports Refused even though both parts were sent.
    return ctx.link.closePort() ? SendOutcome::Sent : SendOutcome::Refused;
}

} // namespace cdesk
