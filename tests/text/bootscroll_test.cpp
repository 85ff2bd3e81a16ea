/*
 * Exercises saving boot scroll text through a LinkFixture, whose fake serial port records each
 * write with its bytes and time and whose recording operator logs what was shown. The tests check
 * the frame and block bytes for one address and for queue mode, the character limit and empty
 * text, and how the saved record file ZhKj16.TXT is created or brought to 16 lines.
 */
#include "settings/codepage.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"
#include "text/bootscroll.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// The text that fills record lines for slots with no saved entry.
const QString kNoRecord = "计算机无信息记录(设备端未知)";

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct BootScroll : ::testing::Test, LinkFixture {
    // True only when the send reports Sent; font and slot default to 0.
    bool save(const QString& text, int font = 0, int slot = 0) {
        return saveBootScroll(context, {text, font, slot}) == SendOutcome::Sent;
    }
    QStringList recordLines() const {
        const auto bytes = saveFile("ZhKj16.TXT");
        // The record file is decoded from code page 936 and split at CR LF; a missing file gives
        // one "<missing>" line.
        return bytes ? fromCodePage936(*bytes).split("\r\n") : QStringList{"<missing>"};
    }
};

} // namespace

TEST_F(BootScroll, WorkedExampleToAddressFive) {
    addressing.setMode(AddressingMode::OneAddress);
    addressing.setAddressBox("5");
    ASSERT_TRUE(save("Hi", 1));

    // The b field counts the whole block: 4 bytes of mark and n, plus the 4 text bytes for "Hi",
    // giving 8.
    ASSERT_EQ(port.writes().size(), 2);
    // header, address 5, SaveBootScrollText, 00, small font, b = 8, count 0, 01
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B 05 80 00 01 00 08 00 01"));
    // block mark FE 00, n = 4, "H" "i"
    EXPECT_EQ(port.writes()[1].bytes, hex("FE 00 00 04 A3 C8 A3 E9"));
    // The port is closed again when the save returns.
    EXPECT_FALSE(port.isOpen());
    // No status box, no flash, no message.
    EXPECT_TRUE(op.statusLog.isEmpty());
    EXPECT_EQ(op.beeps, 0);
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(BootScroll, QueueModeDrainsAfterEachOfThreeWrites) {
    addRow("1", true);
    addRow("2", true);
    addressing.setMode(AddressingMode::Queue);
    // A drain lets window events through; sending alone does not.
    QList<int> passesAtWrite;
    // Notes how many event passes the operator had seen at each write.
    port.onWrite([&](const QByteArray&, FakeSerialPort&) { passesAtWrite.append(op.eventPasses); });
    ASSERT_TRUE(save("  "));

    ASSERT_EQ(port.writes().size(), 3);
    // header, broadcast, SaveBootScrollText, 00, large font, b = 8, count 2, 01
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 80 00 00 00 08 02 01"));
    EXPECT_EQ(port.writes()[1].bytes, hex("01 02"));                   // the queue
    EXPECT_EQ(port.writes()[2].bytes, hex("FE 00 00 04 A1 A1 A1 A1")); // two blanks are accepted
    ASSERT_EQ(passesAtWrite.size(), 3);
    // Strictly rising counts show at least one event pass between writes and after the last, each
    // from a drain.
    EXPECT_LT(passesAtWrite[0], passesAtWrite[1]);
    EXPECT_LT(passesAtWrite[1], passesAtWrite[2]);
    EXPECT_LT(passesAtWrite[2], op.eventPasses);
}

TEST_F(BootScroll, LengthLimitAndEmptyText) {
    ASSERT_TRUE(save(repeated("你", 2000)));
    // 2000 characters of 2 bytes give n = 4000, and b = 4000 + 4 = 4004, which is 0F A4.
    EXPECT_EQ(port.writes()[0].bytes.mid(6, 2), hex("0F A4")); // b = 4004

    port.clearRecord();
    // One character over the limit and empty text are both refused before the port is opened.
    EXPECT_FALSE(save(repeated("你", 2001)));
    EXPECT_FALSE(save(""));
    EXPECT_EQ(op.messageTexts(), (QStringList{"输入的信息太长了", "还没有添加滚动信息"}));
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_TRUE(port.events().isEmpty());
}

TEST_F(BootScroll, FirstSaveCreatesTheRecordFile) {
    ASSERT_TRUE(save("Hi"));
    QStringList expected{"[01]:"};
    // The slot written (0, shown as [01]) holds "[01]:" and the 15 others get the no-record text.
    for (int k = 2; k <= 16; ++k)
        expected.append(QString("[%1]:").arg(k, 2, 10, QChar('0')) + kNoRecord);
    EXPECT_EQ(recordLines(), expected);
    // Lines are joined with CR LF but none follows the last one.
    EXPECT_FALSE(saveFile("ZhKj16.TXT")->endsWith("\r\n"));
}

TEST_F(BootScroll, AnOddRecordFileIsNormalised) {
    // A three-line file: lines of other slots are kept as they are, the written slot 1 becomes
    // "[02]:", and the missing slots are filled up to 16.
    store.writeWhole("ZhKj16.TXT", "[01]:旧\r\n[02]:x\r\n[03]:y");
    ASSERT_TRUE(save("Hi", 0, 1));
    QStringList lines = recordLines();
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "[01]:旧");
    EXPECT_EQ(lines[1], "[02]:");
    EXPECT_EQ(lines[2], "[03]:y");
    EXPECT_EQ(lines[3], "[04]:" + kNoRecord);
    EXPECT_EQ(lines[15], "[16]:" + kNoRecord);

    QStringList many;
    for (int k = 1; k <= 20; ++k)
        many.append(QString("line %1").arg(k));
    store.writeWhole("ZhKj16.TXT", many.join("\r\n"));
    ASSERT_TRUE(save("Hi", 0, 15));
    lines = recordLines();
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[14], "line 15");
    EXPECT_EQ(lines[15], "[16]:");
}

TEST_F(BootScroll, AFailedTargetTouchesNothing) {
    // Queue mode with no rows gives no target, so neither the port nor the record file is touched.
    addressing.setMode(AddressingMode::Queue);
    EXPECT_FALSE(save("Hi"));
    EXPECT_TRUE(port.events().isEmpty());
    EXPECT_FALSE(saveFile("ZhKj16.TXT"));
}
