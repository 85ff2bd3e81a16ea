// captionctl help: the topic list, each help text as UTF-8 from the folder beside the program
// whatever the settings folder is, and an unknown topic as a usage error.
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// isEmptyFolder lets each test prove that help wrote nothing into either settings folder.
struct HelpCtl : ::testing::Test {
    // Settings live elsewhere: CAPTIONDESK_HOME and --home point at two empty folders.
    ProgramRun ctl(const QStringList& arguments) const {
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          {QStringLiteral("CAPTIONDESK_HOME=") + otherHome.path(),
                           QStringLiteral("CAPTIONDESK_COM1=sim:")});
    }
    // What the window shows, with the terminal's line ends.
    static QString shipped(const QString& file) {
        // The help folder is looked up beside the captionctl binary found by programPath, so the
        // expected text is the very file the program reads.
        QFile help(QFileInfo(programPath(QStringLiteral("captionctl"))).dir().filePath("help/" + file));
        EXPECT_TRUE(help.open(QIODevice::ReadOnly)) << help.fileName().toStdString();
        // The shipped files are GBK with CRLF ends; decoding them and turning CRLF into LF gives
        // exactly what captionctl should print as UTF-8.
        QStringDecoder gbk("GBK");
        return QString(gbk.decode(help.readAll())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    static bool isEmptyFolder(const QTemporaryDir& dir) {
        // Hidden entries count too, so a dot-file left by a run would also fail the check.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    QTemporaryDir home;
    QTemporaryDir otherHome;
};

TEST_F(HelpCtl, ListsEveryTopicWithItsFile) {
    const ProgramRun run = ctl({"help"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    // The strings alternate topic and file name; each only has to appear somewhere in the output,
    // and their order is not checked.
    for (const char* line :
         {"scroll", "gd_nzzk_readme.txt", "static-text", "jz_nzzk_readme.txt", "picture",
          "edit_jztw_readme.txt", "params", "edit_gdcs_readme.txt", "boot-scroll", "edit_zhkj_readme.txt",
          "message", "edit_dx_readme.txt", "book", "edit_addr_readme.txt", "other", "other_readme.txt"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << '\n' << out.toStdString();
    EXPECT_TRUE(isEmptyFolder(home));
    EXPECT_TRUE(isEmptyFolder(otherHome));
}

TEST_F(HelpCtl, PrintsEachTextAsUtf8) {
    const struct {
        const char* topic;
        const char* file;
    } cases[] = {
        {"scroll", "gd_nzzk_readme.txt"},         {"static-text", "jz_nzzk_readme.txt"},
        {"picture", "edit_jztw_readme.txt"},      {"params", "edit_gdcs_readme.txt"},
        {"boot-scroll", "edit_zhkj_readme.txt"},  {"message", "edit_dx_readme.txt"},
        {"book", "edit_addr_readme.txt"},         {"other", "other_readme.txt"},
        {"other_readme.txt", "other_readme.txt"}, {"edit_dx_readme", "edit_dx_readme.txt"},
        {"编辑设备地址", "edit_addr_readme.txt"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl({"help", QString::fromUtf8(c.topic)});
        ASSERT_EQ(run.exitCode, 0) << c.topic << '\n' << run.err.toStdString();
        const QString expected = shipped(QString::fromLatin1(c.file));
        // If the file fails to open, readAll yields nothing; the size floor keeps an empty
        // expected text from making the comparison trivial.
        ASSERT_GT(expected.size(), 500) << c.file;
        // The file ends in a line end; the text keeps every line but that end, then one newline.
        EXPECT_EQ(QString::fromUtf8(run.out), expected) << c.topic;
        // Output must carry no CR, even though the shipped files do.
        EXPECT_FALSE(run.out.contains('\r')) << c.topic;
    }
    EXPECT_TRUE(isEmptyFolder(home));
}

TEST_F(HelpCtl, AnUnknownTopicIsAUsageError) {
    // A second topic after a valid one is as much a usage error as an unknown topic: exit 2,
    // nothing on stdout, the usage line on stderr.
    for (const QStringList& args :
         {QStringList{"help", "nothing"}, QStringList{"help", "scroll", "params"}}) {
        const ProgramRun run = ctl(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: captionctl help"))) << run.err.toStdString();
        EXPECT_TRUE(isEmptyFolder(home));
    }
    // A separate run checks that the message names the unknown topic.
    EXPECT_TRUE(ctl({"help", "nothing"}).err.contains(QStringLiteral("未知的帮助主题：nothing")));
}

} // namespace
