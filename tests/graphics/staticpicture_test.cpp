/*
 * Tests the static-picture panel: header and display-parameter frames, reading and checking the
 * display fields, turning a picture file or typed text into row bits stretched to a whole number
 * of bytes, and sending it through the fake serial port. The StaticPicture fixture adds panel
 * fields to LinkFixture. Its picture helper always writes the same file, so each call replaces the
 * last one. Downloads take their file from op.files and report through the recording operator
 * (messages, status log, status visibility). The tests check the refusals that come before the
 * port opens, the timing and size of the writes, and how stops and a stuck line end a send.
 * Parameter files are checked by saving and reloading them.
 */
#include "fields/numberfield.h"
#include "graphics/dotmatrix.h"
#include "graphics/staticpicture.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "picturefiles.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::graphics;
using namespace cdesk::test;

namespace {

// Short names for the two image kinds most tests send.
constexpr StaticImageKind kTemp = StaticImageKind::Temporary;
constexpr StaticImageKind kBoot = StaticImageKind::Boot;

struct StaticPicture : ::testing::Test, LinkFixture {
    StaticPicture() { fields.font = kCjkFont; }

    QString picture(int width, int height, const QList<QPoint>& black = {}) {
        // Always the same file name, so a new call replaces the previous picture.
        return writePicture(QDir(programFolder()), "picture.bmp", width, height, black);
    }
    // The bytes written after the first transmission (the header).
    QByteArray dataAfterHeader() const { return port.written().mid(kStaticImageHeaderBytes); }

    PicturePanelFields fields;
};

} // namespace

TEST(StaticFrames, HeaderWithAQueueOfTwo) {
    // A queue target: broadcast address 0xFF, two devices, addresses 3 and 7.
    const TargetSelection queue{0xFF, 2, hex("03 07")};
    StaticDisplay display;
    display.slot = staticSlot(kTemp);
    display.seconds = 60000;
    // header, broadcast, StaticImage, W/8 = 14, H = 50, offset 8, position 150, brightness 2 on
    // no background, temporary slot, count 2, no boot, 60000 s, then the queue 3, 7
    EXPECT_EQ(staticImageHeader(queue, 112, 50, display),
              hex("5A 5B FF 88 0E 00 32 08 00 96 30 01 02 00 EA 60 03 07"));
    // header, address 9, StaticDisplayParams, offset 8, position 150, 0x30, boot slot 2, fixed 01,
    // count 0
    display.slot = staticSlot(kBoot);
    // Addressing device 9 directly gives count 0 and no queue bytes after the frame.
    EXPECT_EQ(staticDisplayParamsFrame({9, 0, {}}, display), hex("5A 5B 09 8B 08 00 96 30 02 01 00"));
}

TEST(StaticFrames, SlotsOfTheImages) {
    // Each kind maps to a pair of values that the frames use as slot and boot byte; Logo gives
    // zeros in both.
    EXPECT_EQ(staticSlot(StaticImageKind::Temporary), (StaticSlot{1, 0}));
    EXPECT_EQ(staticSlot(StaticImageKind::Boot), (StaticSlot{2, 1}));
    EXPECT_EQ(staticSlot(StaticImageKind::Logo), (StaticSlot{0, 0}));
}

TEST_F(StaticPicture, DisplayFieldsBrightnessAndRounding) {
    // Default fields give 0x30, the value the header tests also use.
    auto display = readStaticDisplay(op, fields, kTemp, true);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->brightBack, 0x30); // "⒉字符较亮" on "⒘无背景全透明"
    // With brightness 4 the combined byte comes out the same for any background, so setting
    // background 2 here shows it is ignored.
    fields.brightness = 4;                // "⒌浅黄黑背景" whatever the background
    fields.background = 2;
    // Rounding is half to even: 8.5 gives 8 and 9.5 gives 10.
    fields.offset = "8.5";   // halves to even: 8
    fields.position = "9.5"; // 10
    fields.time = "";        // an empty time is no countdown
    display = readStaticDisplay(op, fields, kTemp, true);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->brightBack, 0x6D);
    EXPECT_EQ(display->offset, 8);
    EXPECT_EQ(display->position, 10);
    EXPECT_EQ(display->seconds, 0);
    // None of these values raise a message.
    EXPECT_TRUE(op.messages.isEmpty());
}

// Each case types one bad value into a copy of the fields. The download must refuse with an error
// message and put the expected value back in that field.
TEST_F(StaticPicture, ValuesTheFrameCannotCarryAreRefusedWithTheFieldsReset) {
    struct Case {
        // A pointer to a member, so one loop can set and check whichever field a case names.
        QString PicturePanelFields::*field;
        QString typed;
        QString message;
        QString reset;
    };
    const Case cases[] = {
        {&PicturePanelFields::offset, "256", "输入应为0～255之间的数字", "8"},
        {&PicturePanelFields::offset, "-1", "输入应为0～255之间的数字", "8"},
        {&PicturePanelFields::position, "-5", "输入应为数字", "70"},
        {&PicturePanelFields::position, "591", "Pal制式取值范围最大值为590，Ntsc制式取值范围最大值为490",
         "70"},
        {&PicturePanelFields::time, "-1", "定时时间必须为十进制数", "0"},
        {&PicturePanelFields::time, "60001", "定时时间不能大于60000秒(16.6小时)", "0"},
        {&PicturePanelFields::gray, "--5", "输入应为-650～650之间的十进制数字", ""},
        {&PicturePanelFields::gray, "651", "数值应在-650～650之间", ""},
    };
    const QString file = picture(16, 2);
    for (const Case& c : cases) {
        // A fresh copy each round, so an earlier case's reset cannot hide the next one.
        PicturePanelFields typed = fields;
        typed.*c.field = c.typed;
        op.clear();
        // op.clear() empties op.files too, so the picture is offered again in each round.
        op.files = {file};
        EXPECT_EQ(downloadStaticPicture(context, typed, kTemp), SendOutcome::Refused);
        ASSERT_EQ(op.messages.size(), 1) << c.typed.toStdString();
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].title, "错误");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
        // Offset goes back to 8, position to 70 and time to 0, but gray goes back to an empty
        // string.
        EXPECT_EQ(typed.*c.field, c.reset);
    }
    // No case gets as far as opening the port.
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(StaticPicture, EmptyGrayBecomesZeroAndALoneSignReadsZero) {
    // An empty gray reads as 0 and the field is filled in with "0"; a lone "-" also reads 0 but
    // the field keeps the sign for further typing.
    fields.gray = "";
    EXPECT_EQ(readGray(op, fields), 0);
    EXPECT_EQ(fields.gray, "0");
    // The threshold for gray 0 is pinned exactly, so any change to how gray moves the threshold
    // shows up here.
    EXPECT_EQ(inkThreshold(0), 0xD64000);
    fields.gray = "-";
    EXPECT_EQ(readGray(op, fields), 0);
    EXPECT_EQ(fields.gray, "-");
    fields.gray = "650";
    EXPECT_EQ(readGray(op, fields), 650);
}

TEST_F(StaticPicture, DownloadSendsHeaderThenTheWidenedRows) {
    fields.time = "60000";
    // A 100 × 50 picture with ink only at the top-left and bottom-right pixels.
    const QString file = picture(100, 50, {{0, 0}, {99, 49}});
    op.files = {file};
    QList<int> countdowns;
    const SendOutcome result =
        downloadStaticPicture(context, fields, kTemp, {}, [&](int seconds) { countdowns.append(seconds); });

    EXPECT_EQ(result, SendOutcome::Sent);
    EXPECT_EQ(countdowns, QList<int>{60000});
    ASSERT_GE(port.writes().size(), 2);
    // header, broadcast, StaticImage, W/8 = 14 (stretched to 112), H = 50, offset 8, position 150,
    // 0x30, temporary slot, count 0, no boot, 60000 s
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 88 0E 00 32 08 00 96 30 01 00 00 EA 60"));
    const QByteArray data = dataAfterHeader();
    // 100 wide is stretched to 112 (14 bytes a row): 14 × 50 = 700 bytes.
    ASSERT_EQ(data.size(), 700);
    // The first byte is 0xC0 because the stretch doubles source column 0 into columns 0 and 1.
    EXPECT_EQ(data.at(0), '\xC0');   // columns 0 and 1 show source column 0
    // The last byte is 0x01: column 111, the lowest bit of the last byte, shows source column 99.
    EXPECT_EQ(data.at(699), '\x01'); // column 111 shows source column 99
    // Only those two bytes carry ink; the other 698 are zero.
    EXPECT_EQ(data.count('\0'), 698);
    // 2 ms after the header, 10 ms, 2 ms before the data.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 14);
    // The status log ends with an empty entry after the completion line.
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n正在发送 …", "\r\n操作完成", ""}));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(op.messages.isEmpty());

    // The preview shows exactly the bits that went out.
    op.files = {file};
    const auto preview = previewStaticPicture(context, fields);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(112, 50));
    // Repacking the preview with the static-text ink rule must give exactly the bytes sent.
    EXPECT_EQ(packRowImage(preview->convertToFormat(QImage::Format_RGB32), InkRule::StaticText), data);
    const QString png = QDir(programFolder()).filePath("preview.png");
    ASSERT_TRUE(writePreviewPng(*preview, png));
    const QImage reread(png);
    EXPECT_EQ(reread.size(), QSize(112, 50));
    // The PNG keeps the stretched pixels: column 1 is a copy of source column 0, and column 2 is
    // white.
    EXPECT_EQ(reread.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(reread.pixel(2, 0), qRgb(255, 255, 255));
}

TEST_F(StaticPicture, PictureChecksStopBeforeTheLine) {
    struct Case {
        int width;
        int height;
        QString message;
    };
    // 896 × 297 = 266112 is over the 265216-pixel limit; a width of 897 is over 896 even when the
    // area would fit.
    const Case cases[] = {
        {896, 297, "这张图片太大了，图片的最大像素不能大于265216像素"},
        {897, 10, "图片的宽度不能大于896像素"},
    };
    for (const Case& c : cases) {
        op.clear();
        op.files = {picture(c.width, c.height)};
        EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_EQ(op.messages[0].text, c.message);
        // These refusals come with no title and no icon, unlike the file-reading errors.
        EXPECT_EQ(op.messages[0].title, "");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::None);
        EXPECT_FALSE(op.statusVisible);
        // Each refusal hides the text viewer once.
        EXPECT_EQ(op.textViewerHides, 1) << "a help or report text gives way to the refusal";
    }
    EXPECT_EQ(port.openCount(), 0);

    op.clear();
    // 896 × 296 = 265216 is exactly the limit and is accepted, giving 896 × 296 / 8 = 33152 data
    // bytes.
    op.files = {picture(896, 296)};
    EXPECT_EQ(downloadStaticPicture(context, fields, kBoot), SendOutcome::Sent);
    EXPECT_EQ(dataAfterHeader().size(), 896 * 296 / 8);
    EXPECT_EQ(op.textViewerHides, 1) << "the completion hides the text viewer too";
}

TEST_F(StaticPicture, UndecodableFileOrNoFileSendsNothing) {
    QFile junk(QDir(programFolder()).filePath("junk.gif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A GIF signature with nothing after it, which cannot be decoded.
    junk.write("GIF89a but nothing else");
    junk.close();
    op.files = {junk.fileName()};
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);

    // op.files was used up by the first call, so this call finds no file and cancels without a
    // message.
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Cancelled);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(StaticPicture, CutOrDamagedPictureFilesAreRefusedAndNothingIsSent) {
    const QDir folder(programFolder());
    const QByteArray bmp = encodedPicture("BMP", 100, 50);
    const QByteArray jpeg = busyJpeg(100, 50);
    QByteArray badTables = jpeg; // the Huffman tables overwritten: the decoder gives up
    // Finds the JPEG DHT marker; the 16 bytes after the marker and length are overwritten below.
    const qsizetype tables = badTables.indexOf("\xFF\xC4");
    ASSERT_GT(tables, 0);
    badTables.replace(tables + 4, 16, QByteArray(16, '\xFF'));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut.bmp", bmp.left(100)},
        {"lastrow.bmp", bmp.left(bmp.size() - 5)},
        {"cut.jpg", jpeg.left(jpeg.size() * 6 / 10)},
        {"tables.jpg", badTables},
        {"cut.gif", smallGif().left(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op.clear();
        op.files = {writeBytes(folder, c.name, c.bytes)};
        EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_TRUE(op.messages[0].text.startsWith("无法读取图片："));
        // The message must carry a reason after the fixed prefix.
        EXPECT_GT(op.messages[0].text.size(), QString("无法读取图片：").size()); // with its reason
        EXPECT_EQ(op.messages[0].title, "错误");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
        EXPECT_FALSE(op.statusVisible);
        // The preview reads the file the same way and also gives nothing.
        EXPECT_FALSE(previewStaticPicture(context, fields, folder.filePath(c.name)));
    }
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_TRUE(port.writes().isEmpty());

    // The whole files go through.
    for (const QByteArray& whole : {bmp, jpeg}) {
        op.clear();
        port.clearRecord();
        op.files = {writeBytes(folder, "whole", whole)};
        EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Sent);
        // Both whole files are 100 × 50, so each sends the 112 × 50 / 8 = 700 stretched bytes.
        EXPECT_EQ(dataAfterHeader().size(), 112 * 50 / 8);
    }
    op.files = {writeBytes(folder, "whole.gif", smallGif())};
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Sent);
}

TEST_F(StaticPicture, DownloadWaitsForTheDataToLeaveAndFailsOnAStuckPort) {
    fields.time = "30";
    op.files = {picture(16, 2)};
    // The fake line accepts no more bytes, so the wait for output to drain times out.
    port.setStuckOutput(100); // the line takes nothing more
    int countdown = 0;
    const SendOutcome result =
        downloadStaticPicture(context, fields, kTemp, {}, [&countdown](int seconds) { countdown = seconds; });
    EXPECT_EQ(result, SendOutcome::Refused);
    // Header and data were written; the wait after them gave up.
    ASSERT_EQ(port.writes().size(), 2);
    // 16 × 2 / 8 = 4 data bytes in the second write.
    EXPECT_EQ(port.writes()[1].bytes.size(), 16 * 2 / 8);
    // None of the 16 + 4 bytes of the frame left.
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时：只发出了0/20字节"});
    EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
    EXPECT_FALSE(op.statusVisible);
    // A send that fails never starts the countdown.
    EXPECT_EQ(countdown, 0);
    EXPECT_FALSE(port.isOpen());

    // A line that takes all but the last 5 bytes: the message counts what left.
    op.clear();
    // All but the last 5 bytes leave: 20 − 5 = 15.
    port.setStuckOutput(5);
    op.files = {picture(16, 2)};
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(), QStringList{"串口发送超时：只发出了15/20字节"});
}

// A stop asked for (Ctrl-C, Esc) while a 896 × 100 picture goes out at 9600 baud: 16 header
// bytes, then 11200 bytes of rows in 175 writes of 64, 11.7 s of line time.
TEST_F(StaticPicture, AStopFinishesTheFrameOnItsWayAndASecondCutsItOff) {
    // Picks the 9600 entry from the speed list for this run only; the port drains at that speed so
    // the remaining time is real.
    ports.useSpeedForThisRun(static_cast<int>(PortChoice::speedEntries().indexOf("9600")));
    port.drainAtBaud(9600);
    const QString path = picture(896, 100);
    // 16 + 11200 = 11216 bytes when the frame goes out whole.
    const qsizetype frameBytes = kStaticImageHeaderBytes + 896 * 100 / 8;
    // After write 10 the frame has 11200 − 9 × 64 = 10624 bytes to hand over and at most the 9
    // chunks written so far still in the port: 11.1 to 11.7 s of line time, told as 12.
    const QString finishing =
        "\r\n正在完成当前帧，剩余约12秒；再按一次 Ctrl-C 立即中止（设备会把后面的命令当作本帧数据）";
    struct Case {
        const char* name;
        // Write 1 is the header, so a stop after write 10 comes with 9 data chunks written.
        QList<int> stopAfterWrites; // a stop request after each of these writes (0: before the download)
        qsizetype written;          // bytes that reach the port
        QStringList messages;
        bool finishingTold;
    };
    const Case cases[] = {
        {"before the frame", {0}, 0, {}, false},
        {"within the frame", {10}, frameBytes, {}, true},
        {"twice within the frame",
         {10, 20},
         kStaticImageHeaderBytes + 19 * 64,
         {"已立即中止（设备会把后面的命令当作本帧数据）"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op.clear();
        port.clearRecord();
        // Clears a stop left over from the previous case.
        link.stopRequest().clear();
        int writes = 0;
        // Counts writes and raises a stop after each write number the case lists.
        port.onWrite([&](const QByteArray&, FakeSerialPort&) {
            if (c.stopAfterWrites.contains(++writes))
                link.stopRequest().raise();
        });
        if (c.stopAfterWrites.contains(0))
            link.stopRequest().raise();
        op.files = {path};
        int countdown = 0;
        EXPECT_EQ(downloadStaticPicture(context, fields, kTemp, {}, [&](int s) { countdown = s; }),
                  SendOutcome::Cancelled);
        EXPECT_EQ(port.written().size(), c.written);
        EXPECT_EQ(op.messageTexts(), c.messages);
        // The remaining-time line appears once in the status log, and only when a stop came within
        // the frame.
        EXPECT_EQ(op.statusLog.count(finishing), c.finishingTold ? 1 : 0)
            << op.statusLog.join('|').toStdString();
        EXPECT_FALSE(op.statusLog.contains("\r\n操作完成"));
        EXPECT_FALSE(op.statusVisible);
        EXPECT_EQ(countdown, 0);
        EXPECT_FALSE(port.isOpen());
        ASSERT_FALSE(port.events().isEmpty());
        // Every case ends with the port closed as its last event.
        EXPECT_EQ(port.events().last().kind, FakeSerialPort::Event::Close);
    }
    port.onWrite({});
}

TEST_F(StaticPicture, FileIsReadBeforeAnythingShowsAndRefusedWithItsReason) {
    const QDir folder(programFolder());
    // A PNG of 100 × 50, so the cut case is a format other than BMP.
    const QByteArray png = encodedPicture("PNG", 100, 50);
    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {folder.filePath("missing.bmp"), "无法读取图片：文件不存在"},
        {writeBytes(folder, "notes.bmp", "just some text\n"), "无法读取图片：不是支持的图片格式"},
        {writeBytes(folder, "notes.txt", "just some text\n"), "无法读取图片：不是支持的图片格式"},
        {writeBytes(folder, "cut.png", png.left(png.size() - 20)), "无法读取图片：图片数据不完整"},
        {writeBytes(folder, "cut.bmp", encodedPicture("BMP", 100, 50).left(300)),
         "无法读取图片：图片数据不完整"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        op.clear();
        op.files = {c.path};
        EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
        EXPECT_EQ(op.messageTexts(), QStringList{c.message});
        // The file is read before the sending line appears, so a refusal never shows it.
        EXPECT_FALSE(op.statusLog.contains("\r\n正在发送 …")) << op.statusLog.join('|').toStdString();
    }
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(StaticPicture, EmptyQueueOrAFailedPortSendsNothing) {
    addressing.setMode(AddressingMode::Queue);
    op.files = {picture(16, 2)};
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(),
              QStringList{"你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"});
    // The queue refusal does not show the status area.
    EXPECT_FALSE(op.statusVisible);
    EXPECT_EQ(port.openCount(), 0);

    addressing.setMode(AddressingMode::Broadcast);
    op.clear();
    op.files = {picture(16, 2)};
    port.failNextOpen(PortFailure::kPortInUse);
    EXPECT_EQ(downloadStaticPicture(context, fields, kTemp), SendOutcome::Refused);
    // Only the port's own message is shown; the download adds none of its own.
    EXPECT_EQ(op.messages.size(), 1); // the port's own message
    EXPECT_FALSE(op.statusVisible);
    EXPECT_TRUE(port.writes().isEmpty());
}

TEST_F(StaticPicture, TextDownloadSendsTheRasterAfterTwentyMilliseconds) {
    fields.text = "你好";
    QList<int> countdowns;
    const SendOutcome result = downloadStaticText(context, fields, StaticImageKind::Logo,
                                                  [&](int seconds) { countdowns.append(seconds); });
    EXPECT_EQ(result, SendOutcome::Sent);
    EXPECT_TRUE(countdowns.isEmpty());
    ASSERT_GE(port.writes().size(), 2);
    const QByteArray header = port.writes()[0].bytes;
    ASSERT_EQ(header.size(), 16);
    // height 32 (one line at N = 32), logo slot 0, no boot, no time
    EXPECT_EQ(header.mid(5, 2), hex("00 20"));
    // The slot, count, boot and time bytes are all zero for the logo kind with no time.
    EXPECT_EQ(header.mid(11), hex("00 00 00 00 00"));
    const int width = static_cast<quint8>(header.at(4)) * 8;
    // The text raster's width is a multiple of 16 dots.
    EXPECT_EQ(width % 16, 0);
    EXPECT_EQ(dataAfterHeader().size(), width * 32 / 8);
    // 24 ms against the picture's 14 ms: the pause between header and raster is 10 ms longer for
    // text.
    EXPECT_EQ(port.writes()[1].atMs - port.writes()[0].atMs, 24);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(StaticPicture, TextDownloadStopsWhenThePortFailsAndClosesItOnEveryRefusal) {
    port.failNextOpen(PortFailure::kPortInUse);
    // The port is opened before the text checks; when the open fails, nothing follows the port's
    // message, not even a status line.
    EXPECT_EQ(downloadStaticText(context, fields, kTemp), SendOutcome::Refused);
    EXPECT_EQ(op.messages.size(), 1); // the port's own message, nothing after it
    EXPECT_TRUE(op.statusLog.isEmpty());
    EXPECT_TRUE(port.writes().isEmpty());

    struct Case {
        QString text;
        QString size;
        QString message;
    };
    const Case cases[] = {
        {"   ", "32", "输入信息不能为空"},
        {"你好你好你好你好你好你好你好你好", "64", "单行字符转换成图片后宽度太大，不能大于896像素"},
        {"你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你\r\n你", "32",
         "字符转换成图片后图片的高度不能大于560线"},
        {"你", "0", "输入应为数字"},
    };
    for (const Case& c : cases) {
        op.clear();
        fields.text = c.text;
        fields.fontSize = c.size;
        EXPECT_EQ(downloadStaticText(context, fields, kTemp), SendOutcome::Refused);
        EXPECT_EQ(op.messageTexts(), QStringList{c.message});
        // The port is closed after every refusal.
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(op.statusVisible);
    }
    // The size field is back at "32" after the last case.
    EXPECT_EQ(fields.fontSize, "32");
    EXPECT_TRUE(port.writes().isEmpty());
}

// correctTyped returns the text the field shows after a keystroke; an empty message means the text
// was accepted without a message.
TEST(StaticValidators, GrayAndFontSize) {
    struct Case {
        FieldId field;
        QString typed;
        QString shown;
        QString message; // empty: accepted silently
    };
    const Case cases[] = {
        {FieldId::PictureGray, "-", "-", ""},
        {FieldId::PictureGray, "+", "+", ""},
        {FieldId::PictureGray, "-650", "-650", ""},
        {FieldId::PictureGray, "5x", "", "输入应为-650～650之间的十进制数字"},
        {FieldId::PictureGray, "x", "", "输入应为-650～650之间的十进制数字"},
        {FieldId::PictureGray, "651", "", "数值应在-650～650之间"},
        {FieldId::PictureFontSize, "514", "514", ""},
        {FieldId::PictureFontSize, "515", "32", "字符原形最大点阵不能超过512*512，最大像素不能超过265216"},
        // Squares that would overflow a 64-bit product are still too large.
        {FieldId::PictureFontSize, "4294967296", "32",
         "字符原形最大点阵不能超过512*512，最大像素不能超过265216"},
        {FieldId::PictureFontSize, "3037000500", "32",
         "字符原形最大点阵不能超过512*512，最大像素不能超过265216"},
        {FieldId::PictureFontSize, "abc", "32", "输入应为数字"},
        {FieldId::PictureFontSize, "0", "32", "输入应为数字"},
        {FieldId::PictureFontSize, "-4", "32", "输入应为数字"},
        {FieldId::PictureFontSize, "", "", ""},
        {FieldId::PictureDisplayTime, "60000", "60000", ""},
        {FieldId::PictureDisplayTime, "60001", "0", "定时时间不能大于60000秒(16.6小时)"},
        {FieldId::PictureDisplayTime, "1m", "0", "定时时间必须为十进制数"},
        {FieldId::PicturePosition, "590", "590", ""},
        {FieldId::PicturePosition, "591", "70", "Pal制式取值范围最大值为590，Ntsc制式取值范围最大值为490"},
        {FieldId::PicturePosition, "x", "70", "输入应为数字"},
    };
    for (const Case& c : cases) {
        RecordingOperator op;
        // A new operator in each round, so messages from one case do not count in the next.
        EXPECT_EQ(correctTyped(c.field, c.typed, op), c.shown) << c.typed.toStdString();
        EXPECT_EQ(op.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        for (const auto& m : op.messages) {
            EXPECT_EQ(m.title, "错误");
            EXPECT_EQ(m.icon, Operator::Icon::Error);
        }
    }
}

TEST_F(StaticPicture, DisplayParamsInTheBootModeWithAQueue) {
    // Two address rows, 3 and 7, both selected, for queue mode.
    addRow("3", true);
    addRow("7", true);
    addressing.setMode(AddressingMode::Queue);
    EXPECT_EQ(sendStaticDisplayParams(context, fields, kBoot), SendOutcome::Sent);
    ASSERT_EQ(port.writes().size(), 2);
    // header, queue mode, StaticDisplayParams, offset 8, position 150, 0x30, boot slot 2, fixed 01,
    // count 2
    EXPECT_EQ(port.writes()[0].bytes, hex("5A 5B FF 8B 08 00 96 30 02 01 02"));
    EXPECT_EQ(port.writes()[1].bytes, hex("03 07"));
    // Parameters alone show no sending line, only completion.
    EXPECT_EQ(op.statusLog, (QStringList{"\r\n操作完成", ""}));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(StaticPicture, ParameterFilesRoundTrip) {
    // The font is saved as an index into this list: kCjkFont at index 1.
    const QStringList fonts{"宋体", kCjkFont, "Arial"};
    fields.fontSize = "48";
    fields.spacing = 3;
    fields.shift = 61;
    fields.extra = 2;
    fields.bold = false;
    fields.offset = "12";
    fields.position = "200";
    fields.background = 4;
    fields.gray = "-20";
    fields.brightness = 7;
    ASSERT_TRUE(savePictureParams(store, fonts, fields));
    EXPECT_EQ(saveFile("jz_pic_cs.txt"),
              QByteArray("48\r\n3\r\n1\r\n61\r\n2\r\n0\r\n12\r\n200\r\n4\r\n-20\r\n7"));
    PicturePanelFields loaded;
    ASSERT_TRUE(loadPictureParams(store, fonts, loaded));
    EXPECT_EQ(loaded.font, kCjkFont);
    EXPECT_EQ(loaded.fontSize, "48");
    EXPECT_EQ(loaded.shift, 61);
    EXPECT_FALSE(loaded.bold);
    EXPECT_EQ(loaded.gray, "-20");
    EXPECT_EQ(loaded.brightness, 7);

    // Ten lines: nothing changes. A list index out of range stops the loading at that line.
    store.writeWhole("jz_pic_cs.txt", "48\r\n3\r\n1\r\n61\r\n2\r\n0\r\n12\r\n200\r\n4\r\n-20");
    PicturePanelFields untouched;
    EXPECT_FALSE(loadPictureParams(store, fonts, untouched));
    EXPECT_EQ(untouched.fontSize, "32");
    store.writeWhole("jz_pic_cs.txt", "48\r\n3\r\n9\r\n61\r\n2\r\n0\r\n12\r\n200\r\n4\r\n-20\r\n7");
    PicturePanelFields partial;
    EXPECT_TRUE(loadPictureParams(store, fonts, partial));
    EXPECT_EQ(partial.fontSize, "48");
    EXPECT_EQ(partial.spacing, 3);
    EXPECT_EQ(partial.shift, 60);
    EXPECT_EQ(partial.offset, "8");

    EXPECT_EQ(loadPictureText(store), "在这里输入图文字符信息");
    EXPECT_FALSE(pictureTextStored(store));
    // An empty text file counts as stored, but loading it still gives the default text.
    store.writeWhole("pic_char.txt", "");
    EXPECT_TRUE(pictureTextStored(store)); // an empty file was stored too
    EXPECT_EQ(loadPictureText(store), "在这里输入图文字符信息");
    savePictureText(store, "第一行\r\n第二行");
    EXPECT_EQ(loadPictureText(store), "第一行\r\n第二行");
}

// The display-time countdown starts with the image complete, before "操作完成" shows.
TEST_F(StaticPicture, CountdownStartsBeforeTheCompletionFlash) {
    fields.time = "30";
    op.files = {picture(16, 4, {{0, 0}, {3, 3}})};
    QStringList shownWhenStarted;
    int seconds = 0;
    // Records what the status log held when the countdown started.
    const SendOutcome result = downloadStaticPicture(context, fields, kTemp, {}, [&](int s) {
        seconds = s;
        shownWhenStarted = op.statusLog;
    });
    EXPECT_EQ(result, SendOutcome::Sent);
    EXPECT_EQ(seconds, 30);
    // Only the sending line had been logged, so the countdown starts before completion is shown.
    EXPECT_EQ(shownWhenStarted, QStringList{"\r\n正在发送 …"});

    // Display time 0 starts none.
    fields.time = "0";
    // -1 marks the callback as not called, since 0 could be a real value.
    seconds = -1;
    op.files = {picture(16, 4, {{0, 0}, {3, 3}})};
    downloadStaticPicture(context, fields, kTemp, {}, [&](int s) { seconds = s; });
    EXPECT_EQ(seconds, -1);
}
