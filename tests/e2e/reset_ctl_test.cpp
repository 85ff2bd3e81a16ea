// captionctl set-address, factory-reset and scan on the virtual line: what goes out, the checks
// that send nothing, the report and the addressing option that a scan leaves as it found it.
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Each run of ctl gets the fixture's temporary home, and all twelve COM names point at `line`; a
// test may replace `line` (for example with "sim:devices=1") before its runs, and each call reads
// it afresh.
struct ResetCtl : ::testing::Test {
    // The environment is the virtual clock plus CAPTIONDESK_COM1 to COM12 set to `line`, so
    // whichever port the home stores, or "port off" leaves, the run never reaches a device outside
    // the simulator.
    ProgramRun ctl(const QStringList& arguments) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=%2").arg(n).arg(line));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          environment);
    }
    // The program keeps its stored options under savefiles in the home, such as BTL.TXT for the
    // speed and Gb_Dl_Dz.TXT for the addressing mode.
    QString saveFile(const QString& name) const { return home.filePath(QStringLiteral("savefiles/") + name); }

    QString line = QStringLiteral("sim:");
    QTemporaryDir home;
};

} // namespace

// With --yes the single-device question is answered ahead, and --hex lets the test compare the
// exact frames written.
TEST_F(ResetCtl, SetAddressWritesTheBaseAddress) {
    const ProgramRun run = ctl({"--yes", "--hex", "set-address", "17"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    // 5A 5B header, FF every device, 11 WriteDeviceAddress, 00, 11 = 17.
    EXPECT_EQ(run.hexWrites(), QList<QByteArray>({QByteArray::fromHex("5A5BFF110011")}));
    // Base 17: channels 17 × 4 + 0..3.
    EXPECT_TRUE(run.err.contains(QStringLiteral("设备的基地址现为17，四路通道地址为68、69、70、71")))
        << shown(run);
}

// Each case must exit 1, print its message and write nothing: an empty, non-numeric, fractional or
// negative value fails the number check; 63 is a number but above 62; and without --yes the
// confirmation is refused.
TEST_F(ResetCtl, SetAddressRefusesBadNumbersAndUnconfirmedWrites) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--yes", "set-address", ""}, "数值必须为0-62的十进制数"},
        {{"--yes", "set-address", "abc"}, "数值必须为0-62的十进制数"},
        {{"--yes", "set-address", "1.5"}, "数值必须为0-62的十进制数"},
        {{"--yes", "set-address", "-1"}, "数值必须为0-62的十进制数"},
        {{"--yes", "set-address", "63"}, "数值不能大于62"},
        {{"set-address", "17"}, "确认只有单台设备连接吗？ 否（需要 --yes）"},
    };
    for (const auto& c : cases) {
        // --hex goes in front of every case so that hexWrites can show that no frame went out.
        const ProgramRun run = ctl(QStringList{"--hex"} + c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString() << '\n' << shown(run);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty()) << shown(run);
    }
}

// The simulated line runs at 9600 with no devices; the --speed before the command is the speed to
// talk at now, the one after factory-reset is the speed the boxes are moved to.
TEST_F(ResetCtl, FactoryResetTellsEverySpeedThenDeletesAndStoresTheSpeed) {
    line = QStringLiteral("sim:devices=0;speed=9600");
    const ProgramRun run =
        ctl({"--speed", "9600", "--yes", "--hex", "factory-reset", "--speed", "115200", "--delete-boot"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    // The last byte is the speed code: 07 here for 115200, 03 for 9600 in the next test, and
    // BTL.TXT and captionsim's speedCode hold the same numbers.
    QList<QByteArray> expected(8, QByteArray::fromHex("5A5BFF177707")); // SetLinkSpeed 115200, eight times
    // The delete goes out once, after all eight speed frames.
    expected.append(QByteArray::fromHex("5A5BFF150600"));               // DeleteBootCaptions
    EXPECT_EQ(run.hexWrites(), expected);
    EXPECT_TRUE(run.err.contains(QStringLiteral("正在修改…"))) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("正在删除…"))) << shown(run);
    // The stored speed is the new one's code, not the 9600 the run was started at.
    EXPECT_EQ(fileBytes(saveFile("BTL.TXT")), QByteArray("7"));
}

// Each case runs in a fresh home with --port sim:, so no case sees a file that an earlier case
// stored.
TEST_F(ResetCtl, FactoryResetShowsOnlyTheStepsThatRunAndSaysWhatWasDone) {
    const QString warning = QStringLiteral("警告：在这里修改波特率是针对字幕机的");
    const struct {
        QStringList options;
        QList<QByteArray> writes;
        QStringList shows;
        QStringList hides;
    } cases[] = {
        {{"--delete-boot"},
         {QByteArray::fromHex("5A5BFF150600")}, // DeleteBootCaptions to every device
         {"将删除所有连接设备的开机字幕，确定吗？", "正在删除…", "已删除所有连接设备的开机字幕"},
         {warning, "正在修改…", "波特率改为"}},
        {{"--speed", "9600"},
         QList<QByteArray>(8, QByteArray::fromHex("5A5BFF177703")), // SetLinkSpeed 9600 at each speed
         {warning, "正在修改…", "已把所有连接设备的通信波特率改为9600"},
         {"正在删除…", "开机字幕"}},
        {{"--speed", "9600", "--delete-boot"},
         QList<QByteArray>(8, QByteArray::fromHex("5A5BFF177703")) +
             QList{QByteArray::fromHex("5A5BFF150600")},
         {warning, "正在修改…", "正在删除…",
          "已把所有连接设备的通信波特率改为9600，已删除所有连接设备的开机字幕"},
         {"将删除所有连接设备的开机字幕"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir fresh;
        const ProgramRun run = runProgram(
            QStringLiteral("captionctl"),
            QStringList{"--home", fresh.path(), "--port", "sim:", "--yes", "--hex", "factory-reset"} +
                c.options,
            {}, {kVirtualClockOnSim});
        // Every failure message carries the options and the run's output.
        const std::string what = c.options.join(' ').toStdString() + "\n" + shown(run);
        EXPECT_EQ(run.exitCode, 0) << what;
        EXPECT_EQ(run.hexWrites(), c.writes) << what;
        for (const QString& text : c.shows)
            EXPECT_TRUE(run.err.contains(text)) << text.toStdString() << "\n" << what;
        for (const QString& text : c.hides)
            EXPECT_FALSE(run.err.contains(text)) << text.toStdString() << "\n" << what;
        // The line saying what was done is the last.
        EXPECT_TRUE(run.err.trimmed().section(u'\n', -1).startsWith(QStringLiteral("已"))) << what;
    }
}

// A folder named BTL.TXT makes the store of the new speed fail.
TEST_F(ResetCtl, AFactoryResetWhoseSpeedCannotBeStoredIsRefused) {
    // "BTL.TXT" is a folder: the new speed cannot be written over it.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("savefiles/BTL.TXT")));
    for (const QStringList& options :
         {QStringList{"--speed", "9600"}, QStringList{"--speed", "9600", "--delete-boot"}}) {
        // With --speed alone, 8 speed frames go out; with --delete-boot as well, the delete frame
        // makes 9. The refusal therefore comes after the frames are sent, and the success line
        // beginning "已把" never appears.
        const ProgramRun run = ctl(QStringList{"--yes", "--hex", "factory-reset"} + options);
        EXPECT_EQ(run.exitCode, 1) << shown(run);
        EXPECT_FALSE(run.err.contains(QStringLiteral("已把"))) << shown(run);
        EXPECT_EQ(run.hexWrites().size(), options.size() == 2 ? 8 : 9) << shown(run);
    }
    // A plain speed change refuses the same way.
    const ProgramRun plain = ctl({"speed", "9600"});
    // The same folder makes a plain speed command exit 1.
    EXPECT_EQ(plain.exitCode, 1) << shown(plain);
}

// None of these sends a frame: nothing chosen, no --yes, a speed not in the list, or an extra
// argument, which exits 2 like other argument errors.
TEST_F(ResetCtl, FactoryResetRefusals) {
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--yes", "factory-reset"}, 1, "还没有选择项，至少得选择一项！"},
        {{"factory-reset", "--delete-boot"}, 1, "确定吗？ 否（需要 --yes）"},
        {{"--yes", "factory-reset", "--speed", "1000"}, 1, "请从列表中选择波特率"},
        {{"--yes", "factory-reset", "extra"}, 2, "多余的参数"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl(QStringList{"--hex"} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << '\n' << shown(run);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty()) << shown(run);
    }
    // No refused run leaves BTL.TXT holding "3", the code the frames above use for 9600.
    EXPECT_NE(fileBytes(saveFile("BTL.TXT")), QByteArray("3"));
}

TEST_F(ResetCtl, ScanReportsTheTickedRowsThatAnswer) {
    // One box at base 1: channels 4..7 answer.
    line = QStringLiteral("sim:devices=1");
    for (const char* address : {"1", "5", "9", "6"})
        ASSERT_EQ(ctl({"book", "add", address}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "1", "2", "3"}).exitCode, 0);
    // Address mode stores "1" in Gb_Dl_Dz.TXT, and both scans below must leave that file as it is.
    ASSERT_EQ(ctl({"mode", "address"}).exitCode, 0);

    // Two ticked devices do not answer: exit 3.
    const ProgramRun run = ctl({"--to", "6", "--hex", "scan"});
    ASSERT_EQ(run.exitCode, 3) << shown(run);
    // Only ticked rows are asked, each with its address as the third byte (01, 05, 09); the --to 6
    // address gets no frame. Of these only 5, in channels 4..7, answers.
    EXPECT_EQ(run.hexWrites(),
              QList<QByteArray>({QByteArray::fromHex("5A5B01160102"), QByteArray::fromHex("5A5B05160102"),
                                 QByteArray::fromHex("5A5B09160102")}));
    // The report goes to standard output, and progress would go to standard error.
    const QString report = QString::fromUtf8(run.out);
    EXPECT_TRUE(report.startsWith("您共选择了3个设备\n已连接设备：1个\n未连接设备：2个\n\n"
                                  "已连接设备地址码包括：[5]、\n\n未连接设备地址码包括：[1]、[9]、\n\n"
                                  "如果错误请检查：\n"))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith("⑧ 其它没料到的问题 …，自己无法解决可联系供应商\n")) << report.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("正在扫描"))) << "no progress into a pipe";
    EXPECT_EQ(fileBytes(saveFile("Gb_Dl_Dz.TXT")), QByteArray("1"));

    // The JSON form, run without --to, gives the same three ticked devices and the same exit 3.
    const ProgramRun json = ctl({"scan", "--json"});
    ASSERT_EQ(json.exitCode, 3) << shown(json);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(object.value("selected").toInt(), 3);
    EXPECT_EQ(object.value("connected").toArray(), QJsonArray({5}));
    EXPECT_EQ(object.value("notConnected").toArray(), QJsonArray({1, 9}));
    EXPECT_FALSE(object.value("cancelled").toBool());
    EXPECT_EQ(fileBytes(saveFile("Gb_Dl_Dz.TXT")), QByteArray("1"));
}

TEST_F(ResetCtl, AScanWithNothingTickedSaysSo) {
    // An empty book and a book whose only row is unticked must both exit 1 with the same message,
    // no frame and no report.
    const auto scan = [&] {
        const ProgramRun run = ctl({"--hex", "scan"});
        EXPECT_EQ(run.exitCode, 1) << shown(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("地址簿中没有打勾的设备"))) << shown(run);
        EXPECT_TRUE(run.hexWrites().isEmpty()) << shown(run);
        EXPECT_TRUE(run.out.isEmpty()) << shown(run);
    };
    scan(); // an empty book
    ASSERT_EQ(ctl({"book", "add", "5"}).exitCode, 0);
    scan(); // a row, not ticked
}

// For each mode, a scan whose port fails to open must leave the mode file byte for byte as it was
// before the run.
TEST_F(ResetCtl, AScanThatCannotRunLeavesTheOptionAsItWas) {
    ASSERT_EQ(ctl({"book", "add", "5"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "1"}).exitCode, 0);
    // Nothing listens on port 1 of this machine: the open fails.
    for (const char* mode : {"broadcast", "address"}) {
        ASSERT_EQ(ctl({"mode", mode}).exitCode, 0);
        const QByteArray before = fileBytes(saveFile("Gb_Dl_Dz.TXT"));
        // Connecting to port 1 on the loopback address is refused, so the scan fails at the open.
        const ProgramRun run = ctl({"--port", "tcp://127.0.0.1:1", "scan"});
        EXPECT_EQ(run.exitCode, 1) << shown(run);
        EXPECT_TRUE(run.out.isEmpty()) << shown(run);
        EXPECT_EQ(fileBytes(saveFile("Gb_Dl_Dz.TXT")), before) << mode;
    }

    // A folder that never had the option file does not get one.
    QTemporaryDir fresh;
    // A fresh home that has only book entries, with no mode stored yet.
    for (const QStringList& row : {QStringList{"book", "add", "5"}, QStringList{"book", "check", "1"}})
        ASSERT_EQ(
            runProgram(QStringLiteral("captionctl"), QStringList{"--home", fresh.path()} + row).exitCode, 0);
    ASSERT_FALSE(QFile::exists(fresh.filePath("savefiles/Gb_Dl_Dz.TXT")));
    const ProgramRun none =
        runProgram(QStringLiteral("captionctl"),
                   {"--home", fresh.path(), "--port", "tcp://127.0.0.1:1", "scan"}, {}, {kVirtualClockOnSim});
    EXPECT_EQ(none.exitCode, 1) << shown(none);
    EXPECT_FALSE(QFile::exists(fresh.filePath("savefiles/Gb_Dl_Dz.TXT")));

    // With the port set to off, the scan stops before any open and names the closed port.
    ASSERT_EQ(ctl({"port", "off"}).exitCode, 0);
    const ProgramRun closed = ctl({"scan"});
    EXPECT_EQ(closed.exitCode, 1) << shown(closed);
    EXPECT_TRUE(closed.err.contains(QStringLiteral("串口关闭，先选择串口"))) << shown(closed);
}

TEST_F(ResetCtl, ScanShowsItsProgressOnATerminal) {
    ensureCoreApplication();
    line = QStringLiteral("sim:devices=1");
    for (const char* address : {"4", "8"})
        ASSERT_EQ(ctl({"book", "add", address}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "1", "2"}).exitCode, 0);
    // Here standard error is a terminal, so the progress lines appear; --port gives the simulator
    // spec directly.
    const ProgramRun run = runWithStderrOnTerminal(QStringLiteral("captionctl"),
                                                   {"--home", home.path(), "--port", "sim:devices=1", "scan"},
                                                   {kVirtualClockOnSim});
    const QString& text = run.err;
    EXPECT_EQ(run.exitCode, 3) << text.toStdString(); // nobody at 8
    // Each progress line starts with a carriage return so it rewrites the last one, showing step k
    // of n and the row's address.
    EXPECT_TRUE(text.contains(QStringLiteral("\r正在扫描 1/2：地址 4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r正在扫描 2/2：地址 8"))) << text.toStdString();
}

// On captionsim's pseudo-terminal, in real time (about five seconds): the boxes hear the new speed
// at their own, and the boot captions are deleted at the new one.
TEST(ResetPty, FactoryResetMovesTheBoxesThenDeletesTheBootCaptions) {
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state.json"));
    // captionsim on a real pseudo-terminal at 9600, with its state written to the file the lambdas
    // below read.
    SimulatorProcess sim({QStringLiteral("--pty"), QStringLiteral("--speed"), QStringLiteral("9600"),
                          QStringLiteral("--state"), state});
    ASSERT_FALSE(sim.where.isEmpty());
    // Every run shares dir as its home, so the speed that factory-reset stores stays in that
    // folder.
    const auto ctl = [&](const QStringList& arguments) {
        return runProgram(QStringLiteral("captionctl"),
                          QStringList{"--home", dir.path(), "--port", sim.where} + arguments);
    };
    const auto bootText = [&] {
        return firstChannel(state).value("boot").toObject().value("scrollText").toString();
    };
    // speedCode reads the first box's speedCode from the state and gives -1 when it is missing.
    const auto speedCode = [&] {
        return readJson(state).value("boxes").toArray().at(0).toObject().value("speedCode").toInt(-1);
    };

    ProgramRun run = ctl({"--speed", "9600", "boot-scroll", "欢迎"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    // eventually retries until the simulator's state shows the boot caption written at 9600.
    ASSERT_TRUE(eventually([&] { return bootText() == QStringLiteral("欢迎"); })) << bootText().toStdString();
    // 3 is the code 9600 is sent as.
    ASSERT_EQ(speedCode(), 3);

    run = ctl({"--speed", "9600", "--yes", "factory-reset", "--speed", "115200", "--delete-boot"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    // An empty boot caption shows that the delete, sent after the move, reached the boxes at
    // 115200.
    EXPECT_TRUE(eventually([&] { return bootText().isEmpty(); })) << bootText().toStdString();
    // 7, the code for 115200, matching the stored BTL.TXT.
    EXPECT_EQ(speedCode(), 7);
    EXPECT_EQ(fileBytes(dir.filePath("savefiles/BTL.TXT")), QByteArray("7"));
}
