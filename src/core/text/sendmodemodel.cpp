/*
 * Keeps the send panel's per-mode state between switches and across runs: the current mode, plus a
 * remembered text and a sent flag for each text mode. Texts come in through messageTextChanged or
 * markSent, go out through messageTextFor on a switch, and reach the settings store at exit, where
 * only the modes sent in this run are written. The static functions read and write the mode file
 * without needing a model instance.
 */
#include "text/sendmodemodel.h"

#include "settings/settingsstore.h"
#include "text/statictextparams.h"

namespace cdesk {

namespace {
const QString kModeFile = QStringLiteral("end_fs_mode.txt");
}

void SendModeModel::setMode(int mode) {
    // Out-of-range modes are ignored, so m_mode always stays within 0..6.
    if (mode < 0 || mode >= sendmode::kCount)
        return;
    m_mode = mode;
    // The flag is never cleared, so a single visit to mode 2 or 3 in a run is enough for
    // saveAtExit to write the character parameters.
    if (sendmode::isStaticText(mode))
        m_staticTextShown = true;
}

QString SendModeModel::rememberedText(int mode) const {
    // at() is reached only after isText has passed, so only indexes 0..3 are used; other modes
    // read as an empty string.
    return sendmode::isText(mode) ? m_remembered.at(static_cast<size_t>(mode)) : QString();
}

void SendModeModel::setRememberedText(int mode, const QString& text) {
    if (sendmode::isText(mode))
        m_remembered.at(static_cast<size_t>(mode)) = text;
}

bool SendModeModel::sentFlag(int mode) const {
    return sendmode::isText(mode) && m_sent.at(static_cast<size_t>(mode));
}

// Sets the text and the flag together; a later edit through messageTextChanged still replaces the
// text that will be saved.
void SendModeModel::markSent(int mode, const QString& text) {
    if (!sendmode::isText(mode))
        return;
    m_remembered.at(static_cast<size_t>(mode)) = text;
    m_sent.at(static_cast<size_t>(mode)) = true;
}

std::optional<QString> SendModeModel::messageTextFor(int mode, const SettingsStore& store) {
    if (!sendmode::isText(mode))
        return std::nullopt;
    const QString remembered = rememberedText(mode);
    // A remembered text wins over the file, so edits made earlier in this run survive a switch
    // away and back.
    if (!remembered.isEmpty())
        return remembered;
    QString text = store.readSavedText(sendmode::savedTextName(mode));
    if (text.isEmpty())
        text = sendmode::defaultText(mode); // empty for the scroll modes: the box stays as it is
    if (text.isEmpty())
        return std::nullopt;
    // Caching the file or default text means the file is read again only if the remembered text
    // later becomes empty.
    setRememberedText(mode, text);
    return text;
}

void SendModeModel::saveModeTexts(SettingsStore& store, const StaticTextParams& params) const {
    for (int mode = 0; mode < sendmode::kTextModes; ++mode) {
        // Unsent modes are skipped, so a mode that was only viewed in this run keeps its saved
        // text.
        if (!sentFlag(mode))
            continue;
        store.writeSavedText(sendmode::savedTextName(mode), rememberedText(mode));
        if (sendmode::isStaticText(mode))
            saveStaticParams(store, mode, params);
    }
}

void SendModeModel::saveAtExit(SettingsStore& store, const StaticTextParams& params) const {
    storeMode(store, m_mode);
    saveModeTexts(store, params);
    // An untouched row holds only its defaults: writing them would wipe the operator's values.
    if (m_staticTextShown)
        saveCharParams(store, params);
}

std::optional<int> SendModeModel::storedMode(const SettingsStore& store) {
    const auto value = store.readNumber(kModeFile);
    // A number outside 0..6 is treated the same as no number at all.
    if (!value || *value < 0 || *value >= sendmode::kCount)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> SendModeModel::modeAtStart(const SettingsStore& store) {
    if (const auto mode = storedMode(store))
        return mode;
    // Example: a file holding "9" fails storedMode but exists, so the result is nullopt; with no
    // file the result is mode 0.
    if (!store.exists(kModeFile))
        return sendmode::kScrollLarge;
    return std::nullopt;
}

void SendModeModel::storeMode(SettingsStore& store, int mode) {
    store.writeWhole(kModeFile, QString::number(mode));
}

} // namespace cdesk
