// The expected display: the model of the line fed with what the host sends, against the virtual
// line fed with the same bytes, its reach by address, its state file and the read-back check.
#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "device/captionline.h"
#include "device/channelrenderer.h"
#include "device/expectedline.h"
#include "device/simport.h"
#include "device/statejson.h"
#include "edges/devicecontext.h"
#include "graphics/dotmatrix.h"
#include "graphics/staticpicture.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "maintenance/displaycontrol.h"
#include "maintenance/expectedcheck.h"
#include "maintenance/scrollparameters.h"
#include "settings/settingsstore.h"
#include "simlink.h"
#include "support/fakeserialport.h"
#include "support/guiapplication.h"
#include "support/recordingoperator.h"
#include "support/targets.h"
#include "text/scrolltext.h"
#include "text/statictext.h"
#include "text/statictextparams.h"
#include "text/textframes.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace cdesk;
using namespace cdesk::device;
using cdesk::test::hex;

namespace {

QByteArray json(const ChannelState* channel) {
    return channel ? QJsonDocument(channelToJson(*channel)).toJson(QJsonDocument::Compact)
                   : QByteArray("none");
}

const QByteArray kCodes = hex("B0A1 B0A2 D6D0"); // 啊阿中

// A scroll text the way the send panel writes it: frame, header, codes.
QByteArray scrollText(const TargetSelection& target, const QByteArray& codes = kCodes) {
    return writeScrollTextFrame(target, 0) + scrollTextHeader(0, static_cast<int>(codes.size())) + codes;
}

QByteArray staticText(const TargetSelection& target, int autoCloseSeconds = 0) {
    StaticTextFrameFields fields;
    fields.codeCount = static_cast<int>(kCodes.size());
    fields.autoCloseSeconds = autoCloseSeconds;
    return showStaticTextFrame(target, fields) + kCodes;
}

// A picture of width × height dots with a diagonal and a frame of ink, as a static download.
QByteArray picture(const TargetSelection& target, int width, int height) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    for (int i = 0; i < qMin(width, height); ++i)
        canvas.setPixel(i, i, qRgb(0, 0, 0));
    for (int x = 0; x < width; ++x)
        canvas.setPixel(x, 0, qRgb(0, 0, 0));
    const QByteArray rows = graphics::packRowImage(canvas, graphics::InkRule::StaticText);
    graphics::StaticDisplay display;
    display.slot = graphics::staticSlot(graphics::StaticImageKind::Temporary);
    return graphics::staticImageHeader(target, width, height, display) + rows;
}

struct ExpectedLineTest : ::testing::Test {
    ExpectedLineTest() { test::ensureGuiApplication(); }
    void send(ExpectedLine& to, const QByteArray& bytes) {
        clock.advance(20);
        to.feed(bytes, clock.nowMs());
    }
    VirtualClock clock;
    ExpectedLine model{clock};
};

// --- Against the virtual line, through the real operations ---------------------------------------

// The link on "sim:" with the model on its tap, and an address book for the operations that
// target through the address box.
struct ExpectedSimTest : ::testing::Test, test::SimLink {
    ExpectedSimTest() {
        test::ensureGuiApplication();
        link.tap().addListener(&model);
    }
    ~ExpectedSimTest() override { link.tap().removeListener(&model); }
    void toAddress(int address) {
        addressing.setMode(AddressingMode::OneAddress);
        addressing.setAddressBox(QString::number(address));
    }

    ExpectedLine model{clock, lines};
};

TEST_F(ExpectedSimTest, TheModelDrawsWhatTheVirtualLineShows) {
    const QImage fresh = model.picture(1);
    {
        auto scope = link.beginOperation();
        ASSERT_EQ(writeScrollText(ctx, test::broadcast(), QStringLiteral("欢迎光临本酒店"), 0, 0),
                  SendOutcome::Sent);
    }
    {
        auto scope = link.beginOperation();
        ASSERT_EQ(sendStaticText(ctx, test::oneAddress(2), QStringLiteral("静止字幕\r\n第二行"), 2,
                                 StaticTextParams{}, 200, false, 0),
                  SendOutcome::Sent);
    }
    // A picture file the download reads, to address 1.
    QImage file(120, 40, QImage::Format_RGB32);
    file.fill(Qt::white);
    for (int x = 0; x < 120; x += 3)
        for (int y = 0; y < 40; ++y)
            file.setPixel(x, y, qRgb(0, 0, 0));
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(file.save(path));
    toAddress(1);
    graphics::PicturePanelFields pictureFields;
    ASSERT_EQ(graphics::downloadStaticPicture(ctx, pictureFields, graphics::StaticImageKind::Temporary, path),
              SendOutcome::Sent);
    ScrollParameterFields params;
    params.position = QStringLiteral("300");
    params.background = 12;
    params.video = 3;
    ASSERT_EQ(sendScrollParameters(ctx, params), SendOutcome::Sent);
    ASSERT_TRUE(op.messages.isEmpty()) << op.messages.first().text.toStdString();

    for (int address = 0; address < 4; ++address) {
        SCOPED_TRACE(address);
        EXPECT_EQ(json(model.channel(address)), json(line()->channel(address)));
        EXPECT_TRUE(model.picture(address) == line()->render(address));
    }
    EXPECT_FALSE(model.picture(1) == fresh);
    EXPECT_EQ(model.channel(1)->staticKind, StaticKind::Picture);
    EXPECT_EQ(model.channel(2)->staticKind, StaticKind::Text);
    // On "sim:" the picture is the line's own, also when the model is told nothing more.
    link.tap().removeListener(&model);
    {
        auto scope = link.beginOperation();
        ASSERT_EQ(writeScrollText(ctx, test::oneAddress(1), QStringLiteral("只到虚拟线路"), 0, 0),
                  SendOutcome::Sent);
    }
    EXPECT_FALSE(model.picture(1) == line()->render(1));
    EXPECT_TRUE(model.picture(1, QStringLiteral("sim:")) == line()->render(1));
}

// The device reads back what the model expects; a change the model never heard shows exactly
// in the lines it touches.
TEST_F(ExpectedSimTest, TheCheckMarksWhereDeviceAndModelDisagree) {
    {
        auto scope = link.beginOperation();
        ASSERT_EQ(writeScrollText(ctx, test::oneAddress(2), QStringLiteral("欢迎"), 0, 0), SendOutcome::Sent);
    }
    ExpectedCheck agree = checkExpectedStatus(ctx, model, 2);
    ASSERT_EQ(agree.outcome, SendOutcome::Sent);
    EXPECT_GT(agree.lines.size(), 20);
    EXPECT_EQ(agree.differences(), 0);

    // Behind the model's back: another text and the static layer off.
    line()->receive(scrollText(test::oneAddress(2), hex("D6D0")) + hex("5A 5B 02 13 00 0C 00"), clock.nowMs(),
                    115200);
    const ExpectedCheck differ = checkExpectedStatus(ctx, model, 2);
    ASSERT_EQ(differ.outcome, SendOutcome::Sent);
    QStringList marked;
    for (const ComparedLine& compared : differ.lines) {
        if (compared.differs)
            marked << compared.readBack + u'|' + compared.expected;
    }
    EXPECT_EQ(marked, (QStringList{QStringLiteral("滚动信息：中|滚动信息：欢迎"),
                                   QStringLiteral("滚动字符总数：1|滚动字符总数：2"),
                                   QStringLiteral("字幕显示项：仅显示滚动|字幕显示项：全部显示")}));

    // No device: the report's message, no lines.
    const ExpectedCheck none = checkExpectedStatus(ctx, model, 9);
    EXPECT_EQ(none.outcome, SendOutcome::Refused);
    EXPECT_TRUE(none.lines.isEmpty());
    EXPECT_TRUE(op.messages.last().text.endsWith(u'1'));
}

// The service form (five bytes, ended by silence) is taken by the model as by the line, also
// when the program saves its model right after sending it.
TEST_F(ExpectedSimTest, TheSavedModelTakesTheServiceVideoCommand) {
    {
        auto scope = link.beginOperation();
        ASSERT_EQ(writeScrollText(ctx, test::broadcast(), QStringLiteral("描边字幕"), 0, 0),
                  SendOutcome::Sent);
    }
    ASSERT_TRUE(model.save(store));
    // The next run sends the service form alone and ends at once.
    ASSERT_EQ(sendVideoOutline(ctx, 10), SendOutcome::Sent);
    ASSERT_TRUE(model.save(store));
    ExpectedLine next(clock);
    ASSERT_TRUE(next.load(store, op));
    line()->tick(clock.nowMs() + 100);
    for (int address = 0; address < 4; ++address) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(next.channel(address)->outline);
        EXPECT_TRUE(next.picture(address) == line()->render(address));
    }
}

TEST(CompareStatusLinesTest, PairsLinesByCaption) {
    const QList<ComparedLine> lines =
        compareStatusLines({"标题", "", "甲：1", "台标亮度：最亮", "乙：2"}, {"标题", "", "甲：1", "乙：3"});
    ASSERT_EQ(lines.size(), 5);
    EXPECT_FALSE(lines[2].differs);
    EXPECT_TRUE(lines[3].differs);
    EXPECT_TRUE(lines[3].expected.isEmpty());
    EXPECT_EQ(lines[4].readBack + lines[4].expected, QStringLiteral("乙：2乙：3"));
    EXPECT_TRUE(lines[4].differs);

    // Each has a line the other lacks at the same place: the device's comes first.
    const QList<ComparedLine> apart =
        compareStatusLines({"标题", "甲：1", "乙：2"}, {"标题", "丙：3", "乙：2"});
    ASSERT_EQ(apart.size(), 4);
    EXPECT_EQ(apart[1].readBack, QStringLiteral("甲：1"));
    EXPECT_TRUE(apart[1].expected.isEmpty());
    EXPECT_EQ(apart[2].expected, QStringLiteral("丙：3"));
    EXPECT_TRUE(apart[2].readBack.isEmpty());
    EXPECT_FALSE(apart[3].differs);
}

// --- Reach ---------------------------------------------------------------------------------------

TEST_F(ExpectedLineTest, EachSendReachesExactlyItsAddresses) {
    struct Row {
        const char* name;
        QByteArray bytes;
        QList<int> reached;
    };
    QList<int> all;
    for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a)
        all.append(a);
    const Row rows[] = {
        {"scroll text to 5", scrollText(test::oneAddress(5)), {5}},
        {"static text to 5", staticText(test::oneAddress(5)), {5}},
        {"scroll text to every device", scrollText(test::broadcast()), all},
        {"picture to the queue 3, 6, 250", picture(test::queueOf(hex("03 06 FA")), 64, 8), {3, 6, 250}},
        {"video source to the queue 0, 7", hex("5A 5B FF 14 02 02 00 07"), {0, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectedLine fed(clock);
        QList<QByteArray> before;
        for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a)
            before.append(json(fed.channel(a)));
        const QImage sixBefore = fed.picture(6);
        send(fed, row.bytes);
        QList<int> changed;
        for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a) {
            if (json(fed.channel(a)) != before[a])
                changed.append(a);
        }
        EXPECT_EQ(changed, row.reached);
        EXPECT_EQ(fed.picture(6) == sixBefore, !row.reached.contains(6));
    }
    EXPECT_TRUE(model.picture(252).isNull());
    EXPECT_TRUE(model.scrollStatusAnswer(252).isEmpty());
}

TEST_F(ExpectedLineTest, AnAddressWriteToOneDeviceMovesItsState) {
    send(model, scrollText(test::oneAddress(5)));
    send(model, scrollText(test::oneAddress(29), hex("D6D0")));
    QByteArray five = json(model.channel(5));
    const quint64 revision29 = model.pictureRevision(29);
    // Base 1 (addresses 4..7) becomes base 7 (28..31); base 1 is a fresh box again.
    send(model, hex("5A 5B 05 11 00 07"));
    EXPECT_EQ(model.channel(29)->scrollCodes, kCodes);
    EXPECT_EQ(json(model.channel(29)), five.replace("\"address\":5", "\"address\":29"));
    EXPECT_EQ(json(model.channel(5)), json(ExpectedLine(clock).channel(5)));
    EXPECT_EQ(model.box(7).base(), 7);
    EXPECT_NE(model.pictureRevision(29), revision29);
    // Sent to every device it names no old base: nothing moves.
    const QByteArray before = json(model.channel(29));
    send(model, hex("5A 5B FF 11 00 03"));
    EXPECT_EQ(json(model.channel(29)), before);
    EXPECT_TRUE(model.channel(13)->scrollCodes.isEmpty());
}

// A long send is told once its last chunk is out; the frame it continues has not gone stale.
TEST_F(ExpectedLineTest, ALongSendContinuesItsFrameAndAnEventEndsAnUnfinishedOne) {
    const QByteArray whole = picture(test::broadcast(), 881, 301);
    const QByteArray header = whole.left(16);
    const QByteArray rows = whole.mid(16);
    LineRecord record;
    record.bytes = header;
    record.clockMs = 1000;
    model.lineRecord(record);
    record.bytes = rows;
    record.clockMs = 1000 + 2 + (rows.size() + 63) / 64 * 2; // paced 2 ms a chunk
    ASSERT_GT(record.clockMs - 1000, 1000);
    model.lineRecord(record);
    EXPECT_EQ(model.channel(9)->staticPicture.bits, rows);

    // A frame cut short by a failure: the next operation opens the port first.
    record.bytes = scrollText(test::oneAddress(3)).left(7);
    model.lineRecord(record);
    LineRecord opened;
    opened.kind = LineRecord::Kind::Event;
    opened.clockMs = record.clockMs + 100;
    model.lineRecord(opened);
    record.bytes = scrollText(test::oneAddress(3));
    record.clockMs += 200;
    model.lineRecord(record);
    EXPECT_EQ(model.channel(3)->scrollCodes, kCodes);
}

// --- The state file ------------------------------------------------------------------------------

TEST_F(ExpectedLineTest, StateRoundTripsAndStoresASharedPictureOnce) {
    send(model, picture(test::broadcast(), 881, 301));
    send(model, staticText(test::oneAddress(6), 30));
    send(model, scrollText(test::queueOf(hex("01 02"))));
    const QByteArray block = bootTextBlock(kCodes);
    send(model, saveBootScrollFrame(test::oneAddress(0), 1, static_cast<int>(block.size())) + block);
    // A graphic message of one small cell in slot 3, shown, to every device.
    send(model,
         hex("5A 5B FF 81 01 01 01 03 01 00 00") + QByteArray(128, '\x3C') + hex("01 02 03 04 05 06 07"));
    send(model, picture(test::oneAddress(10), 32, 4).replace(11, 1, QByteArray(1, '\x02'))); // boot picture
    send(model, hex("5A 5B 00 15 05 00")); // restart: boot items back on 0..3
    send(model, hex("5A 5B 01 13 01 05 00"));
    // Every box cut its own copy from the frame; the channels share one.
    EXPECT_EQ(model.channel(9)->staticPicture.bits.constData(),
              model.channel(200)->staticPicture.bits.constData());
    const QByteArray state = model.saveState();
    const qsizetype pictureBytes = 111 * 301;
    EXPECT_GT(state.size(), pictureBytes);
    EXPECT_LT(state.size(), 3 * pictureBytes); // not once a channel: 252 times

    ExpectedLine loaded(clock);
    ASSERT_TRUE(loaded.loadState(state));
    for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a)
        ASSERT_EQ(json(loaded.channel(a)), json(model.channel(a))) << a;
    EXPECT_TRUE(loaded.picture(6) == model.picture(6));
    EXPECT_TRUE(loaded.picture(9) == model.picture(9));
    EXPECT_TRUE(loaded.channel(0)->bootScrollCodes == kCodes);
    EXPECT_TRUE(loaded.channel(100)->smallMessages[3].present);
    EXPECT_EQ(loaded.channel(10)->bootStaticKind, StaticKind::Picture);
    // Loaded copies share one picture again.
    EXPECT_EQ(loaded.channel(9)->staticPicture.bits.constData(),
              loaded.channel(200)->staticPicture.bits.constData());
    // A fresh model saves no boxes.
    EXPECT_LT(ExpectedLine(clock).saveState().size(), 64);
}

// A text sent to every device is held once, not once a box or a channel.
TEST_F(ExpectedLineTest, ATextSentToEveryDeviceIsHeldOnce) {
    const QByteArray codes = hex("B0A1").repeated(3000);
    const QByteArray block = bootTextBlock(codes);
    send(model, saveBootScrollFrame(test::broadcast(), 0, static_cast<int>(block.size())) + block);
    send(model, scrollText(test::broadcast(), codes));
    StaticTextFrameFields fields;
    fields.codeCount = static_cast<int>(codes.size());
    send(model, showStaticTextFrame(test::broadcast(), fields) + codes);
    const ChannelState& first = *model.channel(0);
    ASSERT_EQ(first.bootScrollCodes, codes);
    ASSERT_EQ(first.scrollCodes, codes);
    ASSERT_EQ(first.staticText.codes, codes);
    for (int a = 1; a <= ExpectedDisplay::kLastDeviceAddress; ++a) {
        const ChannelState& other = *model.channel(a);
        ASSERT_EQ(other.bootScrollCodes.constData(), first.bootScrollCodes.constData()) << a;
        ASSERT_EQ(other.scrollCodes.constData(), first.scrollCodes.constData()) << a;
        ASSERT_EQ(other.staticText.codes.constData(), first.staticText.codes.constData()) << a;
    }
}

// Times in the file beyond what the clock can count end at its limits instead of wrapping round.
TEST_F(ExpectedLineTest, TimesBeyondTheClocksRangeSaturate) {
    // "CDXD", format 1, saved at the earliest wall time there is, no arrays, no boxes.
    EXPECT_TRUE(model.loadState(hex("434458440001 8000000000000000 00000000 00000000")));

    send(model, staticText(test::oneAddress(6), 10));
    const QByteArray state = model.saveState();
    // Saved aeons ago: the 10 s have long run out.
    QByteArray longAgo = state;
    longAgo.replace(6, 8, hex("8000000000000000"));
    ExpectedLine old(clock);
    ASSERT_TRUE(old.loadState(longAgo));
    old.picture(6);
    EXPECT_EQ(old.channel(6)->staticKind, StaticKind::None);
    // A timer with the most ms left there are (the channel's last 9 bytes: ms left, kind) never
    // comes due.
    QByteArray endless = state;
    endless.replace(state.size() - 9, 8, hex("7FFFFFFFFFFFFFFF"));
    ExpectedLine waiting(clock);
    ASSERT_TRUE(waiting.loadState(endless));
    EXPECT_EQ(waiting.channel(6)->autoCloseAtMs, std::numeric_limits<qint64>::max());
    waiting.picture(6);
    EXPECT_EQ(waiting.channel(6)->staticKind, StaticKind::Text);
}

TEST_F(ExpectedLineTest, TimersResumeLessTheTimeBetweenSaveAndLoad) {
    send(model, staticText(test::oneAddress(6), 10));
    clock.advance(3000);
    const QByteArray state = model.saveState();

    VirtualClock later;
    later.advance(500000);
    later.setWallMs(clock.wallMs() + 4000); // started 4 s after the save
    ExpectedLine loaded(later);
    ASSERT_TRUE(loaded.loadState(state));
    EXPECT_EQ(loaded.channel(6)->staticKind, StaticKind::Text);
    later.advance(2900);
    loaded.picture(6);
    EXPECT_EQ(loaded.channel(6)->staticKind, StaticKind::Text);
    const quint64 revision = loaded.pictureRevision(6);
    later.advance(200);
    EXPECT_NE(loaded.pictureRevision(6), revision);
    EXPECT_EQ(loaded.channel(6)->staticKind, StaticKind::None);
}

TEST_F(ExpectedLineTest, AnUnreadableStateLeavesTheModelAsItWas) {
    send(model, scrollText(test::oneAddress(5)));
    send(model, picture(test::oneAddress(6), 64, 8));
    const QByteArray state = model.saveState();
    QByteArray newer = state;
    newer[5] = 2; // format 2
    // The picture of address 6 (present, 8 bytes × 8 rows): declared larger than its bits.
    const QByteArray declared = hex("01 00000008 00000008");
    const qsizetype at = state.indexOf(declared);
    ASSERT_GT(at, 0);
    ASSERT_EQ(state.indexOf(declared, at + 1), -1);
    QByteArray rowShort = state;
    rowShort.replace(at + 5, 4, hex("00000009"));
    // 255 bytes × 65535 rows, and no bits at all (the array's index, 14 bytes on, is -1).
    QByteArray hollow = state;
    hollow.replace(at + 1, 8, hex("000000FF 0000FFFF"));
    hollow.replace(at + 9 + 14, 4, hex("FFFFFFFF"));
    const QList<std::pair<const char*, QByteArray>> rows{
        {"empty", {}},
        {"truncated to half", state.left(state.size() / 2)},
        {"one byte short", state.left(state.size() - 1)},
        {"one byte more", state + 'x'},
        {"another format", newer},
        {"garbage", QByteArray(300, '\x5A')},
        {"a picture a row taller than its bits", rowShort},
        {"a picture of 255 × 65535 with no bits", hollow},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        ExpectedLine target(clock);
        send(target, scrollText(test::oneAddress(7)));
        EXPECT_FALSE(target.loadState(bytes));
        EXPECT_EQ(target.channel(7)->scrollCodes, kCodes);
        EXPECT_TRUE(target.channel(5)->scrollCodes.isEmpty());
    }
}

TEST_F(ExpectedLineTest, TheFileIsWrittenOnChangeAndABadOneIsKeptAsideWithOneWarning) {
    QTemporaryDir dir;
    test::RecordingOperator op;
    SettingsStore store(dir.path(), &op);
    const QString path = store.pathOf(ExpectedDisplay::kStateFile, SettingsStore::Folder::Program);
    ASSERT_TRUE(model.load(store, op));
    EXPECT_TRUE(model.save(store));
    EXPECT_FALSE(QFile::exists(path)); // nothing changed, nothing written
    send(model, scrollText(test::oneAddress(5)));
    EXPECT_TRUE(model.unsaved());
    ASSERT_TRUE(model.save(store));
    EXPECT_FALSE(model.unsaved());

    ExpectedLine next(clock);
    ASSERT_TRUE(next.load(store, op));
    EXPECT_EQ(next.channel(5)->scrollCodes, kCodes);
    EXPECT_FALSE(next.unsaved());
    EXPECT_TRUE(op.messages.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll().chopped(3);
    file.close();
    ASSERT_TRUE(store.writeBytes(ExpectedDisplay::kStateFile, cut, SettingsStore::Folder::Program));
    ExpectedLine damaged(clock);
    EXPECT_TRUE(damaged.load(store, op));
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.contains(QStringLiteral("无法读取")))
        << op.messages[0].text.toStdString();
    EXPECT_TRUE(damaged.channel(5)->scrollCodes.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(
        store.readBytes(ExpectedDisplay::kStateFile + QStringLiteral(".bad"), SettingsStore::Folder::Program),
        cut);
    ExpectedLine again(clock);
    EXPECT_TRUE(again.load(store, op));
    EXPECT_EQ(op.messages.size(), 1);
}

} // namespace
