// captionctl's maintenance commands on the in-process line: the frames on the wire (--hex), the
// list entries that send nothing, the "关闭" port, and the probe at 9600.
#include "support/programs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

const QString kDone = QStringLiteral("操作完成");

struct MenuCtl : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments) const {
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")});
    }
    QTemporaryDir home;
};

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

TEST_F(MenuCtl, CommandsSendTheirFrames) {
    const struct {
        QStringList args;
        QList<QByteArray> writes;
        bool done; // "操作完成" on stderr
    } cases[] = {
        {{"reboot"}, {hex("5A5B FF 15 05 00")}, true},
        // The queue inside the DisplayControl frame: count 02, then 04 09.
        {{"--to", "4,9", "display", "17"}, {hex("5A5B FF 13 00 11 02 04 09")}, true},
        {{"display", "10"}, {hex("5A5B FF 13 00 0A 00")}, true},
        // "仅开台标（不保存）" to address 6: save 0, mask 4.
        {{"--to", "6", "display-items", "13"}, {hex("5A5B 06 13 00 04 00")}, true},
        {{"display-items", "7"}, {hex("5A5B FF 13 01 07 00")}, true},
        {{"--to", "4,9", "captions", "off"}, {hex("5A5B FF 19 00 02"), hex("04 09")}, true},
        {{"captions", "on"}, {hex("5A5B FF 19 01 00")}, true},
        {{"video", "5"}, {hex("5A5B FF 14 05 00")}, true},
        // The service form: always broadcast, no count, no status.
        {{"--to", "6", "video-outline", "3"}, {hex("5A5B FF 14 03")}, false},
        {{"display-items", "8"}, {}, false},
        {{"display-items", "17"}, {}, false},
        {{"video", "8"}, {}, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        const ProgramRun run = ctl(QStringList{"--port", "sim:", "--hex"} + c.args);
        ASSERT_EQ(run.exitCode, 0) << what << '\n' << run.err.toStdString();
        EXPECT_EQ(run.hexWrites(), c.writes) << what << '\n' << run.err.toStdString();
        EXPECT_EQ(run.err.contains(kDone), c.done) << what << '\n' << run.err.toStdString();
    }
}

TEST_F(MenuCtl, RefusalsAndUsageErrors) {
    const struct {
        QStringList args;
        int exitCode;
    } usage[] = {
        {{"display", "7"}, 2}, {{"display", "18"}, 2},       {{"display-items", "18"}, 2},
        {{"video", "9"}, 2},   {{"video-outline", "11"}, 2}, {{"captions", "maybe"}, 2},
        {{"reboot", "1"}, 2},
    };
    for (const auto& c : usage) {
        const ProgramRun run = ctl(QStringList{"--port", "sim:", "--hex"} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << '\n'
                                            << run.err.toStdString();
        EXPECT_TRUE(run.hexWrites().isEmpty()) << c.args.join(' ').toStdString();
    }

    // Queue mode with nothing ticked: the addressing's message and no success.
    for (const QStringList& args : {QStringList{"reboot"}, QStringList{"captions", "off"}}) {
        const ProgramRun run = ctl(QStringList{"--port", "sim:", "--to", "queue", "--hex"} + args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(run.err.contains(kDone)) << run.err.toStdString();
        EXPECT_TRUE(run.hexWrites().isEmpty()) << run.err.toStdString();
    }

    // The port list at "关闭": every command says so.
    ASSERT_EQ(ctl({"port", "off"}).exitCode, 0);
    const QList<QStringList> commands{
        {"display", "8"}, {"display-items", "3"}, {"display-items", "8"}, {"captions", "on"},
        {"reboot"},       {"video", "1"},         {"video-outline", "0"}};
    for (const QStringList& args : commands) {
        const ProgramRun run = ctl(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("串口关闭，先选择串口")))
            << args.join(' ').toStdString() << '\n'
            << run.err.toStdString();
    }
    // The probe says it in its own words, and only that.
    const ProgramRun probe = ctl({"--yes", "--hex", "probe"});
    EXPECT_EQ(probe.exitCode, 1);
    EXPECT_TRUE(probe.err.contains(QStringLiteral("还没选择串口！"))) << probe.err.toStdString();
    EXPECT_FALSE(probe.err.contains(QStringLiteral("串口关闭"))) << probe.err.toStdString();
    EXPECT_TRUE(probe.hexWrites().isEmpty()) << probe.err.toStdString();
}

TEST_F(MenuCtl, ProbeFindsTheDeviceAt9600) {
    // Base address 3: channels 12..15.
    const QString line = QStringLiteral("sim:speed=9600;devices=3");
    ProgramRun run = ctl({"--port", line, "--hex", "probe"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString(); // no --yes: nothing sent
    EXPECT_TRUE(run.hexWrites().isEmpty());
    EXPECT_TRUE(run.out.isEmpty());

    run = ctl({"--port", line, "--yes", "probe"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out),
              QStringLiteral("第1路：成功读出! 版本号V054、波特率9600BPS、地址码12 (十进制)\n"
                             "第2路：成功读出! 版本号V054、波特率9600BPS、地址码13 (十进制)\n"
                             "第3路：成功读出! 版本号V054、波特率9600BPS、地址码14 (十进制)\n"
                             "第4路：成功读出! 版本号V054、波特率9600BPS、地址码15 (十进制)\n"));
    // The status names the channel and the speed tried.
    EXPECT_TRUE(run.err.contains(QStringLiteral("正在读出第1路：波特率115200BPS"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("正在读出第4路：波特率9600BPS"))) << run.err.toStdString();
    EXPECT_EQ(fileBytes(home.filePath(QStringLiteral("savefiles/BTL.TXT"))), QByteArray("3"));

    // The next run opens at the stored speed.
    run = ctl({"--port", line, "--hex", "reboot"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("9600,N,8,1"))) << run.err.toStdString();

    // A device that never answers: four error lines and exit 1.
    run = ctl({"--port", "sim:fault=no-answer", "--yes", "probe"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out.count("通信错误，请检查通信端口及连接线等是否正确，或设备有故障\n"), 4)
        << run.out.toStdString();
}
