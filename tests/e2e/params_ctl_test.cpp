// captionctl params against the virtual line: the frame and block on the wire (--hex on the
// in-process line), the block a box holds afterwards (captionsim's state) and "GDCS.txt".
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

const QByteArray kDefaultText = "1800550203190C0B010007";

struct ParamsCtl : ::testing::Test {
    // Every COMn leads to the virtual line, so no run can reach a real device.
    ProgramRun ctl(const QStringList& arguments) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          environment);
    }
    ProgramRun onSim(const QStringList& arguments) const {
        return ctl(QStringList{"--port", "sim:", "--hex"} + arguments);
    }
    QString saveFile(const QString& name) const { return home.filePath(QStringLiteral("savefiles/") + name); }
    void writeSaveFile(const QString& name, const QByteArray& bytes) const {
        QDir(home.path()).mkpath(QStringLiteral("savefiles"));
        QFile file(saveFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(ParamsCtl, OptionsReachTheBoxAndTheFile) {
    ASSERT_TRUE(QFileInfo::exists(programPath(QStringLiteral("captionsim"))));
    const QString state = home.filePath(QStringLiteral("state.json"));
    SimulatorProcess line({"--pty", "--state", state});
    ASSERT_TRUE(line.where.startsWith(QStringLiteral("/dev/pts/"))) << line.where.toStdString();

    const ProgramRun run = ctl({"--port", line.where, "params", "--count", "5", "--position", "100",
                                "--brightness", "6", "--background", "17", "--video", "2", "--pause", "120"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("设置完成！"))) << run.err.toStdString();
    // count code 6 (5次), position 100, 黄色字符 → 02 0D, bars 25 / 12, speed 11, offset 4,
    // video 2 + 16 × 7, fallback 7 × 2 + save, pause 120
    const QJsonObject channel = firstChannel(state);
    const QJsonObject scroll = channel.value("scroll").toObject();
    EXPECT_EQ(scroll.value("parameters").toString(), "06 00 64 02 0D 19 0C 0B 04 72 0F 00 78");
    EXPECT_EQ(scroll.value("savedParameters").toString(), "06 00 64 02 0D 19 0C 0B 04 72 0F 00 78");
    EXPECT_EQ(channel.value("videoSource").toInt(), 2);
    // The file keeps the shown background (⒘ = 16).
    EXPECT_EQ(fileBytes(saveFile("GDCS.txt")), "0400640510190C0B010207");
}

TEST_F(ParamsCtl, DefaultsComeFromTheFileAndNoSaveLeavesIt) {
    // No file: the defaults, broadcast, and the file written.
    ProgramRun run = onSim({"params"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.hexWrites().size(), 2) << run.err.toStdString();
    EXPECT_EQ(run.hexWrites()[0], QByteArray::fromHex("5A 5B FF 20 00"));
    EXPECT_EQ(run.hexWrites()[1], QByteArray::fromHex("1A 00 55 02 03 19 0C 0B 04 70 0F 00 1E"));
    EXPECT_EQ(fileBytes(saveFile("GDCS.txt")), kDefaultText);
    // The status comes after the last byte went out.
    EXPECT_GT(run.err.lastIndexOf(QStringLiteral("设置完成！")), run.err.lastIndexOf(QStringLiteral("→")));

    // A stored file of 24 digits: its first 22 fill the fields; the queue rides in the frame.
    writeSaveFile("GDCS.txt", "0A0100020300050801030005");
    run = onSim({"--to", "3,7", "params", "--no-save"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.hexWrites().size(), 2) << run.err.toStdString();
    // header, broadcast, SetScrollParameters, 2 addresses: 3 and 7
    EXPECT_EQ(run.hexWrites()[0], QByteArray::fromHex("5A 5B FF 20 02 03 07"));
    // count code 12 (11次), position 256, 2, 3, bars 0 / 5, speed 8, offset 4, video 3 + 0,
    // fallback 0 without save, pause 30
    EXPECT_EQ(run.hexWrites()[1], QByteArray::fromHex("0C 01 00 02 03 00 05 08 04 03 00 00 1E"));
    EXPECT_EQ(fileBytes(saveFile("GDCS.txt")), "0A0100020300050801030005");

    // Options over the file; a file split over lines reads as one.
    writeSaveFile("GDCS.txt", "0A01\r\n000203\r\n0005080103\r\n0005");
    run = onSim({"params", "--count", "endless", "--offset", "63", "--fallback", "18", "--scroll-speed", "0",
                 "--bar-top", "45", "--bar-bottom", "1", "--pause", "60000"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.hexWrites().size(), 2) << run.err.toStdString();
    // endless, position 256, 2, 3, bars 45 / 1, speed 0, offset 63 × 4, video 3 + 16 × (18 AND 7),
    // fallback 18 × 2 + save, pause 60000
    EXPECT_EQ(run.hexWrites()[1], QByteArray::fromHex("1A 01 00 02 03 2D 01 00 FC 23 25 EA 60"));
    EXPECT_EQ(fileBytes(saveFile("GDCS.txt")), "18010002032D01003F0312");
}

TEST_F(ParamsCtl, RefusalsSendNothing) {
    struct Refusal {
        QStringList arguments;
        int exitCode;
        QString message;
    };
    const QString pauseNumber = QStringLiteral("循环间隔时间必须为0-60000的十进制数");
    const QList<Refusal> refusals{
        {{"--position", "600"}, 1, QStringLiteral("Pal制式时，垂直位置的取值范围最大值为590")},
        {{"--position", "abc"}, 1, QStringLiteral("输入应为数字")},
        {{"--position", "-5"}, 1, QStringLiteral("输入应为数字")},
        {{"--position", "85.5"}, 1, QStringLiteral("输入应为数字")},
        {{"--pause", "abc"}, 1, pauseNumber},
        {{"--pause", "-1"}, 1, pauseNumber},
        {{"--pause", "2.5"}, 1, pauseNumber},
        {{"--pause", "60001"}, 1, QStringLiteral("循环间隔时间不能大于60000秒(16.6小时)")},
        {{"--count", "21"}, 2, QStringLiteral("--count")},
        {{"--count", "0"}, 2, QStringLiteral("--count")},
        {{"--brightness", "7"}, 2, QStringLiteral("--brightness")},
        {{"--background", "0"}, 2, QStringLiteral("--background")},
        {{"--bar-top", "46"}, 2, QStringLiteral("--bar-top")},
        {{"--scroll-speed", "16"}, 2, QStringLiteral("--scroll-speed")},
        {{"--offset", "64"}, 2, QStringLiteral("--offset")},
        {{"--video", "8"}, 2, QStringLiteral("--video")},
        {{"--fallback", "19"}, 2, QStringLiteral("--fallback")},
        {{"--pause"}, 2, QStringLiteral("--pause")},
        {{"extra"}, 2, QStringLiteral("多余的参数")},
    };
    for (const Refusal& refusal : refusals) {
        const QString what = refusal.arguments.join(' ');
        const ProgramRun run = onSim(QStringList{"params"} + refusal.arguments);
        EXPECT_EQ(run.exitCode, refusal.exitCode) << what.toStdString();
        EXPECT_TRUE(run.err.contains(refusal.message)) << what.toStdString() << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("→"))) << "sent: " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("设置完成！"))) << what.toStdString();
    }
    // The queue asked for with nothing ticked.
    ProgramRun run = onSim({"--to", "queue", "params"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("尚未编辑设备地址"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("→")));
    EXPECT_FALSE(QFileInfo::exists(saveFile("GDCS.txt")));

    // The port list on "关闭".
    writeSaveFile("COM.TXT", "0");
    run = ctl({"--hex", "params"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("串口关闭，先选择串口"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("→")));
    EXPECT_FALSE(QFileInfo::exists(saveFile("GDCS.txt")));
}
