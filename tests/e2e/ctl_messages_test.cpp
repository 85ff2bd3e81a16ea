// captionctl's messages before a command runs: ports in no form they take, global usage errors in
// one line with the way to the command list, the forms of --to, and Qt's remarks about the session
// kept off stderr of every program.
#include "support/programs.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// The hint every global usage error must give as its second and last line on stderr.
const QString kHint = QStringLiteral("captionctl --help 列出全部命令");

// Hidden entries are included, so a dotfile left in home counts as a change.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Every row must exit 2 with exactly two stderr lines (what is wrong, then kHint), with nothing on
// stdout and nothing created in home.
TEST(CtlMessages, GlobalUsageErrorsSayWhatIsWrongInOneLine) {
    const struct {
        QStringList args;
        const char* line; // the one line before the hint
    } cases[] = {
        {{"nosuch"}, "未知的命令：nosuch"},
        {{"--bogus", "scroll", "Hi"}, "未知的选项：--bogus"},
        {{"--to", "", "target"}, "--to 需要一个值"},
        {{"--to", "3,,7", "target"}, "--to 的地址队列有空项：3,,7"},
        {{"--to", "3,7,", "target"}, "--to 的地址队列有空项：3,7,"},
        {{"--to", "256", "target"}, "--to 应为 0..255 的整数：256"},
        {{"--to", "1,255", "target"}, "--to 的每个地址 应为 0..254 的整数：255"},
        {{"--speed", "1000", "target"}, "--speed 应为 1200|2400|4800|9600|19200|38400|57600|115200：1000"},
        {{"--port", "tcp://127.0.0.1:99999", "scroll", "Hi"},
         "--port tcp://127.0.0.1:99999：端口号应为 1..65535 的整数：99999"},
        {{"--port", "tcp://127.0.0.1", "scroll", "Hi"},
         "--port tcp://127.0.0.1：缺少端口号（tcp://主机:端口）"},
        {{"--port", "tcp://:5000", "scroll", "Hi"}, "--port tcp://:5000：缺少主机名（tcp://主机:端口）"},
        {{"--port", "rfc2217://127.0.0.1", "scroll", "Hi"},
         "--port rfc2217://127.0.0.1：缺少端口号（rfc2217://主机:端口）"},
        {{"--port", "rfc2217://:5000", "scroll", "Hi"},
         "--port rfc2217://:5000：缺少主机名（rfc2217://主机:端口）"},
        {{"--port", "rfc2217://127.0.0.1:0", "scroll", "Hi"},
         "--port rfc2217://127.0.0.1:0：端口号应为 1..65535 的整数：0"},
        {{"--port", "udp://127.0.0.1:5000", "scroll", "Hi"},
         "--port udp://127.0.0.1:5000：未知的端口类型 udp://"},
        {{"--port", "COM13", "scroll", "Hi"}, "--port COM13：端口列表只有 COM1..COM12"},
        {{"--port", "COM0", "scroll", "Hi"}, "--port COM0：端口列表只有 COM1..COM12"},
        {{"--port", "foo", "scroll", "Hi"}, "--port foo：不是端口名"},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + c.args, {},
                       {kVirtualClockOnSim});
        const std::string what = c.args.join(u' ').toStdString() + "\n" + run.err.toStdString();
        EXPECT_EQ(run.exitCode, 2) << what;
        // trimmed() removes the final newline, so it does not produce an empty third line.
        const QStringList lines = run.err.trimmed().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << what;
        // startsWith lets the line carry more after the expected text.
        EXPECT_TRUE(lines.at(0).startsWith(QString::fromUtf8(c.line))) << what;
        EXPECT_EQ(lines.at(1), kHint) << what;
        EXPECT_TRUE(run.out.isEmpty()) << what;
        // Even the run for an unknown command leaves the fresh home empty.
        EXPECT_EQ(folderEntries(home.path()), QStringList()) << what;
    }
}

// Each port form must get past the argument check; the exit code then depends only on opening it.
TEST(CtlMessages, PortsInEveryFormTheyTakePassTheCheck) {
    // Each is taken as a port; only opening tells whether it is there. A path that names nothing
    // gets the window's message for a missing port.
    QTemporaryDir home;
    // A path in the scratch folder that names nothing, for the missing-port case.
    const QString missing = home.filePath(QStringLiteral("no-such-tty"));
    const struct {
        QString port;
        int exitCode;
    } cases[] = {
        {QStringLiteral("sim:"), 0},
        {QStringLiteral("sim:devices=1"), 0},
        {QStringLiteral("com3"), 0},
        {QStringLiteral("COM12"), 0},
        {missing, 1},
    };
    for (const auto& c : cases) {
        // COM3 and COM12 are mapped to the in-process line, so lowercase com3 and COM12 open and
        // succeed.
        const ProgramRun run = runProgram(QStringLiteral("captionctl"),
                                          {"--home", home.path(), "--port", c.port, "display", "8"}, {},
                                          {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM3=sim:"),
                                           QStringLiteral("CAPTIONDESK_COM12=sim:")});
        const std::string what = c.port.toStdString() + "\n" + run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        // No case gets the usage hint: a missing port is a refusal (exit 1), not a usage error.
        EXPECT_FALSE(run.err.contains(kHint)) << what;
        if (c.exitCode == 1) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("该串口不存在！"))) << what;
        }
    }
}

TEST(CtlMessages, ToTakesEveryAddressUpToTheBroadcastByte) {
    QTemporaryDir home;
    const struct {
        const char* to;
        const char* printed; // address byte, count, queue
    } cases[] = {
        {"0", "00 00"}, {"254", "FE 00"}, {"255", "FF 00"}, {"3,7", "FF 02 03 07"}, {"all", "FF 00"},
    };
    for (const auto& c : cases) {
        // target only prints the addressing, so no port is given here.
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"), {"--home", home.path(), "--to", c.to, "target"});
        EXPECT_EQ(run.exitCode, 0) << c.to << "\n" << run.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), QString::fromUtf8(c.printed)) << c.to;
    }
    // 255 is one address of the address box: the frame goes to byte FF without a queue.
    const ProgramRun run =
        runProgram(QStringLiteral("captionctl"),
                   {"--home", home.path(), "--port", "sim:", "--hex", "--to", "255", "display", "8"}, {},
                   {kVirtualClockOnSim});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 5A 5B header, FF the address, 13 DisplayControl, 00, 08 the operation, 00 no queue.
    EXPECT_EQ(run.hexWrites(), QList<QByteArray>{QByteArray::fromHex("5A5BFF13000800")});
}

TEST(CtlMessages, NoProgramTellsOfAMissingRuntimeFolder) {
    ensureCoreApplication();
    // One home is shared by all the cases below; each program starts in it.
    QTemporaryDir home;
    QTemporaryDir state;
    const struct {
        const char* program;
        QStringList args;
    } cases[] = {
        {"captionctl", {"--home", home.path(), "--port", "sim:", "display", "8"}},
        {"captionctl",
         {"--home", home.path(), "--port", "sim:", "text-picture", "--kind", "temp", "--preview",
          home.filePath(QStringLiteral("p.png")), "A"}},
        {"captionsim", {"--pty", "--tcp", "0"}}, // refused after the application has started
        {"captiondesk", {"--home", home.path(), "--screenshot", home.filePath(QStringLiteral("shot.png"))}},
    };
    for (const auto& c : cases) {
        QProcess process;
        // QT_QPA_PLATFORM=offscreen lets captiondesk take its screenshot without a display.
        QProcessEnvironment environment =
            programEnvironment({kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:"),
                                QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        // Without XDG_RUNTIME_DIR, Qt's QStandardPaths warns on stderr if a program asks for the
        // runtime location; neither word may appear.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
        process.start(programPath(QString::fromLatin1(c.program)), c.args);
        // A program still running after 30 seconds fails the test here.
        ASSERT_TRUE(process.waitForFinished(30000)) << c.program;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << c.program << "\n"
                                                                      << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("QStandardPaths"))) << c.program << "\n"
                                                                     << err.toStdString();
    }
}
