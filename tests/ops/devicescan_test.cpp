/*
 * Exercises `scanDevices`, which polls each address in the queue over the fake serial port and
 * sorts the addresses into connected and not connected. It also builds the report shown to the
 * user. The fixture's write handler stands in for the devices: it answers a poll frame for any
 * address that has an answer set, after that answer's delay, on the fixture's clock. Hooks passed
 * to the scan receive progress, can ask it to cancel, and are shown the report. The tests check
 * poll timing, which answers count, and that the addressing mode chosen before the scan is
 * restored.
 */
#include "addressbook/devicescan.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"

#include <QTextStream>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Each `answer` sets what one address replies; `tick` adds ticked book rows so the scan has a
// queue.
struct DeviceScanTest : ::testing::Test, LinkFixture {
    // The devices that answer a poll: address → the answer's bytes and its delay.
    struct Answer {
        QByteArray bytes;
        qint64 delayMs = 5;
    };
    void answer(int address, const QByteArray& bytes, qint64 delayMs = 5) {
        answers[address] = {bytes, delayMs};
    }
    void tick(const QList<int>& addresses) {
        for (int address : addresses)
            addRow(QString::number(address), true);
    }

    DeviceScanTest() {
        // Only 6-byte frames with command byte 0x16 are polls. Byte 2 is the polled address, which
        // selects the answer.
        port.onWrite([this](const QByteArray& bytes, FakeSerialPort& p) {
            if (bytes.size() != 6 || static_cast<quint8>(bytes[3]) != 0x16)
                return;
            const auto found = answers.constFind(static_cast<quint8>(bytes[2]));
            if (found != answers.constEnd())
                p.replyAt(p.clock().nowMs() + found->delayMs, found->bytes);
        });
    }

    QMap<int, Answer> answers;
};

// Fills only the third hook, which is shown the report; the progress and cancel hooks stay null.
ScanHooks reportHook(std::function<void(const ScanResult&)> show) {
    return {nullptr, nullptr, std::move(show)};
}

// Every report ends with this check list, whether or not any device answered.
const QString kCheckList = "如果错误请检查：\r\n"
                           "① RS485(RS232)通信连线是否连接好？\r\n"
                           "② 通信端口及波特率是否设置正确？\r\n"
                           "③ 各无线数传模块是否连接好？\r\n"
                           "④ 各无线数传模块参数是否设置正确？\r\n"
                           "⑤ 以太网转RS485(RS232)模块是否连接好？\r\n"
                           "⑥ 以太网转RS485(RS232)模块参数是否设置正确？\r\n"
                           "⑦ 或者重新扫描试试\r\n"
                           "⑧ 其它没料到的问题 …，自己无法解决可联系供应商\r\n";

} // namespace

TEST_F(DeviceScanTest, OnlyTwoOfOneTwoThreeAnswers) {
    tick({1, 2, 3});
    answer(2, hex("02"));
    QList<QString> shown;
    const ScanResult result = scanDevices(context, reportHook([&](const ScanResult& r) {
                                              shown.append(r.report);
                                              // The report is shown while the port is still open,
                                              // and exactly once.
                                              EXPECT_TRUE(port.isOpen()); // before the port closes
                                          }));
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    // 5A 5B header, the address, 16 PollDevice, 01 02.
    EXPECT_EQ(port.written(), hex("5A5B 01 16 01 02  5A5B 02 16 01 02  5A5B 03 16 01 02"));
    EXPECT_EQ(result.connected, QList<int>({2}));
    EXPECT_EQ(result.notConnected, QList<int>({1, 3}));
    EXPECT_EQ(result.report, "您共选择了3个设备\r\n"
                             "已连接设备：1个\r\n"
                             "未连接设备：2个\r\n"
                             "\r\n"
                             "已连接设备地址码包括：[2]、\r\n"
                             "\r\n"
                             "未连接设备地址码包括：[1]、[3]、\r\n"
                             "\r\n" +
                                 kCheckList);
    EXPECT_EQ(shown, QList<QString>({result.report}));
    EXPECT_EQ(op.beeps, 3);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(op.messages.isEmpty());
}

// A device counts as connected only if it answers with exactly one byte equal to its own address
// within 301 ms. For example, a 300 ms delay counts but 320 ms does not.
TEST_F(DeviceScanTest, OnlyItsOwnAddressInTimeCountsAsConnected) {
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 delayMs;
        bool connected;
    } cases[] = {
        {"own address", hex("05"), 5, true},          {"another address", hex("07"), 5, false},
        {"two bytes", hex("0505"), 5, false},         {"after 301 ms of silence", hex("05"), 320, false},
        {"just within 301 ms", hex("05"), 300, true},
    };
    tick({5});
    for (const auto& c : cases) {
        answer(5, c.bytes, c.delayMs);
        const ScanResult result = scanDevices(context);
        EXPECT_EQ(result.connected, c.connected ? QList<int>{5} : QList<int>()) << c.what;
        EXPECT_EQ(result.notConnected, c.connected ? QList<int>() : QList<int>{5}) << c.what;
        // Moves the clock past the late answer and drops any unread input, so one case's reply
        // can't reach the next scan.
        clock.advance(1000); // a late answer is gone before the next scan
        port.discardInput();
    }
}

// The time the link waits for a reply to settle counts within the 51 ms pause after an answer, not
// on top of it.
TEST_F(DeviceScanTest, TheSettleOfAnAnswerIsPartOfThePauseAfterIt) {
    // 51 ms after each answer, not more: a full line of answering devices scans as fast as ever.
    tick({4, 9, 11});
    answer(4, hex("04"));
    answer(9, hex("09"));
    answer(11, hex("0B"));
    ASSERT_EQ(scanDevices(context).connected, QList<int>({4, 9, 11}));
    ASSERT_GT(link.replySettleMs(), 0);
    const auto& writes = port.writes();
    ASSERT_EQ(writes.size(), 3);
    // The answer 5 ms after its poll, the 51 ms pause, the 2 ms before the next write.
    for (int i = 1; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].atMs - writes[i - 1].atMs, 5 + 51 + 2) << i;
}

// With every address answering, the not-connected line has nothing after its colon.
TEST_F(DeviceScanTest, AllAnsweringLeavesTheNotConnectedLineBare) {
    tick({4, 9});
    answer(4, hex("04"));
    answer(9, hex("09"));
    const ScanResult result = scanDevices(context);
    EXPECT_TRUE(result.report.contains("已连接设备地址码包括：[4]、[9]、\r\n"));
    EXPECT_TRUE(result.report.contains("\r\n未连接设备地址码包括：\r\n"));
    EXPECT_TRUE(result.report.endsWith(kCheckList));
}

TEST_F(DeviceScanTest, TheQueueModeIsUsedForTheScanAndTheModeBeforeComesBack) {
    tick({1, 2});
    for (const AddressingMode before :
         {AddressingMode::Broadcast, AddressingMode::OneAddress, AddressingMode::Queue}) {
        // `chooseMode` stores the mode, so the check on "Gb_Dl_Dz.TXT" shows the mode before the
        // scan was stored again after it.
        addressing.chooseMode(before);
        QList<AddressingMode> during;
        const ScanResult result = scanDevices(
            context, {[&](int, int, int) { during.append(addressing.mode()); }, nullptr, nullptr});
        EXPECT_EQ(result.outcome, SendOutcome::Sent);
        EXPECT_EQ(during, QList<AddressingMode>({AddressingMode::Queue, AddressingMode::Queue}));
        EXPECT_EQ(addressing.mode(), before);
        EXPECT_EQ(saveFile("Gb_Dl_Dz.TXT"), QByteArray::number(static_cast<int>(before)));
    }
}

// For each way the scan can fail to start, the hooks are not called and nothing is written.
// Exactly one message is given, and the mode and its stored value stay OneAddress ("1").
TEST_F(DeviceScanTest, AScanThatCannotStartLeavesTheModeAsItWas) {
    tick({1, 2});
    const struct {
        const char* what;
        bool closedPort;
        bool failOpen;
        bool untick;
        const char* message;
    } cases[] = {
        {"port list at 关闭", true, false, false, "串口关闭，先选择串口"},
        {"port does not open", false, true, false, nullptr},
        {"nothing ticked", false, false, true,
         "你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"},
    };
    for (const auto& c : cases) {
        op.clear();
        port.clearRecord();
        addressing.chooseMode(AddressingMode::OneAddress);
        ports.showPort(c.closedPort ? 0 : 1);
        if (c.failOpen)
            port.failNextOpen(PortFailure::kPortInUse);
        for (int row = 0; row < 2; ++row)
            book.setChecked(row, !c.untick);
        bool reported = false;
        const ScanResult result =
            scanDevices(context, reportHook([&](const ScanResult&) { reported = true; }));
        // A closed port list gives `PortClosed`; a port that fails to open and an empty queue both
        // give `Refused`.
        EXPECT_EQ(result.outcome, c.closedPort ? SendOutcome::PortClosed : SendOutcome::Refused) << c.what;
        EXPECT_FALSE(reported) << c.what;
        EXPECT_TRUE(result.report.isEmpty()) << c.what;
        EXPECT_TRUE(port.written().isEmpty()) << c.what;
        ASSERT_EQ(op.messages.size(), 1) << c.what;
        if (c.message) {
            EXPECT_EQ(op.messages[0].text, c.message) << c.what;
        }
        EXPECT_EQ(addressing.mode(), AddressingMode::OneAddress) << c.what;
        EXPECT_EQ(saveFile("Gb_Dl_Dz.TXT"), QByteArray("1")) << c.what;
    }
}

TEST_F(DeviceScanTest, ProgressIsShownAndACancelReportsWhatWasPolled) {
    tick({1, 2, 3, 4});
    answer(2, hex("02"));
    QStringList progress;
    // The cancel hook returns true once two progress calls are recorded, so the scan stops after
    // polling its second address.
    const ScanResult result = scanDevices(
        context, {[&](int k, int n, int a) { progress.append(QString("%1/%2 %3").arg(k).arg(n).arg(a)); },
                  [&] { return progress.size() == 2; }, nullptr});
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(progress, QStringList({"1/4 1", "2/4 2"}));
    EXPECT_EQ(op.progressLog, QStringList({"\r\n正在扫描 1/4：地址 1", "\r\n正在扫描 2/4：地址 2"}));
    EXPECT_EQ(op.progressEnds, 1);
    EXPECT_EQ(port.written(), hex("5A5B 01 16 01 02  5A5B 02 16 01 02"));
    EXPECT_EQ(result.polled(), 2);
    // The report after a cancel starts with how many of the chosen devices were scanned, and
    // counts only the polled addresses.
    EXPECT_TRUE(result.report.startsWith("扫描已取消：只扫描了4个设备中的前2个\r\n您共选择了4个设备\r\n"
                                         "已连接设备：1个\r\n未连接设备：1个\r\n"));
    EXPECT_TRUE(result.report.contains("未连接设备地址码包括：[1]、\r\n"));
}

// Ctrl-C in captionctl reaches the scan through the link's stop request, as Esc does through the hook.
TEST_F(DeviceScanTest, TheLinksStopRequestEndsTheScanAfterTheAddressPolled) {
    tick({1, 2, 3});
    answer(1, hex("01"));
    // The stop request is raised before the scan, yet the first address is still polled before the
    // scan ends.
    link.stopRequest().raise();
    const ScanResult result = scanDevices(context);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.polled(), 1);
    EXPECT_EQ(port.written(), hex("5A5B 01 16 01 02"));
}

TEST_F(DeviceScanTest, AFullLineOfSilentAddressesOnTheVirtualClock) {
    QList<int> all;
    for (int address = 0; address < 254; ++address)
        all.append(address);
    // Sets all 254 addresses as the queue for this run only, instead of ticking 254 book rows.
    addressing.useQueueForThisRun(all); // the ticked rows, without writing the book 254 times
    const qint64 start = clock.nowMs();
    const ScanResult result = scanDevices(context);
    const qint64 took = clock.nowMs() - start;
    EXPECT_EQ(result.notConnected, all);
    EXPECT_TRUE(result.report.startsWith("您共选择了254个设备\r\n已连接设备：0个\r\n未连接设备：254个\r\n"));
    // Each silent address: the poll, the 301 ms the answer may take, the 51 ms after it.
    const auto& writes = port.writes();
    ASSERT_EQ(writes.size(), 254);
    // Each gap is at least 301 + 51 = 352 ms: the answer time-out, then the pause after it.
    for (int i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].atMs - writes[i - 1].atMs, 301 + 51) << i;
    RecordProperty("virtual_ms", QString::number(took).toStdString());
    QTextStream(stdout) << "254 silent addresses: " << took << " ms on the virtual clock\n";
}
