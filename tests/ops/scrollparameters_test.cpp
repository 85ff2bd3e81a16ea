// The scroll parameter panel: the 13-byte block and "GDCS.txt" from the fields, the panel's
// fields read back from "GDCS.txt", the typed boxes, and the send on the fake port.
#include "fields/numberfield.h"
#include "link/portfailure.h"
#include "link/portselection.h"
#include "maintenance/scrollparameters.h"
#include "support/linkfixture.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace sp = cdesk::scrollparams;

namespace {

// The stored text of the default fields, read as the parse cases below show: count index 0x18 =
// 24, position 0x0055 = 85 in four digits, then one hex pair each for brightness 2, background 3,
// bar top 25, bar bottom 12, speed 11, offset 1, video 0 and fallback 7. Pause and save are not
// part of it.
const QString kDefaultText = QStringLiteral("1800550203190C0B010007");
// count code 26 (不停滚动), position 85, brightness 2, background 3, bar 25 / 12, speed 11,
// offset 1 × 4, video 0 + 16 × 7, fallback 7 × 2 + save, pause 30
const char* const kDefaultBlock = "1A 00 55 02 03 19 0C 0B 04 70 0F 00 1E";

// Each test gets a fresh LinkFixture, whose context, port, operator, store and addressing the
// helpers and tests use. The fields start from their defaults, so a test sets only what it checks.
struct ScrollParameters : ::testing::Test, LinkFixture {
    ScrollParameterFields fields;

    SendOutcome send() { return sendScrollParameters(context, fields); }
    // Reads the stored file as Latin-1. A missing file becomes "<missing>", so a failed comparison
    // still prints something readable.
    QString savedText() const {
        const auto bytes = saveFile(sp::kFileName);
        return bytes ? QString::fromLatin1(*bytes) : QStringLiteral("<missing>");
    }
};

} // namespace

TEST_F(ScrollParameters, DefaultsBroadcastStoreTheTextAndSendFrameThenBlock) {
    ASSERT_EQ(send(), SendOutcome::Sent);

    EXPECT_EQ(savedText(), kDefaultText);
    // There are exactly two writes: the command frame, then the 13-byte block.
    ASSERT_EQ(port.writes().size(), 2);
    // header, broadcast, SetScrollParameters, queue count 0
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 20 00"));
    EXPECT_EQ(port.writes()[1].bytes, hex(kDefaultBlock));
    // The pacing's 2 ms after the frame, the 5 ms pause, the pacing's 2 ms before the block.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 2 + 5 + 2);
    // "设置完成！" for a second, then the close.
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n设置完成！", ""}));
    EXPECT_EQ(op.beeps, 1);
    // The close is the last event. It comes at least a second after the block, once the done text
    // has been shown and cleared.
    EXPECT_GE(port.events().last().atMs - port.writes()[1].atMs, 1000);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(op.messages.isEmpty());
}

// Only ticked rows go into the frame. Rows 3 and 7 give count 02 followed by 03 07, and row 5 is
// left out. The block does not change with the addressing.
TEST_F(ScrollParameters, QueueTravelsInsideTheFrame) {
    addRow("3", true);
    addRow("5", false);
    addRow("7", true);
    addressing.setMode(AddressingMode::Queue);
    ASSERT_EQ(send(), SendOutcome::Sent);
    ASSERT_EQ(port.writes().size(), 2);
    // header, broadcast, SetScrollParameters, 2 addresses: 3 and 7, in one transmission
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 20 02 03 07"));
    EXPECT_EQ(port.writes()[1].bytes, hex(kDefaultBlock));

    // The record is cleared so writes()[0] is the second send's frame. In one-address mode the
    // frame's address byte is the box value, 12 = 0x0C, and the queue count is 0.
    port.clearRecord();
    addressing.setMode(AddressingMode::OneAddress);
    addressing.setAddressBox("12");
    ASSERT_EQ(send(), SendOutcome::Sent);
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B 0C 20 00")); // address 12, no queue
}

// Each case starts from default fields and applies its change. It then checks both the block sent
// to the device and the text stored in the file, with position and pause passed in as numbers.
TEST(ScrollParameterBlock, FieldsBecomeBlockAndText) {
    struct Case {
        const char* what;
        std::function<void(ScrollParameterFields&)> change;
        int position;
        int pause;
        const char* block;
        const char* text;
    };
    const QList<Case> cases{
        {"defaults", [](ScrollParameterFields&) {}, 85, 30, kDefaultBlock, "1800550203190C0B010007"},
        // Without "保存" byte 10 loses bit 0.
        {"save cleared", [](ScrollParameterFields& f) { f.save = false; }, 85, 30,
         "1A 00 55 02 03 19 0C 0B 04 70 0E 00 1E", "1800550203190C0B010007"},
        // A coloured character: brightness 3 or 2 and background 13 whatever is shown; the text
        // keeps the shown background.
        {"yellow-green",
         [](ScrollParameterFields& f) {
             // Brightness 4 goes out as block bytes 03 0D. The text keeps 04 and the shown
             // background 16 = 0x10.
             f.brightness = 4;
             f.background = 16;
         },
         85, 30, "1A 00 55 03 0D 19 0C 0B 04 70 0F 00 1E", "1800550410190C0B010007"},
        {"yellow", [](ScrollParameterFields& f) { f.brightness = 5; }, 85, 30,
         "1A 00 55 02 0D 19 0C 0B 04 70 0F 00 1E", "1800550503190C0B010007"},
        {"brightest",
         [](ScrollParameterFields& f) {
             // Brightness 0 is not overridden: the block sends 00 and the shown background 16 =
             // 0x10 as they are.
             f.brightness = 0;
             f.background = 16;
         },
         85, 30, "1A 00 55 00 10 19 0C 0B 04 70 0F 00 1E", "1800550010190C0B010007"},
        // Largest position and pause, high byte first.
        {"limits", [](ScrollParameterFields&) {}, 590, 60000, "1A 02 4E 02 03 19 0C 0B 04 70 0F EA 60",
         "18024E0203190C0B010007"},
        // Count index 0 is code 2; offset 63 × 4; fallback 8 keeps only 0 in the high nibble.
        {"ends of the lists",
         [](ScrollParameterFields& f) {
             // Count index 0 starts the block with 02, bar top 45 is 0x2D and offset 63 gives 63 ×
             // 4 = 252 = 0xFC. Byte 10 is fallback 8 × 2 + save = 17 = 0x11, and byte 9 is just
             // video 7. Position and pause 0 give 00 00 twice.
             f.count = 0;
             f.barTop = 45;
             f.barBottom = 0;
             f.speed = 15;
             f.offset = 63;
             f.video = 7;
             f.fallback = 8;
         },
         0, 0, "02 00 00 02 03 2D 00 0F FC 07 11 00 00", "00000002032D000F3F0708"},
        {"last fallback",
         [](ScrollParameterFields& f) {
             // Fallback 18 doubles to 36, and with save that makes 37 = 0x25 in byte 10. With
             // video 3, byte 9 becomes 0x23, whose high nibble is 2; fallback 7 gave 7 there.
             f.fallback = 18;
             f.video = 3;
         },
         85, 30, "1A 00 55 02 03 19 0C 0B 04 23 25 00 1E", "1800550203190C0B010312"},
    };
    for (const Case& c : cases) {
        ScrollParameterFields fields;
        c.change(fields);
        EXPECT_EQ(scrollParameterBlock(fields, c.position, c.pause), hex(c.block)) << c.what;
        EXPECT_EQ(scrollParameterText(fields, c.position), QString::fromLatin1(c.text)) << c.what;
    }
}

// Each case feeds one text and compares count, position and the eight list indices in field order.
// The position comes back as decimal text, so 0x0100 reads as "256". Digits after the 22nd, as in
// the 24-digit case, change nothing.
TEST(ScrollParameterText, ReadByItsFirst22Digits) {
    struct Case {
        const char* what;
        QString text;
        int count;
        QString position;
        QList<int> lists; // brightness … fallback
    };
    // These are the default list indices in field order, for cases that expect every list left
    // alone.
    const QList<int> defaults{2, 3, 25, 12, 11, 1, 0, 7};
    const QList<Case> cases{
        {"24 digits", "0A0100020300050801030005", 10, "256", {2, 3, 0, 5, 8, 1, 3, 0}},
        {"stored defaults", "1800550203190C0B010007", 24, "85", defaults},
        {"lower case", "0a01000203000508010312", 10, "256", {2, 3, 0, 5, 8, 1, 3, 18}},
        {"last entries", "18000005102D2D0F3F0712", 24, "0", {5, 16, 45, 45, 15, 63, 7, 18}},
        // Too short: the fields it cannot fill keep their defaults.
        {"short", "050102", 5, "258", defaults},
        {"half a pair", "0501", 5, "<kept>", defaults},
        {"odd digits, half the position", "05010", 5, "<kept>", defaults},
        {"odd digits, half the background", "050100000", 5, "256", {0, 3, 25, 12, 11, 1, 0, 7}},
        {"empty", "", 24, "<kept>", defaults},
        // A bad pair or an index beyond its list leaves that field alone.
        {"bad digits", "1900FFZZ07+1", 24, "255", {2, 7, 25, 12, 11, 1, 0, 7}},
        {"full-width digits", "０５0102", 24, "258", defaults},
        {"one past each list", "19000006112E1010400813", 24, "0", {2, 3, 25, 16, 11, 1, 0, 7}},
    };
    // The position is preset to "<kept>" to show when parsing never reached it. In "050100000" the
    // count is 5, the position 256 and the brightness 0, but the lone last digit leaves the
    // background at 3. In "1900FFZZ07+1", 0x19 = 25 is past the 25-entry count list, so the count
    // stays 24.
    for (const Case& c : cases) {
        ScrollParameterFields fields;
        fields.position = "<kept>";
        applyScrollParameterText(fields, c.text);
        EXPECT_EQ(fields.count, c.count) << c.what;
        EXPECT_EQ(fields.position, c.position) << c.what;
        const QList<int> lists{fields.brightness, fields.background, fields.barTop, fields.barBottom,
                               fields.speed,      fields.offset,     fields.video,  fields.fallback};
        EXPECT_EQ(lists, c.lists) << c.what;
    }
}

TEST_F(ScrollParameters, OpeningThePanelReadsTheFileOrTakesTheDefaults) {
    // What the boxes show stays when there is no file; the lists go back to their defaults.
    ScrollParameterFields current;
    // With no file, opening keeps position, pause and save from the current fields. Count, video
    // and every other list go back to their defaults.
    current.count = 3;
    current.video = 5;
    current.position = "123";
    current.pause = "7";
    current.save = false;
    ScrollParameterFields expected;
    expected.position = "123";
    expected.pause = "7";
    expected.save = false;
    EXPECT_EQ(openScrollParameters(store, current), expected);

    // A file split over lines is read as if its lines were joined.
    store.writeLines(sp::kFileName, {"0A01", "00020300", "0508010300", "05"});
    // The four lines join to "0A0100020300050801030005", the 24-digit case above. Pause "7" and
    // save false still come from current, because the text holds neither.
    const ScrollParameterFields opened = openScrollParameters(store, current);
    EXPECT_EQ(opened.count, 10);
    EXPECT_EQ(opened.position, "256");
    EXPECT_EQ(opened.brightness, 2);
    EXPECT_EQ(opened.background, 3);
    EXPECT_EQ(opened.barTop, 0);
    EXPECT_EQ(opened.barBottom, 5);
    EXPECT_EQ(opened.speed, 8);
    EXPECT_EQ(opened.offset, 1);
    EXPECT_EQ(opened.video, 3);
    EXPECT_EQ(opened.fallback, 0);
    EXPECT_EQ(opened.pause, "7");
    EXPECT_FALSE(opened.save);

    // What a send stores, the next opening shows.
    fields.count = 22;
    // These values are sent and stored. Opening again from the store restores each changed value,
    // and the whole fields compare equal.
    fields.position = "300";
    fields.brightness = 5;
    fields.background = 16;
    fields.fallback = 18;
    ASSERT_EQ(send(), SendOutcome::Sent);
    ScrollParameterFields reopened = openScrollParameters(store);
    EXPECT_EQ(reopened, fields);
}

TEST_F(ScrollParameters, ListsHoldTheirEntries) {
    struct Case {
        sp::List list;
        int size;
        int index;
        QString text;
    };
    const QList<Case> cases{
        {sp::List::Count, 25, 24, "不停滚动"},
        {sp::List::Count, 25, 19, "20次"},
        {sp::List::Count, 25, 23, "100次"},
        {sp::List::Brightness, 6, 2, "字符较暗"},
        {sp::List::Background, 17, 3, "⒋蓝透明背景D"},
        {sp::List::BarTop, 46, 45, "45"},
        {sp::List::Speed, 16, 8, "8(默认)"},
        {sp::List::Speed, 16, 15, "最慢"},
        {sp::List::Offset, 64, 63, "63"},
        {sp::List::Video, 8, 0, "外部视频输入"},
        {sp::List::Fallback, 19, 7, "循环切换5秒"},
        {sp::List::Fallback, 19, 18, "循环切换60秒"},
    };
    // Each list's size is asserted before indexing it, so a short list stops the loop instead of
    // reaching at() out of range.
    for (const Case& c : cases) {
        ASSERT_EQ(sp::entries(c.list).size(), c.size) << c.text.toStdString();
        EXPECT_EQ(sp::entries(c.list).at(c.index), c.text);
    }
    EXPECT_EQ(sp::rowCaptions().size(), 11);
}

// Each case sets both boxes, sends, and expects one error message titled "错误". A bad position
// resets its box to "70", except that an empty one stays empty. A bad pause resets to "0", and the
// other box is kept.
TEST_F(ScrollParameters, RefusalsStoreAndSendNothing) {
    struct Case {
        QString position;
        QString pause;
        QString message;
        QString positionAfter;
        QString pauseAfter;
    };
    const QString pal = "Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490";
    const QString pauseNumber = "循环间隔时间必须为0-60000的十进制数";
    const QList<Case> cases{
        {"", "30", "滚动垂直位置的参数不能为空", "", "30"},
        {"600", "30", pal, "70", "30"},
        {"abc", "30", "输入应为数字", "70", "30"},
        {"-5", "30", "输入应为数字", "70", "30"},
        {"85.5", "30", "输入应为数字", "70", "30"},
        {"85", "abc", pauseNumber, "85", "0"},
        {"85", "60001", "循环间隔时间不能大于60000秒(16.6小时)", "85", "0"},
        {"85", "-1", pauseNumber, "85", "0"},
        {"85", "2.5", pauseNumber, "85", "0"},
    };
    for (const Case& c : cases) {
        op.clear();
        fields.position = c.position;
        fields.pause = c.pause;
        EXPECT_EQ(send(), SendOutcome::Refused) << c.position.toStdString() << " " << c.pause.toStdString();
        EXPECT_EQ(op.messageTexts(), QStringList{c.message});
        EXPECT_EQ(op.messages.value(0).title, "错误");
        EXPECT_EQ(op.messages.value(0).icon, Operator::Icon::Error);
        EXPECT_EQ(fields.position, c.positionAfter);
        EXPECT_EQ(fields.pause, c.pauseAfter);
    }

    // Queue mode with nothing ticked.
    op.clear();
    // The fields are reset so the boxes are valid again, leaving only the queue check to refuse.
    fields = {};
    addRow("3", false);
    addressing.setMode(AddressingMode::Queue);
    EXPECT_EQ(send(), SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(),
              QStringList{"你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"});

    // The port list on "关闭".
    op.clear();
    addressing.setMode(AddressingMode::Broadcast);
    // Index 0 of the port list is the "关闭" entry. The operator is cleared after the selection, so
    // only the send's own message is counted.
    selectPort(link, 0);
    op.clear();
    EXPECT_EQ(send(), SendOutcome::PortClosed);
    EXPECT_EQ(op.messageTexts(), QStringList{"串口关闭，先选择串口"});

    // Across all the refusals above, the port saw no event, no file was written and no status text
    // appeared.
    EXPECT_TRUE(port.events().isEmpty());
    EXPECT_FALSE(saveFile(sp::kFileName));
    EXPECT_TRUE(op.statusLog.isEmpty());
}

TEST_F(ScrollParameters, EmptyPauseIsZeroAndWholeNumbersPass) {
    // An empty pause goes out as 0 without rewriting its box, and a leading space in the position
    // is accepted. Block bytes 1–2 hold 590 = 0x024E, and bytes 11–12 hold the pause.
    fields.pause = "";
    fields.position = " 590";
    ASSERT_EQ(send(), SendOutcome::Sent);
    EXPECT_EQ(port.writes()[1].bytes.mid(1, 2), hex("02 4E"));  // position 590
    EXPECT_EQ(port.writes()[1].bytes.mid(11, 2), hex("00 00")); // pause 0
    EXPECT_EQ(fields.pause, "");
}

TEST_F(ScrollParameters, WithoutSaveTheFileStaysAsItWas) {
    // With save off, the existing 24-digit file is not rewritten, and block byte 10 drops to 0x0E
    // = 7 × 2.
    store.writeWhole(sp::kFileName, "0A0100020300050801030005");
    fields.save = false;
    ASSERT_EQ(send(), SendOutcome::Sent);
    EXPECT_EQ(port.writes()[1].bytes, hex("1A 00 55 02 03 19 0C 0B 04 70 0E 00 1E"));
    EXPECT_EQ(savedText(), "0A0100020300050801030005");
}

TEST_F(ScrollParameters, FailedOpenKeepsTheStoredFileAndSendsNothing) {
    // The default text is in the file afterwards even though the open failed and nothing was
    // written. Exactly one message is shown, and "设置完成！" never appears.
    port.failNextOpen(PortFailure::kNoSuchPort);
    EXPECT_EQ(send(), SendOutcome::Refused);
    EXPECT_EQ(savedText(), kDefaultText);
    EXPECT_TRUE(port.writes().isEmpty());
    EXPECT_FALSE(op.statusLog.contains("\r\n设置完成！"));
    EXPECT_EQ(op.messages.size(), 1);
}

TEST_F(ScrollParameters, DoneShowsOnlyOnceTheBytesHaveLeft) {
    // A slow line: the 18 bytes take 150 ms at 1200 baud, and the one-second flash starts only
    // then (without the wait it would start 11 ms after the frame).
    port.drainAtBaud(1200);
    ASSERT_EQ(send(), SendOutcome::Sent);
    ASSERT_EQ(port.events().last().kind, FakeSerialPort::Event::Close);
    EXPECT_GE(port.events().last().atMs - port.writes()[0].atMs, 150 + 1000 + 100);
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n设置完成！", ""}));

    // A line that never takes the bytes: no "设置完成！".
    port.clearRecord();
    op.clear();
    port.setStuckOutput(13);
    EXPECT_EQ(send(), SendOutcome::Refused);
    EXPECT_FALSE(op.statusLog.contains("\r\n设置完成！"));
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时，数据未能发出"});
}

// correctTyped returns what the box shows after a change. Valid or empty text comes back unchanged
// with no message. A rejected entry becomes 70 for the position or 0 for the pause, with one
// message.
TEST_F(ScrollParameters, TypedBoxesCheckEveryChange) {
    struct Case {
        FieldId field;
        QString typed;
        QString shown;
        QString message;
    };
    const QString pal = "Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490";
    const QList<Case> cases{
        {FieldId::ScrollPosition, "600", "70", pal},
        {FieldId::ScrollPosition, "abc", "70", "输入应为数字"},
        {FieldId::ScrollPosition, "590", "590", ""},
        {FieldId::ScrollPosition, "", "", ""},
        // Whole numbers only: a fraction is refused as it is typed.
        {FieldId::ScrollPosition, "85.5", "70", "输入应为数字"},
        {FieldId::ScrollPause, "abc", "0", "循环间隔时间必须为0-60000的十进制数"},
        {FieldId::ScrollPause, "60001", "0", "循环间隔时间不能大于60000秒(16.6小时)"},
        {FieldId::ScrollPause, "60000", "60000", ""},
        {FieldId::ScrollPause, "", "", ""},
    };
    for (const Case& c : cases) {
        op.clear();
        EXPECT_EQ(correctTyped(c.field, c.typed, op), c.shown) << c.typed.toStdString();
        EXPECT_EQ(op.messageTexts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message})
            << c.typed.toStdString();
    }
}
