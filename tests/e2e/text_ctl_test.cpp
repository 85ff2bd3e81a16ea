// captionctl scroll, static-text and boot-scroll against the virtual line: the frames on the wire
// (--hex on the in-process line) and what the boxes of captionsim hold afterwards.
#include "support/programs.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace cdesk::test;

// Runs on "sim:" take the virtual clock; runs on captionsim's pty keep real time.
ProgramRun runCtl(const QString& home, const QStringList& arguments, const QByteArray& input = {}) {
    return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home} + arguments, input,
                      {kVirtualClockOnSim});
}

} // namespace

TEST(TextCtl, ScrollStaticAndBootTextReachTheBoxes) {
    ASSERT_TRUE(QFileInfo::exists(programPath(QStringLiteral("captionsim"))));
    QTemporaryDir home;
    const QString state = home.filePath(QStringLiteral("state.json"));
    SimulatorProcess line({"--pty", "--state", state});
    ASSERT_TRUE(line.where.startsWith(QStringLiteral("/dev/pts/"))) << line.where.toStdString();

    ProgramRun run = runCtl(home.path(), {"--port", line.where, "scroll", "--small", "Hi 你好"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonObject channel = firstChannel(state);
    EXPECT_EQ(channel.value("scroll").toObject().value("text").toString(), QStringLiteral("Ｈｉ　你好"));
    EXPECT_EQ(channel.value("scroll").toObject().value("font").toInt(), 1);

    run = runCtl(home.path(), {"--port", line.where, "static-text", "--spacing", "2", "--position", "200",
                               "--brightness", "6", "AB\nC"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    channel = firstChannel(state);
    const QJsonObject shown = channel.value("static").toObject();
    EXPECT_EQ(shown.value("kind").toString(), QStringLiteral("text"));
    const QJsonObject text = shown.value("text").toObject();
    EXPECT_EQ(text.value("text").toString(), QStringLiteral("ＡＢ\nＣ"));
    EXPECT_EQ(text.value("font").toInt(), 0);
    EXPECT_EQ(text.value("lineSpacing").toInt(), 2);
    EXPECT_EQ(text.value("hOffset").toInt(), 3);
    EXPECT_EQ(text.value("vPosition").toInt(), 200);
    EXPECT_EQ(text.value("look").toInt(), 0x4D); // ⒍深黄黑背景, whatever the background

    run = runCtl(home.path(), {"--port", line.where, "boot-scroll", "--small", "--slot", "3", "开机"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    channel = firstChannel(state);
    EXPECT_EQ(channel.value("boot").toObject().value("scrollText").toString(), QStringLiteral("开机"));
    EXPECT_EQ(channel.value("boot").toObject().value("scrollFont").toInt(), 1);
    QFile record(home.filePath(QStringLiteral("savefiles/ZhKj16.TXT")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().contains("[03]:\r\n[04]:"));
}

TEST(TextCtl, StdinLinesBecomeCrLfAndRefusalsExitOne) {
    QTemporaryDir home;
    // "A" LF "B" from stdin: the LF becomes CR LF, two A1 bytes; the shell's final LF is dropped.
    ProgramRun run = runCtl(home.path(), {"--port", "sim:", "--hex", "scroll", "--append", "-"}, "A\nB\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("5A 5B FF 22 00 01")) << run.err.toStdString(); // append
    EXPECT_TRUE(run.err.contains("00 00 06")) << run.err.toStdString();          // large, 6 bytes
    EXPECT_TRUE(run.err.contains("A3 C1 A1 A1 A3 C2")) << run.err.toStdString();

    struct Refusal {
        QStringList arguments;
        int exitCode;
        QString message;
    };
    const QList<Refusal> refusals{
        {{"scroll", " "}, 1, QStringLiteral("输入信息不能为空")},
        {{"scroll", QString(2001, QChar(0x4E2D))}, 1, QStringLiteral("超出范围，最多能发送2000个字符")},
        {{"scroll", "--auto-close", "60001", "Hi"}, 1, QStringLiteral("定时时间不能大于60000秒(16.6小时)")},
        {{"static-text", "--position", "591", "Hi"},
         1,
         QStringLiteral("Pal制式时，垂直位置的取值范围最大值为590")},
        {{"static-text", "--spacing", "17", "Hi"}, 2, QStringLiteral("--spacing")},
        {{"boot-scroll", QString(2001, QChar(0x4E2D))}, 1, QStringLiteral("输入的信息太长了")},
        {{"boot-scroll", "--slot", "17", "Hi"}, 2, QStringLiteral("--slot")},
        {{"scroll", "one", "two"}, 2, QStringLiteral("多余的参数")},
    };
    for (const Refusal& refusal : refusals) {
        run = runCtl(home.path(), QStringList{"--port", "sim:", "--hex"} + refusal.arguments);
        EXPECT_EQ(run.exitCode, refusal.exitCode) << refusal.arguments.join(' ').left(40).toStdString();
        EXPECT_TRUE(run.err.contains(refusal.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("→"))) << "sent: " << run.err.toStdString();
    }
}

TEST(TextCtl, ScanLineWarningThenTheStaticTextIsSent) {
    QTemporaryDir home;
    // Ten lines of one character with spacing 1: 10 × 48 + 9 = 489 scan lines.
    const QString tenLines = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n0");
    const ProgramRun run =
        runCtl(home.path(), {"--port", "sim:", "--hex", "static-text", "--spacing", "1", tenLines});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("扫描线大于480"))) << run.err.toStdString();
    // header, broadcast, ShowStaticText, no queue, large, spacing 1, offset 3, position 150,
    // look 0x10, n = 29 (ten codes of 2 bytes and nine FF)
    EXPECT_TRUE(run.err.contains("5A 5B FF 23 00 00 01 03 00 96 10 00 1D 00 00 00")) << run.err.toStdString();
}

TEST(TextCtl, StaticTextSpacingDefaultsToFive) {
    QTemporaryDir home;
    const ProgramRun run = runCtl(home.path(), {"--port", "sim:", "--hex", "static-text", "AB\nC"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // header, broadcast, ShowStaticText, no queue, large, spacing 5, offset 3, position 150,
    // look 0x10, n = 7
    EXPECT_TRUE(run.err.contains("5A 5B FF 23 00 00 05 03 00 96 10 00 07 00 00 00")) << run.err.toStdString();
}

TEST(TextCtl, LoneCarriageReturnsBecomeCrLf) {
    QTemporaryDir home;
    struct Case {
        QString text;     // the TEXT argument, or "-" for input
        QByteArray input; // stdin
        const char* codes;
        const char* count; // the byte count of the codes
    };
    // Each line end is the two A1 codes of CR LF; a lone CR once went out as a single A1 byte,
    // which shifted every code after it.
    const QList<Case> cases{
        {QStringLiteral("A\rB"), {}, "A3 C1 A1 A1 A3 C2", "00 00 06"},
        {QStringLiteral("A\r\rB"), {}, "A3 C1 A1 A1 A1 A1 A3 C2", "00 00 08"},
        {QStringLiteral("A\r\nB\rC"), {}, "A3 C1 A1 A1 A3 C2 A1 A1 A3 C3", "00 00 0A"},
        {QStringLiteral("-"), "A\rB\n", "A3 C1 A1 A1 A3 C2", "00 00 06"},
        {QStringLiteral("-"), "A\rB\r", "A3 C1 A1 A1 A3 C2", "00 00 06"},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            runCtl(home.path(), {"--port", "sim:", "--hex", "scroll", "--append", c.text}, c.input);
        const std::string what = (c.text + QString::fromLatin1(c.input)).toStdString();
        ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.err.toStdString();
        const QList<QByteArray> writes = run.hexWrites();
        EXPECT_TRUE(writes.contains(QByteArray::fromHex(c.count))) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(writes.contains(QByteArray::fromHex(c.codes))) << what << "\n" << run.err.toStdString();
    }
}

// A TCP bridge on 127.0.0.1 that takes the first connection, the message, and is gone before the
// second, the auto-close frame's.
TEST(TextCtl, AnAutoCloseFrameThatCannotBeSentFailsTheRun) {
    ensureCoreApplication();
    struct Outcome {
        int exitCode = -1;
        QByteArray received;
        QString err;
    };
    auto runAgainstOneShotBridge = [](const QStringList& command) {
        Outcome outcome;
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return outcome;
        QTemporaryDir home;
        QProcess ctl;
        ctl.setProcessEnvironment(programEnvironment());
        ctl.start(programPath(QStringLiteral("captionctl")),
                  QStringList{"--home", home.path(), "--port",
                              QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port))} +
                      command);
        pollfd waiting{listener, POLLIN, 0};
        const int connection =
            ::poll(&waiting, 1, 10000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(listener);
        if (!ctl.waitForFinished(15000))
            ctl.kill();
        outcome.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
        outcome.err = QString::fromUtf8(ctl.readAllStandardError());
        char buffer[256];
        for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
            outcome.received.append(buffer, n);
        if (connection >= 0)
            ::close(connection);
        return outcome;
    };
    const QByteArray scrollFrame = QByteArray::fromHex("5A5BFF220000");

    // The bridge carries a message without auto-close.
    Outcome outcome = runAgainstOneShotBridge({"scroll", "Hi"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.received.startsWith(scrollFrame)) << outcome.received.toHex(' ').toStdString();

    // The message goes out; the auto-close frame asked for cannot.
    outcome = runAgainstOneShotBridge({"scroll", "--auto-close", "5", "Hi"});
    EXPECT_TRUE(outcome.received.startsWith(scrollFrame)) << outcome.received.toHex(' ').toStdString();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
}
