#pragma once

#include "graphics/graphicsprotocol.h"

#include <QString>
#include <QStringList>

namespace cdesk {
class SettingsStore;
}

namespace cdesk::graphics {

// The fields of the static picture panel as the window holds them: field texts as typed, list
// choices as 0-based indexes. The static picture operations read them and write back a field
// they correct (an empty gray becomes "0", a refused value its reset text).
struct PicturePanelFields {
    QString text = QStringLiteral("在这里输入图文字符信息"); // the text to draw (vertical when chosen)
    QString fontSize = QStringLiteral("32");                 // "字符点阵", em height (px)
    int spacing = 5;                                         // "行距" index = line spacing (px)
    QString font;                                            // "字体": a face name
    int shift = 60;                           // "字符垂直调整" index: V = 2·index − 120 (px)
    int extra = 0;                            // "增高" index = extra height (px)
    bool bold = true;                         // "粗体"
    QString offset = QStringLiteral("8");     // "水平偏移", 0..255
    QString position = QStringLiteral("150"); // "垂直位移", 0..590
    int background = 16;                      // "背景" index, 0..16
    QString gray = QStringLiteral("50");      // "灰度调整", −650..650
    int brightness = 1;                       // "亮度" index, 0..9
    QString time = QStringLiteral("0");       // "显示时间" (s), 0..60000
    // The logical resolution (dots per inch) of the screen the text is drawn for: the window puts
    // its screen's here, anything else keeps a standard screen's.
    double dotsPerInch = kStandardDotsPerInch;
};

inline constexpr int kSpacingEntries = 17; // "0" … "16"
inline constexpr int kShiftEntries = 121;  // "上移60" … "原形" … "下移60"
inline constexpr int kExtraEntries = 61;   // "原形", "+1" … "+60"
inline constexpr int kBackgroundEntries = 17;
inline constexpr int kBrightnessEntries = 10;

// Whether the picture panel's files are written at exit: only when the fields were loaded from
// them in this run or the panel was used, so a run that never showed the panel keeps them.
struct PicturePanelPersistence {
    bool loaded = false;
    bool used = false;
    bool shouldSave() const { return loaded || used; }
};

// Reads "jz_pic_cs.txt" into the fields: nothing when the file is missing or has fewer than
// eleven lines; a value a list cannot take ends the loading there, earlier fields keep their
// new values. Text fields take their line as it stands (the window's validators then run).
// fonts is the static picture font list (line 3 is an index into it). True when the file was read.
bool loadPictureParams(const SettingsStore& store, const QStringList& fonts, PicturePanelFields& fields);
// Writes the eleven lines of "jz_pic_cs.txt" (CR LF between, none after the last).
bool savePictureParams(SettingsStore& store, const QStringList& fonts, const PicturePanelFields& fields);

// The picture text of "pic_char.txt", or "在这里输入图文字符信息" when it is missing or empty.
QString loadPictureText(const SettingsStore& store);
// Whether "pic_char.txt" is there, even empty: the panel's fields then count as loaded.
bool pictureTextStored(const SettingsStore& store);
bool savePictureText(SettingsStore& store, const QString& horizontalText);

} // namespace cdesk::graphics
