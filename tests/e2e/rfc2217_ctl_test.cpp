// captionctl through a real network serial server: Debian's ser2net on a loopback port, with a
// captionsim pseudo-terminal as its serial device. With the COM-port option the program sets the
// server's line; raw TCP and a Telnet server without the option still carry the bytes.
#include "support/programs.h"
#include "support/ser2netprocess.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;
using Mode = Ser2netProcess::Mode;

// Boxes at `boxSpeed` on a captionsim pseudo-terminal behind a ser2net of the given mode, which
// opens its device at `serverSettings`. COM1 leads to the server; the other ports to the virtual
// line, so that nothing reaches a real device.
struct ServedLine {
    ServedLine(Mode mode, const QString& serverSettings, const QString& boxSpeed)
        : sim({QStringLiteral("--pty"), QStringLiteral("--link"), dir.filePath(QStringLiteral("line")),
               QStringLiteral("--speed"), boxSpeed, QStringLiteral("--state"), statePath()})
        , server(dir.filePath(QStringLiteral("line")), mode, serverSettings) {}

    QString statePath() const { return dir.filePath(QStringLiteral("state.json")); }
    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString notice() const {
        return QStringLiteral("串口服务器不支持远程设置波特率：127.0.0.1:") + QString::number(server.port());
    }
    ProgramRun ctl(const QStringList& arguments) const {
        QStringList environment{QStringLiteral("CAPTIONDESK_COM1=") + server.url()};
        for (int n = 2; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home()} + arguments, {},
                          environment);
    }
    int boxSpeed() const {
        return readJson(statePath()).value("boxes").toArray().at(0).toObject().value("baud").toInt(-1);
    }
    // Opens the port, sends a query and reads a two-part answer back.
    static bool readsBack(const ProgramRun& run) {
        return run.exitCode == 0 &&
               (run.err + QString::fromUtf8(run.out)).contains(QStringLiteral("以下是地址码为 0 的字幕信息"));
    }

    QTemporaryDir dir;
    SimulatorProcess sim;
    Ser2netProcess server;
};

TEST(Rfc2217Ctl, BytesArriveExactlyThroughEachKindOfServer) {
    const struct {
        const char* what;
        Mode mode;
        const char* serverSettings;
        bool notice;
    } cases[] = {
        // The server opens its line at 115200: only the speed the program sets reaches boxes at 9600.
        {"COM-port option", Mode::Rfc2217, "115200n81", false},
        {"raw TCP", Mode::Raw, "9600n81", false},
        {"Telnet without the option", Mode::Telnet, "9600n81", true},
    };
    // A black logo: every data byte of its frame is 0xFF.
    QTemporaryDir pictures;
    const QString logo = pictures.filePath(QStringLiteral("black.bmp"));
    QImage black(128, 32, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(logo, "BMP"));
    const QByteArray inked =
        QCryptographicHash::hash(QByteArray(512, '\xFF'), QCryptographicHash::Sha1).toHex();

    for (const auto& c : cases) {
        ServedLine line(c.mode, QString::fromLatin1(c.serverSettings), QStringLiteral("9600"));
        ASSERT_FALSE(line.sim.where.isEmpty()) << c.what;
        ASSERT_TRUE(line.server.start()) << c.what << '\n' << line.server.log().toStdString();

        const ProgramRun download = line.ctl({"--speed", "9600", "picture", "--kind", "logo", logo});
        ASSERT_EQ(download.exitCode, 0) << c.what << '\n' << shown(download);
        const auto logoOnBox = [&] { return firstChannel(line.statePath()).value("logo").toObject(); };
        EXPECT_TRUE(eventually([&] { return logoOnBox().value("sha1").toString().toLatin1() == inked; }))
            << c.what << ": " << QJsonDocument(logoOnBox()).toJson().toStdString();
        EXPECT_EQ(logoOnBox().value("bytes").toInt(), 512) << c.what;

        const ProgramRun status = line.ctl({"--speed", "9600", "status", "0"});
        EXPECT_TRUE(ServedLine::readsBack(status)) << c.what << '\n' << shown(status);
        // Told once in each run, and only where the server refuses the option.
        for (const ProgramRun* run : {&download, &status})
            EXPECT_EQ(run->err.count(line.notice()), c.notice ? 1 : 0) << c.what << '\n' << shown(*run);
    }
}

TEST(Rfc2217Ctl, EachSpeedChangeMovesTheServersLine) {
    ServedLine line(Mode::Rfc2217, QStringLiteral("115200n81"), QStringLiteral("9600"));
    ASSERT_FALSE(line.sim.where.isEmpty());
    ASSERT_TRUE(line.server.start()) << line.server.log().toStdString();
    // A fresh folder stores 115200: the first change goes out at that speed and misses the boxes,
    // but leaves 9600 stored.
    ASSERT_EQ(line.ctl({"speed", "9600"}).exitCode, 0);
    // The boxes hear each change at the speed of the one before; captionsim answers the read-back
    // only when the terminal's speed, which the server sets, is the boxes' new one.
    for (const int speed : {115200, 19200, 57600, 9600}) {
        const ProgramRun change = line.ctl({"speed", QString::number(speed)});
        ASSERT_EQ(change.exitCode, 0) << speed << '\n' << shown(change);
        EXPECT_TRUE(eventually([&] { return line.boxSpeed() == speed; })) << speed << ": " << line.boxSpeed();
        const ProgramRun status = line.ctl({"status", "0"});
        EXPECT_TRUE(ServedLine::readsBack(status)) << speed << '\n' << shown(status);
        EXPECT_FALSE(change.err.contains(QStringLiteral("串口服务器不支持"))) << shown(change);
    }
}

TEST(Rfc2217Ctl, AProbeFindsTheBoxesAtTheirSpeedThroughTheServer) {
    // The stored speed is 115200, the server opens at 38400, the boxes listen at 9600.
    ServedLine line(Mode::Rfc2217, QStringLiteral("38400n81"), QStringLiteral("9600"));
    ASSERT_FALSE(line.sim.where.isEmpty());
    ASSERT_TRUE(line.server.start()) << line.server.log().toStdString();
    // Given with --port this time, for this run only.
    const ProgramRun probe = line.ctl({"--port", line.server.url(), "--yes", "probe"});
    ASSERT_EQ(probe.exitCode, 0) << shown(probe);
    EXPECT_TRUE(QString::fromStdString(shown(probe))
                    .contains(QStringLiteral("第1路：成功读出! 版本号V054、波特率9600BPS、地址码0")))
        << shown(probe);
}

TEST(Rfc2217Ctl, AServerWithoutTheOptionIsToldOnceAndCarriesTheBytesAsRawTcp) {
    ServedLine line(Mode::Telnet, QStringLiteral("9600n81"), QStringLiteral("9600"));
    ASSERT_FALSE(line.sim.where.isEmpty());
    ASSERT_TRUE(line.server.start()) << line.server.log().toStdString();
    // The reset opens the port at each of the eight speeds: one message for the run.
    const ProgramRun reset = line.ctl({"--speed", "9600", "--yes", "factory-reset", "--speed", "19200"});
    ASSERT_EQ(reset.exitCode, 0) << shown(reset);
    EXPECT_EQ(reset.err.count(line.notice()), 1) << shown(reset);
    // Heard at 9600, the only speed that reaches the boxes through this server.
    EXPECT_TRUE(eventually([&] { return line.boxSpeed() == 19200; })) << line.boxSpeed();
}

} // namespace
