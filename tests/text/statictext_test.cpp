/*
 * Tests sending static text through sendMessageText against LinkFixture's recording port and
 * operator: the frame bytes and character codes written and the time between them, the wrapping,
 * buffer size and scan-line height reported by measureStaticText, and the checks that refuse or
 * only warn. The vertical position is checked before the port opens, and the buffer size only
 * after it opens. Too many scan lines shows an error but still sends. The field validators and the
 * brightness/background byte table are covered at the end.
 */
#include "fields/numberfield.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"
#include "text/messagesend.h"
#include "text/statictext.h"
#include "text/textframes.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Shown when the text's height is more than 480 scan lines; the send still goes ahead.
const QString kScanLineMessage = "输入的字符加上行距结果扫描线大于480，请调整输入字符行数或行距";
// Shown after the port has opened, with no title, and nothing is written.
const QString kBufferMessage = "输入的字符加上行距所占的点阵数据超出设备缓存容量，请调整输入字符或行距";
// Values for MessageSendRequest::sendMode, the same numbers loadStaticParams uses for the large
// and small files.
constexpr int kLarge = 2;
constexpr int kSmall = 3;

// Joins piece to itself times times; zero or fewer gives an empty string.
QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// LinkFixture provides port, op, context, addressing and addRow; countdowns records each call to
// the request's startCountdown.
struct StaticSend : ::testing::Test, LinkFixture {
    QList<int> countdowns; // the seconds of each countdown started
    // Requests default to the large static mode; the countdown callback only records the seconds
    // it is given.
    MessageSendRequest request(const QString& text, int mode = kLarge) {
        MessageSendRequest r;
        r.sendMode = mode;
        r.text = text;
        r.startCountdown = [this](int started) { countdowns.append(started); };
        return r;
    }
    MessageSendResult send(const MessageSendRequest& r) { return sendMessageText(context, r); }
    MessageSendResult send(const QString& text, int mode = kLarge) { return send(request(text, mode)); }
};

} // namespace

TEST_F(StaticSend, WorkedExample) {
    const MessageSendResult result = send("AB\r\nC");

    // One frame write, then one write of the character codes.
    ASSERT_EQ(port.writes().size(), 2);
    // header, broadcast, ShowStaticText, count 0, large font, spacing 5, offset 3, position 150,
    // brightness 0 with background 16, n = 7, no boot, no auto-close
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 23 00 00 05 03 00 96 10 00 07 00 00 00"));
    EXPECT_EQ(port.writes()[1].bytes, hex("A3 C1 A3 C2 FF A3 C3")); // "A" "B" break "C"
    // 2 ms after the frame, 5 ms pause, 2 ms before the codes.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 9);
    // The port is opened once per send and closed again afterwards.
    EXPECT_EQ(port.openCount(), 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n正在发送 …", "\r\n操作完成", ""}));
    // The window is disabled while sending and enabled again at the end.
    EXPECT_FALSE(op.windowEnabledLog.first());
    EXPECT_TRUE(op.windowEnabledLog.last());
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_TRUE(result.remember);
}

// Both writes are still attempted with the same bytes, but the timeout makes the outcome a
// failure: an error message is shown, no completion status appears, and the port is closed.
TEST_F(StaticSend, ABackedUpLineIsAFailureNotASuccess) {
    port.setStuckOutput(100); // the line takes nothing more
    EXPECT_NE(send("AB").outcome, SendOutcome::Sent);
    EXPECT_EQ(port.writes().size(), 2) << "the bytes are the same";
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时，数据未能发出"});
    EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(StaticSend, QueueBootAndAutoCloseInTheFrame) {
    // Two checked rows with addresses 5 and 30 are added; in queue mode they are appended to each
    // frame, and the count byte becomes 2.
    addRow("5", true);
    addRow("30", true);
    addressing.setMode(AddressingMode::Queue);
    MessageSendRequest r = request("AB\r\nC", kSmall);
    r.bootBox = true;
    r.autoCloseSeconds = "10";
    // Brightness 1 with the default background 16 gives 1 × 32 + 16 = 0x30.
    r.staticParams.brightness = 1;
    r.staticParams.verticalPosition = "150.5"; // halves round to even
    const MessageSendResult result = send(r);

    ASSERT_EQ(port.writes().size(), 3);
    // header, broadcast, ShowStaticText, count 2, small font, spacing 5, offset 3, position 150,
    // brightness 1 with background 16, n = 7, boot, 10 s, queue 5 30
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 23 02 01 05 03 00 96 30 00 07 01 00 0A 05 1E"));
    // SetAutoClose: count 2, 10 s, static kind, queue 5 30
    EXPECT_EQ(port.writes()[2].bytes, hex("5A 5B FF 24 02 00 0A 00 05 1E"));
    EXPECT_EQ(countdowns, QList<int>{10});
}

TEST_F(StaticSend, LayoutWrapsAtTheLineLimit) {
    const struct {
        QString text;
        int mode;
        QString wrapped;
    } cases[] = {
        {repeated("字", 17), kLarge, repeated("字", 16) + "\r\n字"},
        {repeated("a", 25), kSmall, repeated("a", 24) + "\r\na"},
        {repeated("a", 16) + "\r\nb", kLarge, repeated("a", 16) + "\r\nb"}, // a full line, then its own break
        {"A\r\n", kLarge, "A"},                                             // the final break is dropped
        {"A\r\n\r\n\r\nB", kLarge, "A\r\nB"},                               // three breaks become one
        {"A\r\n\r\n\r\n\r\n\r\nB", kLarge, "A\r\n\r\nB"},                   // five: two passes leave two
    };
    // Every case is measured with spacing 5.
    for (const auto& c : cases)
        EXPECT_EQ(measureStaticText(c.text, c.mode, 5).wrapped, c.wrapped) << c.text.toStdString();

    send(repeated("字", 17));
    ASSERT_EQ(port.writes().size(), 2);
    EXPECT_EQ(port.writes()[1].bytes.count(char(0xFF)), 1);
    EXPECT_EQ(port.writes()[0].bytes.mid(11, 2), hex("00 23")); // n = 16 × 2 + 1 + 2 = 35
}

// With full large lines each scan line costs 96 bytes: 7 × 48 = 336 scan lines at spacing 0 give
// 32256, and 6 × 48 + 5 × 5 = 313 at spacing 5 give 30048. The limit lies between 32256, which
// fits, and 35040, which does not.
TEST_F(StaticSend, BufferLimits) {
    const struct {
        int mode;
        int lines;
        int spacing;
        qint64 dotBytes;
        bool fits;
    } cases[] = {
        {kLarge, 6, 5, 30048, true}, {kLarge, 7, 5, 35136, false},  {kLarge, 7, 0, 32256, true},
        {kSmall, 9, 5, 31488, true}, {kSmall, 10, 5, 35040, false},
    };
    for (const auto& c : cases) {
        // Each text fills exactly lines full lines, so wrapping adds lines − 1 breaks.
        const int perLine = c.mode == kLarge ? 16 : 24;
        const StaticLayout layout = measureStaticText(repeated("字", perLine * c.lines), c.mode, c.spacing);
        EXPECT_EQ(layout.lineBreaks, c.lines - 1);
        EXPECT_EQ(layout.dotBytes, c.dotBytes) << c.lines << " lines";
        EXPECT_EQ(layout.fitsBuffer(), c.fits) << c.lines << " lines";
    }
}

// Seven large lines at spacing 5 (35136 bytes) are too much: the port opens, nothing is written,
// and the text is not remembered.
TEST_F(StaticSend, TooMuchForTheBufferIsRefusedAfterTheOpen) {
    const MessageSendResult result = send(repeated("字", 16 * 7));
    EXPECT_EQ(op.messageTexts(), QStringList{kBufferMessage});
    EXPECT_TRUE(op.messages[0].title.isEmpty());
    EXPECT_TRUE(port.writes().isEmpty());
    EXPECT_EQ(port.openCount(), 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(result.remember);

    // The same text at spacing 0 measures 32256 bytes and goes out with no message.
    op.clear();
    MessageSendRequest r = request(repeated("字", 16 * 7));
    r.staticParams.lineSpacing = 0;
    EXPECT_EQ(send(r).outcome, SendOutcome::Sent);
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(StaticSend, TooTallWarnsAndStillSends) {
    // Ten one-character lines at spacing 1 give 10 × 48 + 9 = 489 scan lines; at 6 bytes per scan
    // line for one large character, that is 2934 bytes.
    MessageSendRequest r = request(repeated("字\r\n", 9) + "字");
    r.staticParams.lineSpacing = 1;
    const StaticLayout layout = measureStaticText(r.text, kLarge, 1);
    EXPECT_EQ(layout.scanLines, 489);
    EXPECT_EQ(layout.dotBytes, 2934);

    const MessageSendResult result = send(r);
    EXPECT_EQ(op.messageTexts(), QStringList{kScanLineMessage});
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    ASSERT_EQ(port.writes().size(), 2);
    // The warning changes nothing in the codes: all nine breaks are still sent.
    EXPECT_EQ(port.writes()[1].bytes.count(char(0xFF)), 9);
}

TEST_F(StaticSend, ExactlyFourHundredEightyScanLinesFitTheScreen) {
    // Nine large lines: 9 × 48 + 8 × spacing scan lines.
    struct Case {
        int spacing;
        int scanLines;
        bool warns;
    };
    // 480 itself passes, so the check is strictly greater than 480.
    const Case cases[] = {{6, 480, false}, {7, 488, true}};
    for (const Case& c : cases) {
        // Both records are cleared so that each case counts only its own messages and writes.
        op.clear();
        port.clearRecord();
        MessageSendRequest r = request(repeated("字\r\n", 8) + "字");
        r.staticParams.lineSpacing = c.spacing;
        EXPECT_EQ(measureStaticText(r.text, kLarge, c.spacing).scanLines, c.scanLines);
        EXPECT_EQ(send(r).outcome, SendOutcome::Sent);
        EXPECT_EQ(op.messageTexts(), c.warns ? QStringList{kScanLineMessage} : QStringList{}) << c.scanLines;
        EXPECT_EQ(port.writes().size(), 2);
    }
}

TEST_F(StaticSend, UnsendableVerticalPositionIsRefusedBeforeAnything) {
    // Empty, negative, non-numeric and over-590 positions are all refused with the same titled
    // error, and the text to show is reset to "70".
    for (const char* position : {"", "-1", "x", "591"}) {
        op.clear();
        MessageSendRequest r = request("AB");
        r.staticParams.verticalPosition = position;
        const MessageSendResult result = send(r);
        EXPECT_EQ(result.verticalPositionText, "70") << position;
        ASSERT_EQ(op.messages.size(), 1) << position;
        EXPECT_EQ(op.messages[0].title, "错误");
        EXPECT_NE(result.outcome, SendOutcome::Sent);
    }
    EXPECT_EQ(op.messages[0].text,
              "Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490");
    // None of the four attempts opened the port.
    EXPECT_EQ(port.openCount(), 0);
}

// A failed open ends the send at once: one message, no port events, no auto-close countdown, the
// status line hidden, and nothing remembered.
TEST_F(StaticSend, StopsAtTheFirstFailedOpen) {
    port.failNextOpen(PortFailure::kPortInUse);
    MessageSendRequest r = request("AB");
    r.autoCloseSeconds = "10";
    const MessageSendResult result = send(r);
    EXPECT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(port.events().isEmpty());
    EXPECT_FALSE(result.remember);
    EXPECT_TRUE(countdowns.isEmpty());
    EXPECT_FALSE(op.statusVisible);
}

// correctTyped returns the text the box should show: valid or empty input stays, and bad input
// falls back to 70 for the position or 32 for the dot size, with a message.
TEST_F(StaticSend, Validators) {
    const struct {
        FieldId field;
        const char* typed;
        const char* shown;
        const char* message;
    } cases[] = {
        {FieldId::StaticTextPosition, "", "", nullptr},
        {FieldId::StaticTextPosition, "590", "590", nullptr},
        {FieldId::StaticTextPosition, "591", "70",
         "Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490"},
        {FieldId::StaticTextPosition, "a", "70", "输入应为数字"},
        {FieldId::StaticTextDotSize, "364", "364", nullptr}, // 132496 pixels
        {FieldId::StaticTextDotSize, "365", "32", "字符原形最大点阵不能超过360*360，最大像素不能超过133120"},
        {FieldId::StaticTextDotSize, "b", "32", "输入应为数字"},
    };
    for (const auto& c : cases) {
        op.clear();
        EXPECT_EQ(correctTyped(c.field, c.typed, op), c.shown) << c.typed;
        EXPECT_EQ(op.messageTexts(), c.message ? QStringList{c.message} : QStringList()) << c.typed;
    }
}

// Brightness 0 to 3 gives brightness × 32 + background, e.g. 3 × 32 + 12 = 108 = 0x6C; brightness
// 4 to 9 gives a fixed byte whatever the background.
TEST(BrightBack, Table) {
    EXPECT_EQ(brightBackByte(5, 0), 0x4D); // "⒍深黄黑背景" ignores the background
    EXPECT_EQ(brightBackByte(5, 16), 0x4D);
    EXPECT_EQ(brightBackByte(1, 16), 0x30); // "⒉字符较亮" with "⒘无背景全透明": 1 × 32 + 16
    EXPECT_EQ(brightBackByte(0, 0), 0x00);
    EXPECT_EQ(brightBackByte(3, 12), 0x6C);
    const int fixed[] = {0x6D, 0x4D, 0x71, 0x51, 0x72, 0x52};
    for (int b = 4; b <= 9; ++b)
        EXPECT_EQ(brightBackByte(b, 7), fixed[b - 4]) << b;
}
