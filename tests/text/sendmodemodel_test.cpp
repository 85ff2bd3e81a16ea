/*
 * Tests SendModeModel, which remembers a text for each send mode, picks the text to put in the
 * message box when the mode changes, and writes saved texts, static parameter files and the exit
 * mode through a SettingsStore. Each test gets a fresh temporary folder, and the fixture reads
 * files back whole. The model learns the current mode through setMode, so calls to
 * messageTextChanged belong to whichever mode was set last. The last test checks the mode table's
 * entries, captions and font numbers.
 */
#include "settings/settingsstore.h"
#include "support/qtprinters.h"
#include "text/sendmodemodel.h"
#include "text/statictextparams.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdesk;
namespace sm = cdesk::sendmode;

namespace {

// dir is declared before store, so its path exists when store is built from it; each test gets its
// own empty folder.
struct SendModes : ::testing::Test {
    QTemporaryDir dir;
    SettingsStore store{dir.path()};
    SendModeModel model;

    // The save folder is created before any test body runs.
    SendModes() { store.ensureSaveFolder(); }
    // Returns nullopt only when the file cannot be opened for reading, which the tests treat as
    // "never written"; an empty file gives an empty array.
    std::optional<QByteArray> file(const QString& name) const {
        QFile f(store.pathOf(name));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }
};

} // namespace

// messageTextFor returns nullopt when the box should keep what it shows, and a text when the box
// should change to it.
TEST_F(SendModes, SwitchingFillsTheMessageBox) {
    // Static small, nothing saved: its default text, which becomes remembered.
    EXPECT_EQ(model.messageTextFor(sm::kStaticSmall, store), "静止内置小号字库");
    EXPECT_EQ(model.rememberedText(sm::kStaticSmall), "静止内置小号字库");
    // Scroll small, nothing saved: the box stays as it is.
    EXPECT_EQ(model.messageTextFor(sm::kScrollSmall, store), std::nullopt);
    // A saved text is shown and remembered.
    store.writeSavedText("Fszk_jzd", "存\r\n档");
    // The text saved under "Fszk_jzd" comes back for kStaticLarge unchanged, CRLF included.
    EXPECT_EQ(model.messageTextFor(sm::kStaticLarge, store), "存\r\n档");
    EXPECT_EQ(model.rememberedText(sm::kStaticLarge), "存\r\n档");
    // The temporary picture mode offers no text even after a save.
    EXPECT_EQ(model.messageTextFor(sm::kStaticTempPicture, store), std::nullopt);
}

// Each messageTextChanged is stored under the mode set just before it, so switching away and back
// does not lose either text.
TEST_F(SendModes, TypedTextsSurviveSwitches) {
    model.setMode(sm::kScrollLarge);
    model.messageTextChanged("滚动一");
    model.setMode(sm::kStaticLarge);
    model.messageTextChanged("静止二");
    model.setMode(sm::kScrollLarge);
    EXPECT_EQ(model.messageTextFor(sm::kScrollLarge, store), "滚动一");
    EXPECT_EQ(model.messageTextFor(sm::kStaticLarge, store), "静止二");
}

TEST_F(SendModes, OnlySentModesAreSaved) {
    StaticTextParams params;
    model.setMode(sm::kScrollSmall);
    model.messageTextChanged("typed only");
    model.setMode(sm::kScrollLarge);
    model.markSent(sm::kScrollLarge, "sent");
    // The edit goes to kScrollLarge, the current mode, and replaces the text given to markSent.
    model.messageTextChanged("edited after"); // the latest text is what is saved
    model.markSent(sm::kStaticLarge, "静止");
    // Written before kStaticSmall is marked sent, so saveModeTexts sees a file that already has
    // text.
    store.writeSavedText("Fszk_jzx", "kept");
    model.markSent(sm::kStaticSmall, "x");
    model.setRememberedText(sm::kStaticSmall, ""); // cleared: the file keeps its text

    // The spacing of 7 shows up as the fifth of the eleven lines in jz_zkda_cs.txt; every other
    // line comes from a default StaticTextParams.
    params.lineSpacing = 7;
    model.saveModeTexts(store, params);
    EXPECT_EQ(file("Fszk_Gdd.TXT"), QByteArray("edited after"));
    EXPECT_FALSE(file("Fszk_Gdx.TXT"));
    EXPECT_EQ(file("Fszk_jzx.TXT"), QByteArray("kept"));
    EXPECT_EQ(file("jz_zkda_cs.txt"),
              QByteArray("255\r\n0\r\n0\r\n32\r\n7\r\n3\r\n150\r\n0\r\n0\r\n16\r\n0"));
    // The small static mode's parameter file is written even though its text was cleared.
    EXPECT_TRUE(file("jz_zkxia_cs.txt"));
}

TEST_F(SendModes, CharParamsAreWrittenAtExitOnlyAfterAStaticMode) {
    StaticTextParams params;
    model.setMode(sm::kStaticTempPicture);
    model.saveAtExit(store, params);
    // saveAtExit writes the current mode's number; the temporary picture mode is 4, and no static
    // mode has been used yet, so the char file is not written.
    EXPECT_EQ(file("end_fs_mode.txt"), QByteArray("4"));
    EXPECT_FALSE(file("jz_char_cs.txt"));

    // Having passed through a static mode is enough; the mode at exit can be a scroll mode.
    model.setMode(sm::kStaticSmall);
    model.setMode(sm::kScrollLarge);
    model.saveAtExit(store, params);
    // The five lines are the defaults for spacing, offset, position, brightness and background, in
    // that order.
    EXPECT_EQ(file("jz_char_cs.txt"), QByteArray("5\r\n3\r\n150\r\n0\r\n16"));
    EXPECT_EQ(SendModeModel::storedMode(store), 0);
}

// Without the file the result is nullopt; only whole numbers 0 to 6, one for each of the seven
// table entries, are accepted.
TEST_F(SendModes, StoredModeMustNameAMode) {
    EXPECT_EQ(SendModeModel::storedMode(store), std::nullopt);
    for (const auto& [text, mode] : {std::pair{"6", std::optional<int>(6)},
                                     {"7", std::nullopt},
                                     {"x", std::nullopt},
                                     {"-1", std::nullopt}}) {
        store.writeWhole("end_fs_mode.txt", text);
        EXPECT_EQ(SendModeModel::storedMode(store), mode) << text;
    }
}

// The window opens in the stored mode; without the file in the large scroll mode; a file that
// names no mode leaves the mode in use.
TEST_F(SendModes, ModeAtStartFollowsTheFile) {
    EXPECT_EQ(SendModeModel::modeAtStart(store), sm::kScrollLarge);
    // An empty file is treated like one that names no mode.
    for (const auto& [text, mode] : {std::pair{"3", std::optional<int>(3)},
                                     {"0", std::optional<int>(0)},
                                     {"7", std::nullopt},
                                     {"", std::nullopt}}) {
        store.writeWhole("end_fs_mode.txt", text);
        EXPECT_EQ(SendModeModel::modeAtStart(store), mode) << text;
    }
}

// fontOf gives the font number used for a mode: 1 for the small scroll mode, 0 for the large
// static mode.
TEST(SendModeTable, EntriesAndCaptions) {
    EXPECT_EQ(sm::entries().size(), 7);
    EXPECT_EQ(sm::entries().at(0), "滚动—大号字");
    EXPECT_EQ(sm::panelCaption(6), "当前发送模式 → 静止台标图文");
    EXPECT_TRUE(sm::logoModeWarning().startsWith("您当前选择了静止台标图文模式"));
    EXPECT_EQ(sm::fontOf(sm::kScrollSmall), 1);
    EXPECT_EQ(sm::fontOf(sm::kStaticLarge), 0);
}
