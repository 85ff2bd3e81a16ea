#pragma once

#include <QString>
#include <QStringList>

namespace cdesk {

class SettingsStore;

// The static text parameter row (Frame7) and the hidden values stored with it, as the window
// holds them: list indexes and box texts. The defaults are those of a fresh start.
struct StaticTextParams {
    int lineSpacing = 5;                              // "行距" Combo5, dot rows 0..16
    int horizontalOffset = 3;                         // "水平偏移" Combo25, 0..72
    QString verticalPosition = QStringLiteral("150"); // "垂直位置" Text21, scan line
    int brightness = 0;                               // "亮度" Combo26, 0..9
    int background = 16;                              // "背景" Combo21, 0..16
    bool bold = false;                                // "粗体" Check2, hidden, only stored
    QString dotSize = QStringLiteral("32");           // Text19, hidden
    bool horizontalText = true;                       // Option1 index 0 selected
    int fontIndex = 0;                                // Combo24
    int list22Index = 0;                              // Combo22
    int list23Index = 0;                              // Combo23

    bool operator==(const StaticTextParams&) const = default;
};

inline constexpr int kMaxLineSpacing = 16;
inline constexpr int kMaxHorizontalOffset = 72;
inline constexpr int kBrightnessChoices = 10;
inline constexpr int kBackgroundChoices = 17;

// "⒈字符最亮" … "⒑深黄无背景" and "⒈蓝透明背景A" … "⒘无背景全透明".
const QStringList& brightnessEntries();
const QStringList& backgroundEntries();

// The eleven lines of "jz_zkda_cs.txt" / "jz_zkxia_cs.txt", CR LF between them.
QString captureStaticParams(const StaticTextParams& params);
// Reads the file of static mode 2 or 3 into params. Only a file of exactly eleven lines is
// applied; a value that names no entry leaves its field as it was. False when nothing applied.
bool loadStaticParams(const SettingsStore& store, int mode, StaticTextParams& params);
// Writes the mode's file (captureStaticParams).
void saveStaticParams(SettingsStore& store, int mode, const StaticTextParams& params);

// "jz_char_cs.txt": line spacing, horizontal offset, vertical position, brightness, background.
void saveCharParams(SettingsStore& store, const StaticTextParams& params);
// Applies the file in that order; a file of fewer than five lines changes nothing, and a value
// the field cannot take ends the loading there (earlier fields keep their new values). The
// vertical position comes back as a whole number. False when the file is missing or too short.
bool loadCharParams(const SettingsStore& store, StaticTextParams& params);

// A switch to static mode 2 or 3: the mode's file, then "jz_char_cs.txt" over it.
void loadStaticRow(const SettingsStore& store, int mode, StaticTextParams& params);

} // namespace cdesk
