// Ctrl-C and SIGTERM during a captionctl picture download, with the device side a pseudo-terminal
// the test holds itself. The terminal takes about 18 KB before its writer has to wait, and the
// test reads nothing until it has interrupted: the program is then surely in the middle of the
// picture's frame (16 header bytes and 33152 bytes of rows), whichever way it got there.
#include "support/programs.h"
#include "support/testpty.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

constexpr int kWidth = 896;
constexpr int kHeight = 296;
constexpr qsizetype kFrameBytes = 16 + kWidth * kHeight / 8;

struct Interrupted {
    int exitCode = -1;
    QString err;
    QByteArray received;
};

bool waitForText(QProcess& ctl, QString& err, const QString& text) {
    const QDeadlineTimer deadline(30000);
    while (!err.contains(text) && !deadline.hasExpired()) {
        ctl.waitForReadyRead(100);
        err += QString::fromUtf8(ctl.readAllStandardError());
    }
    return err.contains(text);
}

// Starts the download, sends the signals (the next once the program has told the first), then
// reads the terminal until the program has ended and the line is quiet.
Interrupted interruptDownload(const QList<int>& stops) {
    ensureCoreApplication();
    Interrupted result;
    TestPty pty;
    QTemporaryDir home;
    if (!pty.valid() || !home.isValid())
        return result;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    const QString file = QDir(home.path()).filePath("stripes.png");
    picture.save(file, "PNG");

    QStringList environment;
    for (int n = 1; n <= 12; ++n)
        environment.append(QStringLiteral("CAPTIONDESK_COM%1=%2").arg(n).arg(pty.slave()));
    QProcess ctl;
    ctl.setProcessEnvironment(programEnvironment(environment));
    ctl.start(programPath(QStringLiteral("captionctl")), {"--home", home.path(), "--port", "COM1", "--speed",
                                                          "9600", "picture", "--kind", "temp", file});
    if (!ctl.waitForStarted(5000))
        return result;
    // The frame has begun once its first bytes arrive.
    if (pty.readable(30000)) {
        for (qsizetype i = 0; i < stops.size(); ++i) {
            ::kill(static_cast<pid_t>(ctl.processId()), stops.at(i));
            if (i + 1 < stops.size() && !waitForText(ctl, result.err, QStringLiteral("正在完成当前帧")))
                break;
        }
    }
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && (ctl.state() != QProcess::NotRunning || pty.readable(200))) {
        pty.readInto(result.received, 50);
        ctl.waitForFinished(10);
    }
    result.err += QString::fromUtf8(ctl.readAllStandardError());
    if (ctl.state() == QProcess::NotRunning && ctl.exitStatus() == QProcess::NormalExit)
        result.exitCode = ctl.exitCode();
    else
        ctl.kill();
    return result;
}

} // namespace

TEST(CtlInterrupt, AFirstSignalFinishesTheFrameASecondCutsItOff) {
    const QRegularExpression finishing(
        QStringLiteral(
            "^正在完成当前帧，剩余约\\d+秒；再按一次 Ctrl-C 立即中止（设备会把后面的命令当作本帧数据）$"),
        QRegularExpression::MultilineOption);
    const QString aborted = QStringLiteral("已立即中止（设备会把后面的命令当作本帧数据）");
    struct Case {
        const char* name;
        QList<int> stops;
        bool wholeFrame;
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, true},
        {"SIGTERM", {SIGTERM}, true},
        {"Ctrl-C twice", {SIGINT, SIGINT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Interrupted run = interruptDownload(c.stops);
        const std::string shown = run.err.toStdString();
        EXPECT_EQ(run.exitCode, 130) << shown;
        EXPECT_FALSE(run.err.contains(QStringLiteral("操作完成"))) << shown;
        EXPECT_EQ(run.err.count(finishing), 1) << shown;
        // Header, broadcast, StaticImage, W/8 = 112, H = 296.
        EXPECT_TRUE(run.received.startsWith(QByteArray::fromHex("5A5BFF88700128"))) << run.received.size();
        if (c.wholeFrame) {
            // The whole frame and nothing after it.
            EXPECT_EQ(run.received.size(), kFrameBytes);
            EXPECT_FALSE(run.err.contains(aborted)) << shown;
        } else {
            EXPECT_LT(run.received.size(), kFrameBytes);
            EXPECT_EQ(run.err.trimmed().split(u'\n').last(), aborted) << shown;
        }
    }
}
