/*
 * Checks sendMessageText for scroll text through the LinkFixture's fake port and recording
 * operator. Each test builds a request with the send helper and then compares the bytes and timing
 * of each write, the port's open, write and close events, the operator's status, beep and message
 * logs, and the returned outcome, remember flag and auto-close result. The cases cover plain and
 * boot scroll frames, queue targets, the 2000-character and 4000-byte limits, empty text,
 * auto-close seconds and their validation, and failures of the target, port or link.
 */
#include "fields/numberfield.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"
#include "text/messagesend.h"
#include "text/scrolltext.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

using Kind = FakeSerialPort::Event::Kind;

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct ScrollSend : ::testing::Test, LinkFixture {
    // Appended to by the request's startCountdown callback, so a test sees whether and with how
    // many seconds a countdown began.
    QList<int> countdowns; // the seconds of each countdown started
    // mode and button go into sendMode and buttonIndex, boot ticks the boot box, and seconds is
    // the auto-close text as typed.
    MessageSendResult send(const QString& text, int mode = 0, int button = 0, bool boot = false,
                           const QString& seconds = "0") {
        MessageSendRequest request;
        request.sendMode = mode;
        request.buttonIndex = button;
        request.text = text;
        request.bootBox = boot;
        request.autoCloseSeconds = seconds;
        request.startCountdown = [this](int started) { countdowns.append(started); };
        return sendMessageText(context, request);
    }
    QList<QByteArray> writes() const { return port.writtenBlocks(); }
    // Only the kinds of the port events, so a test can compare the whole sequence of opens, writes
    // and closes.
    QList<Kind> eventKinds() const {
        QList<Kind> out;
        for (const auto& e : port.events())
            out.append(e.kind);
        return out;
    }
};

} // namespace

TEST_F(ScrollSend, WorkedExampleScrollThenAutoClose) {
    const MessageSendResult result = send("Hi", 0, 0, false, "10");

    // Four writes: the scroll frame, font and length, the text, then the auto-close frame in a
    // session of its own.
    ASSERT_EQ(port.writes().size(), 4);
    EXPECT_EQ(port.writes()[0].bytes,
              hex("5A 5B FF 22 00 00")); // header, broadcast, WriteScrollText, count 0, refresh
    EXPECT_EQ(port.writes()[1].bytes, hex("00 00 04"));    // large font, n = 4
    EXPECT_EQ(port.writes()[2].bytes, hex("A3 C8 A3 E9")); // "H" "i"
    // 10 seconds is 0A, followed by 01 for the scroll kind.
    EXPECT_EQ(port.writes()[3].bytes,
              hex("5A 5B FF 24 00 00 0A 01")); // SetAutoClose, count 0, 10 s, scroll kind
    // 2 ms after each write, 20 ms pause, 2 ms before the next.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 24);
    EXPECT_EQ(port.writes()[2].atMs - port.writes()[1].atMs, 24);
    // One port session for the text, a second one for the auto-close.
    EXPECT_EQ(eventKinds(), (QList<Kind>{Kind::Open, Kind::Write, Kind::Write, Kind::Write, Kind::Close,
                                         Kind::Open, Kind::Write, Kind::Close}));
    // The text session closes after the 2000 ms flash and the 100 ms of the close.
    EXPECT_EQ(port.events()[4].atMs - port.writes()[2].atMs, 2 + 2000 + 100);
    // The auto-close waits 100 ms, then 20 ms before its open.
    EXPECT_GE(port.events()[5].atMs - port.events()[4].atMs, 120);

    // The status box shows sending, then done, then is hidden, which is the empty entry.
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n正在发送 …", "\r\n操作完成", ""}));
    EXPECT_EQ(op.beeps, 1);
    ASSERT_FALSE(op.windowEnabledLog.isEmpty());
    // Input is held first and released at the end.
    EXPECT_FALSE(op.windowEnabledLog.first());
    EXPECT_TRUE(op.windowEnabledLog.last());
    EXPECT_TRUE(op.messages.isEmpty());

    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_TRUE(result.remember);
    EXPECT_EQ(result.autoClose, SendOutcome::Sent);
    // The countdown starts with the typed 10 seconds.
    EXPECT_EQ(countdowns, QList<int>{10});
}

TEST_F(ScrollSend, WorkedExampleBootVariantToAddressFive) {
    addressing.setMode(AddressingMode::OneAddress);
    addressing.setAddressBox("5");
    // sendMode 1 gives the small font (01), and the ticked boot box selects SaveBootScrollText
    // instead of WriteScrollText.
    const MessageSendResult result = send("Hi", 1, 0, true);

    ASSERT_EQ(port.writes().size(), 2);
    // header, address 5, SaveBootScrollText, sub-code 0, small font, b = 8, count 0, 01
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B 05 80 00 01 00 08 00 01"));
    // block mark FE 00, n = 4, "H" "i"
    EXPECT_EQ(port.writes()[1].bytes, hex("FE 00 00 04 A3 C8 A3 E9"));
    // No pause between the transmissions beyond the pacing of each write.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 4);
    EXPECT_TRUE(op.statusLog.contains("\r\n操作完成"));
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    // Seconds "0" start no countdown.
    EXPECT_TRUE(countdowns.isEmpty());
}

TEST_F(ScrollSend, BootVariantInQueueModeSendsTheQueueBetweenFrameAndBlock) {
    addRow("3", true);
    // Row 4 is unticked, so the queue holds 3 and 7 and the count is 2.
    addRow("4", false);
    addRow("7", true);
    addressing.setMode(AddressingMode::Queue);
    EXPECT_EQ(send("Hi", 1, 0, true).outcome, SendOutcome::Sent);

    ASSERT_EQ(port.writes().size(), 3);
    // header, queue mode, SaveBootScrollText, sub-code 0, small font, b = 8, count 2, 01
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 80 00 01 00 08 02 01"));
    // The queue is a write of its own between the frame and the block.
    EXPECT_EQ(port.writes()[1].bytes, hex("03 07"));
    EXPECT_EQ(port.writes()[2].bytes, hex("FE 00 00 04 A3 C8 A3 E9"));
}

TEST_F(ScrollSend, QueueGoesInsideTheScrollFrame) {
    addRow("3", true);
    addRow("4", false);
    addRow("7", true);
    addRow("9", true);
    addressing.setMode(AddressingMode::Queue);
    send("Hi");

    ASSERT_EQ(port.writes().size(), 3);
    // header, broadcast, WriteScrollText, count 3, refresh, queue 3 7 9
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 22 03 00 03 07 09"));
}

TEST_F(ScrollSend, AppendWithTheBootBoxTickedStillAppends) {
    // buttonIndex 1 sets the append byte 01 and sends an ordinary scroll frame even with the boot
    // box ticked.
    send("Hi", 0, 1, true);
    ASSERT_EQ(port.writes().size(), 3);
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 22 00 01")); // … count 0, append
}

TEST_F(ScrollSend, TwoThousandCharactersAreTheLimit) {
    const QString full = repeated("你", 2000);
    EXPECT_EQ(send(full).outcome, SendOutcome::Sent);
    // 4000 bytes in blocks of 64 take 63 writes, the last of 32 bytes; with the frame and the font
    // write that makes 65.
    ASSERT_EQ(port.writes().size(), 65);                // frame, font and n, then 4000 bytes 64 at a time
    // 0F A0 is 4000, the byte count of 2000 two-byte characters.
    EXPECT_EQ(port.writes()[1].bytes, hex("00 0F A0")); // large font, n = 4000
    EXPECT_EQ(send(full + "  \r\n").outcome, SendOutcome::Sent) << "trailing blanks are cut before counting";

    port.clearRecord();
    op.clear();
    // 2001 characters are refused before the port opens, with an error message and remember false.
    const MessageSendResult refused = send(full + "你");
    EXPECT_NE(refused.outcome, SendOutcome::Sent);
    EXPECT_FALSE(refused.remember);
    EXPECT_EQ(op.messageTexts(), QStringList{"超出范围，最多能发送2000个字符"});
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_TRUE(port.events().isEmpty());
}

TEST_F(ScrollSend, BootTextOfEightThousandDigitsIsSentWithB4004) {
    // 1999 characters and one ASCII letter: 8000 digits, 2000 characters.
    send(repeated("你", 1999) + "a", 0, 0, true);
    // header, broadcast, SaveBootScrollText, 00, large font, b = 4004, count 0, 01
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 80 00 00 0F A4 00 01"));
    // Skips the 10 bytes of the frame, leaving the whole block.
    const QByteArray block = port.written().mid(10);
    EXPECT_EQ(block.left(4), hex("FE 00 0F A0")); // block mark, n = 4000
    EXPECT_EQ(block.size(), 4004);
}

TEST_F(ScrollSend, BootTextOverEightThousandDigitsIsRefused) {
    // A lone LF is one byte: 8002 digits, still 2000 characters for the scroll limit.
    const MessageSendResult result = send(repeated("你", 1000) + "\n" + repeated("你", 1000), 0, 0, true);
    EXPECT_EQ(op.messageTexts(), QStringList{"输入的信息太长了"});
    // The refusal comes before any status box is left showing and before the port is opened.
    EXPECT_FALSE(op.statusVisible);
    EXPECT_TRUE(port.events().isEmpty());
    EXPECT_NE(result.outcome, SendOutcome::Sent);
}

TEST_F(ScrollSend, EmptyMessagesAreRefused) {
    // No text, one blank, one full-width blank and one break are each refused with the same
    // message and remember false.
    for (const QString& text :
         {QString(), QStringLiteral(" "), QStringLiteral("　"), QStringLiteral("\r\n")}) {
        op.clear();
        const MessageSendResult result = send(text, 0, 0, false, "10");
        EXPECT_EQ(op.messageTexts(), QStringList{"输入信息不能为空"}) << text.toStdString();
        EXPECT_FALSE(result.remember);
    }
    EXPECT_TRUE(port.events().isEmpty());

    // Two ASCII blanks are sent as text.
    send("  ");
    ASSERT_EQ(port.writes().size(), 3);
    EXPECT_EQ(port.writes()[2].bytes, hex("A1 A1 A1 A1")); // two blanks pass
}

TEST_F(ScrollSend, ABackedUpLineIsAFailureNotASuccess) {
    // The fake port accepts the writes but reports its output as still pending.
    port.setStuckOutput(100); // the line takes nothing more
    EXPECT_NE(send("Hi").outcome, SendOutcome::Sent);
    EXPECT_EQ(port.writes().size(), 3) << "the bytes are the same";
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时，数据未能发出"});
    EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
    // A failed send leaves no status box showing and the port closed.
    EXPECT_FALSE(op.statusVisible);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(ScrollSend, AutoCloseSecondsOnTheWire) {
    // Seconds of 0 or below send no auto-close and start no countdown; 40000 is 9C 40, and "2.5"
    // is sent as 2 seconds.
    const struct {
        const char* seconds;
        const char* frame; // empty: no SetAutoClose
    } cases[] = {
        {"0", ""},
        {"-3", ""},
        {"40000", "5A 5B FF 24 00 9C 40 01"},
        {"2.5", "5A 5B FF 24 00 00 02 01"},
    };
    for (const auto& c : cases) {
        port.clearRecord();
        const MessageSendResult result = send("Hi", 0, 0, false, c.seconds);
        ASSERT_EQ(port.writes().size(), *c.frame ? 4 : 3) << c.seconds;
        if (*c.frame) {
            EXPECT_EQ(port.writes()[3].bytes, hex(c.frame));
        }
        // The countdown list is not cleared between cases, so it is empty only after the first two
        // cases.
        EXPECT_EQ(!countdowns.isEmpty(), *c.frame != 0) << c.seconds;
    }

    port.clearRecord();
    // Empty seconds are reported back as "0" and send no auto-close.
    const MessageSendResult empty = send("Hi", 0, 0, false, "");
    EXPECT_EQ(empty.autoCloseSecondsText, "0");
    EXPECT_EQ(port.writes().size(), 3);
}

TEST_F(ScrollSend, AutoCloseValidation) {
    // Empty, negative and in-range values are kept without a message; over 60000 or a non-number
    // becomes "0" with an error message.
    const struct {
        const char* typed;
        const char* shown;
        const char* message;
    } cases[] = {
        {"", "", nullptr},
        {"-5", "-5", nullptr},
        {"60000", "60000", nullptr},
        {"60001", "0", "定时时间不能大于60000秒(16.6小时)"},
        {"abc", "0", "定时时间必须为十进制数"},
    };
    for (const auto& c : cases) {
        op.clear();
        EXPECT_EQ(correctTyped(FieldId::AutoCloseSeconds, c.typed, op), c.shown) << c.typed;
        EXPECT_EQ(op.messageTexts(), c.message ? QStringList{c.message} : QStringList()) << c.typed;
    }
}

TEST_F(ScrollSend, AFailedTargetStillRemembersAndTriesTheAutoClose) {
    // The only row is unticked, so the queue has no target; both the text and the auto-close try
    // it, giving the message twice.
    addRow("3", false);
    addressing.setMode(AddressingMode::Queue);
    const MessageSendResult result = send("Hi", 0, 0, false, "10");

    const QString queueMessage = "你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！";
    EXPECT_EQ(op.messageTexts(), (QStringList{queueMessage, queueMessage}));
    EXPECT_TRUE(port.events().isEmpty());
    EXPECT_NE(result.outcome, SendOutcome::Sent);
    // remember stays true although nothing was sent, and no countdown starts.
    EXPECT_TRUE(result.remember);
    EXPECT_TRUE(countdowns.isEmpty());
    EXPECT_FALSE(op.statusVisible);
}

TEST_F(ScrollSend, AFailedOpenSendsNothingAndHidesTheStatus) {
    // The first open fails as if the port were in use: one message, no writes, no beep and the
    // status box hidden again.
    port.failNextOpen(PortFailure::kPortInUse);
    const MessageSendResult result = send("Hi");
    EXPECT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(port.writes().isEmpty());
    EXPECT_NE(result.outcome, SendOutcome::Sent);
    EXPECT_FALSE(op.statusVisible);
    EXPECT_EQ(op.beeps, 0);
}

TEST_F(ScrollSend, ABusyLinkRefusesSilently) {
    // The scope holds the link for the rest of the test, so the send finds it busy.
    auto scope = link.beginOperation();
    ASSERT_TRUE(scope);
    const MessageSendResult result = send("Hi");
    EXPECT_NE(result.outcome, SendOutcome::Sent);
    // A busy link refuses without any message and without touching the port.
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(port.events().isEmpty());
}
