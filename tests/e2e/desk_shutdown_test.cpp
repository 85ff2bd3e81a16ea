// The window program ended by a signal: it closes its window the operator's way, so what the
// window keeps at exit is stored, also while startup or a message box is still under way.
#include "support/programs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using namespace cdesk::test;

struct DeskShutdown : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(programPath(QStringLiteral("captiondesk"))));
        ensureCoreApplication();
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override {
        if (desk.state() != QProcess::NotRunning) {
            desk.kill();
            desk.waitForFinished(3000);
        }
    }
    QString saveFile(const QString& name) const { return home.filePath(QStringLiteral("savefiles/") + name); }
    void start(const QString& com1) {
        desk.setProcessEnvironment(programEnvironment(
            {QStringLiteral("CAPTIONDESK_COM1=") + com1, QStringLiteral("QT_QPA_PLATFORM=offscreen")}));
        desk.start(programPath(QStringLiteral("captiondesk")), {"--home", home.path()});
        ASSERT_TRUE(desk.waitForStarted(5000));
    }
    // Waits (a separate program: real time, bounded) until the saved file holds bytes.
    bool waitForFile(const QString& name, const QByteArray& bytes) {
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && desk.state() == QProcess::Running) {
            if (fileBytes(saveFile(name)) == bytes)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void endWith(int signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(desk.processId()), signal), 0);
        const bool ended = desk.waitForFinished(15000);
        ASSERT_TRUE(ended) << "captiondesk did not end on signal " << signal;
        EXPECT_EQ(desk.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
    }

    QTemporaryDir home;
    QProcess desk;
};

} // namespace

TEST_F(DeskShutdown, TerminationSignalsStoreTheSendMode) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // A stored mode that names none: the window starts in mode 0 and stores that at exit.
        ASSERT_TRUE(QDir().mkpath(saveFile(QString())));
        QFile mode(saveFile(QStringLiteral("end_fs_mode.txt")));
        ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
        mode.write("9");
        mode.close();
        QFile::remove(saveFile(QStringLiteral("COM.TXT")));

        start(QStringLiteral("sim:"));
        // The port is stored during startup: a signal from here on may come before its end.
        ASSERT_TRUE(waitForFile(QStringLiteral("COM.TXT"), "1")) << "signal " << signal;
        endWith(signal);
        EXPECT_EQ(fileBytes(saveFile(QStringLiteral("end_fs_mode.txt"))), QByteArray("0"))
            << "signal " << signal;
    }
}

TEST_F(DeskShutdown, ATerminationSignalEndsAWaitingMessageBox) {
    // COM1 leads nowhere: "该串口不存在！" waits for the operator at the end of startup, after the
    // port list has gone back to "关闭".
    start(home.filePath(QStringLiteral("no-such-pty")));
    ASSERT_TRUE(waitForFile(QStringLiteral("COM.TXT"), "0"));
    endWith(SIGTERM);
    EXPECT_EQ(fileBytes(saveFile(QStringLiteral("end_fs_mode.txt"))), QByteArray("0"));
}

TEST_F(DeskShutdown, ASignalDuringStartupClosesItsBoxAndStoresAtItsEnd) {
    // Send mode 6 warns with a box while startup still runs; the picture text read at startup
    // makes the picture panel's parameters part of what the window stores at exit.
    ASSERT_TRUE(QDir().mkpath(saveFile(QString())));
    for (const auto& [name, bytes] : {std::pair{"end_fs_mode.txt", "6"}, {"pic_char.txt", "Logo"}}) {
        QFile file(saveFile(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    start(QStringLiteral("sim:"));
    ASSERT_TRUE(waitForFile(QStringLiteral("COM.TXT"), "1"));
    endWith(SIGTERM);
    EXPECT_EQ(fileBytes(saveFile(QStringLiteral("jz_pic_cs.txt"))).count("\r\n"), 10);
    EXPECT_EQ(fileBytes(saveFile(QStringLiteral("end_fs_mode.txt"))), QByteArray("6"));
}

TEST_F(DeskShutdown, StartupTimeRunPrintsMillisecondsAndStoresNothingAtExit) {
    const ProgramRun run =
        runProgram(QStringLiteral("captiondesk"), {"--home", home.path(), "--startup-time"}, {},
                   {QStringLiteral("CAPTIONDESK_COM1=sim:"), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\n$")).match(QString::fromUtf8(run.out)).hasMatch())
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("peak memory: "))) << run.err.toStdString();
    // Startup wrote its defaults; the exit stored nothing.
    EXPECT_EQ(fileBytes(saveFile(QStringLiteral("COM.TXT"))), QByteArray("1"));
    EXPECT_FALSE(QFileInfo::exists(saveFile(QStringLiteral("end_fs_mode.txt"))));
}
