/*
 * Tests the serial link against a fake port and a fake clock: sends split into paced 64-byte
 * chunks, reply reads with a time-out that restarts on every byte and a settle time after the last
 * one, the pauses around opening and closing, and the warning shown for each open failure. Several
 * tests cover choosing a port or a speed, with the files COM.TXT and BTL.TXT that record the
 * choice and what startup does with them. gtest builds a new fixture for every test, so each case
 * starts with the port closed, COM1 chosen and speed index 7 (115200). The last test uses a real
 * SystemPort and steady clock to meet a refused TCP connection.
 */
#include "link/linkspeed.h"
#include "link/portfailure.h"
#include "link/portselection.h"
#include "link/systemport.h"
#include "support/envguard.h"
#include "support/linkfixture.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Combines the gtest fixture with LinkFixture, so each test reaches link, port, ports, op, clock
// and store as members.
struct LinkTest : ::testing::Test, LinkFixture {
    // Opens the port as an operation does and forgets what that took.
    void openQuietly() {
        ASSERT_TRUE(link.openPort());
        // Clearing the record after the open means the assertions that follow see only the writes
        // and events of the step under test.
        port.clearRecord();
    }
};

// Gives the size of each write the fake port recorded, in order, so a test can compare how a send
// was split.
QList<int> chunkSizes(const FakeSerialPort& port) {
    QList<int> sizes;
    for (const auto& w : port.writes())
        sizes.append(static_cast<int>(w.bytes.size()));
    return sizes;
}

// Gives the fake-clock time of each recorded write, so a test can check the pacing between chunks.
QList<qint64> writeTimes(const FakeSerialPort& port) {
    QList<qint64> times;
    for (const auto& w : port.writes())
        times.append(w.atMs);
    return times;
}

} // namespace

// Each length is paired with the chunks it must be split into: whole 64-byte chunks, then whatever
// is left, e.g. 200 → 64, 64, 64, 8.
TEST_F(LinkTest, SendBytesPacesChunksOf64) {
    const struct {
        int length;
        QList<int> chunks;
    } cases[] = {
        {6, {6}}, {64, {64}}, {65, {64, 1}}, {128, {64, 64}}, {130, {64, 64, 2}}, {200, {64, 64, 64, 8}},
    };
    for (const auto& c : cases) {
        openQuietly();
        const qint64 start = clock.nowMs();
        QByteArray bytes(c.length, '\x55');
        // The last byte differs from the filler, so a dropped or misplaced tail byte changes
        // written().
        bytes[c.length - 1] = '\x01';
        ASSERT_TRUE(link.sendBytes(bytes));
        EXPECT_EQ(chunkSizes(port), c.chunks) << c.length;
        EXPECT_EQ(port.written(), bytes);
        // 2 ms before the first chunk, 2 ms between chunks, 2 ms after the last.
        QList<qint64> expected;
        // Worked example for 130 bytes: chunks at start+2, start+4 and start+6, and the clock ends
        // at start+8.
        for (int i = 0; i < c.chunks.size(); ++i)
            expected.append(start + 2 + 2 * i);
        EXPECT_EQ(writeTimes(port), expected) << c.length;
        EXPECT_EQ(clock.nowMs(), expected.last() + 2);
        // Closing each round makes the next openQuietly open anew, since an open on a port that is
        // already open does nothing.
        link.closePort();
    }
}

// Without an open, the send fails and shows the not-open warning; open failure code 8018 maps to
// the same text further down.
TEST_F(LinkTest, SendBytesOnAClosedPortReportsNotOpen) {
    EXPECT_FALSE(link.sendBytes(hex("5A5B")));
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "串口尚未打开!");
    EXPECT_EQ(op.messages[0].title, "警告！");
}

TEST_F(LinkTest, ReadReplyOneByte) {
    openQuietly();
    // The reply comes 40 ms in, well inside the 301 ms time-out; an input count of 0 afterwards
    // shows the read took every byte.
    port.replyAt(clock.nowMs() + 40, hex("07"));
    EXPECT_EQ(link.readReplyBytes(1, 301), QByteArray::fromHex("07"));
    EXPECT_EQ(port.inputCount(), 0);
}

TEST_F(LinkTest, ReadReplyRendersEveryByteAsTwoUpperCaseDigits) {
    openQuietly();
    // All five bytes arrive together 1 ms in, including 00 and FF, and must come back unchanged.
    port.replyAt(clock.nowMs() + 1, hex("05AB10FF00"));
    EXPECT_EQ(link.readReplyBytes(5, 300), QByteArray::fromHex("05AB10FF00"));
}

TEST_F(LinkTest, ReadReplySilenceEndsJustAfterTheTimeout) {
    openQuietly();
    const qint64 start = clock.nowMs();
    // With no reply the read gives nullopt only once the time-out has passed: more than 301 ms and
    // at most 303 ms on the fake clock.
    EXPECT_EQ(link.readReplyBytes(1, 301), std::nullopt);
    EXPECT_GT(clock.nowMs() - start, 301);
    EXPECT_LE(clock.nowMs() - start, 303);
}

TEST_F(LinkTest, ReadReplyWithTooManyBytesFailsAndDiscardsThem) {
    openQuietly();
    // One byte expected, two arrive: the read fails instead of returning the first byte, and both
    // bytes are dropped (2 discarded, none left).
    port.replyAt(clock.nowMs() + 10, hex("0708"));
    EXPECT_EQ(link.readReplyBytes(1, 301), std::nullopt);
    EXPECT_EQ(port.inputCount(), 0);
    EXPECT_EQ(port.discardedBytes(), 2);
}

TEST_F(LinkTest, ReadReplyTimeoutRestartsWithEveryByte) {
    openQuietly();
    const qint64 t = 300;
    const qint64 start = clock.nowMs();
    // Three bytes, each t/2 after the last: no gap ever exceeds the time-out.
    for (int i = 1; i <= 3; ++i)
        port.replyAt(start + i * t / 2 + i * 100, QByteArray(1, static_cast<char>(0xA0 + i)));
    // 3·150 + 300 = 750 is the time of the last byte, so the read ends one settle time after it,
    // not a whole time-out later.
    EXPECT_EQ(link.readReplyBytes(3, t), QByteArray::fromHex("A1A2A3"));
    // The reply is whole once the line has stayed quiet for the settle time after the last byte.
    EXPECT_EQ(clock.nowMs(), start + 3 * t / 2 + 300 + link.replySettleMs());
}

TEST_F(LinkTest, TheSettleTimeIsShortAndGrowsWithTheLineTime) {
    const struct {
        int speedIndex;
        qint64 settleMs;
    } cases[] = {{7, 20}, {3, 24}, {0, 53}}; // 115200, 9600, 1200: 20 ms and four bytes
    for (const auto& c : cases) {
        ports.useSpeedForThisRun(c.speedIndex);
        EXPECT_EQ(link.replySettleMs(), c.settleMs) << c.speedIndex;
    }
}

TEST_F(LinkTest, ReadReplyGapLongerThanTheTimeoutFails) {
    openQuietly();
    const qint64 start = clock.nowMs();
    port.replyAt(start + 100, hex("01"));
    // The second byte comes 302 ms after the first, beyond the 300 ms time-out, so the read fails
    // although both bytes do arrive.
    port.replyAt(start + 100 + 302, hex("02"));
    EXPECT_EQ(link.readReplyBytes(2, 300), std::nullopt);
}

TEST_F(LinkTest, OpenAndCloseKeepTheirPauses) {
    const qint64 start = clock.nowMs();
    ASSERT_TRUE(link.openPort());
    // Opening costs 5 ms; the close event comes 100 ms after the close is called (start+105), and
    // the clock ends 5 ms after that (start+110).
    EXPECT_EQ(clock.nowMs(), start + 5);
    EXPECT_TRUE(link.openPort()); // already open: no second wait
    EXPECT_EQ(clock.nowMs(), start + 5);
    link.closePort();
    EXPECT_EQ(port.events().last().kind, FakeSerialPort::Event::Close);
    EXPECT_EQ(port.events().last().atMs, start + 105);
    EXPECT_EQ(clock.nowMs(), start + 110);
}

// Codes with a text of their own show it, with the port name filled in; any other code shows the
// driver text handed to failNextOpen.
TEST_F(LinkTest, PortFailureCodesShowTheirTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {8005, "串口COM3已被其它程序占用"},
        {8000, "Operation not valid while the port is opened"},
        {8013, "The device is already open"},
        {8018, "串口尚未打开!"},
        {9001, "串口发送超时，数据未能发出"},
        // No port gives these: they keep no text of their own.
        {1008, "the driver's own words"},
        {8012, "the driver's own words"},
        {1234, "the driver's own words"},
    };
    ports.usePortForThisRun("COM3");
    for (const auto& c : cases) {
        // Clearing op lets each case count exactly one message.
        op.clear();
        port.failNextOpen(c.code, "the driver's own words");
        EXPECT_FALSE(link.openPort());
        ASSERT_EQ(op.messages.size(), 1) << c.code;
        EXPECT_EQ(op.messages[0].text, c.text);
        EXPECT_EQ(op.messages[0].title, "警告！");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    }
}

// How the port-in-use text combines with the driver's text, depending on the refusal kind.
TEST_F(LinkTest, APortInUseSaysWhatTheDriverFoundOut) {
    const QString held = QStringLiteral("串口已被占用：/dev/ttyUSB0（minicom，进程 4321）");
    const QString denied =
        QStringLiteral("没有权限打开串口：/dev/ttyUSB0\n用户 alice 要在 dialout 组里才能读写它。");
    const struct {
        PortRefusal refusal;
        QString driverText;
        QString text;
    } cases[] = {
        // The code's own text first, the holder below it.
        {PortRefusal::Held, held, QStringLiteral("串口COM3已被其它程序占用\n") + held},
        // Not in use at all: only what the user can do about the permission.
        {PortRefusal::NoPermission, denied, denied},
        {PortRefusal::Unknown, held, QStringLiteral("串口COM3已被其它程序占用")},
        {PortRefusal::Held, QString(), QStringLiteral("串口COM3已被其它程序占用")},
    };
    ports.usePortForThisRun("COM3");
    for (const auto& c : cases) {
        op.clear();
        port.failNextOpen(PortFailure::kPortInUse, c.driverText, c.refusal);
        EXPECT_FALSE(link.openPort());
        EXPECT_EQ(op.messageTexts(), QStringList{c.text});
        // The same words reach a caller of the test opening (the line service's reason).
        port.failNextOpen(PortFailure::kPortInUse, c.driverText, c.refusal);
        EXPECT_EQ(link.testOpen(), PortFailure::kPortInUse);
        EXPECT_EQ(portFailureMessage(PortFailure::kPortInUse, QStringLiteral("COM3"), link.lastPortError(),
                                     link.lastPortRefusal()),
                  c.text);
    }
}

// A missing port drops the choice to index 0, saves "0" and shows the closed label at the
// unchanged speed.
TEST_F(LinkTest, MissingPortFallsBackToClosed) {
    selectPort(link, 2);
    port.failNextOpen(PortFailure::kNoSuchPort);
    EXPECT_FALSE(link.openPort());
    EXPECT_EQ(op.messageTexts(), QStringList{"该串口不存在！"});
    EXPECT_EQ(ports.portIndex(), 0);
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("0"));
    test::expectPortShown(ports, "关闭", "115200", false);
}

// Choosing index 3 opens the port once to test it and closes it again; with no environment
// variable and no ports.txt entry, the target comes from the platform list.
TEST_F(LinkTest, SelectPortTestsAndStoresTheChoice) {
    selectPort(link, 3);
    EXPECT_EQ(port.openCount(), 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("3"));
    test::expectPortShown(ports, "COM3", "115200", false);
    EXPECT_EQ(port.lastTarget(), "/dev/ttyS2");

    selectPort(link, 0);
    EXPECT_EQ(port.openCount(), 1); // "关闭" touches nothing
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("0"));
    test::expectPortShown(ports, "关闭", "115200", false);
}

// A port held by another program is not taken: index 2 stays chosen, both in memory and in
// COM.TXT.
TEST_F(LinkTest, SelectPortHeldByAnotherProgramKeepsThePreviousChoice) {
    selectPort(link, 2);
    port.failNextOpen(PortFailure::kPortInUse);
    selectPort(link, 3);
    EXPECT_EQ(op.messageTexts(), QStringList{"串口COM3已被其它程序占用"});
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("2"));
    EXPECT_EQ(ports.portIndex(), 2);
    test::expectPortShown(ports, "COM2", "115200", false);
}

// While opens are held, the choice is saved but no test opening happens.
TEST_F(LinkTest, SelectPortWhileTheSecondaryWindowIsUpOpensNothing) {
    ports.setOpensHeld(true);
    selectPort(link, 4);
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("4"));
}

// With the port open from openPort, choosing another port shows the code-8000 text and index 1
// stays chosen.
TEST_F(LinkTest, SelectPortWhileOpenFailsWith8000) {
    ASSERT_TRUE(link.openPort());
    selectPort(link, 5);
    EXPECT_EQ(op.messageTexts(), QStringList{"Operation not valid while the port is opened"});
    EXPECT_EQ(ports.portIndex(), 1);
}

// The frame goes out at the old 115200 before the new speed and BTL.TXT take effect; the port is
// then closed and the done status is flashed once with a beep.
TEST_F(LinkTest, SpeedChangeSendsToEveryDeviceAndStoresTheCode) {
    changeLinkSpeed(link, 3);
    EXPECT_EQ(port.written(), hex("5A 5B FF 17 77 03")); // header, broadcast, SetLinkSpeed, sub-code, 9600
    EXPECT_EQ(port.openSettings(), "115200,N,8,1") << "the frame goes out at the old speed";
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("3"));
    EXPECT_EQ(ports.settings(), "9600,N,8,1");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n操作完成", ""}));
    EXPECT_EQ(op.beeps, 1);
    test::expectPortShown(ports, "COM1", "9600", true);
}

// With opens held, only the shown speed changes: no frame is sent and no file is written.
TEST_F(LinkTest, SpeedChangeWithTheSecondaryWindowUpOnlyRewritesTheLabel) {
    ports.setOpensHeld(true);
    changeLinkSpeed(link, 3);
    EXPECT_TRUE(port.writes().isEmpty());
    EXPECT_FALSE(saveFile("BTL.TXT"));
    test::expectPortShown(ports, "COM1", "9600", true);
}

// If the open fails because the port is busy, the speed index stays 7 and the settings, the file
// and the label stay as they were.
TEST_F(LinkTest, SpeedChangeOnABusyPortChangesNothing) {
    test::expectPortShown(ports, "COM1", "115200", false);
    port.failNextOpen(PortFailure::kPortInUse);
    EXPECT_FALSE(changeLinkSpeed(link, 3));
    EXPECT_EQ(op.messageTexts(), QStringList{"串口COM1已被其它程序占用"});
    EXPECT_TRUE(port.writes().isEmpty());
    EXPECT_FALSE(saveFile("BTL.TXT"));
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
    EXPECT_EQ(ports.speedIndex(), 7);
    test::expectPortShown(ports, "COM1", "115200", false);
}

// A missing port falls back to index 0 as in MissingPortFallsBackToClosed, while the speed stays
// at index 7.
TEST_F(LinkTest, SpeedChangeOnAMissingPortLeavesTheLabelOnClosed) {
    selectPort(link, 3);
    port.failNextOpen(PortFailure::kNoSuchPort);
    EXPECT_FALSE(changeLinkSpeed(link, 3));
    EXPECT_EQ(op.messageTexts(), QStringList{"该串口不存在！"});
    EXPECT_EQ(ports.portIndex(), 0);
    EXPECT_EQ(ports.speedIndex(), 7);
    test::expectPortShown(ports, "关闭", "115200", false);
    EXPECT_FALSE(saveFile("BTL.TXT"));
}

// With the closed entry chosen, both calls refuse and each adds a message, two in all; the first
// one's text, title and icon are checked, and nothing is opened.
TEST_F(LinkTest, OperationsRefuseWhilePortListIsClosed) {
    selectPort(link, 0);
    op.clear();
    EXPECT_FALSE(link.beginOperation());
    EXPECT_FALSE(changeLinkSpeed(link, 2));
    ASSERT_EQ(op.messages.size(), 2);
    EXPECT_EQ(op.messages[0].text, "串口关闭，先选择串口");
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_FALSE(saveFile("BTL.TXT"));
}

TEST_F(LinkTest, BusyGuardIgnoresASecondOperationSilently) {
    // While this scope lives, further operations are refused without a message; resetting the
    // optional destroys the scope and frees the guard.
    std::optional<OperationScope> first(link.beginOperation());
    ASSERT_TRUE(*first);
    EXPECT_FALSE(link.beginOperation());
    EXPECT_FALSE(changeLinkSpeed(link, 3));
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(port.writes().isEmpty());
    first.reset();
    EXPECT_TRUE(link.beginOperation());
}

// Ending the scope closes a port that was opened inside it.
TEST_F(LinkTest, OperationScopeClosesAPortLeftOpen) {
    {
        auto scope = link.beginOperation();
        ASSERT_TRUE(link.openPort());
    }
    EXPECT_FALSE(port.isOpen());
}

TEST_F(LinkTest, DrainWaitGivesUpOnAStuckPort) {
    openQuietly();
    // 960 bytes × 10 bits / 9600 baud = 1 s of line time; the wait allows twice that plus 1 s, so
    // it gives up after 3000 ms with one warning.
    port.setStuckOutput(960); // 960 bytes at 9600 baud need 1 s: the wait allows 2 s + 1 s
    ports.useSpeedForThisRun(3);
    const qint64 start = clock.nowMs();
    EXPECT_FALSE(link.waitOutputDrained());
    EXPECT_GE(clock.nowMs() - start, 3000);
    EXPECT_LE(clock.nowMs() - start, 3002);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].title, "警告！");

    port.setStuckOutput(0);
    // Once the output is no longer stuck, the same wait succeeds.
    EXPECT_TRUE(link.waitOutputDrained());
}

// The flash advances the clock by exactly its time, disables and then re-enables the window, sets
// and then clears the status, beeps once and leaves the status hidden.
TEST_F(LinkTest, FlashStatusBlocksTheWindowForItsTime) {
    const qint64 start = clock.nowMs();
    link.flashStatus("操作完成", 1000);
    EXPECT_EQ(clock.nowMs() - start, 1000);
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n操作完成", ""}));
    EXPECT_EQ(op.beeps, 1);
    EXPECT_EQ(op.windowEnabledLog, (QList<bool>{false, true}));
    EXPECT_FALSE(op.statusVisible);
}

TEST_F(LinkTest, StartupCreatesMissingPortAndSpeedFiles) {
    ports.setOpensHeld(true);
    // With opens held, startup writes the defaults 1 and 7 into the missing files and opens
    // nothing until testOpenChosenPort, which opens once and closes again.
    restorePortAndSpeed(link);
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("1"));
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("7"));
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
    EXPECT_EQ(port.openCount(), 0);
    ports.setOpensHeld(false);
    testOpenChosenPort(link);
    EXPECT_EQ(port.openCount(), 1);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(LinkTest, StartupRestoresStoredChoicesAndIgnoresNonsense) {
    store.writeWhole("COM.TXT", "4");
    // Written under a lower-case name, yet read back under BTL.TXT at the end of this test.
    store.writeWhole("btl.txt", "3");
    ports.setOpensHeld(true);
    restorePortAndSpeed(link);
    EXPECT_EQ(ports.portIndex(), 4);
    EXPECT_EQ(ports.settings(), "9600,N,8,1");
    EXPECT_TRUE(port.writes().isEmpty());

    // Values that are out of range or not a number fall back to index 1 and 115200, but the files
    // keep what the operator wrote.
    store.writeWhole("COM.TXT", "99");
    store.writeWhole("btl.txt", "x");
    restorePortAndSpeed(link);
    EXPECT_EQ(ports.portIndex(), 1);
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
    // The defaults are used; the operator's files stay as they are.
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("99"));
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("x"));
    test::expectPortShown(ports, "COM1", "115200", true);
}

// Lookup order: the CAPTIONDESK_COM3 variable wins over the ports.txt line for COM3, COM2 comes
// from the file, and COM4, found in neither, gets the platform name.
TEST_F(LinkTest, PortsResolveThroughEnvironmentThenFileThenPlatform) {
    store.writeWhole("ports.txt", "COM2=tcp://127.0.0.1:4001\r\nCOM3=/dev/pts/9\r\n");
    const EnvGuard com3("CAPTIONDESK_COM3", "sim:");
    selectPort(link, 2);
    EXPECT_EQ(port.lastTarget(), "tcp://127.0.0.1:4001");
    selectPort(link, 3);
    EXPECT_EQ(port.lastTarget(), "sim:");
    selectPort(link, 4);
    EXPECT_EQ(port.lastTarget(), "/dev/ttyS3");
}

// A port named for this run only is never written to COM.TXT, not even by the fallback a missing
// port normally triggers.
TEST_F(LinkTest, APortForThisRunIsNeverStored) {
    store.writeWhole("COM.TXT", "2");
    ports.usePortForThisRun("/dev/no-such-port");
    port.failNextOpen(PortFailure::kNoSuchPort);
    EXPECT_FALSE(link.openPort());
    EXPECT_EQ(op.messageTexts(), QStringList{"该串口不存在！"});
    EXPECT_EQ(saveFile("COM.TXT"), QByteArray("2"));
    EXPECT_EQ(port.lastTarget(), "/dev/no-such-port");
}

// A failed frame write shows its message and keeps speed index 7, the settings, the label and the
// absence of BTL.TXT; no done status is flashed.
TEST_F(LinkTest, AFailedSpeedWriteLeavesTheSpeedInUse) {
    test::expectPortShown(ports, "COM1", "115200", false);
    port.failNextWrite(PortFailure::kNotOpen);
    EXPECT_FALSE(changeLinkSpeed(link, 3));
    EXPECT_EQ(op.messageTexts(), QStringList{"串口尚未打开!"});
    EXPECT_EQ(ports.speedIndex(), 7);
    EXPECT_EQ(ports.settings(), "115200,N,8,1");
    test::expectPortShown(ports, "COM1", "115200", false);
    EXPECT_FALSE(saveFile("BTL.TXT"));
    EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
}

TEST_F(LinkTest, CloseWaitsUntilTheBytesHaveLeft) {
    port.drainAtBaud(9600);
    openQuietly();
    // 96 bytes × 10 bits / 9600 baud = 100 ms.
    ASSERT_TRUE(link.sendBytes(QByteArray(96, 'x'))); // 100 ms of line time
    const qint64 sent = clock.nowMs();
    EXPECT_TRUE(link.closePort());
    ASSERT_EQ(port.events().last().kind, FakeSerialPort::Event::Close);
    // Everything has left (96 bytes at 9600 baud take 100 ms from the first write), then the
    // close keeps its own 100 ms pause.
    EXPECT_GE(port.events().last().atMs, port.writes().first().atMs + 100 + 100);
    EXPECT_GT(clock.nowMs(), sent);
    EXPECT_TRUE(op.messages.isEmpty());
}

// Stuck bytes make both the flash and the close fail: no done status, the port still ends up
// closed, and only one message is shown.
TEST_F(LinkTest, BytesThatNeverLeaveAreAFailureNotASuccess) {
    openQuietly();
    ASSERT_TRUE(link.sendBytes(hex("5A 5B FF 16")));
    port.setStuckOutput(100);
    EXPECT_FALSE(link.flashDone(2000));
    EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
    EXPECT_FALSE(link.closePort());
    EXPECT_FALSE(port.isOpen());
    // Said once, although both the flash and the close found the bytes stuck.
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时，数据未能发出"});

    // With the output moving again, the same steps succeed and flash the done status.
    port.setStuckOutput(0);
    openQuietly();
    EXPECT_TRUE(link.flashDone(1000));
    EXPECT_EQ(op.statusLog.mid(op.statusLog.size() - 2), (QStringList{"\r\n操作完成", ""}));
    EXPECT_TRUE(link.closePort());
}

TEST_F(LinkTest, ALongSendShowsItsProgressAndAShortOneDoesNot) {
    port.drainAtBaud(9600);
    ports.useSpeedForThisRun(3);
    openQuietly();
    // 64 bytes × 10 / 9600 ≈ 67 ms, too short to show any progress.
    ASSERT_TRUE(link.sendBytes(QByteArray(64, 'x'))); // 67 ms of line time
    ASSERT_TRUE(link.waitOutputDrained());
    EXPECT_TRUE(op.progressLog.isEmpty());
    EXPECT_EQ(op.progressEnds, 0);

    // 2400 bytes × 10 / 9600 = 2.5 s, long enough for progress lines.
    const QByteArray big(2400, 'x'); // 2.5 s at 9600 baud
    ASSERT_TRUE(link.sendBytes(big));
    ASSERT_TRUE(link.waitOutputDrained());
    EXPECT_EQ(port.written().right(big.size()), big) << "the bytes are the same";
    ASSERT_GE(op.progressLog.size(), 10);
    const QString prefix = QStringLiteral("\r\n正在发送 … ");
    // Removes the prefix and the trailing percent sign, leaving the number.
    auto percentOf = [&](const QString& text) { return text.mid(prefix.size()).chopped(1).toInt(); };
    int last = -1;
    for (const QString& text : op.progressLog) {
        ASSERT_TRUE(text.startsWith(prefix) && text.endsWith("%")) << text.toStdString();
        const int percent = percentOf(text);
        EXPECT_GT(percent, last) << "each step is shown once, in order";
        last = percent;
    }
    // Progress starts below 10 %, reaches at least 95 %, each step appears once in rising order,
    // and the progress display is ended exactly once.
    EXPECT_LT(percentOf(op.progressLog.first()), 10);
    EXPECT_GE(last, 95);
    EXPECT_EQ(op.progressEnds, 1);
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST(LinkOverTcp, ABridgeThatRefusesIsNoMissingPort) {
    // Listening and then closing at once gives a local port number that now refuses connections,
    // which the real SystemPort reaches through the ports.txt line.
    clearPortEnvironment();
    // A port on 127.0.0.1 that nobody listens on any more: the connection is refused.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 number = server.serverPort();
    server.close();

    QTemporaryDir dir;
    RecordingOperator op;
    SettingsStore store{dir.path(), &op};
    store.writeWhole("ports.txt", QStringLiteral("COM2=tcp://127.0.0.1:%1\r\n").arg(number));
    store.writeWhole("COM.TXT", "2");
    SteadyClock clock;
    SystemPort port;
    Station station{&port, clock, op, dir.path(), {}, LinkFixture::quietOptions()};
    PortChoice& ports = station.ports();
    SerialLink& link = station.link();
    // Opens are held during restore so that only testOpenChosenPort tries the failing connection.
    ports.setOpensHeld(true);
    restorePortAndSpeed(link);
    ports.setOpensHeld(false);

    testOpenChosenPort(link);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.startsWith(QStringLiteral("无法连接 127.0.0.1:%1：").arg(number)))
        << op.messages[0].text.toStdString();
    EXPECT_EQ(op.messages[0].title, "警告！");
    // Unlike a missing port, a refused bridge keeps index 2 and leaves COM.TXT at "2".
    EXPECT_EQ(ports.portIndex(), 2);
    QFile com(store.pathOf("COM.TXT"));
    ASSERT_TRUE(com.open(QIODevice::ReadOnly));
    EXPECT_EQ(com.readAll(), QByteArray("2"));

    // An operation stops at the failed open.
    op.clear();
    // A later operation fails at its open, shows one message and leaves the port closed.
    EXPECT_FALSE(link.openPort());
    EXPECT_EQ(op.messages.size(), 1);
    EXPECT_FALSE(port.isOpen());
}
