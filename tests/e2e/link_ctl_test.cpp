// captionctl port, mode and speed: the exit code when the choice can't be stored, and files that
// a run does not change are not written again; a long send's progress on a terminal.
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace cdesk::test;

struct LinkCtl : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home->path()} + arguments, {},
                          environment);
    }
    QString saveFile(const QString& name) const {
        return home->filePath(QStringLiteral("savefiles/") + name);
    }
    static ino_t inodeOf(const QString& path) {
        struct stat info {};
        return ::stat(qPrintable(path), &info) == 0 ? info.st_ino : 0;
    }

    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
};

} // namespace

TEST_F(LinkCtl, AChoiceThatCannotBeStoredExitsOne) {
    const struct {
        const char* file;
        QStringList args;
        const char* stored;
    } cases[] = {
        {"COM.TXT", {"port", "COM2"}, "2"},
        {"Gb_Dl_Dz.TXT", {"mode", "queue"}, "2"},
        {"BTL.TXT", {"speed", "9600"}, "3"},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        home = std::make_unique<QTemporaryDir>();
        ProgramRun run = ctl(c.args);
        ASSERT_EQ(run.exitCode, 0) << what << '\n' << run.err.toStdString();
        EXPECT_EQ(fileBytes(saveFile(c.file)), QByteArray(c.stored)) << what;

        // A folder in the file's place makes its write fail.
        home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(QDir().mkpath(saveFile(c.file) + QStringLiteral("/inner")));
        run = ctl(c.args);
        EXPECT_EQ(run.exitCode, 1) << what << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("无法保存文件"))) << what << '\n'
                                                                      << run.err.toStdString();
    }
}

TEST_F(LinkCtl, ARunThatChangesNothingWritesNothing) {
    ASSERT_EQ(ctl({"book", "list"}).exitCode, 0); // a fresh folder gets its defaults once
    const QStringList files{"COM.TXT", "BTL.TXT"};
    QList<ino_t> before;
    for (const QString& name : files) {
        before.append(inodeOf(saveFile(name)));
        ASSERT_NE(before.last(), ino_t{0}) << name.toStdString();
    }
    for (const QStringList& args :
         {QStringList{"book", "list"}, QStringList{"target"}, QStringList{"port", "COM1"}}) {
        const ProgramRun run = ctl(args);
        ASSERT_EQ(run.exitCode, 0) << args.join(' ').toStdString() << '\n' << run.err.toStdString();
        // A rewrite renames a new file over the old name, which gives it a new inode.
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(inodeOf(saveFile(files[i])), before[i])
                << args.join(' ').toStdString() << ' ' << files[i].toStdString();
    }
}

TEST_F(LinkCtl, ALongSendShowsItsProgressOnATerminalOnly) {
    // 1000 characters are 2000 code bytes: about two seconds of line time at 9600 baud.
    const QStringList args{"--home",  home->path(), "--port", "sim:wiretime=1;speed=9600",
                           "--speed", "9600",       "scroll", QString(1000, u'字')};
    const ProgramRun onTerminal =
        runWithStderrOnTerminal(QStringLiteral("captionctl"), args, {kVirtualClockOnSim});
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.err.toStdString();
    const QString& text = onTerminal.err;
    const std::string shown = text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r正在发送 … 1%"))) << shown;
    EXPECT_TRUE(text.contains(QStringLiteral("\r正在发送 … 50%"))) << shown;
    EXPECT_TRUE(text.contains(QStringLiteral("操作完成"))) << shown;

    // The same run into a pipe prints no progress.
    home = std::make_unique<QTemporaryDir>();
    QStringList again = args;
    again[1] = home->path();
    const ProgramRun piped = runProgram(QStringLiteral("captionctl"), again, {}, {kVirtualClockOnSim});
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(u'%')) << piped.err.toStdString();
    EXPECT_TRUE(piped.err.contains(QStringLiteral("操作完成"))) << piped.err.toStdString();
}
