// The window program as a whole: what it answers without a display, and a screenshot run that a
// message box at start-up cannot hold up.
#include "support/programs.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

} // namespace

TEST(Desk, HelpAndVersionNeedNoDisplay) {
    ASSERT_TRUE(QFileInfo::exists(programPath(QStringLiteral("captiondesk"))));
    // A platform that cannot start here: the application object would end the run.
    const QStringList noDisplay{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};

    ProgramRun run = runProgram(QStringLiteral("captiondesk"), {"--version"}, {}, noDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^captiondesk \\d+\\.\\d+\\n$"))
                    .match(QString::fromUtf8(run.out))
                    .hasMatch())
        << run.out.toStdString();

    run = runProgram(QStringLiteral("captiondesk"), {"--help"}, {}, noDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("usage: captiondesk")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("--screenshot FILE")) << run.out.toStdString();
}

TEST(Desk, ScreenshotPicturesTheStartUpBoxAndEnds) {
    ASSERT_TRUE(QFileInfo::exists(programPath(QStringLiteral("captiondesk"))));
    ensureCoreApplication();
    QTemporaryDir home;
    const QString png = home.filePath(QStringLiteral("shot.png"));
    // The stored port COM1 leads to a pseudo-terminal that does not exist: "该串口不存在！" at start.
    QProcess desk;
    desk.setProcessEnvironment(programEnvironment(
        {QStringLiteral("CAPTIONDESK_COM1=") + home.filePath(QStringLiteral("no-such-pty")),
         QStringLiteral("QT_QPA_PLATFORM=offscreen")}));
    desk.start(programPath(QStringLiteral("captiondesk")), {"--home", home.path(), "--screenshot", png});
    const bool ended = desk.waitForFinished(15000);
    if (!ended) {
        desk.kill();
        desk.waitForFinished(3000);
    }
    ASSERT_TRUE(ended) << "captiondesk waits on its message box";
    const QString out = QString::fromUtf8(desk.readAllStandardOutput());
    EXPECT_EQ(desk.exitCode(), 0) << out.toStdString() << desk.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("with the box: 该串口不存在！"))) << out.toStdString();
    const QImage shot(png);
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);
}
