// The four-channel readout: the speed search from 115200 down, the version text, the speed kept
// and stored, and the stop at the first port that does not open.
#include "link/linetap.h"
#include "link/portfailure.h"
#include "maintenance/channelprobe.h"
#include "maintenance/maintenanceprotocol.h"
#include "support/linkfixture.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

const QString kFailure = QStringLiteral("通信错误，请检查通信端口及连接线等是否正确，或设备有故障");

// One device that hears only at its own speed: channel k answers the address query with base + k
// and the version query with its version, delayMs after the frame.
struct ChannelProbeTest : ::testing::Test, LinkFixture {
    void deviceAt(const QString& speed, int base, int version, QList<int> answering = {0, 1, 2, 3},
                  qint64 delayMs = 3) {
        port.onWrite([=, this](const QByteArray& bytes, FakeSerialPort& p) {
            if (bytes.size() != 6 || !p.openSettings().startsWith(speed + ','))
                return;
            const int channel = static_cast<quint8>(bytes[4]);
            if (!answering.contains(channel))
                return;
            if (bytes[3] == char(protocol::kQueryChannelAddress))
                p.replyAt(clock.nowMs() + delayMs, QByteArray(1, static_cast<char>(base + channel)));
            else if (bytes[3] == char(protocol::kQueryVersion))
                p.replyAt(clock.nowMs() + delayMs, QByteArray(1, static_cast<char>(version)));
        });
    }
    // The speed of each address query, per channel.
    QList<QStringList> speedsTried() const {
        QList<QStringList> tried(4);
        for (const QString& status : op.statusLog) {
            for (int k = 0; k < 4; ++k) {
                const QString head = QStringLiteral("\r\n正在读出第%1路：波特率").arg(k + 1);
                if (status.startsWith(head))
                    tried[k].append(status.mid(head.size()).section(u'B', 0, 0));
            }
        }
        return tried;
    }
};

} // namespace

TEST_F(ChannelProbeTest, FramesAndVersionText) {
    // 5A 5B, broadcast, QueryChannelAddress 12 / QueryVersion 10, channel 2, sub-code 00 / 02.
    EXPECT_EQ(queryChannelAddressFrame(2), hex("5A5B FF 12 02 00"));
    EXPECT_EQ(queryVersionFrame(2), hex("5A5B FF 10 02 02"));
    const struct {
        int value;
        const char* text;
    } cases[] = {{0x36, "054"}, {0x64, "100"}, {99, "099"}, {7, "07"}, {255, "255"}};
    for (const auto& c : cases)
        EXPECT_EQ(versionText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST_F(ChannelProbeTest, FindsTheDeviceAt9600) {
    deviceAt(QStringLiteral("9600"), 0x0C, 0x36);
    op.answers = {true};
    const ChannelReadout readout = readChannelParameters(context);
    ASSERT_EQ(readout.outcome, SendOutcome::Sent);

    ASSERT_EQ(op.questions.size(), 1);
    EXPECT_EQ(op.questions[0].text, "这个操作将读出设备的波特率、地址码，不能有多台设备连接\r\n\r\n"
                                    "                         确认只有单台设备连接吗？");
    EXPECT_TRUE(op.questions[0].systemModal);
    EXPECT_TRUE(op.questions[0].title.isEmpty());

    EXPECT_TRUE(readout.text.startsWith("第1路：成功读出! 版本号V054、波特率9600BPS、地址码12 (十进制)\r\n"))
        << readout.text.toStdString();
    const QStringList expected{
        "第1路：成功读出! 版本号V054、波特率9600BPS、地址码12 (十进制)",
        "第2路：成功读出! 版本号V054、波特率9600BPS、地址码13 (十进制)",
        "第3路：成功读出! 版本号V054、波特率9600BPS、地址码14 (十进制)",
        "第4路：成功读出! 版本号V054、波特率9600BPS、地址码15 (十进制)",
    };
    EXPECT_EQ(readout.lines, expected);
    EXPECT_EQ(readout.text, expected.join("\r\n") + "\r\n");
    EXPECT_EQ(readout.answeredChannels, 4);
    EXPECT_EQ(readout.addressBox, QStringLiteral("15"));

    // Every channel searches from the fastest speed down to the one that answers.
    const QStringList down{"115200", "57600", "38400", "19200", "9600"};
    EXPECT_EQ(speedsTried(), (QList<QStringList>{down, down, down, down}));
    EXPECT_EQ(op.statusLog.first(), "\r\n正在读出…");
    EXPECT_FALSE(op.statusVisible);

    // The line stays at the speed found: settings, label and "BTL.TXT".
    EXPECT_EQ(ports.settings(), "9600,N,8,1");
    test::expectPortShown(ports, "COM1", "9600", true);
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("3"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(ChannelProbeTest, SilentChannelsGetTheErrorLineAndKeepTheSpeed) {
    // Only channel 0 answers (at 4800): the others search all eight speeds in vain and put the
    // settings back to the speed channel 0 found.
    deviceAt(QStringLiteral("4800"), 20, 100, {0});
    op.answers = {true};
    const ChannelReadout readout = readChannelParameters(context);
    ASSERT_EQ(readout.outcome, SendOutcome::Sent);
    EXPECT_EQ(readout.lines, (QStringList{"第1路：成功读出! 版本号V100、波特率4800BPS、地址码20 (十进制)",
                                          "第2路：" + kFailure, "第3路：" + kFailure, "第4路：" + kFailure}));
    EXPECT_EQ(readout.answeredChannels, 1);
    EXPECT_EQ(readout.addressBox, QStringLiteral("20"));
    EXPECT_EQ(speedsTried()[3],
              (QStringList{"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"}));
    EXPECT_EQ(ports.settings(), "4800,N,8,1");
    EXPECT_EQ(ports.speedIndex(), 2);
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("2"));

    // No device at all: four error lines, the settings as they were, nothing stored.
    LinkFixture quiet;
    quiet.op.answers = {true};
    const ChannelReadout none = readChannelParameters(quiet.context);
    ASSERT_EQ(none.outcome, SendOutcome::Sent);
    EXPECT_EQ(none.lines, (QStringList{"第1路：" + kFailure, "第2路：" + kFailure, "第3路：" + kFailure,
                                       "第4路：" + kFailure}));
    EXPECT_EQ(none.answeredChannels, 0);
    EXPECT_FALSE(none.addressBox);
    EXPECT_EQ(quiet.ports.settings(), "115200,N,8,1");
    test::expectPortShown(quiet.ports, "COM1", "115200", false);
    EXPECT_FALSE(quiet.saveFile("BTL.TXT"));
}

TEST_F(ChannelProbeTest, ASlowDeviceIsFoundAndEachSilentSpeedWaitsItsTimeOut) {
    struct Recorder final : LineListener {
        void lineRecord(const LineRecord& record) override { records.append(record); }
        QList<LineRecord> records;
    } recorder;
    link.tap().addListener(&recorder);
    deviceAt(QStringLiteral("9600"), 0x0C, 0x36, {0}, 100); // each answer 100 ms after its query
    const ChannelProbe probe = probeChannel(context, 0);
    link.tap().removeListener(&recorder);
    EXPECT_TRUE(probe.answered);
    EXPECT_EQ(probe.text, probeSuccessText(0x36, 3, QStringLiteral("12")));

    // 115200 … 19200 stay silent: each query waits a little more than 300 ms, then the next speed.
    QList<qint64> waits;
    for (qsizetype i = 1; i < recorder.records.size(); ++i) {
        const LineRecord& record = recorder.records[i];
        if (record.kind == LineRecord::Kind::Event && record.text.startsWith(QStringLiteral("Err")))
            waits.append(record.clockMs - recorder.records[i - 1].clockMs);
    }
    ASSERT_EQ(waits.size(), 4);
    for (const qint64 waited : waits) {
        EXPECT_GT(waited, 300);
        EXPECT_LE(waited, 305); // the 2 ms after the send and the time-out's last ms
    }
}

// A stop asked for while the first speed is tried ends the search before the next speed.
TEST_F(ChannelProbeTest, AStopEndsTheSearchBetweenTwoSpeeds) {
    op.answers = {true};
    port.onWrite([this](const QByteArray&, FakeSerialPort&) { link.stopRequest().raise(); });
    const ChannelReadout readout = readChannelParameters(context);
    EXPECT_NE(readout.outcome, SendOutcome::Sent);
    EXPECT_EQ(speedsTried()[0], QStringList{"115200"});
    EXPECT_TRUE(speedsTried()[1].isEmpty());
    EXPECT_EQ(port.writes().size(), 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
}

TEST_F(ChannelProbeTest, StopsAtTheFirstPortThatDoesNotOpen) {
    // The open at 57600 fails: one port message, the settings back to 115200, nothing to show.
    port.onWrite([](const QByteArray&, FakeSerialPort& p) { p.failNextOpen(PortFailure::kPortInUse); });
    op.answers = {true};
    const ChannelReadout readout = readChannelParameters(context);
    EXPECT_EQ(readout.outcome, SendOutcome::Refused);
    EXPECT_TRUE(readout.lines.isEmpty());
    EXPECT_TRUE(readout.text.isEmpty());
    EXPECT_EQ(op.messages.size(), 1);
    EXPECT_EQ(port.writes().size(), 1); // the one address query at 115200
    EXPECT_EQ(speedsTried(), (QList<QStringList>{{"115200", "57600"}, {}, {}, {}}));
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
    test::expectPortShown(ports, "COM1", "115200", false);
    EXPECT_FALSE(op.statusVisible);
    EXPECT_FALSE(saveFile("BTL.TXT"));
}

TEST_F(ChannelProbeTest, ClosedPortOrNoConfirmationSendsNothing) {
    op.answers = {false};
    EXPECT_EQ(readChannelParameters(context).outcome, SendOutcome::Cancelled);
    EXPECT_EQ(op.questions.size(), 1);

    op.clear();
    ports.showPort(0);
    EXPECT_EQ(readChannelParameters(context).outcome, SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(), QStringList{"还没选择串口！"});
    EXPECT_TRUE(op.messages[0].title.isEmpty());
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_TRUE(op.questions.isEmpty());
    EXPECT_EQ(port.openCount(), 0);
}
