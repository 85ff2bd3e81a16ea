// The decoder against frames the host's own builders make: each row is one command and the text
// the monitor shows for it.
#include "device/framedecoder.h"
#include "graphics/staticpicture.h"
#include "link/linkspeed.h"
#include "support/targets.h"
#include "text/textframes.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::device;

namespace {

using test::broadcast;
using test::oneAddress;
using test::queueOf;

// 欢迎光临 in code page 936.
const QByteArray kWelcome = QByteArray::fromHex("BBB6D3ADB9E2C1D9");

struct Row {
    const char* what;
    QByteArray frame;
    const char* text;
};

} // namespace

TEST(FrameDecoder, TellsEachCommandInTheWindowsWords) {
    StaticTextFrameFields staticFields;
    staticFields.font = 1;
    staticFields.codeCount = 8;
    staticFields.boot = true;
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
        {"static text", showStaticTextFrame(oneAddress(9), staticFields) + kWelcome,
         "静止字幕 → 地址9，4字：欢迎光临，小号字，位置150，开机保存"},
        {"boot scroll", saveBootScrollFrame(broadcast(), 0, 12) + QByteArray::fromHex("FE000008") + kWelcome,
         "开机滚动字幕 → 广播，大号字，4字：欢迎光临"},
        {"display params", graphics::staticDisplayParamsFrame(oneAddress(2), temporary),
         "静止显示参数 → 地址2，临时图文，起点8、位置150"},
        // 5A 5B | 04 | 10 version | 02 channel | 00
        {"version", QByteArray::fromHex("5A5B04100200"), "查询版本 → 地址4，通道2"},
        // 5A 5B | FF | 11 | 00 | 05 base
        {"base address", QByteArray::fromHex("5A5BFF110005"), "写设备地址 → 广播，基地址5"},
        // 5A 5B | FF | 13 | 00 | 11 endless | 00 count
        {"display operation", QByteArray::fromHex("5A5BFF13001100"), "显示控制 → 广播，不停滚动"},
        // 5A 5B | 06 | 13 | 01 save | 05 scroll and logo | 00
        {"display items",
         QByteArray::fromHex("5A5B06130105"
                             "00"),
         "显示控制 → 地址6，显示项：滚动、台标（保存）"},
        // 5A 5B | FF | 14 | 0A outline: the service form, five bytes
        {"service video", QByteArray::fromHex("5A5BFF140A"), "选择视频源 → 广播，维护选项10"},
        // 5A 5B | FF | 15 | 05 | 02 count | 03 07
        {"reboot", QByteArray::fromHex("5A5BFF1505020307"), "重启设备 → 队列2台：3、7"},
        {"delete boot", QByteArray::fromHex("5A5BFF150600"), "删除开机字幕 → 广播"},
        // 5A 5B | 08 | 19 | 00 off | 00
        {"captions off", QByteArray::fromHex("5A5B08190000"), "字幕开关 → 地址8，关"},
        // 5A 5B | FF | 89 | 02 selector
        {"service read", QByteArray::fromHex("5A5BFF8902"), "维护读取 → 广播，项2"},
        // 5A 5B | FF | 81 | 01 | 02 cells | 00 large | 04 slot | 01 show | 00 count | 00; the cells follow
        {"message head",
         QByteArray::fromHex("5A5BFF81010200040100"
                             "00"),
         "图文信息头 → 广播，大格，2格，第4条，立即显示"},
        {"font start", QByteArray::fromHex("5A5BFF9000"), "字库下载开始 → 广播"},
        {"static read", QByteArray::fromHex("5A5B03905509"), "读取静止字幕 → 地址3"},
        {"font block", QByteArray::fromHex("5A5BFF9133") + QByteArray(4096, 0), "字库块 → 广播，第51块"},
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
