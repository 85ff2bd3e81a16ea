#include "device/frameparser.h"
#include "support/fakeserialport.h"

#include <gtest/gtest.h>

using namespace cdesk::device;
using cdesk::test::hex;

namespace {

// A frame's full length as the parser reads it from the frame's own bytes.
TEST(FrameParserTest, LengthFollowsEachCommandsOwnBytes) {
    const struct {
        const char* frame;
        int length;
    } cases[] = {
        // 5A 5B addr cmd ...
        {"5A 5B FF 10 00 02", 6},                     // QueryVersion
        {"5A 5B FF 11 00 05", 6},                     // WriteDeviceAddress
        {"5A 5B FF 16 01 02", 6},                     // PollDevice
        {"5A 5B FF 17 77 03", 6},                     // SetLinkSpeed
        {"5A 5B FF 13 00 11 02 04 09", 9},            // DisplayControl op 17, queue 04 09
        {"5A 5B FF 14 02 00", 6},                     // SelectVideoSource, count 0
        {"5A 5B 05 14 02 00", 6},                     // same, one address
        {"5A 5B FF 15 05 01 07", 7},                  // Reboot, queue 07
        {"5A 5B FF 15 06 00", 6},                     // DeleteBootCaptions
        {"5A 5B FF 19 01 00", 6},                     // SwitchCaptions on
        {"5A 5B FF 20 02 03 07", 7 + 13},             // SetScrollParameters, queue, 13-byte block
        {"5A 5B FF 22 00 00 00 00 04", 6 + 3 + 4},    // WriteScrollText, header n = 4
        {"5A 5B FF 22 01 00 09 00 00 02", 7 + 3 + 2}, // WriteScrollText, queue 09, n = 2
        {"5A 5B FF 23 00 00 05 03 00 96 10 00 07 00 00 00", 16 + 7},       // ShowStaticText n = 7
        {"5A 5B FF 24 00 00 0A 01", 8},                                    // SetAutoClose
        {"5A 5B 05 80 00 01 00 08 00 01", 10 + 8},                         // SaveBootScrollText b = 8
        {"5A 5B FF 80 00 01 00 08 02 01", 10 + 2 + 8},                     // same with a queue of 2
        {"5A 5B FF 81 01 02 01 00 01 00 02", 11 + 2 * 128 + 5 + 4},        // GraphicMessage, 2 small cells
        {"5A 5B FF 81 01 01 00 00 01 00 01", 11 + 288 + 5 + 2},            // one large cell
        {"5A 5B 07 84 FE", 5},                                             // ReadScrollStatus
        {"5A 5B FF 88 0E 00 32 08 00 96 30 01 00 00 00 00", 16 + 14 * 50}, // StaticImage 112 × 50
        {"5A 5B FF 89 01", 5},                                             // ServiceRead
        {"5A 5B FF 8B 08 00 96 30 02 01 02", 11 + 2},                      // StaticDisplayParams, queue of 2
        {"5A 5B FF 90 00", 5},                                             // FontLibraryStart
        {"5A 5B 05 90 55 09", 6},                                          // ReadStaticCaption
        {"5A 5B FF 91 07", 5 + 4096},                                      // FontLibraryBlock
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameParser::frameLength(hex(c.frame)), c.length) << c.frame;
}

TEST(FrameParserTest, RejectsWhatCannotBeAFrame) {
    for (const char* frame : {"5A 5B FF 42 00", "5A 5B FF 17 66 03", "5A 5B FF 15 07 00", "5A 5B FF 90 12",
                              "5A 5B 05 84 00", "5A 5B FF 81 02 01"})
        EXPECT_EQ(FrameParser::frameLength(hex(frame)), FrameParser::kInvalid) << frame;
}

// The scroll "Hi" broadcast: frame, header and codes arrive as three writes 20 ms apart.
TEST(FrameParserTest, JoinsWritesByLengthNotByGaps) {
    FrameParser parser;
    EXPECT_TRUE(parser.feed(hex("5A 5B FF 22 00 00"), 0).isEmpty()); // frame: broadcast, count 0, refresh
    EXPECT_TRUE(parser.feed(hex("00 00 04"), 20).isEmpty());         // font 0, n = 4
    const auto frames = parser.feed(hex("A3 C8 A3 E9"), 40);         // "Hi"
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first(), hex("5A 5B FF 22 00 00 00 00 04 A3 C8 A3 E9"));
    EXPECT_FALSE(parser.hasPartial());
}

TEST(FrameParserTest, GarbageBetweenFramesIsDroppedAndTheHuntGoesOn) {
    FrameParser parser;
    // noise, a lone 5A, a header with an unknown command, then two good frames split oddly
    const auto frames = parser.feed(hex("00 13 5A 77 5A 5B FF 42 5A 5B FF 16 01 02 EE 5A"), 0);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first(), hex("5A 5B FF 16 01 02"));
    const auto more = parser.feed(hex("5B 07 84 FE"), 5);
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more.first(), hex("5A 5B 07 84 FE"));
    EXPECT_EQ(parser.droppedBytes(), 9);
}

TEST(FrameParserTest, PartialFrameIsDroppedAfterOneSecondOfSilence) {
    FrameParser parser;
    parser.feed(hex("5A 5B FF 22 00 00 00"), 0); // a header that never completes
    EXPECT_TRUE(parser.hasPartial());
    EXPECT_TRUE(parser.tick(1000).isEmpty());
    EXPECT_TRUE(parser.hasPartial()); // a second is not yet more than a second
    parser.tick(1001);
    EXPECT_FALSE(parser.hasPartial());
    // The next frame parses cleanly.
    EXPECT_EQ(parser.feed(hex("5A 5B FF 16 01 02"), 1500).size(), 1);
}

// 5A 5B FF 14 choice is the five-byte service form when no sixth byte follows within 20 ms.
TEST(FrameParserTest, ServiceVideoFormIsSettledBySilence) {
    FrameParser parser;
    EXPECT_TRUE(parser.feed(hex("5A 5B FF 14 0A"), 0).isEmpty());
    EXPECT_TRUE(parser.tick(19).isEmpty());
    const auto frames = parser.tick(20);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first(), hex("5A 5B FF 14 0A"));

    // The list form: the count byte follows at once.
    parser.feed(hex("5A 5B FF 14 03"), 100);
    const auto list = parser.feed(hex("00"), 101);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first(), hex("5A 5B FF 14 03 00"));

    // A service frame followed later by another frame: both come out, in order.
    parser.feed(hex("5A 5B FF 14 09"), 200);
    const auto both = parser.feed(hex("5A 5B FF 19 00 00"), 300);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0), hex("5A 5B FF 14 09"));
    EXPECT_EQ(both.at(1), hex("5A 5B FF 19 00 00"));
}

TEST(FrameParserTest, DataBlocksMayHoldHeaderBytes) {
    FrameParser parser;
    QByteArray block(4096, '\x5A');
    block[1] = '\x5B';
    block[3] = '\x16';
    parser.feed(hex("5A 5B FF 91 00"), 0); // block 0
    QList<QByteArray> frames;
    for (int offset = 0; offset < block.size(); offset += 64)
        frames += parser.feed(block.mid(offset, 64), 1 + offset / 32);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().size(), 5 + 4096);
}

} // namespace
