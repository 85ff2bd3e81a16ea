// The decoder against frames the host's own builders make: each row is one command and the text
// the monitor shows for it.
#include "device/framedecoder.h"
#include "graphics/staticpicture.h"
#include "link/linkspeed.h"
#include "text/textframes.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::device;

namespace {

TargetSelection broadcast() {
    return {};
}
TargetSelection oneAddress(int address) {
    return {static_cast<quint8>(address), 0, {}};
}
TargetSelection queueOf(QByteArray addresses) {
    return {0xFF, static_cast<quint8>(addresses.size()), addresses};
}

// 欢迎光临 in code page 936.
const QByteArray kWelcome = QByteArray::fromHex("BBB6D3ADB9E2C1D9");

struct Row {
    const char* what;
    QByteArray frame;
    const char* text;
};

} // namespace

TEST(FrameDecoder, TellsEachCommandInTheWindowsWords) {
    graphics::StaticDisplay temporary;
    temporary.slot = graphics::staticSlot(graphics::StaticImageKind::Temporary);
    const QByteArray scroll = writeScrollTextFrame(broadcast(), 0) + scrollTextHeader(0, 8) + kWelcome;
    const QList<Row> rows = {
        {"scroll text", scroll, "滚动字幕（刷新，大号字）→ 广播，4字：欢迎光临"},
        {"auto close to a queue", setAutoCloseFrame(queueOf(QByteArray::fromHex("030709")), 30, 0),
         "定时关闭 → 30秒后关闭，队列3台：3、7、9"},
        {"link speed", setLinkSpeedFrame(7), "设置波特率 → 广播，115200 bps"},
        // 5A 5B | 05 address | 20 | 00 count | 1A endless, 0055 position 85, then the rest zero
        // 5A 5B | 05 address | 20 | 00 count | block: 1A endless, 0055 position 85, 3C brightness
        // 3, then zeros but for the save flag (byte 10)
        {"scroll parameters",
         QByteArray::fromHex("5A5B052000"
                             "1A005503"
                             "000000000000"
                             "01"
                             "0000"),
         "设置滚动参数 → 地址5，不停滚动、位置85、亮度3、背景0、上边0、下边0、起点0、视频0、保存"},
        {"picture head", staticImageHeader(queueOf(QByteArray::fromHex("030709")), 880, 301, temporary),
         "静止图片头 → 临时图文，880×301，队列3台：3、7、9"},
        {"poll", QByteArray::fromHex("5A5BFF160000"), "巡检设备 → 广播"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(describeFrame(row.frame).toStdString(), row.text) << row.what;
}

TEST(FrameDecoder, ReadsAnswersAgainstTheirRequest) {
    // 5A 5B | 07 | 84 | FE: the status report of address 7
    EXPECT_EQ(describeReply(QByteArray(57, 'x'), QByteArray::fromHex("5A5B0784FE")),
              QStringLiteral("← 地址7 状态报告 57字节"));
    // 5A 5B | FF | 16 poll: every channel answers its address
    EXPECT_EQ(describeReply(QByteArray::fromHex("0405"), QByteArray::fromHex("5A5BFF160000")),
              QStringLiteral("← 巡检应答：地址4、5"));
    // 5A 5B | 02 | 91 | 0C block 12 | data
    const QByteArray block = QByteArray::fromHex("5A5B02910C") + QByteArray(4096, 0);
    EXPECT_EQ(describeReply(QByteArray::fromHex("55"), block), QStringLiteral("← 地址2 确认（字库第12块）"));
    // An answer to a command that never answers cannot be placed.
    EXPECT_EQ(describeReply(QByteArray::fromHex("55"), setLinkSpeedFrame(7)), QStringLiteral("← 未知帧 55"));
}

TEST(FrameDecoder, MarksGarbageCutAndUnknownFrames) {
    const QByteArray poll = QByteArray::fromHex("5A5BFF160000");
    const QList<StreamPiece> pieces =
        decodeStream(QByteArray::fromHex("0102") + poll + QByteArray::fromHex("5A5B0184FE") +
                     QByteArray::fromHex("5A5B0377") + poll.left(4));
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_EQ(pieces[0].text, QStringLiteral("杂字节 2字节：01 02"));
    EXPECT_EQ(pieces[1].text, QStringLiteral("巡检设备 → 广播"));
    EXPECT_EQ(pieces[2].text, QStringLiteral("读取状态报告 → 地址1"));
    EXPECT_EQ(pieces[3].kind, StreamPiece::Kind::Unknown); // 77 is no command
    EXPECT_EQ(pieces[3].text, QStringLiteral("未知帧 5A 5B 03 77"));
    EXPECT_EQ(pieces[4].kind, StreamPiece::Kind::Cut);
    EXPECT_TRUE(pieces[4].text.startsWith(QStringLiteral("不完整帧（4/6字节）")))
        << pieces[4].text.toStdString();
    EXPECT_EQ(describeFrame(QByteArray::fromHex("5A5B0177")), QStringLiteral("未知帧 5A 5B 01 77"));
}

TEST(FrameDecoder, JoinsFollowOnWritesToTheirFrame) {
    FrameDecoder decoder;
    EXPECT_EQ(decoder.describeSent(writeScrollTextFrame(oneAddress(5), 1)),
              QStringLiteral("滚动字幕（追加）头 → 地址5"));
    EXPECT_EQ(decoder.describeSent(scrollTextHeader(1, 8)), QStringLiteral("数据块 3字节（滚动字幕续）"));
    EXPECT_EQ(decoder.describeSent(kWelcome),
              QStringLiteral("数据块 8字节（滚动字幕续）→ 滚动字幕（追加，小号字）→ 地址5，4字：欢迎光临"));
    // A font block's header, then its data.
    EXPECT_TRUE(
        decoder.describeSent(QByteArray::fromHex("5A5B02910C")).startsWith(QStringLiteral("字库块头")));
    EXPECT_TRUE(decoder.describeSent(QByteArray(4096, 0))
                    .startsWith(QStringLiteral("数据块 4096字节（字库第12块）")));
    EXPECT_EQ(decoder.describeReceived(QByteArray::fromHex("55")),
              QStringLiteral("← 地址2 确认（字库第12块）"));
}

TEST(FrameDecoder, ReadsAQueueSentOnItsOwn) {
    graphics::StaticDisplay logo;
    FrameDecoder decoder;
    const TargetSelection queue = queueOf(QByteArray::fromHex("0307"));
    EXPECT_EQ(decoder.describeSent(graphics::staticDisplayParamsFrame(queue, logo)),
              QStringLiteral("静止显示参数头 → 台标，起点8、位置150，队列2台（随后）"));
    EXPECT_EQ(
        decoder.describeSent(queue.queue),
        QStringLiteral("数据块 2字节（静止显示参数续）→ 静止显示参数 → 台标，起点8、位置150，队列2台：3、7"));
}

TEST(FrameDecoder, ReadsATwoPartAnswerHeadThenBody) {
    FrameDecoder decoder;
    // 5A 5B | 01 | 84 | FE: the status report of address 1, answered as 3 head bytes, then 39
    EXPECT_EQ(decoder.describeSent(QByteArray::fromHex("5A5B0184FE")),
              QStringLiteral("读取状态报告 → 地址1"));
    EXPECT_EQ(decoder.describeReceived(QByteArray(3, 0)), QStringLiteral("← 地址1 状态报告头 3字节"));
    EXPECT_EQ(decoder.describeReceived(QByteArray(39, 0)), QStringLiteral("← 地址1 状态报告 39字节"));
}
