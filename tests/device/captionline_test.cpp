#include "device/captionline.h"
#include "device/channelreplies.h"
#include "support/fakeserialport.h"

#include <gtest/gtest.h>

using namespace cdesk::device;
using cdesk::test::hex;

namespace {

constexpr int kFast = 115200;

LineOptions withBases(QList<int> bases) {
    LineOptions options;
    options.bases = std::move(bases);
    return options;
}

// Everything the line answers to one transmission, joined.
QByteArray answer(CaptionLine& line, const char* bytes, qint64 atMs = 0, int baud = kFast) {
    QByteArray out;
    for (const LineReply& reply : line.receive(hex(bytes), atMs, baud))
        out += reply.bytes;
    return out;
}

TEST(CaptionLineTest, ScrollTextHiBroadcastReachesEveryChannel) {
    CaptionLine line(withBases({0, 1}));
    line.receive(hex("5A 5B FF 22 00 00"), 0, kFast); // frame: broadcast, count 0, refresh
    line.receive(hex("00 00 04"), 20, kFast);         // large font, n = 4
    line.receive(hex("A3 C8 A3 E9"), 40, kFast);      // "Hi"
    for (int address : line.channelAddresses()) {
        EXPECT_EQ(line.channel(address)->scrollCodes, hex("A3 C8 A3 E9")) << address;
        EXPECT_EQ(line.channel(address)->scrollFont, 0);
    }
    // Append mode adds; the header's font wins.
    line.receive(hex("5A 5B FF 22 00 01 01 00 02 A1 A1"), 100, kFast);
    EXPECT_EQ(line.channel(5)->scrollCodes, hex("A3 C8 A3 E9 A1 A1"));
    EXPECT_EQ(line.channel(5)->scrollFont, 1);
}

TEST(CaptionLineTest, StaticTextFrameIsKeptWithItsLayout) {
    CaptionLine line;
    // Large static text, broadcast: spacing 5, offset 3, position 150, look 0x10, n 7, no boot, no auto-close
    line.receive(hex("5A 5B FF 23 00 00 05 03 00 96 10 00 07 00 00 00"), 0, kFast);
    line.receive(hex("A3 C1 A3 C2 FF A3 C3"), 5, kFast); // "AB" break "C"
    const ChannelState& ch = *line.channel(2);
    ASSERT_EQ(ch.staticKind, StaticKind::Text);
    EXPECT_EQ(ch.staticText.codes, hex("A3 C1 A3 C2 FF A3 C3"));
    EXPECT_EQ(ch.staticText.font, 0);
    EXPECT_EQ(ch.staticText.lineSpacing, 5);
    EXPECT_EQ(ch.staticText.hOffset, 3);
    EXPECT_EQ(ch.staticText.vPosition, 150);
    EXPECT_EQ(ch.staticText.look, 0x10);
    EXPECT_EQ(ch.bootStaticKind, StaticKind::None);
}

TEST(CaptionLineTest, BootTextToAddressFiveReachesThatChannelOnly) {
    CaptionLine line(withBases({0, 1}));
    line.receive(hex("5A 5B 05 80 00 01 00 08 00 01"), 0, kFast); // addr 5, small font, b = 8, count 0
    line.receive(hex("FE 00 00 04 A3 C8 A3 E9"), 2, kFast);       // block: FE 00, n = 4, "Hi"
    EXPECT_EQ(line.channel(5)->bootScrollCodes, hex("A3 C8 A3 E9"));
    EXPECT_EQ(line.channel(5)->bootScrollFont, 1);
    for (int address : {0, 1, 4, 6, 7})
        EXPECT_TRUE(line.channel(address)->bootScrollCodes.isEmpty()) << address;
    // A restart brings the boot text onto the scrolling line.
    line.receive(hex("5A 5B 05 15 05 00"), 10, kFast);
    EXPECT_EQ(line.channel(5)->scrollCodes, hex("A3 C8 A3 E9"));
}

// The scroll parameters of the panel's defaults, then the read-back that reflects them.
// A scroll line holds 8000 code bytes: an append beyond them keeps exactly the first 8000.
TEST(CaptionLineTest, AnAppendPastTheBufferKeepsTheFirst8000Bytes) {
    CaptionLine line;
    const QByteArray first = QByteArray("\xB0\xA1").repeated(3000);  // 6000 bytes
    const QByteArray second = QByteArray("\xB0\xA2").repeated(1500); // 3000 more
    // 5A 5B | 01 | 22 | 00 count | 00 refresh or 01 append, then font and length, then the codes
    line.receive(hex("5A 5B 01 22 00 00 00 17 70") + first, 0, kFast);
    line.receive(hex("5A 5B 01 22 00 01 00 0B B8") + second, 100, kFast);
    const QByteArray reply = answer(line, "5A 5B 01 84 FE", 200);
    ASSERT_GE(reply.size(), 3);
    EXPECT_EQ(reply.left(2), hex("1F 40")); // 8000 code bytes
    EXPECT_EQ(reply.mid(3, 8000), first + second.left(2000));
    EXPECT_EQ(reply.size(), 3 + 8000 + 39);
}

// The five-byte service form ends by silence: once the wait is over it is a frame heard, so
// captionsim writes its state and pictures after it as after any other.
TEST(CaptionLineTest, TheServiceFormIsHeardWhenItsWaitIsOver) {
    CaptionLine line;
    line.receive(hex("5A 5B FF 14 0A"), 0, kFast);
    EXPECT_EQ(line.framesHeard(), 0);
    line.tick(100);
    EXPECT_EQ(line.framesHeard(), 1);
    EXPECT_TRUE(line.channel(1)->outline);
}

TEST(CaptionLineTest, ScrollParametersComeBackInTheStatusBlock) {
    CaptionLine line;
    line.receive(hex("5A 5B FF 20 00"), 0, kFast);
    line.receive(hex("1A 00 55 02 03 19 0C 0B 04 70 0F 00 1E"), 5, kFast);
    line.receive(hex("5A 5B FF 22 00 00 00 00 04 B0 A1 B0 A2"), 10, kFast); // scroll 啊阿
    const QByteArray reply = answer(line, "5A 5B 01 84 FE", 20);
    // head: n = 4, large font; then the 4 text bytes and the 39-byte block
    ASSERT_EQ(reply.size(), 3 + 4 + 39);
    EXPECT_EQ(reply.left(7), hex("00 04 00 B0 A1 B0 A2"));
    const QByteArray block = reply.mid(7);
    EXPECT_EQ(block.left(10), hex("1A 00 55 02 03 19 0C 03 0B 04"));
    // count, position, brightness, background, top, bottom, items (all on = 3), speed, offset (1 × 4)
    EXPECT_EQ(block.mid(13, 2), hex("00 1E"));       // pause 30 s
    EXPECT_EQ(static_cast<quint8>(block.at(38)), 1); // pauses active
    EXPECT_EQ(block.mid(22, 2), hex("FF FF"));       // no logo: height beyond 480

    // "⒒ 取消间歇滚动" and "仅开滚动显示（不保存）" show in bytes 38 and 7.
    line.receive(hex("5A 5B FF 13 00 08 00"), 30, kFast);
    line.receive(hex("5A 5B FF 13 00 01 00"), 40, kFast);
    const QByteArray after = answer(line, "5A 5B 01 84 FE", 50).mid(7);
    EXPECT_EQ(static_cast<quint8>(after.at(38)), 0);
    EXPECT_EQ(static_cast<quint8>(after.at(7)), 1);
}

TEST(CaptionLineTest, StaticCaptionIsAnsweredFromState) {
    CaptionLine line(withBases({1}));
    // No caption: a head of zeros.
    EXPECT_EQ(answer(line, "5A 5B 05 90 55 09"), hex("00 00 00 00"));

    // Small static text 啊 break 阿 to address 5.
    line.receive(hex("5A 5B 05 23 00 01 00 00 00 96 30 00 05 00 00 00 B0 A1 FF B0 A2"), 10, kFast);
    EXPECT_EQ(answer(line, "5A 5B 05 90 55 09", 20), hex("01 20 00 05 B0 A1 FF B0 A2"));
    EXPECT_EQ(answer(line, "5A 5B 06 90 55 09", 30), hex("00 00 00 00"));

    // A temporary picture 80 × 32 to address 7: width 10 bytes, 32 rows.
    QByteArray image = hex("5A 5B 07 88 0A 00 20 08 00 96 30 01 00 00 00 00");
    image += QByteArray(10 * 32, '\xFF');
    line.receive(image, 40, kFast);
    EXPECT_EQ(answer(line, "5A 5B 07 90 55 09", 50), hex("02 0A 00 20"));

    // The report's static size follows the picture: 10 × 8 = 80 by 32.
    const QByteArray block = answer(line, "5A 5B 07 84 FE", 60).mid(3);
    EXPECT_EQ(block.mid(28, 3), hex("0A 00 20"));
}

// The large font reads back as 0x30 and measures 48 dots a character: 6 bytes wide, 48 rows high.
TEST(CaptionLineTest, LargeStaticCaptionIsAnsweredWithItsFontAndSize) {
    CaptionLine line;
    // StaticLarge to address 1: spacing 5, offset 3, position 150, look 0x10, n 7: "AB" break "C".
    line.receive(hex("5A 5B 01 23 00 00 05 03 00 96 10 00 07 00 00 00 A3 C1 A3 C2 FF A3 C3"), 0, kFast);
    EXPECT_EQ(answer(line, "5A 5B 01 90 55 09", 10), hex("01 30 00 07 A3 C1 A3 C2 FF A3 C3"));
    // The report's static part: width 2 × 6 bytes, height 2 × 48 + 5, offset, position, look.
    const QByteArray block = answer(line, "5A 5B 01 84 FE", 20).mid(3);
    ASSERT_EQ(block.size(), 39);
    EXPECT_EQ(block.mid(28, 7), hex("0C 00 65 03 00 96 10"));
    EXPECT_EQ(static_cast<quint8>(block.at(35)), 0); // not a boot item
}

TEST(CaptionLineTest, QueueIncludesOneChannelAndExcludesAnother) {
    CaptionLine line(withBases({0, 1}));
    // SwitchCaptions off, broadcast with a queue of 1 and 6, the queue as a second write.
    line.receive(hex("5A 5B FF 19 00 02"), 0, kFast);
    line.receive(hex("01 06"), 3, kFast);
    for (int address : line.channelAddresses())
        EXPECT_EQ(line.channel(address)->captionsOn, address != 1 && address != 6) << address;
    // A command without a count at 255 reaches every channel.
    line.receive(hex("5A 5B FF 15 06 00"), 10, kFast);
    // A queued command to another address does not touch channel 0.
    line.receive(hex("5A 5B FF 13 00 0C 01 04"), 20, kFast); // static off for 4 only
    EXPECT_TRUE(line.channel(0)->displayMask & 0x02);
    EXPECT_FALSE(line.channel(4)->displayMask & 0x02);
}

TEST(CaptionLineTest, FrameAtTheWrongSpeedIsNotHeard) {
    CaptionLine line;
    EXPECT_TRUE(answer(line, "5A 5B 00 16 01 02", 0, 9600).isEmpty());
    EXPECT_EQ(line.noiseBytes(), 6);
    // Noise in the middle of a frame spoils it: the rest at the right speed is dropped too.
    line.receive(hex("5A 5B 00 16"), 10, kFast);
    line.receive(hex("00"), 11, 9600);
    EXPECT_TRUE(answer(line, "01 02", 12).isEmpty());
    EXPECT_EQ(answer(line, "5A 5B 00 16 01 02", 20), hex("00"));
}

TEST(CaptionLineTest, SpeedChangeMovesTheBoxAfterTheFrame) {
    CaptionLine line;
    line.receive(hex("5A 5B FF 17 77 03"), 0, kFast); // to 9600
    EXPECT_EQ(line.boxes().front().baud(), 9600);
    EXPECT_TRUE(answer(line, "5A 5B 00 16 01 02", 10, kFast).isEmpty());
    EXPECT_EQ(answer(line, "5A 5B 00 16 01 02", 20, 9600), hex("00"));
}

TEST(CaptionLineTest, QueriesAnswerOncePerBox) {
    LineOptions options = withBases({3});
    options.version = 0x36;
    CaptionLine line(options);
    EXPECT_EQ(answer(line, "5A 5B FF 12 02 00"), hex("0E")); // channel 2 of base 3 = 14
    EXPECT_EQ(answer(line, "5A 5B FF 10 01 02"), hex("36"));
    EXPECT_EQ(answer(line, "5A 5B 0D 16 01 02"), hex("0D"));
    EXPECT_TRUE(answer(line, "5A 5B 10 16 01 02").isEmpty()); // nobody at 16
    // Writing base 5 moves all four channels.
    line.receive(hex("5A 5B FF 11 00 05"), 0, kFast);
    EXPECT_EQ(answer(line, "5A 5B 15 16 01 02"), hex("15"));
}

TEST(CaptionLineTest, SeveralAnswersCollide) {
    CaptionLine line(withBases({0, 1}));
    // Two boxes answer the broadcast query: the host hears two bytes for the one it asked for.
    EXPECT_EQ(answer(line, "5A 5B FF 10 00 02").size(), 2);
    // Four channels of one box answer a broadcast poll.
    EXPECT_EQ(answer(line, "5A 5B FF 16 01 02").size(), 8);
}

TEST(CaptionLineTest, FontLibraryIsAcknowledgedAfterItsDelays) {
    CaptionLine line;
    const auto start = line.receive(hex("5A 5B FF 90 00"), 100, kFast);
    ASSERT_EQ(start.size(), 1);
    EXPECT_EQ(start.first().bytes, hex("55"));
    EXPECT_EQ(start.first().atMs, 100 + 2000);
    QByteArray block = hex("5A 5B FF 91 07");
    block += QByteArray(4096, '\x42');
    const auto ack = line.receive(block, 3000, kFast);
    ASSERT_EQ(ack.size(), 1);
    EXPECT_EQ(ack.first().bytes, hex("55"));
    EXPECT_EQ(ack.first().atMs, 3050);
    EXPECT_EQ(line.channel(0)->fontBlocks.value(7), QByteArray(4096, '\x42'));
    // Service read 1: version, base, speed code, channels, loading, blocks.
    EXPECT_EQ(answer(line, "5A 5B FF 89 01"), hex("36 00 07 04 01 01"));
    EXPECT_EQ(answer(line, "5A 5B FF 89 02").size(), 4096);
}

TEST(CaptionLineTest, FaultsChangeTheAnswers) {
    const struct {
        const char* fault;
        const char* request;
        const char* heard; // nullptr: nothing
        qint64 delayMs;
    } cases[] = {
        {"no-answer", "5A 5B 01 16 01 02", nullptr, 0},
        {"late", "5A 5B 01 16 01 02", "01", 301 + 100},
        {"wrong-address", "5A 5B 01 16 01 02", "02", 3},
        {"corrupt", "5A 5B FF 10 00 02", "C9", 3},
        {"short", "5A 5B FF 89 01", "36 00 07 04 00", 3},
        {"nak:7", "5A 5B FF 91 07", "00", 50},
        {"nak:7", "5A 5B FF 91 06", "55", 50},
    };
    for (const auto& c : cases) {
        CaptionLine line;
        ASSERT_TRUE(line.faults().apply(QString::fromLatin1(c.fault)));
        QByteArray request = hex(c.request);
        if (request.at(3) == '\x91')
            request += QByteArray(4096, '\0');
        const auto replies = line.receive(request, 1000, kFast);
        if (!c.heard) {
            EXPECT_TRUE(replies.isEmpty()) << c.fault;
            continue;
        }
        ASSERT_EQ(replies.size(), 1) << c.fault;
        EXPECT_EQ(replies.first().bytes, hex(c.heard)) << c.fault;
        EXPECT_EQ(replies.first().atMs, 1000 + c.delayMs) << c.fault;
    }
}

TEST(CaptionLineTest, FaultCanBeLimitedToOneCommand) {
    CaptionLine line;
    line.faults().apply(QStringLiteral("no-answer"));
    line.faults().apply(QStringLiteral("only:0x16"));
    EXPECT_TRUE(answer(line, "5A 5B 00 16 01 02").isEmpty());
    EXPECT_EQ(answer(line, "5A 5B FF 10 00 02"), hex("36"));
    line.faults().apply(QStringLiteral("off"));
    EXPECT_EQ(answer(line, "5A 5B 00 16 01 02"), hex("00"));
}

TEST(CaptionLineTest, RestartClearsTheTemporaryItemsOnly) {
    CaptionLine line;
    line.receive(hex("5A 5B FF 22 00 00 00 00 02 A3 C1"), 0, kFast);                       // scroll "A"
    line.receive(hex("5A 5B FF 23 00 00 00 00 00 96 10 00 02 00 00 00 A3 C2"), 10, kFast); // static "B"
    line.receive(hex("5A 5B FF 13 00 00 00"), 20, kFast);                     // all off, not saved
    line.receive(hex("5A 5B FF 19 00 00"), 30, kFast);                        // captions off
    QByteArray logo = hex("5A 5B FF 88 02 00 02 00 00 10 30 00 00 00 00 00"); // logo 16 × 2
    line.receive(logo + hex("FF FF 00 00"), 40, kFast);
    // Storing the logo restarted the box: the temporary items are gone, the logo stays.
    const ChannelState& ch = *line.channel(0);
    EXPECT_TRUE(ch.scrollCodes.isEmpty());
    EXPECT_EQ(ch.staticKind, StaticKind::None);
    EXPECT_EQ(ch.displayMask, 7);
    EXPECT_TRUE(ch.captionsOn);
    EXPECT_TRUE(ch.logo.present);

    // A static text kept as boot text comes back after a reboot; deleting boot captions removes it.
    line.receive(hex("5A 5B FF 23 00 00 00 00 00 96 10 00 02 01 00 00 A3 C2"), 50, kFast);
    line.receive(hex("5A 5B FF 15 05 00"), 60, kFast);
    EXPECT_EQ(line.channel(0)->staticKind, StaticKind::Text);
    line.receive(hex("5A 5B FF 15 06 00"), 70, kFast);
    line.receive(hex("5A 5B FF 15 05 00"), 80, kFast);
    EXPECT_EQ(line.channel(0)->staticKind, StaticKind::None);
}

TEST(CaptionLineTest, AutoCloseClosesTheScrollingLine) {
    CaptionLine line;
    line.receive(hex("5A 5B FF 22 00 00 00 00 02 A3 C1"), 0, kFast);
    line.receive(hex("5A 5B FF 24 00 00 0A 01"), 100, kFast); // 10 s, scroll kind
    line.tick(10099);
    EXPECT_FALSE(line.channel(0)->scrollCodes.isEmpty());
    line.tick(10100);
    EXPECT_TRUE(line.channel(0)->scrollCodes.isEmpty());
}

} // namespace

// Line breaks stand between whole two-byte codes: the FF of A3 FF (the character 0x7F) is no break.
TEST(StaticTextExtent, CountsCharactersInPairs) {
    StaticTextItem text;
    text.present = true;
    text.font = 1; // small: 4 bytes and 32 rows a character
    text.lineSpacing = 5;
    text.codes = hex("A3 FF B0 A1 FF B0 A1");
    const TextExtent extent = staticTextExtent(text);
    EXPECT_EQ(extent.lines, 2);
    EXPECT_EQ(extent.widthBytes, 2 * 4);
    EXPECT_EQ(extent.height, 2 * 32 + 5);
}
