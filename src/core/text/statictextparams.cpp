/*
 * Stores and restores the static text parameter row. Each static mode keeps an eleven-line file
 * written from the whole row, and a shared five-line character file carries spacing, offset,
 * position, brightness and background across both modes. Loading applies the mode file first and
 * the character file over it. Every list value read back is checked against its list size before
 * it replaces a field, while the dot-size and vertical-position texts are copied from the mode
 * file as they are.
 */
#include "text/statictextparams.h"

#include "settings/numbertext.h"
#include "settings/settingsstore.h"
#include "text/sendmode.h"

#include <optional>

namespace cdesk {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCharParamsFile = QStringLiteral("jz_char_cs.txt");
constexpr int kStaticParamLines = 11;
constexpr int kCharParamLines = 5;
// Option1 selected is stored as this value.
const QString kOptionSelected = QStringLiteral("255");

// A list index stored in a file: a whole number naming an entry of a list of count entries.
std::optional<int> indexIn(const QString& text, int count) {
    const auto value = parseRounded(text);
    if (!value || *value < 0 || *value >= count)
        return std::nullopt;
    return static_cast<int>(*value);
}

// Bad text leaves the field untouched, so it keeps its default or earlier value.
void applyIndex(const QString& text, int count, int& field) {
    if (const auto index = indexIn(text, count))
        field = *index;
}

} // namespace

const QStringList& brightnessEntries() {
    // The position in this list is the brightness index stored in the files, so the ten entries
    // must match kBrightnessChoices.
    static const QStringList kEntries{QStringLiteral("⒈字符最亮"),   QStringLiteral("⒉字符较亮"),
                                      QStringLiteral("⒊字符较暗"),   QStringLiteral("⒋字符最暗"),
                                      QStringLiteral("⒌浅黄黑背景"), QStringLiteral("⒍深黄黑背景"),
                                      QStringLiteral("⒎浅黄绿背景"), QStringLiteral("⒏深黄绿背景"),
                                      QStringLiteral("⒐浅黄无背景"), QStringLiteral("⒑深黄无背景")};
    return kEntries;
}

const QStringList& backgroundEntries() {
    static const QStringList kEntries{
        QStringLiteral("⒈蓝透明背景A"), QStringLiteral("⒉蓝透明背景B"),  QStringLiteral("⒊蓝透明背景C"),
        QStringLiteral("⒋蓝透明背景D"), QStringLiteral("⒌绿透明背景A"),  QStringLiteral("⒍绿透明背景B"),
        QStringLiteral("⒎绿透明背景C"), QStringLiteral("⒏绿透明背景D"),  QStringLiteral("⒐灰透明背景A"),
        QStringLiteral("⒑灰透明背景B"), QStringLiteral("⒒灰透明背景C"),  QStringLiteral("⒓灰透明背景D"),
        QStringLiteral("⒔蓝背景覆盖"),  QStringLiteral("⒕深绿背景覆盖"), QStringLiteral("⒖灰背景覆盖"),
        QStringLiteral("⒗黑背景覆盖"),  QStringLiteral("⒘无背景全透明")};
    return kEntries;
}

QString captureStaticParams(const StaticTextParams& params) {
    // Entry order is the file format: loadStaticParams reads back entries 2 to 6, 9 and 10, while
    // entries 0, 1, 7 and 8 are written but never loaded.
    const QStringList lines{
        params.horizontalText ? kOptionSelected : QStringLiteral("0"),
        QString::number(params.fontIndex),
        QString::number(params.brightness),
        params.dotSize,
        QString::number(params.lineSpacing),
        QString::number(params.horizontalOffset),
        params.verticalPosition,
        QString::number(params.list22Index),
        QString::number(params.list23Index),
        QString::number(params.background),
        params.bold ? QStringLiteral("1") : QStringLiteral("0"),
    };
    // There is no CR LF after the last entry.
    return lines.join(kCrLf);
}

bool loadStaticParams(const SettingsStore& store, int mode, StaticTextParams& params) {
    const QString file = sendmode::staticParamsFile(mode);
    if (file.isEmpty())
        return false;
    const auto lines = store.readLines(file);
    // Any line count other than eleven rejects the whole file and leaves params as they were.
    if (!lines || lines->size() != kStaticParamLines)
        return false;
    applyIndex(lines->at(2), kBrightnessChoices, params.brightness);
    params.dotSize = lines->at(3); // the window's dot-size check judges the text
    // Spacing accepts 0..kMaxLineSpacing, hence the count of kMaxLineSpacing + 1; the offset below
    // follows the same pattern.
    applyIndex(lines->at(4), kMaxLineSpacing + 1, params.lineSpacing);
    applyIndex(lines->at(5), kMaxHorizontalOffset + 1, params.horizontalOffset);
    params.verticalPosition = lines->at(6); // likewise the vertical-position check
    applyIndex(lines->at(9), kBackgroundChoices, params.background);
    // Only 0 or 1 is accepted: "1" sets bold, "0" clears it, and anything else keeps the old
    // value.
    if (const auto bold = indexIn(lines->at(10), 2))
        params.bold = *bold == 1;
    return true;
}

void saveStaticParams(SettingsStore& store, int mode, const StaticTextParams& params) {
    const QString file = sendmode::staticParamsFile(mode);
    if (!file.isEmpty())
        store.writeWhole(file, captureStaticParams(params));
}

void saveCharParams(SettingsStore& store, const StaticTextParams& params) {
    // The five entries are in the order loadCharParams reads them.
    const QStringList lines{QString::number(params.lineSpacing), QString::number(params.horizontalOffset),
                            params.verticalPosition, QString::number(params.brightness),
                            QString::number(params.background)};
    store.writeWhole(kCharParamsFile, lines.join(kCrLf));
}

bool loadCharParams(const SettingsStore& store, StaticTextParams& params) {
    const auto lines = store.readLines(kCharParamsFile);
    // More than five lines is accepted, and only the first five are read.
    if (!lines || lines->size() < kCharParamLines)
        return false;
    const auto spacing = indexIn(lines->at(0), kMaxLineSpacing + 1);
    // A bad value stops loading yet still returns true. Example: spacing "3" and offset "99" set
    // the spacing to 3 and leave the offset, position, brightness and background unchanged.
    if (!spacing)
        return true;
    params.lineSpacing = *spacing;
    const auto offset = indexIn(lines->at(1), kMaxHorizontalOffset + 1);
    if (!offset)
        return true;
    params.horizontalOffset = *offset;
    const auto position = parseRounded(lines->at(2));
    if (!position)
        return true;
    params.verticalPosition = QString::number(*position);
    const auto brightness = indexIn(lines->at(3), kBrightnessChoices);
    if (!brightness)
        return true;
    params.brightness = *brightness;
    // Nothing follows the background, so its failure just keeps the old value.
    if (const auto background = indexIn(lines->at(4), kBackgroundChoices))
        params.background = *background;
    return true;
}

void loadStaticRow(const SettingsStore& store, int mode, StaticTextParams& params) {
    // Both results are ignored: whatever each file could apply stays, and the character file wins
    // for the five fields the two files share.
    loadStaticParams(store, mode, params);
    loadCharParams(store, params);
}

} // namespace cdesk
