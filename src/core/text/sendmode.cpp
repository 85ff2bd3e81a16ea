/*
 * Supplies the fixed texts and file names tied to each send-mode index, so callers look them up by
 * mode instead of holding them. Lookups return an empty string for the indexes they do not cover.
 */
#include "text/sendmode.h"

namespace cdesk::sendmode {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

const QStringList& entries() {
    // The list position is the mode index, so the seven entries must stay in the order of
    // kScrollLarge … kStaticLogoPicture.
    static const QStringList kEntries{QStringLiteral("滚动—大号字"),  QStringLiteral("滚动—小号字"),
                                      QStringLiteral("静止—大号字"),  QStringLiteral("静止—小号字"),
                                      QStringLiteral("静止临时图文"), QStringLiteral("静止开机图文"),
                                      QStringLiteral("静止台标图文")};
    return kEntries;
}

QString panelCaption(int mode) {
    // value() rather than at(): an index outside 0..6 gives the caption with nothing after the
    // arrow instead of failing.
    return QStringLiteral("当前发送模式 → ") + entries().value(mode);
}

QString savedTextName(int mode) {
    // Only modes 0..3 have a name, and saveModeTexts only loops over those, so the empty default
    // is never used as a key there.
    switch (mode) {
    case kScrollLarge:
        return QStringLiteral("Fszk_Gdd");
    case kScrollSmall:
        return QStringLiteral("Fszk_Gdx");
    case kStaticLarge:
        return QStringLiteral("Fszk_jzd");
    case kStaticSmall:
        return QStringLiteral("Fszk_jzx");
    default:
        return {};
    }
}

QString defaultText(int mode) {
    if (mode == kStaticLarge)
        return QStringLiteral("静止内置大号字库");
    if (mode == kStaticSmall)
        return QStringLiteral("静止内置小号字库");
    return {};
}

QString staticParamsFile(int mode) {
    if (mode == kStaticLarge)
        return QStringLiteral("jz_zkda_cs.txt");
    if (mode == kStaticSmall)
        return QStringLiteral("jz_zkxia_cs.txt");
    return {};
}

QString refreshButtonCaption(bool bootBoxTicked) {
    return bootBoxTicked ? QStringLiteral("保存为开机") : QStringLiteral("刷新发送");
}

QString logoModeWarning() {
    // The three sentences are separated by blank lines, which takes two CR LF pairs between each.
    return QStringLiteral("您当前选择了静止台标图文模式，一般用于信息不需要经常变更的情况。") + kCrLf +
           kCrLf +
           QStringLiteral("系统提示您：此模式允许最多修改次数为1万次，请合理使用，以免影响设备使用寿命！") +
           kCrLf + kCrLf + QStringLiteral("下载完毕后，字幕机将重启，当前的临时信息将丢失！");
}

} // namespace cdesk::sendmode
