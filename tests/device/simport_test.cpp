#include "device/simport.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/replyreader.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "simlink.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::device;
using cdesk::test::hex;

namespace {

// The real link over SystemPort, with "sim:" registered on the virtual clock.
struct SimPortTest : ::testing::Test, test::SimLink {
    std::optional<QByteArray> exchange(const QByteArray& request, int replyBytes, qint64 timeoutMs) {
        EXPECT_TRUE(link.openPort());
        EXPECT_TRUE(link.sendBytes(request));
        const auto reply = link.readReplyBytes(replyBytes, timeoutMs);
        link.closePort();
        return reply;
    }
};

TEST_F(SimPortTest, PollIsAnsweredInVirtualTime) {
    ASSERT_TRUE(link.openPort());
    const qint64 sent = clock.nowMs() + 2; // sendBytes waits 2 ms before writing
    ASSERT_TRUE(link.sendBytes(hex("5A 5B 00 16 01 02")));
    EXPECT_EQ(link.readReplyBytes(1, 301), hex("00"));
    // The answer is read the moment it is due, 3 ms after the request, and is whole once the line
    // has stayed quiet for the settle time.
    EXPECT_EQ(clock.nowMs(), sent + 3 + link.replySettleMs());
    link.closePort();
}

// The five-byte service form of the video source ends by silence; the close comes long after.
TEST_F(SimPortTest, ServiceVideoSourceTakesEffectByTheClose) {
    ASSERT_TRUE(link.openPort());
    ASSERT_TRUE(link.sendBytes(hex("5A 5B FF 14 03"))); // header, broadcast, video source, choice 3
    ASSERT_TRUE(link.waitOutputDrained());
    link.closePort();
    EXPECT_EQ(line(QStringLiteral("sim:"))->channel(0)->videoSource, 3);
}

TEST_F(SimPortTest, LineStateOutlivesThePort) {
    ASSERT_TRUE(link.openPort());
    ASSERT_TRUE(link.sendBytes(hex("5A 5B FF 22 00 00")));
    ASSERT_TRUE(link.sendBytes(hex("00 00 04")));
    ASSERT_TRUE(link.sendBytes(hex("A3 C8 A3 E9")));
    link.closePort();
    EXPECT_EQ(line(QStringLiteral("sim:"))->channel(3)->scrollCodes, hex("A3 C8 A3 E9"));
    // The report reads the head, then the body the head announces.
    ASSERT_TRUE(link.openPort());
    ASSERT_TRUE(link.sendBytes(hex("5A 5B 03 84 FE")));
    ReplyReader reply(link);
    EXPECT_EQ(reply.take(3, 500), hex("00 04 00"));
    const auto body = reply.takeLast(4 + 39, 500);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->left(4), hex("A3 C8 A3 E9"));
    link.closePort();
    // Another setup is another line.
    EXPECT_TRUE(line(QStringLiteral("devices=0,1"))->channel(3)->scrollCodes.isEmpty());
    EXPECT_EQ(line(QStringLiteral("sim:devices=0,1"))->boxes().size(), 2u);
}

TEST_F(SimPortTest, FaultsAreReportedAsMissingAnswersWithoutHanging) {
    for (const char* fault : {"no-answer", "late", "short"}) {
        line()->faults() = {};
        ASSERT_TRUE(line()->faults().apply(QString::fromLatin1(fault)));
        const qint64 start = clock.nowMs();
        EXPECT_EQ(exchange(hex("5A 5B 00 16 01 02"), 1, 301), std::nullopt) << fault;
        // The wait ends a little after the time-out (plus the link's own pauses).
        EXPECT_LT(clock.nowMs() - start, 301 + 200) << fault;
    }
    // Switched off again, the next poll is answered: nothing late is left over.
    line()->faults().apply(QStringLiteral("off"));
    EXPECT_EQ(exchange(hex("5A 5B 00 16 01 02"), 1, 301), hex("00"));
}

TEST_F(SimPortTest, SpeedChangeLeavesTheOldSpeedUnanswered) {
    ASSERT_TRUE(changeLinkSpeed(link, 3)); // 9600: 5A 5B FF 17 77 03 at 115200
    EXPECT_EQ(line()->boxes().front().baud(), 9600);
    EXPECT_EQ(ports.settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(exchange(hex("5A 5B 00 16 01 02"), 1, 301), hex("00"));
    ports.useSpeedForThisRun(7);
    EXPECT_EQ(exchange(hex("5A 5B 00 16 01 02"), 1, 301), std::nullopt);
}

TEST_F(SimPortTest, WireTimePacesTheTransfer) {
    ports.usePortForThisRun(QStringLiteral("sim:wiretime=1"));
    ASSERT_TRUE(link.openPort());
    ASSERT_TRUE(link.sendBytes(hex("5A 5B FF 90 00")));
    EXPECT_EQ(link.readReplyBytes(1, 58550), hex("55"));
    ASSERT_TRUE(link.sendBytes(hex("5A 5B FF 91 00")));
    ASSERT_TRUE(link.waitOutputDrained());
    const qint64 start = clock.nowMs();
    ASSERT_TRUE(link.sendBytes(QByteArray(4096, '\x11')));
    // 4096 bytes at 115200 take 356 ms; the chunks' 2 ms pauses overlap the wire time.
    EXPECT_GT(port.outputCount(), 0);
    EXPECT_EQ(link.readReplyBytes(1, 5500), hex("55"));
    EXPECT_GE(clock.nowMs() - start, 356 + 50);
    EXPECT_LT(clock.nowMs() - start, 356 + 50 + link.replySettleMs() + 20);
    link.closePort();
    EXPECT_TRUE(line(QStringLiteral("wiretime=1"))->channel(0)->fontBlocks.contains(0));
}

TEST_F(SimPortTest, BadSetupTextIsAMissingPort) {
    SimPort sim(clock, lines);
    EXPECT_EQ(sim.open(QStringLiteral("sim:devices=99"), QStringLiteral("115200,N,8,1")),
              PortFailure::kNoSuchPort);
    EXPECT_FALSE(sim.errorText().isEmpty());
    EXPECT_EQ(sim.open(QStringLiteral("sim:devices=0,5;speed=9600"), QStringLiteral("9600,N,8,1")),
              PortFailure::kNone);
    EXPECT_EQ(sim.write(hex("5A 5B 14 16 01 02")), PortFailure::kNone); // channel 0 of base 5 = 20
    EXPECT_TRUE(sim.waitForInput(50));
    EXPECT_EQ(sim.readAll(), hex("14"));
}

} // namespace
