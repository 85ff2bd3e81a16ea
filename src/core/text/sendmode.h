#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace cdesk::sendmode {

// The send modes: the index in the send-mode list (Combo8) and in "end_fs_mode.txt".
inline constexpr int kScrollLarge = 0;
inline constexpr int kScrollSmall = 1;
inline constexpr int kStaticLarge = 2;
inline constexpr int kStaticSmall = 3;
inline constexpr int kStaticTempPicture = 4;
inline constexpr int kStaticBootPicture = 5;
inline constexpr int kStaticLogoPicture = 6;
inline constexpr int kCount = 7;
inline constexpr int kTextModes = 4; // 0..3 remember their text

inline bool isScroll(int mode) {
    return mode == kScrollLarge || mode == kScrollSmall;
}
inline bool isStaticText(int mode) {
    return mode == kStaticLarge || mode == kStaticSmall;
}
inline bool isText(int mode) {
    return mode >= 0 && mode < kTextModes;
}
inline bool isPicture(int mode) {
    return mode >= kStaticTempPicture && mode < kCount;
}
// The device font byte of a text mode: 0 large, 1 small.
inline quint8 fontOf(int mode) {
    return (mode == kScrollSmall || mode == kStaticSmall) ? 1 : 0;
}

// "滚动—大号字" … "静止台标图文".
const QStringList& entries();
// "当前发送模式 → " + the entry: the caption of the send panel and of the static picture panel.
QString panelCaption(int mode);
// The saved text name of a text mode ("Fszk_Gdd" …), "" for a picture mode.
QString savedTextName(int mode);
// What a static text mode shows when nothing is remembered or saved; "" for the others.
QString defaultText(int mode);
// The parameter file of a static text mode ("jz_zkda_cs.txt", "jz_zkxia_cs.txt"), else "".
QString staticParamsFile(int mode);
// The refresh button's caption: "保存为开机" while the boot box is ticked, else "刷新发送".
QString refreshButtonCaption(bool bootBoxTicked);
// The warning shown on every switch to the logo mode (plain box, empty title).
QString logoModeWarning();

} // namespace cdesk::sendmode
