/*
 * Tests the message-panel download: building the header frame, drawing text or a picture into
 * display cells, sending header and cells through the fake port, and recording each slot's text in
 * a 30-line file (DXD.TXT for large cells, DXX.TXT for small). The GraphicMessage fixture adds
 * panel fields to LinkFixture, which supplies the context, port, operator, store and addressing
 * the download functions take. Each test sets fields or port behaviour, runs one download, then
 * checks the bytes written, the operator's messages and the saved record. Refusals are checked to
 * leave the port unopened and the record unwritten.
 */
#include "graphics/dotmatrix.h"
#include "graphics/graphicmessage.h"
#include "picturefiles.h"
#include "settings/codepage.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::graphics;
using namespace cdesk::test;

namespace {

// The text every slot without a record shows; tests compare unfilled lines against it instead of
// spelling it out.
const QString kNeverFilled = "计算机无信息记录(设备端未知)";

// Each test starts with kCjkFont in the panel fields, so text is drawn with the same font in every
// test.
struct GraphicMessage : ::testing::Test, LinkFixture {
    GraphicMessage() { fields.font = kCjkFont; }

    // Gives an empty list when the file was never saved, so size assertions fail instead of
    // dereferencing nothing; the record holds Chinese text, so it is decoded from code page 936.
    QStringList record(const QString& name) const {
        const auto bytes = saveFile(name);
        return bytes ? fromCodePage936(*bytes).split("\r\n") : QStringList();
    }

    MessagePanelFields fields;
};

} // namespace

// Slot 30 is passed as 29 (0x1D): the frame counts slots from zero. The queue's count byte 02
// comes before its addresses 03 07.
TEST(MessageFrames, HeaderWithTheQueueInside) {
    // header, queue mode, GraphicMessage 01, 3 cells, small, slot 30, shown, count 2, 3 cells,
    // then the queue 3, 7
    EXPECT_EQ(graphicMessageHeader({0xFF, 2, hex("03 07")}, 3, kSmallSizeByte, 29, true),
              hex("5A 5B FF 81 01 03 01 1D 01 02 03 03 07"));
}

TEST_F(GraphicMessage, TextInTwoLargeCells) {
    // The trailing breaks are trimmed, so only the two characters are sent and recorded. One large
    // cell each gives n = 2.
    fields.text = "你好\r\n\r\n\n";
    fields.slot = 3;
    const MessageResult result = downloadMessageText(context, fields);

    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_EQ(result.lastText, "你好");
    // 585 bytes in 64-byte chunks take 10 writes (9 full, one of 9), and the header takes 1 more:
    // 11.
    ASSERT_EQ(port.writes().size(), 11); // the header, then 585 bytes in 64-byte chunks
    // header, broadcast, GraphicMessage 01, n = 2, large, slot index 2, shown, count 0, n = 2
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 81 01 02 00 02 01 00 02"));
    // The header is 11 bytes, so everything after it is the cell block.
    const QByteArray block = port.written().mid(11);
    ASSERT_EQ(block.size(), 585);
    // The block is 576 pixel bytes (96 × 48 / 8 for two 48-dot cells) followed by these 9 trailing
    // bytes.
    EXPECT_EQ(block.right(9), hex("01 02 02 A1 F2 A1 EE A1 EE"));
    // The pixel bytes must not all be zero, which shows the glyphs were drawn.
    EXPECT_NE(block.left(576).count('\0'), 576); // the text left ink
    EXPECT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "操作完成！");
    EXPECT_EQ(op.messages[0].title, "");
    EXPECT_FALSE(port.isOpen());

    // Recorded after the send, into a fresh large record.
    const QStringList lines = record("DXD.TXT");
    // A new large record gets all 30 lines; only line index 2 (slot 3) is filled.
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[2], "[03]:你好");
    EXPECT_EQ(lines[0], "[01]:" + kNeverFilled);
    EXPECT_EQ(lines[29], "[30]:" + kNeverFilled);
    // The result also carries the list for display, with the same line for slot 3.
    ASSERT_TRUE(result.slotList);
    EXPECT_EQ(result.slotList->split("\r\n").at(2), "[03]:你好");

    // The preview is the strip that went out.
    const auto preview = previewMessageText(context, fields);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(96, 48));
    // The preview, packed with the same large-cell rule, must equal the sent block byte for byte,
    // so preview and send share one raster.
    EXPECT_EQ(packCellImage(preview->convertToFormat(QImage::Format_RGB32), kLargeCell, CellSource::Text),
              block);
}

TEST_F(GraphicMessage, SmallPictureIsPaddedToFourCells) {
    // Small cells and "not shown" give the header bytes 01 and 00 below.
    fields.small = true;
    fields.show = false;
    // The file name is full-width; the record shows it as half-width "logo1.bmp". A width of 100
    // needs 4 small cells of 32 dots, so the record says 128 x 32.
    const QString file = writePicture(QDir(programFolder()), "ｌｏｇｏ１.bmp", 100, 30, {{99, 29}});
    const MessageResult result = downloadMessagePicture(context, fields, file);

    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_FALSE(result.lastText);
    // header, broadcast, GraphicMessage 01, n = 4, small, slot index 0, not shown, count 0, n = 4
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 81 01 04 01 00 00 00 04"));
    const QByteArray block = port.written().mid(11);
    // 4 cells of 128 bytes each (32 rows × 4 bytes), then 5 + 8 more bytes.
    ASSERT_EQ(block.size(), 4 * 128 + 5 + 8);
    EXPECT_EQ(block.right(2), hex("A1 F5"));
    // Pixel (99, 29) is cell 3, row 29, column 3.
    EXPECT_EQ(block.at(3 * 128 + 29 * 4), '\x10');
    EXPECT_EQ(record("DXX.TXT").at(0), "[01]:(图片128 x 32) logo1.bmp");
}

TEST_F(GraphicMessage, PictureAndCellLimitsRecordNothing) {
    // A height of 49 is one row over the large-cell limit of 48. The picture is refused before the
    // port opens.
    op.files = {writePicture(QDir(programFolder()), "tall.bmp", 10, 49)};
    EXPECT_EQ(downloadMessagePicture(context, fields).outcome, SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(), QStringList{"选择大号字符时图片的高度不能大于48像素，当前图片高度为49像素"});

    op.clear();
    // Each of the 42 characters takes one large cell, one more than the 41 allowed.
    fields.text = QString(42, QChar(0x4F60)); // 42 characters: one cell each, beyond 41
    EXPECT_EQ(downloadMessageText(context, fields).outcome, SendOutcome::Refused);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.startsWith("大号字不能存入超过41个字符，当前共有"));
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    // Neither refusal opens the port or writes the large record.
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_FALSE(saveFile("DXD.TXT"));
}

// Header and cells are one frame: a stop that comes while the header goes out lets the cells
// follow, the slot is recorded as the devices now hold it, and "操作完成！" is not shown.
TEST_F(GraphicMessage, AStopWithinTheFrameLetsItFinishWithoutTheDoneMessage) {
    fields.text = "你好";
    fields.slot = 3;
    // Raises the stop as soon as the first write, the header, has gone out.
    port.onWrite([this](const QByteArray&, FakeSerialPort&) {
        if (port.writes().size() == 1)
            link.stopRequest().raise();
    });
    EXPECT_EQ(downloadMessageText(context, fields).outcome, SendOutcome::Cancelled);
    // The cells still follow the header, so the whole 11 + 585-byte frame reaches the port.
    EXPECT_EQ(port.written().size(), 11 + 585);
    EXPECT_TRUE(op.messages.isEmpty()) << op.messageTexts().join('|').toStdString();
    EXPECT_EQ(op.statusLog.filter("正在完成当前帧").size(), 1);
    // The slot is recorded as the devices now hold it, even though the outcome is Cancelled.
    EXPECT_EQ(record("DXD.TXT").value(2), "[03]:你好");
    EXPECT_FALSE(port.isOpen());
}

TEST_F(GraphicMessage, CutPictureFileIsRefusedAndNothingIsSentOrRecorded) {
    const QByteArray bmp = encodedPicture("BMP", 100, 30);
    op.files = {writeBytes(QDir(programFolder()), "cut.bmp", bmp.left(bmp.size() - 5))};
    EXPECT_EQ(downloadMessagePicture(context, fields).outcome, SendOutcome::Refused);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "无法读取图片：图片数据不完整");
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_FALSE(saveFile("DXD.TXT"));
}

TEST_F(GraphicMessage, EmptyQueueSendsAndRecordsNothing) {
    // Queue mode with no address rows is refused with a message before any port or record work.
    addressing.setMode(AddressingMode::Queue);
    EXPECT_EQ(downloadMessageText(context, fields).outcome, SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(),
              QStringList{"你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"});
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_FALSE(saveFile("DXD.TXT"));
}

TEST_F(GraphicMessage, RecordKeepsOtherLinesAndCutsTheList) {
    const QString longText = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五";
    QString list = recordMessageSlot(store, MessageSlotKind::Small, 3, "first");
    // The second call records slot 10 in the same small file and returns the display list; the
    // first call's line must survive it.
    list = recordMessageSlot(store, MessageSlotKind::Small, 10, longText + "\r\n第二行\n第三行");
    const QStringList lines = record("DXX.TXT");
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[2], "[03]:first");
    // Line breaks in the text become spaces, so the file keeps one line per slot with the full
    // text.
    EXPECT_EQ(lines[9], "[10]:" + longText + " 第二行 第三行"); // whole in the file, one line
    const QStringList shown = list.split("\r\n");
    ASSERT_EQ(shown.size(), 30);
    // The display list cuts each line to 35 characters, counting the "[10]:" prefix.
    EXPECT_EQ(shown[9], ("[10]:" + longText).left(35));
    EXPECT_EQ(shown[0], "[01]:" + kNeverFilled);
    EXPECT_FALSE(list.endsWith("\r\n"));
    EXPECT_FALSE(saveFile("DXX.TXT")->endsWith("\r\n"));
}

TEST_F(GraphicMessage, RecordFileOfAnotherLengthIsMadeThirtyLines) {
    // A two-line file keeps its lines and is padded to 30 with the unfilled text.
    store.writeWhole("DXD.TXT", "[01]:old one\r\n[02]:old two");
    recordMessageSlot(store, MessageSlotKind::Large, 5, "five");
    QStringList lines = record("DXD.TXT");
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[0], "[01]:old one");
    EXPECT_EQ(lines[2], "[03]:" + kNeverFilled);
    EXPECT_EQ(lines[4], "[05]:five");

    QStringList many;
    for (int i = 0; i < 35; ++i)
        many.append(QString("line %1").arg(i));
    store.writeWhole("DXD.TXT", many.join("\r\n"));
    recordMessageSlot(store, MessageSlotKind::Large, 30, "last");
    lines = record("DXD.TXT");
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[28], "line 28");
    EXPECT_EQ(lines[29], "[30]:last");
}

TEST(MessageText, TrailingBreaksAndDescriptions) {
    // Any mix of trailing \r and \n is dropped; the inner break is kept.
    EXPECT_EQ(trimMessageText("a\r\nb\r\n\r\n\n\r"), "a\r\nb");
    // Each kind of break (\r\n, \r, \n) becomes one space.
    EXPECT_EQ(textSlotDescription("a\r\nb\rc\nd"), "a b c d");
    // The directory is dropped and full-width letters and digits become half-width.
    EXPECT_EQ(pictureSlotDescription(128, 32, "/tmp/x/ＡＢ１２ｃ.bmp"), "(图片128 x 32) AB12c.bmp");
}
