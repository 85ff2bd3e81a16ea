#pragma once

#include "text/sendmode.h"

#include <QString>
#include <array>
#include <optional>

namespace cdesk {

class SettingsStore;
struct StaticTextParams;

// The send panel's memory across modes: the current mode, the remembered text and the sent flag
// of the text modes 0..3, and what is saved of them at exit. No widgets: the window shows what
// this model hands it.
class SendModeModel {
public:
    int mode() const { return m_mode; }
    // A switch (or the start-up choice); remembers that a static text mode was shown.
    void setMode(int mode);
    bool staticTextModeShown() const { return m_staticTextShown; }

    QString rememberedText(int mode) const;
    // Every change of the message box: the text becomes the current mode's remembered text.
    void messageTextChanged(const QString& text) { setRememberedText(m_mode, text); }
    void setRememberedText(int mode, const QString& text);
    bool sentFlag(int mode) const;
    // After a send (MessageSendResult::remember): the text is remembered, the sent flag set.
    void markSent(int mode, const QString& text);

    // The text the message box shows after a switch to mode (0..3), or nullopt to leave the box
    // as it is. Takes the remembered text, else the saved text, else (static modes) the default
    // text; a text found in a file or a default becomes the remembered text.
    std::optional<QString> messageTextFor(int mode, const SettingsStore& store);

    // The saved texts of the modes sent in this run and, for a static mode sent,
    // its parameter file from the row as it stands.
    void saveModeTexts(SettingsStore& store, const StaticTextParams& params) const;
    // Everything of the send panel the window stores when it closes: "end_fs_mode.txt",
    // saveModeTexts, and "jz_char_cs.txt" only when a static text mode was shown in this run.
    void saveAtExit(SettingsStore& store, const StaticTextParams& params) const;

    // The mode stored at the last close; nullopt when none or not a mode.
    static std::optional<int> storedMode(const SettingsStore& store);
    // The mode the window opens in: the stored one, the large scroll mode when no mode was ever
    // stored, and nullopt when the file is there but names no mode (the mode in use stays).
    static std::optional<int> modeAtStart(const SettingsStore& store);
    static void storeMode(SettingsStore& store, int mode);

private:
    int m_mode = sendmode::kScrollLarge;
    bool m_staticTextShown = false;
    std::array<QString, sendmode::kTextModes> m_remembered{};
    std::array<bool, sendmode::kTextModes> m_sent{};
};

} // namespace cdesk
