// captionctl font-start, font-library and service-read on the virtual line: the acknowledged
// blocks, the device's refusal of one block, the files refused before anything is sent, and the
// service read's hex text.
#include "support/programs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Library size the tool insists on, as the messages below show. It equals 51 blocks of 4096 bytes:
// 51 × 4096 = 208896.
constexpr int kLibrary = 208896;

// Every COM port gets the same line, so a fault setting such as "sim:fault=nak:7" applies
// whichever port the tool picks.
struct FontCtl : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments, const QString& line = QStringLiteral("sim:")) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=%2").arg(n).arg(line));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          environment);
    }
    // Writes a file of the given size under home and returns its path. Byte i is i/4096 + i,
    // truncated to a char, so the blocks differ. For example, byte 0 is 0 and byte 4096 is (1 +
    // 4096) & 0xFF = 1.
    QString library(int size, const QString& name = QStringLiteral("font.bin")) const {
        const QString path = home.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i / 4096 + i);
        file.write(bytes);
        return path;
    }

    QTemporaryDir home;
};

// The block headers among the writes.
QList<int> blocksSent(const ProgramRun& run) {
    // Picks out the 5-byte writes that start 5A 5B FF 91 and collects their fifth byte, read
    // unsigned, as the block number, in the order they were written.
    QList<int> blocks;
    for (const QByteArray& w : run.hexWrites())
        if (w.size() == 5 && w.startsWith(QByteArray::fromHex("5A5BFF91")))
            blocks.append(static_cast<quint8>(w[4]));
    return blocks;
}

} // namespace

TEST_F(FontCtl, FontLibrarySendsFiftyOneBlocks) {
    // The file is 100 bytes longer than a library. The longer file is still accepted here, while a
    // shorter one is refused.
    const ProgramRun run = ctl({"--hex", "font-library", library(kLibrary + 100)});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("下载完成"))) << shown(run);
    QList<int> expected;
    for (int b = 0; b < 51; ++b)
        expected.append(b);
    // Blocks 0 through 50, each sent once and in order.
    EXPECT_EQ(blocksSent(run), expected);
    qsizetype bytes = 0;
    for (const QByteArray& w : run.hexWrites())
        bytes += w.size();
    // Each block is a 5-byte header plus 4096 data bytes: 51 × 4101 = 209151. So the 100 extra
    // bytes are never sent, and nothing else is written.
    EXPECT_EQ(bytes, 51 * (5 + 4096));
    // stderr is no terminal here: no progress line.
    EXPECT_FALSE(run.err.contains(QStringLiteral("1/51"))) << shown(run);
}

TEST_F(FontCtl, ABlockTheDeviceRefusesStopsTheTransfer) {
    const ProgramRun run =
        ctl({"--hex", "font-library", library(kLibrary)}, QStringLiteral("sim:fault=nak:7"));
    EXPECT_EQ(run.exitCode, 1) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("返回错误2  7"))) << shown(run);
    // The transfer stops at the refused block: blocks 0 to 7 went out and nothing after.
    EXPECT_EQ(blocksSent(run), QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(FontCtl, ShortAndMissingFilesSendNothing) {
    // Each case must exit with 1 and print its message before a single byte is written. The cases
    // are a file one byte short, a file of only 4096 bytes, and a missing file, each tried with
    // both commands.
    const struct {
        const char* command;
        QString file;
        QString message;
    } cases[] = {
        {"font-library", library(kLibrary - 1, "short.bin"),
         QStringLiteral("字库文件不完整：应为208896字节，实为208895字节")},
        {"font-start", library(4096, "tiny.bin"),
         QStringLiteral("字库文件不完整：应为208896字节，实为4096字节")},
        {"font-library", home.filePath("none.bin"),
         QStringLiteral("找不到字库文件：") + home.filePath("none.bin")},
        {"font-start", home.filePath("none.bin"),
         QStringLiteral("找不到字库文件：") + home.filePath("none.bin")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl({"--hex", c.command, c.file});
        EXPECT_EQ(run.exitCode, 1) << c.command << shown(run);
        EXPECT_TRUE(run.err.contains(c.message)) << c.command << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty()) << c.command << shown(run);
    }
}

TEST_F(FontCtl, FontStartWaitsForTheDevice) {
    const QString file = library(kLibrary);
    const ProgramRun ok = ctl({"--hex", "font-start", file});
    ASSERT_EQ(ok.exitCode, 0) << shown(ok);
    // font-start writes exactly one frame and no library data.
    EXPECT_EQ(ok.hexWrites(), QList<QByteArray>({QByteArray::fromHex("5A5BFF9000")}));
    const QString ready = QStringLiteral("设备已准备好接收字库");
    EXPECT_TRUE(ok.err.contains(ready)) << shown(ok);
    // With the no-answer fault, the run fails with "返回错误1" and never claims the device is ready.
    const ProgramRun silent = ctl({"font-start", file}, QStringLiteral("sim:fault=no-answer"));
    EXPECT_EQ(silent.exitCode, 1) << shown(silent);
    EXPECT_TRUE(silent.err.contains(QStringLiteral("返回错误1"))) << shown(silent);
    EXPECT_FALSE(silent.err.contains(ready)) << shown(silent);
}

TEST_F(FontCtl, ServiceReadPrintsTheReply) {
    // For each selector, a line setting and the exit code and stdout pattern expected. Selector
    // 2's pattern is 4096 bytes as 8192 zero hex digits, and a short reply prints "Err" with exit
    // code 1.
    const struct {
        const char* selector;
        QString line;
        int exitCode;
        QString printed; // a regular expression for stdout
    } cases[] = {
        {"4", QStringLiteral("sim:"), 0, QStringLiteral("^36\n$")},
        {"1", QStringLiteral("sim:"), 0, QStringLiteral("^36[0-9A-F]{10}\n$")},
        {"2", QStringLiteral("sim:"), 0, QStringLiteral("^(00){4096}\n$")},
        {"0", QStringLiteral("sim:fault=short"), 1, QStringLiteral("^Err\n$")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl({"service-read", c.selector}, c.line);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.selector << shown(run);
        EXPECT_TRUE(QRegularExpression(c.printed).match(QString::fromLatin1(run.out)).hasMatch())
            << c.selector << shown(run);
    }
    // Selectors out of range or not numbers are usage errors, refused before anything is written.
    for (const char* bad : {"5", "-1", "x"}) {
        const ProgramRun run = ctl({"--hex", "service-read", bad});
        EXPECT_EQ(run.exitCode, 2) << bad << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty()) << bad;
    }
}

TEST_F(FontCtl, ThePortListAtClosedSendsNothing) {
    const QString file = library(kLibrary);
    // "port off" is stored in the home folder, so later runs in this test find the port list at
    // closed.
    ASSERT_EQ(ctl({"port", "off"}).exitCode, 0);
    for (const QStringList& args : {QStringList{"font-start", file}, QStringList{"font-library", file},
                                    QStringList{"service-read", "0"}}) {
        const ProgramRun run = ctl(QStringList{"--hex"} + args);
        EXPECT_EQ(run.exitCode, 1) << shown(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("串口关闭，先选择串口"))) << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty());
    }
}

TEST_F(FontCtl, ProgressGoesToATerminal) {
    // Only COM1 is set here.
    QStringList environment{kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")};
    // With stderr on a terminal, progress lines appear, each beginning with a carriage return so
    // it overwrites the line before.
    const ProgramRun run =
        runWithStderrOnTerminal(QStringLiteral("captionctl"),
                                {"--home", home.path(), "font-library", library(kLibrary)}, environment);
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("\r1/51"))) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("\r51/51"))) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("下载完成"))) << shown(run);
}

// Real time: the interrupt has to land while the blocks are going out (about 0.2 s a block).
TEST_F(FontCtl, CtrlCStopsBetweenBlocks) {
    // A real pseudo-terminal and real time: the ready-read waits below depend on the blocks going
    // out at their actual pace.
    SimulatorProcess sim({QStringLiteral("--pty")});
    ASSERT_FALSE(sim.where.isEmpty());
    QProcess ctl;
    ctl.setProcessEnvironment(programEnvironment({QStringLiteral("CAPTIONDESK_COM1=") + sim.where}));
    // Reading stderr makes waitForReadyRead wake on the --hex lines, which are printed there.
    ctl.setReadChannel(QProcess::StandardError);
    // The program folder comes from CAPTIONDESK_BIN if it is set, otherwise from the build-time
    // default.
    const QString dir = qEnvironmentVariable("CAPTIONDESK_BIN", QStringLiteral(CAPTIONDESK_BIN_DIR));
    ctl.start(dir + QStringLiteral("/captionctl"),
              {"--home", home.path(), "--hex", "font-library", library(kLibrary)});
    ASSERT_TRUE(ctl.waitForStarted(5000));
    ProgramRun run;
    // Interrupted once block 2's header has gone out.
    while (!run.err.contains(QStringLiteral("5A 5B FF 91 02")) && ctl.waitForReadyRead(5000))
        run.err += QString::fromUtf8(ctl.readAllStandardError());
    // The loop can also end on a 5 s silence, so the header's presence is checked again before the
    // signal is sent.
    ASSERT_TRUE(run.err.contains(QStringLiteral("5A 5B FF 91 02"))) << shown(run);
    ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
    ASSERT_TRUE(ctl.waitForFinished(10000));
    run.err += QString::fromUtf8(ctl.readAllStandardError());
    // An abnormal end is mapped to -1 so it can never match 130.
    run.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
    EXPECT_EQ(run.exitCode, 130) << shown(run); // an interrupted run
    EXPECT_FALSE(run.err.contains(QStringLiteral("下载完成"))) << shown(run);
    const QList<int> blocks = blocksSent(run);
    // Block 2's header was seen before the interrupt, so at least blocks 0 to 2 were sent, and the
    // run stopped before the last of the 51.
    ASSERT_GE(blocks.size(), 3) << shown(run);
    EXPECT_LT(blocks.size(), 51) << shown(run);
    // Every block sent was acknowledged; the message names the last.
    EXPECT_TRUE(run.err.contains(QStringLiteral("字库下载已取消，设备最后确认的是块%1（已确认%2/51块）")
                                     .arg(blocks.last())
                                     .arg(blocks.size())))
        << shown(run);
}
