// The maintenance menu's commands and the quick lists on the fake port: every entry's frame, the
// queue in or after the frame, the display items, and "操作完成" only after a frame went out.
#include "link/portfailure.h"
#include "maintenance/displaycontrol.h"
#include "support/linkfixture.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// The status text flashed after a frame has gone out; flashed() looks for it in the status log.
const QString kDone = QStringLiteral("\r\n操作完成");

struct MaintenanceMenu : ::testing::Test, LinkFixture {
    // Each write is kept as its own block, so a frame and a queue sent separately can be told
    // apart.
    QList<QByteArray> writes() const { return port.writtenBlocks(); }
    bool flashed() const { return op.statusLog.contains(kDone); }
    // Clears the port's record and the operator's log between cases within one test.
    void reset() {
        port.clearRecord();
        op.clear();
    }
    // Adds each address as a ticked row and switches to queue mode, so sends carry that address
    // list.
    void queueOf(const QStringList& addresses) {
        for (const QString& a : addresses)
            addRow(a, true);
        addressing.setMode(AddressingMode::Queue);
    }
};

} // namespace

// One row per menu entry: its index, its caption, and the broadcast frame it sends.
TEST_F(MaintenanceMenu, EveryEntryHasItsCaptionLabelAndFrame) {
    // Broadcast: 5A 5B, address FF, command, then its bytes and the count 00.
    const struct {
        int index;
        const char* caption;
        const char* frame; // empty: the entry opens a dialog, a list or a report and sends nothing here
    } cases[] = {
        {0, "⒒ 取消间歇滚动", "5A5B FF 13 00 08 00"},
        {1, "⒓ 恢复间歇滚动", "5A5B FF 13 00 0A 00"},
        {2, "⒏ 关闭字幕", "5A5B FF 19 00 00"}, // SwitchCaptions off
        {3, "⒐ 恢复字幕", "5A5B FF 19 01 00"}, // on again
        {4, "⒑ 设备重启", "5A5B FF 15 05 00"}, // RebootDevice
        {5, "⒉ 修改波特率", ""},
        {6, "⒊ 指定地址静止字幕", ""},
        {7, "⒋ 读出设备4路参数", ""},
        {8, "⒎ 指定地址当前字幕信息", ""},
        {9, "⒌ 恢复出厂", ""},
        {10, "⒈ 修改设备地址", ""},
        {11, "⒍ 设置开机字幕显示项目", ""},
        {12, "⒔ 关闭静止字幕", "5A5B FF 13 00 0C 00"},
        {13, "⒕ 打开静止字幕", "5A5B FF 13 00 0D 00"},
        {14, "⒖ 打开滚动", "5A5B FF 13 00 10 00"},
        {15, "⒗ 关闭台标/角标", "5A5B FF 13 00 0E 00"},
        {16, "⒘ 打开台标/角标", "5A5B FF 13 00 0F 00"},
        {17, "⒙ 关滚动及其间歇功能", "5A5B FF 13 00 09 00"},
        {18, "⒚ 开滚动及其间歇功能", "5A5B FF 13 00 0A 00"},
        {19, "⒛ 不停滚动", "5A5B FF 13 00 11 00"},
        {20, "使用帮助", ""},
    };
    // The list must have exactly as many entries as the table has rows, so an entry missing from
    // the table fails here.
    ASSERT_EQ(maintenanceEntries().size(), std::size(cases));
    for (const auto& c : cases) {
        reset();
        const auto entry = maintenanceEntry(c.index);
        ASSERT_TRUE(entry) << c.index;
        EXPECT_EQ(entry->caption, QString::fromUtf8(c.caption)) << c.index;
        // The help entry has no last-operation label; every other entry's label is the fixed
        // prefix plus its caption without the first character.
        if (c.index == kHelpEntryIndex)
            EXPECT_FALSE(lastOperationLabel(c.index)) << c.index;
        else
            EXPECT_EQ(lastOperationLabel(c.index), " 最后一次操作 → " + QString::fromUtf8(c.caption).mid(1))
                << c.index;

        const QByteArray frame = hex(c.frame);
        // sendsCommand must agree with whether the table gives a frame.
        EXPECT_EQ(entry->sendsCommand(), !frame.isEmpty()) << c.index;
        const SendOutcome outcome = sendMenuCommand(context, *entry);
        // Entries without a frame are refused here and write nothing.
        if (frame.isEmpty()) {
            EXPECT_EQ(outcome, SendOutcome::Refused) << c.index;
            EXPECT_TRUE(port.writes().isEmpty()) << c.index;
            continue;
        }
        EXPECT_EQ(outcome, SendOutcome::Sent) << c.index;
        EXPECT_EQ(writes(), QList<QByteArray>{frame}) << c.index;
        // A sent frame leaves the done text followed by an empty status, one beep, and a closed
        // port.
        EXPECT_EQ(op.statusLog, (QStringList{kDone, QString()})) << c.index;
        EXPECT_EQ(op.beeps, 1) << c.index;
        EXPECT_FALSE(port.isOpen()) << c.index;
    }
    // "⒑ 设备重启" minus its first character is " 设备重启", which is why two spaces follow the arrow.
    EXPECT_EQ(lastOperationLabel(4), QStringLiteral(" 最后一次操作 →  设备重启"));
    // An index past the last entry has no label.
    EXPECT_FALSE(lastOperationLabel(21));
}

TEST_F(MaintenanceMenu, RebootFlashesOnlyOnceTheFrameHasLeftThePort) {
    port.drainAtBaud(9600);
    // At 9600 baud the six bytes take about 6 ms; the port sees open, write, close, and the close
    // comes at least 1000 ms after the write because the flash runs first.
    ASSERT_EQ(rebootDevice(context), SendOutcome::Sent);
    EXPECT_EQ(port.written(), hex("5A5B FF 15 05 00"));
    // Open, write, then the close after the flash.
    ASSERT_EQ(port.events().size(), 3);
    EXPECT_EQ(port.events()[1].kind, FakeSerialPort::Event::Write);
    EXPECT_EQ(port.events()[2].kind, FakeSerialPort::Event::Close);
    EXPECT_GE(port.events()[2].atMs - port.events()[1].atMs, 1000);
    EXPECT_TRUE(flashed());

    // Bytes that never leave: the drain's message, and no success.
    reset();
    // With the bytes stuck, the reboot is refused, the drain's message is shown and there is no
    // flash.
    port.setStuckOutput(6);
    EXPECT_EQ(rebootDevice(context), SendOutcome::Refused);
    EXPECT_FALSE(flashed());
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时，数据未能发出"});
}

TEST_F(MaintenanceMenu, QueueGoesInsideTheOperationFrameAndAfterTheOthers) {
    // Queue of addresses 4 and 9 for the rest of this test.
    queueOf({"4", "9"});
    // "⒛ 不停滚动": the frame and its queue in one write (count 02, then 04 09).
    ASSERT_EQ(sendMenuCommand(context, *maintenanceEntry(19)), SendOutcome::Sent);
    EXPECT_EQ(writes(), QList<QByteArray>{hex("5A5B FF 13 00 11 02 04 09")});

    const struct {
        int index;
        const char* frame;
    } separate[] = {
        {2, "5A5B FF 19 00 02"}, // SwitchCaptions off, count 2
        {4, "5A5B FF 15 05 02"}, // RebootDevice, count 2
    };
    // These entries write the frame with count 02 first, then the queue 04 09 as a second write.
    for (const auto& c : separate) {
        reset();
        ASSERT_EQ(sendMenuCommand(context, *maintenanceEntry(c.index)), SendOutcome::Sent) << c.index;
        EXPECT_EQ(writes(), (QList<QByteArray>{hex(c.frame), hex("04 09")})) << c.index;
        EXPECT_TRUE(flashed()) << c.index;
    }
    reset();
    // Choosing a video source sends its frame and queue as two writes in the same way.
    ASSERT_EQ(chooseVideoSource(context, 3), SendOutcome::Sent);
    EXPECT_EQ(writes(), (QList<QByteArray>{hex("5A5B FF 14 03 02"), hex("04 09")})); // source 3
}

TEST_F(MaintenanceMenu, DisplayItemsSendSaveAndMask) {
    // In one-address mode, address 6 takes the place of FF in each frame.
    addressing.setMode(AddressingMode::OneAddress);
    addressing.setAddressBox(QStringLiteral("6"));
    const struct {
        int index;
        const char* frame;
    } cases[] = {
        {13, "5A5B 06 13 00 04 00"}, // "仅开台标（不保存）": save 0, mask 4 (the logo)
        {7, "5A5B 06 13 01 07 00"},  // "全部打开（保存）": save 1, all three layers
        {0, "5A5B 06 13 01 00 00"},
        {16, "5A5B 06 13 00 07 00"},
    };
    for (const auto& c : cases) {
        reset();
        ASSERT_EQ(chooseDisplayItems(context, c.index), SendOutcome::Sent) << c.index;
        EXPECT_EQ(writes(), QList<QByteArray>{hex(c.frame)}) << c.index;
        EXPECT_TRUE(flashed()) << c.index;
    }
    EXPECT_EQ(displayItemEntries().at(13), QStringLiteral("仅开台标（不保存）"));
    EXPECT_EQ(displayItemEntries().at(7), QStringLiteral("全部打开（保存）"));
}

TEST_F(MaintenanceMenu, ListEntriesThatSendNothingShowNothing) {
    // Checks that the port saw nothing and the operator was shown nothing.
    const auto nothing = [&](const char* what) {
        EXPECT_TRUE(port.events().isEmpty()) << what;
        EXPECT_TRUE(op.messages.isEmpty()) << what;
        EXPECT_TRUE(op.statusLog.isEmpty()) << what;
    };
    // List indexes that stand for cancel or exit return Cancelled without touching the port.
    EXPECT_EQ(chooseDisplayItems(context, 8), SendOutcome::Cancelled);
    EXPECT_EQ(chooseDisplayItems(context, 17), SendOutcome::Cancelled);
    EXPECT_EQ(chooseVideoSource(context, 8), SendOutcome::Cancelled);
    nothing("取消退出, 退出");

    ports.setOpensHeld(true);
    // With opens held, the lists also return Cancelled.
    EXPECT_EQ(chooseDisplayItems(context, 7), SendOutcome::Cancelled);
    EXPECT_EQ(chooseVideoSource(context, 1), SendOutcome::Cancelled);
    nothing("secondary window up");
    ports.setOpensHeld(false);

    // With the closed entry chosen, the lists return PortClosed silently, while a menu command
    // shows the reason.
    ports.showPort(0);
    EXPECT_EQ(chooseDisplayItems(context, 7), SendOutcome::PortClosed);
    EXPECT_EQ(chooseVideoSource(context, 1), SendOutcome::PortClosed);
    nothing("关闭");
    // The menu's commands say why.
    EXPECT_EQ(rebootDevice(context), SendOutcome::PortClosed);
    EXPECT_EQ(op.messageTexts(), QStringList{"串口关闭，先选择串口"});
}

TEST_F(MaintenanceMenu, VideoOutlineIsBroadcastWithoutCountOrStatus) {
    addressing.setMode(AddressingMode::OneAddress);
    addressing.setAddressBox(QStringLiteral("6"));
    // The outline goes to FF even in one-address mode: five bytes, no count, no status and no
    // beep.
    ASSERT_EQ(sendVideoOutline(context, 10), SendOutcome::Sent);
    EXPECT_EQ(writes(), QList<QByteArray>{hex("5A5B FF 14 0A")}); // 描边, five bytes
    EXPECT_TRUE(op.statusLog.isEmpty());
    EXPECT_EQ(op.beeps, 0);

    reset();
    // Index 11 and -1 are refused before the port is touched.
    EXPECT_EQ(sendVideoOutline(context, 11), SendOutcome::Refused);
    EXPECT_EQ(sendVideoOutline(context, -1), SendOutcome::Refused);
    EXPECT_TRUE(port.events().isEmpty());
}

TEST_F(MaintenanceMenu, NoSuccessWithoutASend) {
    // Queue mode with nothing ticked: the addressing's message, nothing sent and no "操作完成" for
    // any entry (the switch-captions entries included).
    addressing.setMode(AddressingMode::Queue);
    for (const MaintenanceEntry& entry : maintenanceEntries()) {
        if (!entry.sendsCommand())
            continue;
        reset();
        EXPECT_EQ(sendMenuCommand(context, entry), SendOutcome::Refused) << entry.index;
        EXPECT_EQ(op.messages.size(), 1) << entry.index;
        EXPECT_FALSE(flashed()) << entry.index;
        EXPECT_TRUE(port.events().isEmpty()) << entry.index;
    }
    reset();
    // The lists refuse too, one message each, two in all.
    EXPECT_EQ(chooseDisplayItems(context, 7), SendOutcome::Refused);
    EXPECT_EQ(chooseVideoSource(context, 2), SendOutcome::Refused);
    EXPECT_EQ(op.messages.size(), 2);
    EXPECT_FALSE(flashed());

    // A port that does not open: its one message, no flash.
    addressing.setMode(AddressingMode::Broadcast);
    for (int index : {2, 4, 19}) {
        reset();
        port.failNextOpen(PortFailure::kPortInUse);
        EXPECT_EQ(sendMenuCommand(context, *maintenanceEntry(index)), SendOutcome::Refused) << index;
        EXPECT_EQ(op.messages.size(), 1) << index;
        EXPECT_FALSE(flashed()) << index;
        EXPECT_TRUE(port.writes().isEmpty()) << index;
    }
}
