// captionctl status and static-caption: the refusals of the address box, the report and its JSON
// on the in-process line, and the read-back of what an earlier run sent, over captionsim's pty.
#include "support/fakeserialport.h"
#include "support/programs.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Each test gets its own temporary home, so stored settings from one run cannot leak into another
// test.
struct StatusCtl : ::testing::Test {
    // A run on the in-process line, on the virtual clock, with every write printed by --hex.
    ProgramRun ctl(const QStringList& arguments) const {
        // COM1 to COM12 all point at the in-process line, so whichever COMn the program picks from
        // its settings, its writes land on "sim:" and show in the --hex output.
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"),
                          QStringList{"--home", home.path(), "--port", "sim:", "--hex"} + arguments, {},
                          environment);
    }
    // Splits stdout on LF and drops the one empty item left by a final newline. "a\nb\n" gives
    // ["a","b"], and an empty output gives an empty list, not [""].
    static QStringList outLines(const ProgramRun& run) {
        QStringList lines = QString::fromUtf8(run.out).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // QTemporaryDir removes the folder when the fixture is destroyed.
    QTemporaryDir home;
};

} // namespace

// Each refusal must exit 1, put its message on stderr, print nothing on stdout and write no byte
// to the line.
TEST_F(StatusCtl, AddressesTheBoxRefusesSendNothing) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"status", "255"}, "这个操作不能为广播地址，只能指定特定设备，请修改指定地址码！"},
        {{"status", ""}, "地址码必须为0-255的十进制数"},
        {{"status", "x"}, "地址码必须为0-255的十进制数"},
        {{"status", "-1"}, "地址码必须为0-255的十进制数"},
        {{"status", "256"}, "地址码不能大于255"},
        {{"static-caption", ""}, "地址码必须为0-255的十进制数"},
        {{"static-caption", "abc"}, "地址码必须为0-255的十进制数"},
        {{"static-caption", "300"}, "地址码不能大于255"},
    };
    for (const auto& c : cases) {
        // The joined arguments label each failure, so a failing case is named in the output.
        const std::string what = c.args.join(' ').toStdString();
        const ProgramRun run = ctl(c.args);
        EXPECT_EQ(run.exitCode, 1) << what << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << what << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << what;
        EXPECT_TRUE(run.hexWrites().isEmpty()) << what;
    }
}

TEST_F(StatusCtl, ReportOfAnEmptyDeviceAndOfNoDevice) {
    // With no address, the run asks for address 0, as the single write below shows.
    ProgramRun run = ctl({"status"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.hexWrites(), QList<QByteArray>{hex("5A 5B 00 84 FE")}); // address 0 by default
    const QStringList lines = outLines(run);
    // Checked first so that mid(0, 6) really compares six lines and not a shorter list.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6), QStringList({"          以下是地址码为 0 的字幕信息", "", "滚动字体尺寸：大号",
                                            "滚动信息：", "滚动字符总数：0", ""}));
    EXPECT_TRUE(lines.contains("台标图文尺寸：无效"));
    EXPECT_TRUE(run.err.contains("正在读取..."));

    // Nobody at 200: the head never comes.
    run = ctl({"status", "200"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("请检查指定地址码是否有误或通信异常，请重试！1")) << run.err.toStdString();
}

TEST_F(StatusCtl, JsonCarriesTheDecodedFields) {
    const ProgramRun run = ctl({"status", "--json", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.hexWrites(), QList<QByteArray>{hex("5A 5B 02 84 FE")});
    QJsonParseError error{};
    const QJsonObject status = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    // The whole object must be one line, so a caller can read the output line by line.
    EXPECT_EQ(run.out.count('\n'), 1); // one object on one line
    EXPECT_EQ(status.value("address").toInt(-1), 2);
    EXPECT_EQ(status.value("font").toString(), "large");
    EXPECT_EQ(status.value("text").toString(), "");
    EXPECT_EQ(status.value("count").toString(), "endless");
    EXPECT_EQ(status.value("pauseSeconds").toInt(), 30);
    EXPECT_FALSE(status.value("pauseEffective").toBool());
    EXPECT_EQ(status.value("verticalPosition").toInt(), 85);
    EXPECT_EQ(status.value("backgroundName").toString(), "⒋蓝透明背景D");
    EXPECT_FALSE(status.value("logo").toObject().value("valid").toBool());
    // With the logo marked invalid, its brightness comes out as JSON null, not as a number.
    EXPECT_TRUE(status.value("logo").toObject().value("brightness").isNull());
}

// Every case sends exactly one request. Only address 0 gets an answer, and it reports no static
// caption; 200 and 255 print the communication error and exit 1.
TEST_F(StatusCtl, StaticCaptionOfAnEmptyDeviceBroadcastAndNoDevice) {
    const struct {
        const char* address;
        int exitCode;
        const char* printed;
        const char* request;
    } cases[] = {
        {"0", 0, "(地址码 0 的设备)  无静止字幕！", "5A 5B 00 90 55 09"},
        {"200", 1, "(地址码 200 的设备)  通信错误！", "5A 5B C8 90 55 09"},
        // Sent to every device; the line's devices all answer at once, which is no answer.
        {"255", 1, "(地址码 255 的设备)  通信错误！", "5A 5B FF 90 55 09"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl({"static-caption", c.address});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.address << '\n' << run.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(c.printed) + '\n') << c.address;
        EXPECT_EQ(run.hexWrites(), QList<QByteArray>{hex(c.request)}) << c.address;
    }
}

TEST_F(StatusCtl, APortSetToOffRefuses) {
    // This run has no COMn in its environment. It only stores the port choice "off" in the home
    // folder.
    ASSERT_EQ(
        runProgram("captionctl", {"--home", home.path(), "port", "off"}, {}, {kVirtualClockOnSim}).exitCode,
        0);
    // COM1 points at "sim:" here, yet the stored "off" still makes status refuse before anything
    // is sent.
    const ProgramRun run = runProgram("captionctl", {"--home", home.path(), "status", "1"}, {},
                                      {kVirtualClockOnSim, "CAPTIONDESK_COM1=sim:"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("串口关闭，先选择串口")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    // The static caption read-back has no message of its own: its text says it.
    const ProgramRun caption = runProgram("captionctl", {"--home", home.path(), "static-caption", "1"}, {},
                                          {kVirtualClockOnSim, "CAPTIONDESK_COM1=sim:"});
    // Here the refusal shows only as the communication-error text on stdout, with no closed-port
    // message on stderr.
    EXPECT_EQ(caption.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(caption.out), QStringLiteral("(地址码 1 的设备)  通信错误！\n"));
    EXPECT_FALSE(caption.err.contains("串口关闭")) << caption.err.toStdString();
}

// Two runs against one captionsim: what the first sends, the second reads back.
TEST(StatusCtlPty, ReadsBackWhatAnEarlierRunSent) {
    ASSERT_TRUE(QFileInfo::exists(programPath("captionsim")));
    QTemporaryDir home;
    SimulatorProcess sim({QStringLiteral("--pty")});
    ASSERT_TRUE(sim.where.startsWith(QStringLiteral("/dev/pts/"))) << sim.where.toStdString();
    // Both --port and COM1 name the same pty.
    auto ctl = [&](const QStringList& arguments) {
        return runProgram("captionctl", QStringList{"--home", home.path(), "--port", sim.where} + arguments,
                          {}, {"CAPTIONDESK_COM1=" + sim.where});
    };

    ProgramRun run = ctl({"scroll", "--small", "你好AB"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = ctl({"status", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString report = QString::fromUtf8(run.out);
    // The report shows the ASCII letters in full-width form and counts four characters for "你好AB".
    EXPECT_TRUE(report.contains("\n滚动字体尺寸：小号\n滚动信息：你好ＡＢ\n滚动字符总数：4\n\n"))
        << report.toStdString();

    run = ctl({"static-text", "--small", "啊\n阿"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = ctl({"static-caption", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The --small static text reads back as the 32x32 dot-matrix form, with its two lines in
    // order.
    EXPECT_EQ(QString::fromUtf8(run.out), "(地址码 0 的设备)  字幕为32x32点阵,信息内容是：\n\n啊\n阿\n");
}

// The JSON fields of the display parameters are the numbers the text report shows, each set away
// from its default by an earlier run against one captionsim.
TEST(StatusCtlPty, JsonGivesTheParametersAsTheReportDoes) {
    QTemporaryDir home;
    // At 9600 with the line's own byte time, as a serial line delivers a reply.
    SimulatorProcess sim({QStringLiteral("--pty"), QStringLiteral("--speed"), QStringLiteral("9600"),
                          QStringLiteral("--wire-time")});
    ASSERT_TRUE(sim.where.startsWith(QStringLiteral("/dev/pts/"))) << sim.where.toStdString();
    // --speed 9600 matches the simulator's --speed, so the replies can be read at all.
    auto ctl = [&](const QStringList& arguments) {
        return runProgram("captionctl",
                          QStringList{"--home", home.path(), "--port", sim.where, "--speed", "9600"} +
                              arguments,
                          {}, {"CAPTIONDESK_COM1=" + sim.where});
    };
    ProgramRun run =
        ctl({"params", "--offset", "20", "--bar-top", "30", "--bar-bottom", "20", "--scroll-speed", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(ctl({"display-items", "2"}).exitCode, 0);
    ASSERT_EQ(ctl({"static-text", "--boot", "--auto-close", "40", "A"}).exitCode, 0);

    run = ctl({"status", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    // Returns what follows the first line that starts with label, or an empty string when no line
    // matches.
    const auto shown = [&](const QString& label) {
        for (const QString& line : lines) {
            if (line.startsWith(label))
                return line.mid(label.size());
        }
        return QString();
    };
    run = ctl({"status", "--json", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(run.out).object();

    const struct {
        const char* field;
        const char* label;
    } numbers[] = {
        {"horizontalOffset", "滚动条水平偏移："},
        {"barTop", "滚动背景条上端高度："},
        {"barBottom", "滚动背景条下端高度："},
        {"scrollSpeed", "滚动速度："},
    };
    // A JSON field that is missing becomes "-1" through toInt(-1), which never equals a shown
    // number, so a missing field also fails.
    for (const auto& n : numbers) {
        const QString text = shown(QString::fromUtf8(n.label));
        EXPECT_NE(text, "0") << n.field;
        EXPECT_EQ(QString::number(status.value(n.field).toInt(-1)), text)
            << n.field << " " << text.toStdString();
    }
    // Absolute checks against the values the params run set. horizontalOffset is only matched to
    // the report, not to the 20 that was passed.
    EXPECT_EQ(status.value("barTop").toInt(), 30);
    EXPECT_EQ(status.value("barBottom").toInt(), 20);
    EXPECT_EQ(status.value("scrollSpeed").toInt(), 5);
    // "仅开静止图文" is item set 2, which the report names "仅显示静止信息".
    EXPECT_EQ(status.value("displayItems").toInt(), 2);
    EXPECT_EQ(shown(QStringLiteral("字幕显示项：")), "仅显示静止信息");
    // The JSON seconds plus the unit character must equal the report's boot static time.
    EXPECT_EQ(QString::number(status.value("bootStaticSeconds").toInt()) + QStringLiteral("秒"),
              shown(QStringLiteral("开机显示静止信息时间：")));
    EXPECT_NE(status.value("bootStaticSeconds").toInt(), 0);
}
