// The help texts: reading a help file, finding the help folder beside the program or in its
// installed place, the file and title for each panel, and the shipped files themselves.
#include "help/helptext.h"
#include "settings/codepage.h"
#include "text/sendmode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk;

// The help folder the build puts beside the programs.
QString shippedHelpFolder() {
    return QDir(QStringLiteral(CAPTIONDESK_BIN_DIR)).filePath(QStringLiteral("help"));
}

// A failing ASSERT in this void helper returns only from the helper. QFile closes on destruction,
// so the bytes are on disk before helpFileText reads the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// LF, CR and CR LF endings all become CR LF, and exactly one final line end is dropped. The last
// case checks that the bytes are decoded from code page 936.
TEST(HelpFileText, JoinsTheLinesWithCrLfWithoutAFinalLineEnd) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"one", "one"},
        {"one\r\n", "one"},
        {"one\r\ntwo\r\n", "one\r\ntwo"},
        {"one\ntwo", "one\r\ntwo"},
        {"one\rtwo\r", "one\r\ntwo"},
        {"one\r\n\r\nthree\r\n\r\n", "one\r\n\r\nthree\r\n"}, // only the last line's end goes
        {toCodePage936(QStringLiteral("滚动字幕\r\n字符亮度")), QStringLiteral("滚动字幕\r\n字符亮度")},
    };
    // All cases reuse one path. WriteOnly truncates the file, so a shorter case never sees the
    // tail of a longer one.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("help.txt"));
        writeFile(path, c.bytes);
        EXPECT_EQ(helpFileText(path), c.text) << c.bytes.toStdString();
    }
}

// A missing file and a path that is a folder give the same not-found text.
TEST(HelpFileText, AMissingFileOrAFolderGivesTheNotFoundText) {
    QTemporaryDir dir;
    EXPECT_EQ(helpFileText(dir.filePath(QStringLiteral("none.txt"))), QStringLiteral("帮助文件未找到"));
    EXPECT_EQ(helpFileText(dir.path()), QStringLiteral("帮助文件未找到"));
}

// The trace runs like this: with neither folder present, bin/help is returned. Once only
// share/captiondesk/help beside bin exists, that folder wins. Once bin/help exists, it wins again.
TEST(HelpFolder, BesideTheProgramThenTheInstalledPlace) {
    QTemporaryDir root;
    QDir top(root.path());
    ASSERT_TRUE(top.mkpath(QStringLiteral("bin")));
    const QString bin = top.filePath(QStringLiteral("bin"));
    // Neither exists: the folder beside the program (where a missing file is then reported).
    EXPECT_EQ(helpFolder(bin), QDir::cleanPath(bin + "/help"));
    ASSERT_TRUE(top.mkpath(QStringLiteral("share/captiondesk/help")));
    EXPECT_EQ(helpFolder(bin), QDir::cleanPath(top.filePath(QStringLiteral("share/captiondesk/help"))));
    ASSERT_TRUE(top.mkpath(QStringLiteral("bin/help")));
    EXPECT_EQ(helpFolder(bin), QDir::cleanPath(bin + "/help"));
}

// Panels 1 to 4 give the same file and topic whatever the send mode. For panel 0 the file follows
// the mode: 0 and 1 give gd_nzzk, 2 and 3 give jz_nzzk, and 4 to 6 give edit_jztw. Modes 0 and 3
// take their topic from the send mode's own entry.
TEST(HelpForPanel, FileAndTitleByPanelAndSendMode) {
    const auto mode = [](int m) { return sendmode::entries().at(m); };
    const struct {
        int panel;
        int sendMode;
        HelpEntry help;
    } cases[] = {
        {1, 0, {"edit_gdcs_readme.txt", "设置滚动参数"}},
        {1, 5, {"edit_gdcs_readme.txt", "设置滚动参数"}},
        {2, 2, {"edit_jztw_readme.txt", "编辑静止图文及台标"}},
        {3, 6, {"edit_zhkj_readme.txt", "编辑组合滚动快捷"}},
        {4, 1, {"edit_dx_readme.txt", "编辑滚动图文短信"}},
        {0, 0, {"gd_nzzk_readme.txt", mode(0)}},
        {0, 1, {"gd_nzzk_readme.txt", "滚动—小号字"}},
        {0, 2, {"jz_nzzk_readme.txt", "静止—大号字"}},
        {0, 3, {"jz_nzzk_readme.txt", mode(3)}},
        {0, 4, {"edit_jztw_readme.txt", "静止临时图文"}},
        {0, 5, {"edit_jztw_readme.txt", "静止开机图文"}},
        {0, 6, {"edit_jztw_readme.txt", "静止台标图文"}},
    };
    for (const auto& c : cases) {
        const HelpEntry help = helpForPanel(c.panel, c.sendMode);
        EXPECT_EQ(help.file, c.help.file) << c.panel << '/' << c.sendMode;
        EXPECT_EQ(help.topic, c.help.topic) << c.panel << '/' << c.sendMode;
    }
    EXPECT_EQ(addressBookHelp(), (HelpEntry{"edit_addr_readme.txt", "编辑设备地址"}));
    EXPECT_EQ(otherPanelHelp(), (HelpEntry{"other_readme.txt", "其他功能"}));
}

TEST(HelpTopics, NameEveryHelpFileOnce) {
    QStringList files;
    QStringList names;
    // The sorted comparison below catches a missing file, an extra one and one named twice.
    for (const HelpTopic& topic : helpTopics()) {
        files.append(topic.entry.file);
        names.append(topic.name);
    }
    files.sort();
    EXPECT_EQ(files, QStringList({"edit_addr_readme.txt", "edit_dx_readme.txt", "edit_gdcs_readme.txt",
                                  "edit_jztw_readme.txt", "edit_zhkj_readme.txt", "gd_nzzk_readme.txt",
                                  "jz_nzzk_readme.txt", "other_readme.txt"}));
    // After duplicates are dropped, eight names remain, so the eight topics all have different
    // names.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 8);
}

// Every file beside the programs: there, code page 936 without a character lost, CR LF only, more than a
// few lines, and naming what its panel is about.
TEST(HelpFiles, ShipInCodePage936WithCrLfAndRealContent) {
    const struct {
        const char* file;
        const char* mentions;
    } cases[] = {
        {"gd_nzzk_readme.txt", "追加发送"},         {"jz_nzzk_readme.txt", "行距"},
        {"edit_jztw_readme.txt", "灰度调整"},       {"edit_gdcs_readme.txt", "循环间歇时间"},
        {"edit_zhkj_readme.txt", "保存为开机滚动"}, {"edit_dx_readme.txt", "保存位置"},
        {"edit_addr_readme.txt", "地址码"},         {"other_readme.txt", "修改设备地址"},
    };
    const QDir folder(shippedHelpFolder());
    // Exactly eight .txt files may ship, so a stray or renamed file fails here before the per-file
    // checks.
    ASSERT_EQ(folder.entryList({QStringLiteral("*.txt")}, QDir::Files).size(), 8)
        << folder.path().toStdString();
    for (const auto& c : cases) {
        const std::string name = c.file;
        QFile file(folder.filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();

        // The GBK decoder reads the code page 936 bytes. No decode error, no replacement character
        // and an exact re-encoding together show that no character was lost.
        QStringDecoder gbk("GBK");
        ASSERT_TRUE(gbk.isValid());
        const QString text = gbk.decode(bytes);
        EXPECT_FALSE(gbk.hasError()) << name;
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << name;
        EXPECT_EQ(toCodePage936(text), bytes) << name << ": does not go back to the same bytes";
        // A UTF-8 byte order mark at the start is refused.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << name;

        // Equal LF and CR LF counts mean every LF follows a CR. The next check, equal CR and CR LF
        // counts, means every CR precedes an LF, so the file uses only CR LF.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << name << ": a line end without CR";
        EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n")) << name << ": a CR without LF";
        EXPECT_GE(bytes.count("\r\n"), 30) << name;
        EXPECT_GE(text.size(), 600) << name;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.mentions))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("请检查"))) << name << ": no troubleshooting section";
        // The shipped file read through helpFileText must equal its decoded text with only the
        // single final CR LF removed, the same rule as the first test.
        EXPECT_EQ(helpFileText(file.fileName()), QString(text).replace(QRegularExpression("\r\n$"), ""))
            << name;
    }
}

} // namespace
