/*
 * Loads and saves the static picture panel's settings. Eleven lines in one file hold one field
 * each, with list choices stored as indexes. The picture text lives in a file of its own. Loading
 * stops at the first index a list cannot take, leaving later fields as they were. Saving writes
 * every field back in the same order.
 */
#include "graphics/pictureparams.h"

#include "settings/numbertext.h"
#include "settings/settingsstore.h"

#include <optional>

namespace cdesk::graphics {

namespace {

const QString kParamsFile = QStringLiteral("jz_pic_cs.txt");
const QString kTextName = QStringLiteral("pic_char");
const QString kTextFile = QStringLiteral("pic_char.txt");
const QString kDefaultText = QStringLiteral("在这里输入图文字符信息");
constexpr int kParamLines = 11;

// A list index from a line: a whole number within the list, else nothing.
std::optional<int> listIndex(const QString& line, int entries) {
    // parseRounded turns the line into a whole number. A value outside 0..entries−1 gives nothing:
    // with 17 spacing entries, 17 and −1 are both refused.
    const auto value = parseRounded(line);
    if (!value || *value < 0 || *value >= entries)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

bool loadPictureParams(const SettingsStore& store, const QStringList& fonts, PicturePanelFields& fields) {
    const auto read = store.readLines(kParamsFile);
    if (!read || read->size() < kParamLines)
        return false;
    const QStringList& lines = *read;
    // The field changes only when the index is valid. The return value tells the caller whether to
    // go on loading.
    auto setIndex = [&lines](int line, int entries, int& field) {
        const auto index = listIndex(lines.at(line), entries);
        if (index)
            field = *index;
        return index.has_value();
    };

    fields.fontSize = lines.at(0);
    // A stop here still returns true, because the file itself was read.
    if (!setIndex(1, kSpacingEntries, fields.spacing))
        return true;
    int fontIndex = 0;
    // The font line indexes into the list passed in; with an empty font list no index passes and
    // loading ends here.
    if (!setIndex(2, static_cast<int>(fonts.size()), fontIndex))
        return true;
    fields.font = fonts.at(fontIndex);
    if (!setIndex(3, kShiftEntries, fields.shift) || !setIndex(4, kExtraEntries, fields.extra))
        return true;
    int bold = 0;
    // Bold is stored as a two-entry index: 1 is bold, 0 is not.
    if (!setIndex(5, 2, bold))
        return true;
    fields.bold = bold == 1;
    fields.offset = lines.at(6);
    fields.position = lines.at(7);
    if (!setIndex(8, kBackgroundEntries, fields.background))
        return true;
    fields.gray = lines.at(9);
    // The last line's result does not matter, since nothing follows it.
    setIndex(10, kBrightnessEntries, fields.brightness);
    return true;
}

bool savePictureParams(SettingsStore& store, const QStringList& fonts, const PicturePanelFields& fields) {
    const QStringList lines{fields.fontSize,
                            QString::number(fields.spacing),
                            QString::number(qMax(0, fonts.indexOf(fields.font))),
                            QString::number(fields.shift),
                            QString::number(fields.extra),
                            fields.bold ? QStringLiteral("1") : QStringLiteral("0"),
                            fields.offset,
                            fields.position,
                            QString::number(fields.background),
                            fields.gray,
                            QString::number(fields.brightness)};
    return store.writeWhole(kParamsFile, lines.join(QStringLiteral("\r\n")));
}

QString loadPictureText(const SettingsStore& store) {
    const QString text = store.readSavedText(kTextName);
    // An empty file counts the same as a missing one and falls back to the default text.
    return text.isEmpty() ? kDefaultText : text;
}

bool pictureTextStored(const SettingsStore& store) {
    return store.exists(kTextFile);
}

bool savePictureText(SettingsStore& store, const QString& horizontalText) {
    return store.writeWhole(kTextFile, horizontalText);
}

} // namespace cdesk::graphics
