// The host's frame builders against the device side, in process: what a channel keeps must be
// what the host meant to send. The device side is written from the frame layouts alone, never from
// these builders, so a layout mistake on either side shows here as a row that fails.
#include "device/captionline.h"
#include "device/statejson.h"
#include "graphics/dotmatrix.h"
#include "graphics/graphicmessage.h"
#include "graphics/staticpicture.h"
#include "link/linkspeed.h"
#include "support/targets.h"
#include "text/textframes.h"

#include <QImage>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::device;

namespace {

// The speed every transmission uses unless a case names another; the case sent at 9600 changes
// nothing while rows sent at this speed do, so a fresh box listens at this speed.
constexpr int kFast = 115200;

// --- The host side, as the operations use it -----------------------------------------------------

using test::broadcast;
using test::oneAddress;
using test::queueOf;

// The codes of 啊阿, 中 and a line break.
const QByteArray kCodes = QByteArray::fromHex("B0A1B0A2");
// Five bytes, so the code count and the boot block size below are taken from its size rather than
// written as numbers.
const QByteArray kTwoLines = QByteArray::fromHex("B0A1FFD6D0");

// A picture of w × h dots with a diagonal of ink, packed as the static downloads pack it.
QByteArray rowImage(int width, int height) {
    // The canvas starts all white, so the only ink is the diagonal drawn next.
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // The diagonal runs qMin(width, height) dots: for 32 × 20 it inks (0,0) to (19,19), and the
    // right 12 columns stay blank.
    for (int i = 0; i < qMin(width, height); ++i)
        canvas.setPixel(i, i, qRgb(0, 0, 0));
    // The checks expect a width of 4 bytes for 32 dots and 6 for 48, eight dots a byte, and
    // compare the channel's bits with a second call of the same size.
    return graphics::packRowImage(canvas, graphics::InkRule::StaticText);
}

// Message cells with a bar of ink in each, cells and trailer as the message download sends them.
QByteArray cellImage(int cells, int cell) {
    // One cell high and the cells side by side, so cell c covers columns c·cell to c·cell + cell −
    // 1.
    QImage canvas(cells * cell, cell, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    for (int c = 0; c < cells; ++c)
        for (int y = 0; y < cell; ++y)
            canvas.setPixel(c * cell + c + 1, y, qRgb(0, 0, 0));
    return graphics::packCellImage(canvas, cell, graphics::CellSource::Text);
}

// --- The device side ------------------------------------------------------------------------------

// Two boxes: channels 0..7.
LineOptions twoBoxes() {
    // Every line built here, the untouched reference included, comes from these same options, so
    // untouched channels can be compared with it field for field.
    LineOptions options;
    options.bases = {0, 1};
    return options;
}

// Compact JSON holds every field of the dump, so comparing two strings finds any change a row made
// to a channel it should not reach.
QByteArray channelJson(const ChannelState& channel) {
    return QJsonDocument(channelToJson(channel)).toJson(QJsonDocument::Compact);
}

// Each transmission goes out 20 ms after the one before, as the host paces them.
void transmit(CaptionLine& line, const QList<QByteArray>& writes, int baud = kFast) {
    // Each call starts at time 0, so a row's second write arrives at 20 ms and its third at 40 ms;
    // the auto-close check at 20 + 30'000 relies on this.
    qint64 at = 0;
    for (const QByteArray& bytes : writes) {
        line.receive(bytes, at, baud);
        at += 20;
    }
}

// One builder case: what the host sends, which channels must change, and how each changed channel
// must read.
struct Row {
    const char* name;
    std::function<QList<QByteArray>()> writes;
    QList<int> reached; // channels that take it; the others must stay as they were
    std::function<void(const ChannelState&)> check; // runs on each reached channel
};

// The loop passes only addresses from channelAddresses(), so the pointer it dereferences names a
// channel of the line.
const ChannelState& ch(const CaptionLine& line, int address) {
    return *line.channel(address);
}

TEST(CrossCheckTest, EachBuilderIsKeptAsSent) {
    using graphics::StaticDisplay;
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    // Each row runs on its own new line, so the state one row leaves never reaches the next.
    const Row rows[] = {
        {"scroll text, refresh, broadcast",
         [] {
             // Frame, header and codes go as three transmissions, the way the host sends them.
             return QList{writeScrollTextFrame(broadcast(), 0), scrollTextHeader(0, 4), kCodes};
         },
         all,
         [](const ChannelState& c) {
             EXPECT_EQ(c.scrollCodes, kCodes);
             EXPECT_EQ(c.scrollFont, 0);
         }},
        {"scroll text, refresh then append in the small font, queue 1 and 6",
         [] {
             const TargetSelection q = queueOf(QByteArray::fromHex("0106"));
             // A refresh of four codes, then an append of two; the channel must hold all six codes
             // in order and take the font of the append.
             return QList{writeScrollTextFrame(q, 0), scrollTextHeader(0, 4), kCodes,
                          writeScrollTextFrame(q, 1), scrollTextHeader(1, 2), QByteArray::fromHex("D6D0")};
         },
         {1, 6},
         [](const ChannelState& c) {
             EXPECT_EQ(c.scrollCodes, kCodes + QByteArray::fromHex("D6D0"));
             EXPECT_EQ(c.scrollFont, 1);
         }},
        {"boot scroll text, one address",
         [] {
             const QByteArray block = bootTextBlock(kCodes);
             // The size is converted because QByteArray sizes are qsizetype and the builder takes
             // an int.
             return QList{saveBootScrollFrame(oneAddress(5), 1, static_cast<int>(block.size())), block};
         },
         {5},
         [](const ChannelState& c) {
             EXPECT_EQ(c.bootScrollCodes, kCodes);
             EXPECT_EQ(c.bootScrollFont, 1);
         }},
        {"boot scroll text, queue as a second transmission",
         [] {
             const TargetSelection q = queueOf(QByteArray::fromHex("0207"));
             const QByteArray block = bootTextBlock(kTwoLines);
             // The queue bytes go as a transmission of their own, after the frame and before the
             // block, so the device must hold the frame until the queue names its channels.
             return QList{saveBootScrollFrame(q, 0, static_cast<int>(block.size())), q.queue, block};
         },
         {2, 7},
         [](const ChannelState& c) {
             EXPECT_EQ(c.bootScrollCodes, kTwoLines);
             EXPECT_EQ(c.bootScrollFont, 0);
         }},
        {"auto-close of the scrolling line",
         [] { return QList{setAutoCloseFrame(oneAddress(3), 90, 1)}; },
         {3},
         [](const ChannelState& c) {
             // Sent at 0 ms, 90 seconds gives a close time of 90 × 1000 = 90'000 ms.
             EXPECT_EQ(c.autoCloseAtMs, 90'000);
             EXPECT_EQ(c.autoCloseKind, 1);
         }},
        {"static text, large, boot, with its time",
         [] {
             StaticTextFrameFields f;
             f.font = 0;
             f.lineSpacing = 7;
             f.horizontalOffset = 12;
             f.verticalPosition = 300;
             f.brightBack = brightBackByte(2, 5);
             f.codeCount = static_cast<int>(kTwoLines.size());
             f.boot = true;
             f.autoCloseSeconds = 30;
             return QList{showStaticTextFrame(broadcast(), f), kTwoLines};
         },
         all,
         [](const ChannelState& c) {
             ASSERT_EQ(c.staticKind, StaticKind::Text);
             EXPECT_EQ(c.staticText.codes, kTwoLines);
             EXPECT_EQ(c.staticText.font, 0);
             EXPECT_EQ(c.staticText.lineSpacing, 7);
             EXPECT_EQ(c.staticText.hOffset, 12);
             EXPECT_EQ(c.staticText.vPosition, 300);
             EXPECT_EQ(c.staticText.look, brightBackByte(2, 5));
             EXPECT_EQ(c.staticText.autoCloseSeconds, 30);
             EXPECT_EQ(c.bootStaticKind, StaticKind::Text);
             EXPECT_EQ(c.autoCloseAtMs, 20 + 30'000); // from the moment the codes complete it
         }},
        {"static text, small, queue inside the frame",
         [] {
             StaticTextFrameFields f;
             f.font = 1;
             f.codeCount = static_cast<int>(kCodes.size());
             return QList{showStaticTextFrame(queueOf(QByteArray::fromHex("00")), f), kCodes};
         },
         {0},
         [](const ChannelState& c) {
             ASSERT_EQ(c.staticKind, StaticKind::Text);
             EXPECT_EQ(c.staticText.codes, kCodes);
             EXPECT_EQ(c.staticText.font, 1);
             // The row leaves line spacing, offset and position unset in StaticTextFrameFields, so
             // the channel must read 5, 3 and 150.
             EXPECT_EQ(c.staticText.lineSpacing, 5);
             EXPECT_EQ(c.staticText.hOffset, 3);
             EXPECT_EQ(c.staticText.vPosition, 150);
             EXPECT_EQ(c.bootStaticKind, StaticKind::None);
             // Neither boot nor a time was given, so no close is scheduled and the field stays at
             // −1.
             EXPECT_EQ(c.autoCloseAtMs, -1);
         }},
        {"temporary picture",
         [] {
             // The checks read its fields in order as offset, position, look, slot and seconds;
             // the temporary slot arrives as 1, boot as 2 and logo as 0.
             StaticDisplay d{10, 200, 0x31, graphics::staticSlot(graphics::StaticImageKind::Temporary), 5};
             return QList{graphics::staticImageHeader(oneAddress(1), 32, 20, d), rowImage(32, 20)};
         },
         {1},
         [](const ChannelState& c) {
             ASSERT_EQ(c.staticKind, StaticKind::Picture);
             const StaticPicture& p = c.staticPicture;
             EXPECT_EQ(p.widthBytes, 4);
             EXPECT_EQ(p.height, 20);
             EXPECT_EQ(p.hOffset, 10);
             EXPECT_EQ(p.vPosition, 200);
             EXPECT_EQ(p.look, 0x31);
             EXPECT_EQ(p.slot, 1);
             EXPECT_EQ(p.displaySeconds, 5);
             EXPECT_EQ(p.bits, rowImage(32, 20));
             EXPECT_EQ(c.bootStaticKind, StaticKind::None);
             EXPECT_FALSE(c.logo.present);
         }},
        {"boot picture, queue inside the header",
         [] {
             StaticDisplay d{0, 480, 0x10, graphics::staticSlot(graphics::StaticImageKind::Boot), 0};
             return QList{graphics::staticImageHeader(queueOf(QByteArray::fromHex("0304")), 16, 8, d),
                          rowImage(16, 8)};
         },
         {3, 4},
         [](const ChannelState& c) {
             EXPECT_EQ(c.staticKind, StaticKind::Picture);
             ASSERT_EQ(c.bootStaticKind, StaticKind::Picture);
             EXPECT_EQ(c.bootPicture.slot, 2);
             EXPECT_EQ(c.bootPicture.vPosition, 480);
             EXPECT_EQ(c.bootPicture.bits, rowImage(16, 8));
         }},
        {"logo",
         [] {
             StaticDisplay d{40, 60, 0x22, graphics::staticSlot(graphics::StaticImageKind::Logo), 0};
             return QList{graphics::staticImageHeader(broadcast(), 48, 24, d), rowImage(48, 24)};
         },
         all,
         [](const ChannelState& c) {
             const StaticPicture& logo = c.logo;
             ASSERT_TRUE(logo.present);
             EXPECT_EQ(logo.widthBytes, 6);
             EXPECT_EQ(logo.height, 24);
             EXPECT_EQ(logo.hOffset, 40);
             EXPECT_EQ(logo.vPosition, 60);
             EXPECT_EQ(logo.look, 0x22);
             EXPECT_EQ(logo.slot, 0);
             EXPECT_EQ(logo.bits, rowImage(48, 24));
             EXPECT_EQ(c.staticKind, StaticKind::None); // storing a logo restarts the box
         }},
        {"display parameters of the temporary picture, queue as a second transmission",
         [] {
             StaticDisplay d{10, 200, 0x31, graphics::staticSlot(graphics::StaticImageKind::Temporary), 0};
             const TargetSelection q = queueOf(QByteArray::fromHex("06"));
             StaticDisplay moved{20, 250, 0x12, graphics::staticSlot(graphics::StaticImageKind::Temporary),
                                 0};
             // Four transmissions: header, picture, new display parameters, then the queue that
             // names channel 6 for them.
             return QList{graphics::staticImageHeader(q, 16, 8, d), rowImage(16, 8),
                          graphics::staticDisplayParamsFrame(q, moved), q.queue};
         },
         {6},
         [](const ChannelState& c) {
             const StaticPicture& p = c.staticPicture;
             EXPECT_EQ(p.hOffset, 20);
             EXPECT_EQ(p.vPosition, 250);
             EXPECT_EQ(p.look, 0x12);
             EXPECT_EQ(p.bits, rowImage(16, 8));
         }},
        {"graphic message, large, shown",
         [] {
             // Two large cells into slot 3, shown; the check then expects shownMessage 3 and the
             // small slot 3 left empty.
             return QList{graphics::graphicMessageHeader(broadcast(), 2, graphics::kLargeSizeByte, 3, true),
                          cellImage(2, graphics::kLargeCell)};
         },
         all,
         [](const ChannelState& c) {
             ASSERT_TRUE(c.largeMessages[3].present);
             EXPECT_EQ(c.largeMessages[3].cells, 2);
             EXPECT_EQ(c.largeMessages[3].data, cellImage(2, graphics::kLargeCell));
             EXPECT_EQ(c.shownMessage, 3);
             EXPECT_FALSE(c.smallMessages[3].present);
         }},
        {"graphic message, small, kept only, queue inside the header",
         [] {
             const TargetSelection q = queueOf(QByteArray::fromHex("0507"));
             return QList{graphics::graphicMessageHeader(q, 3, graphics::kSmallSizeByte, 29, false),
                          cellImage(3, graphics::kSmallCell)};
         },
         {5, 7},
         [](const ChannelState& c) {
             ASSERT_TRUE(c.smallMessages[29].present);
             EXPECT_EQ(c.smallMessages[29].cells, 3);
             EXPECT_EQ(c.smallMessages[29].data, cellImage(3, graphics::kSmallCell));
             // Kept without being shown, so no message is marked as shown.
             EXPECT_EQ(c.shownMessage, -1);
         }},
    };

    // Never fed: each channel a row does not reach must dump exactly as this line's channel at the
    // same address.
    const CaptionLine fresh(twoBoxes());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptionLine line(twoBoxes());
        // The builders run here, inside the row's trace, so a builder that fails is reported under
        // the row's name.
        transmit(line, row.writes());
        for (int address : line.channelAddresses()) {
            SCOPED_TRACE(address);
            // Reached channels run the row's own checks; every other channel is compared whole
            // against the fresh line.
            if (row.reached.contains(address))
                row.check(ch(line, address));
            else
                EXPECT_EQ(channelJson(ch(line, address)), channelJson(ch(fresh, address)));
        }
    }
}

// The speed change moves every box; the old speed is then noise to them.
TEST(CrossCheckTest, SpeedChangeMovesTheBoxes) {
    CaptionLine line(twoBoxes());
    // One frame at the default speed; afterwards each box must report 9600.
    transmit(line, {setLinkSpeedFrame(3)});
    for (const CaptionBox& box : line.boxes())
        EXPECT_EQ(box.baud(), 9600);
}

// A fault on the wire leaves every channel as it was.
TEST(CrossCheckTest, DamagedFramesChangeNothing) {
    StaticTextFrameFields f;
    f.codeCount = static_cast<int>(kCodes.size());
    const QByteArray staticText = showStaticTextFrame(broadcast(), f) + kCodes;
    // Every bit of one byte is inverted: at index 1 the header byte 5B becomes A4; index 3 is the
    // command code and index 4 the sub-code.
    auto corrupt = [](QByteArray bytes, int at) {
        bytes[at] = static_cast<char>(~static_cast<quint8>(bytes.at(at)));
        return bytes;
    };
    const struct {
        const char* fault;
        QList<QByteArray> writes;
        int baud;
    } cases[] = {
        {"cut short: the last code byte never comes", {staticText.chopped(1)}, kFast},
        {"wrong address: no channel 9 on the line",
         {writeScrollTextFrame(oneAddress(9), 0), scrollTextHeader(0, 4), kCodes},
         kFast},
        {"queue names no channel of the line",
         {setAutoCloseFrame(queueOf(QByteArray::fromHex("1020")), 5, 0)},
         kFast},
        {"corrupted header byte", {corrupt(staticText, 1)}, kFast},
        {"corrupted command code", {corrupt(staticText, 3)}, kFast},
        {"corrupted sub-code",
         {corrupt(graphics::graphicMessageHeader(broadcast(), 1, 0, 0, true), 4) +
          cellImage(1, graphics::kLargeCell)},
         kFast},
        {"sent at another speed", {staticText}, 9600},
    };
    const CaptionLine fresh(twoBoxes());
    for (const auto& c : cases) {
        CaptionLine line(twoBoxes());
        // The case's own speed is used for every write, so 9600 applies only to the case that
        // names it.
        transmit(line, c.writes, c.baud);
        line.tick(5000); // long after: any partial frame is given up
        for (int address : line.channelAddresses())
            EXPECT_EQ(channelJson(ch(line, address)), channelJson(ch(fresh, address)))
                << c.fault << " " << address;
    }
}

} // namespace
