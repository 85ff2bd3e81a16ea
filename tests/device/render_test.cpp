#include "device/captionline.h"
#include "device/channelrenderer.h"
#include "support/fakeserialport.h"
#include "support/guiapplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace cdesk::device;
using cdesk::test::hex;

namespace {

constexpr int kFast = 115200;

struct RenderTest : ::testing::Test {
    RenderTest() { cdesk::test::ensureGuiApplication(); }
    void send(const QByteArray& bytes) { line.receive(bytes, m_now += 10, kFast); }
    QRgb pixel(int x, int y) const { return line.render(0).pixel(x, y); }
    CaptionLine line;
    qint64 m_now = 0;
};

TEST_F(RenderTest, VideoSourceGivesTheBackground) {
    const QImage image = line.render(0);
    EXPECT_EQ(image.size(), QSize(720, 576));
    // External input: a neutral checkerboard of two grays.
    EXPECT_EQ(qGray(image.pixel(10, 10)), 112);
    EXPECT_EQ(qGray(image.pixel(58, 10)), 144);
    EXPECT_EQ(qRed(image.pixel(10, 10)), qBlue(image.pixel(10, 10)));
    send(hex("5A 5B FF 14 02 00")); // internal blue
    EXPECT_EQ(pixel(10, 10), qRgb(0, 0, 255));
    send(hex("5A 5B 00 14 03 00")); // internal red, channel 0 only
    EXPECT_EQ(pixel(700, 570), qRgb(255, 0, 0));
    EXPECT_EQ(line.render(1).pixel(700, 570), qRgb(0, 0, 255));
}

TEST_F(RenderTest, StaticPictureAndLogoSitAtTheirOffsets) {
    send(hex("5A 5B FF 14 01 00")); // black screen
    // Temporary picture 16 × 2 at offset 10 (20 pixels), line 100, brightest on no background:
    // row 0 all ink, row 1 only its first dot.
    send(hex("5A 5B FF 88 02 00 02 0A 00 64 10 01 00 00 00 00") + hex("FF FF 80 00"));
    EXPECT_EQ(pixel(20, 100), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(35, 100), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(36, 100), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(20, 101), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(21, 101), qRgb(0, 0, 0)); // no ink, transparent background
    EXPECT_EQ(pixel(20, 99), qRgb(0, 0, 0));

    // Logo 16 × 1, black covering background (look 0x0F), at offset 100 (200 pixels), line 30.
    send(hex("5A 5B FF 88 02 00 01 64 00 1E 0F 00 00 00 00 00") + hex("0F 00"));
    // The logo restarted the box: the temporary picture is gone, the screen back to external input.
    send(hex("5A 5B FF 14 01 00"));
    EXPECT_EQ(pixel(20, 100), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(204, 30), qRgb(255, 255, 255)); // dot 4 of the first byte 0F is ink
    send(hex("5A 5B FF 13 00 0E 00"));              // logo off
    EXPECT_EQ(pixel(204, 30), qRgb(0, 0, 0));
}

TEST_F(RenderTest, ScrollLineStandsOverItsBar) {
    send(hex("5A 5B FF 14 01 00"));
    // Line 200, brightest, black covering bar 10 above and 5 below the 48-dot line, offset 0.
    send(hex("5A 5B FF 20 00") + hex("1A 00 C8 00 0F 0A 05 08 00 01 0F 00 00"));
    send(hex("5A 5B FF 22 00 00 00 00 04 B0 A1 B0 A2")); // 啊阿
    // The bar itself is black on black: switch the video to white to see it.
    send(hex("5A 5B FF 14 08"));
    line.tick(m_now + 100);                          // settles the five-byte service form
    EXPECT_EQ(pixel(700, 189), qRgb(255, 255, 255)); // above the bar
    EXPECT_EQ(pixel(700, 190), qRgb(0, 0, 0));       // bar top = 200 − 10
    EXPECT_EQ(pixel(700, 252), qRgb(0, 0, 0));       // bar bottom = 200 + 48 + 5 − 1
    EXPECT_EQ(pixel(700, 253), qRgb(255, 255, 255));
    // Some ink of the characters in the left part of the line.
    const QImage image = line.render(0);
    int ink = 0;
    for (int y = 200; y < 248; ++y)
        for (int x = 0; x < 96; ++x)
            ink += image.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
    EXPECT_GT(ink, 50);

    // Scroll item off, then captions off: only the video is left.
    send(hex("5A 5B FF 13 00 06 00"));
    EXPECT_EQ(pixel(700, 190), qRgb(255, 255, 255));
    send(hex("5A 5B FF 13 00 07 00"));
    send(hex("5A 5B FF 19 00 00"));
    EXPECT_EQ(pixel(700, 190), qRgb(255, 255, 255));
}

// The brightness and background bytes of the scroll block: the two yellow looks of the list
// (brightness 3 or 2 on the dark green cover 0D) draw in their colours; the status report still
// gives the bytes as they came.
TEST_F(RenderTest, TheScrollLinesInkFollowsItsLook) {
    struct Row {
        const char* name;
        const char* look; // block bytes 3 and 4
        QRgb ink;
        QRgb bar;
    };
    const Row rows[] = {
        {"黄绿字符", "03 0D", qRgb(154, 205, 50), qRgb(0, 100, 0)},
        {"黄色字符", "02 0D", qRgb(255, 255, 0), qRgb(0, 100, 0)},
        {"字符最亮 on the dark green cover", "00 0D", qRgb(255, 255, 255), qRgb(0, 100, 0)},
        {"字符最暗 on the black cover", "03 0F", qRgb(140, 140, 140), qRgb(0, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Line 200 on internal blue video, bar 10 above and 5 below, then 啊阿.
        send(hex("5A 5B FF 20 00 1A 00 C8") + hex(row.look) + hex("0A 05 08 00 02 0F 00 00"));
        send(hex("5A 5B FF 22 00 00 00 00 04 B0 A1 B0 A2"));
        const QImage image = line.render(0);
        EXPECT_EQ(image.pixel(700, 190), row.bar);
        int ink = 0;
        for (int y = 200; y < 248; ++y)
            for (int x = 0; x < 96; ++x)
                ink += image.pixel(x, y) == row.ink ? 1 : 0;
        EXPECT_GT(ink, 50);
        QByteArray reply;
        for (const LineReply& answer : line.receive(hex("5A 5B 00 84 FE"), m_now += 10, kFast))
            reply += answer.bytes;
        EXPECT_EQ(reply.mid(3 + 4 + 3, 2), hex(row.look)); // head, the 4 codes, then the block
    }
}

TEST_F(RenderTest, StateDumpCarriesTextsAndPictures) {
    line.faults().apply(QStringLiteral("nak:7"));
    send(hex("5A 5B FF 22 00 00 00 00 04 B0 A1 B0 A2"));
    send(hex("5A 5B 01 23 00 01 00 00 00 96 30 00 05 01 00 00 B0 A1 FF B0 A2"));
    const QJsonObject root = QJsonDocument::fromJson(line.dumpJson()).object();
    EXPECT_EQ(root.value(QStringLiteral("faults")).toArray(), QJsonArray{QStringLiteral("nak:7")});
    const QJsonObject box = root.value(QStringLiteral("boxes")).toArray().at(0).toObject();
    EXPECT_EQ(box.value(QStringLiteral("baud")).toInt(), 115200);
    const QJsonArray channels = box.value(QStringLiteral("channels")).toArray();
    ASSERT_EQ(channels.size(), 4);
    const QJsonObject ch1 = channels.at(1).toObject();
    EXPECT_EQ(ch1.value(QStringLiteral("scroll")).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("啊阿"));
    const QJsonObject text =
        ch1.value(QStringLiteral("static")).toObject().value(QStringLiteral("text")).toObject();
    EXPECT_EQ(text.value(QStringLiteral("text")).toString(), QStringLiteral("啊\n阿"));
    EXPECT_EQ(text.value(QStringLiteral("codes")).toString(), QStringLiteral("B0 A1 FF B0 A2"));
    EXPECT_EQ(ch1.value(QStringLiteral("boot")).toObject().value(QStringLiteral("staticKind")).toString(),
              QStringLiteral("text"));
    EXPECT_EQ(
        channels.at(0).toObject().value(QStringLiteral("static")).toObject().value(QStringLiteral("kind")),
        QStringLiteral("none"));
}

} // namespace
