// The two read-backs of one device: the scroll status report (decoded line by line) and the static
// caption, with the decoding of device character codes.
#include "link/portfailure.h"
#include "maintenance/devicecodes.h"
#include "maintenance/statusreport.h"
#include "support/linkfixture.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A status block with every field set to something the report shows differently.
QByteArray baseBlock() {
    return hex("1A"                   // 0 count code: endless
               "00 55"                // 1–2 vertical position 85
               "02"                   // 3 brightness: dim
               "03"                   // 4 bar effect ⒋
               "19 0C"                // 5, 6 bar top 25, bottom 12
               "03"                   // 7 display items: all on
               "0B"                   // 8 speed 11
               "0C"                   // 9 offset register: 12 div 5 = 2
               "00 07 01"             // 10–12 not shown
               "00 1E"                // 13–14 pause 30 s
               "00 00 00 00"          // 15–18 not shown
               "00 00"                // 19–20 boot static time: kept
               "04 00 20 0A 01 00 23" // 21–27 logo: 32 x 32 at 10, 256; effect ⒋, bright
               "06 00 30 03 00 96 50" // 28–34 static: 48 x 48 at 3, 150; effect ⒘, dim
               "00 00 00"             // 35–37 not shown
               "01");                 // 38 pauses active
}

const QStringList kBaseLines = {
    "          以下是地址码为 5 的字幕信息",
    "",
    "滚动字体尺寸：大号",
    "滚动信息：啊阿",
    "滚动字符总数：2",
    "",
    "滚动次数：不停滚动",
    "滚动间歇时间：30秒，但由于滚动次数设置了不停滚动，所以间歇功能无效",
    "滚动垂直位置：85",
    "字符亮度：较暗",
    "滚动背景条效果： ⒋蓝透明背景D",
    "滚动背景条上端高度：25",
    "滚动背景条下端高度：12",
    "字幕显示项：全部显示",
    "滚动速度：11",
    "滚动条水平偏移：2",
    "",
    "开机显示静止信息时间：保持显示",
    "",
    "台标图文尺寸：32 x 32",
    "台标水平偏移：10",
    "台标图文垂直位置：256",
    "台标图文背景效果： ⒋蓝透明背景D",
    "台标亮度：较亮",
    "",
    "静止信息尺寸（像素）：48 x 48",
    "静止信息水平偏移：3",
    "静止信息垂直位置：150",
    "静止信息背景效果： ⒘无背景全透明",
    "静止信息亮度：较暗",
};

bool containsRun(const QStringList& lines, const QStringList& run) {
    for (qsizetype i = 0; i + run.size() <= lines.size(); ++i) {
        if (lines.mid(i, run.size()) == run)
            return true;
    }
    return false;
}

struct StatusReportTest : ::testing::Test, LinkFixture {
    StatusReportTest() { addressing.setAddressBox(QStringLiteral("5")); }

    // The device answers a read request with head after 3 ms and body 5 ms later.
    void answer(const QByteArray& head, const QByteArray& body = {}) {
        port.onWrite([head, body](const QByteArray&, FakeSerialPort& p) {
            const qint64 now = p.clock().nowMs();
            p.replyAt(now + 3, head);
            if (!body.isEmpty())
                p.replyAt(now + 8, body);
        });
    }
};

} // namespace

TEST(DeviceCodes, DecodesCodesAndStaticLineBreaks) {
    const struct {
        const char* bytes;
        QString scroll;
        QString staticCaption;
    } cases[] = {
        {"B0A1 B0A2", "啊阿", "啊阿"},
        {"0041 A3C1", "AＡ", "AＡ"},         // high byte 0: the byte itself
        {"B0A1 FF B0A2", "啊?", "啊\r\n阿"}, // FF breaks a static caption only
        {"FF FF B0A1", "?啊", "\r\n\r\n啊"},
        {"A3FF B0A1", "?啊", "?啊"}, // FF inside a code is no break
        {"B0A1 B0", "啊", "啊"},     // half a code at the end is ignored
        {"B0A1 FF B0", "啊?", "啊\r\n"},
        {"0141 B0A1", "?啊", "?啊"},    // a broken code spoils only itself
        {"FFB0 B0A1", "?啊", "\r\n鞍"}, // the B0 of a broken code never joins the next one
        {"AAA1 0080", "?€", "?€"},      // a user-defined code; the one-byte euro
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeDeviceCodes(hex(c.bytes)), c.scroll) << c.bytes;
        EXPECT_EQ(decodeStaticCaptionCodes(hex(c.bytes)), c.staticCaption) << c.bytes;
    }
}

TEST(StatusReportLines, AWholeReportLineByLine) {
    const QStringList lines = scrollStatusLines("5", hex("00 04 00"), hex("B0A1 B0A2") + baseBlock());
    EXPECT_EQ(lines, kBaseLines);
    EXPECT_TRUE(reportText(lines).endsWith("静止信息亮度：较暗\r\n"));
    EXPECT_TRUE(reportText(lines).startsWith("          以下是地址码为 5 的字幕信息\r\n\r\n滚动字体尺寸"));
}

TEST(StatusReportLines, EachFieldFromATableOfBlocks) {
    struct Case {
        const char* what;
        QList<QPair<int, int>> bytes; // block offset → value
        QStringList run;              // lines that follow each other in the report
        QStringList absentPrefixes;   // no line starts with these
    };
    const Case cases[] = {
        {"count 11, no pause", {{0, 0x0C}, {14, 0}}, {"滚动次数：11", "滚动间歇时间：0秒，间歇功能无效"}, {}},
        {"endless, no pause",
         {{0, 0x1A}, {14, 0}},
         {"滚动次数：不停滚动", "滚动间歇时间：0秒，间歇功能无效"},
         {}},
        {"pause cancelled",
         {{0, 0x0C}, {13, 0x9C}, {14, 0x40}, {38, 0}},
         {"滚动间歇时间：40000秒，但现已被取消了间歇功能"},
         {}},
        {"pause active",
         {{0, 0x0C}, {38, 1}},
         {"滚动次数：11", "滚动间歇时间：30秒", "滚动垂直位置：85"},
         {}},
        {"count code 0", {{0, 0}}, {"滚动次数：-1"}, {}},
        {"count 21", {{0, 21}}, {"滚动次数：20"}, {}},
        {"count 30", {{0, 22}}, {"滚动次数：30"}, {}},
        {"count 100", {{0, 25}}, {"滚动次数：100"}, {}},
        {"brightest", {{3, 0}}, {"字符亮度：最亮"}, {}},
        {"brightness 4", {{3, 4}}, {"滚动垂直位置：85", "滚动背景条效果： ⒋蓝透明背景D"}, {"字符亮度"}},
        {"bar effect 17", {{4, 17}}, {"滚动背景条效果："}, {}},
        {"bar effect 16", {{4, 16}}, {"滚动背景条效果： ⒘无背景全透明"}, {}},
        {"items off", {{7, 0}}, {"字幕显示项：全部关闭"}, {}},
        {"static only", {{7, 2}}, {"字幕显示项：仅显示静止信息"}, {}},
        {"items 4", {{7, 4}}, {"滚动背景条下端高度：12", "滚动速度：11"}, {"字幕显示项"}},
        {"offset 0x0C", {{9, 0x0C}}, {"滚动条水平偏移：2", ""}, {}},
        {"boot time 300", {{19, 0x01}, {20, 0x2C}}, {"开机显示静止信息时间：300秒", ""}, {}},
        {"logo 481 high", {{22, 0x01}, {23, 0xE1}}, {"台标图文尺寸：无效"}, {}},
        {"logo 480 high", {{22, 0x01}, {23, 0xE0}}, {"台标图文尺寸：32 x 480"}, {}},
        {"logo look 0x83",
         {{27, 0x83}},
         {"台标图文背景效果： ⒋蓝透明背景D", "静止信息尺寸（像素）：48 x 48"},
         {"台标亮度"}},
        {"logo dimmest", {{27, 0x60}}, {"台标图文背景效果： ⒈蓝透明背景A", "台标亮度：最暗", ""}, {}},
        {"static look 0xE0", {{34, 0xE0}}, {"静止信息背景效果： ⒈蓝透明背景A"}, {"静止信息亮度"}},
        {"static brightest", {{34, 0x0F}}, {"静止信息背景效果： ⒗黑背景覆盖", "静止信息亮度：最亮"}, {}},
    };
    for (const Case& c : cases) {
        QByteArray block = baseBlock();
        for (const auto& [at, value] : c.bytes)
            block[at] = static_cast<char>(value);
        const QStringList lines = scrollStatusLines("5", hex("00 00 00"), block);
        EXPECT_TRUE(containsRun(lines, c.run)) << c.what << '\n' << lines.join('\n').toStdString();
        for (const QString& prefix : c.absentPrefixes) {
            for (const QString& line : lines)
                EXPECT_FALSE(line.startsWith(prefix)) << c.what << ": " << line.toStdString();
        }
    }
}

TEST(StatusReportLines, HeadFontAndOddLength) {
    const QByteArray body = hex("B0A1 B0A2 B0") + baseBlock();
    QStringList lines = scrollStatusLines("5", hex("00 05 01"), body);
    EXPECT_TRUE(containsRun(lines, {"滚动字体尺寸：小号", "滚动信息：啊阿", "滚动字符总数：2.5", ""}));
    // A font byte other than 0 or 1 has no line of its own.
    lines = scrollStatusLines("5", hex("00 05 02"), body);
    EXPECT_TRUE(containsRun(lines, {"", "滚动信息：啊阿"}));
    EXPECT_FALSE(lines.join('\n').contains("滚动字体尺寸"));
    // A body shorter than the head promises gives no report.
    EXPECT_TRUE(scrollStatusLines("5", hex("00 06 00"), body).isEmpty());
}

TEST(StatusReportLines, BackgroundEffectNames) {
    EXPECT_EQ(backgroundEffectName(0), " ⒈蓝透明背景A");
    EXPECT_EQ(backgroundEffectName(12), " ⒔蓝背景覆盖");
    EXPECT_EQ(backgroundEffectName(16), " ⒘无背景全透明");
    EXPECT_EQ(backgroundEffectName(17), "");
    EXPECT_EQ(backgroundEffectName(-1), "");
}

TEST_F(StatusReportTest, ReadsHeadThenBodyAndShowsTheReport) {
    answer(hex("00 04 00"), hex("B0A1 B0A2") + baseBlock());
    const StatusReport report = scrollStatusReport(context);
    EXPECT_EQ(report.outcome, SendOutcome::Sent);
    EXPECT_EQ(report.address, 5);
    EXPECT_EQ(port.written(), hex("5A 5B 05 84 FE")); // header, address 5, ReadScrollStatus, FE
    EXPECT_EQ(report.lines, kBaseLines);
    ASSERT_TRUE(report.status);
    EXPECT_EQ(report.status->text, "啊阿");
    EXPECT_EQ(op.statusLog, QStringList({"\r\n正在读取...", ""}));
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_FALSE(port.isOpen());
}

TEST_F(StatusReportTest, RefusesBroadcastAndAnEmptyBoxBeforeSending) {
    const struct {
        const char* box;
        const char* message;
        const char* title;
    } cases[] = {
        {"255", "这个操作不能为广播地址，只能指定特定设备，请修改指定地址码！", ""},
        {"", "地址码必须为0-255的十进制数", "错误"},
    };
    for (const auto& c : cases) {
        op.clear();
        addressing.setAddressBox(c.box);
        EXPECT_EQ(scrollStatusReport(context).outcome, SendOutcome::Refused) << c.box;
        ASSERT_EQ(op.messages.size(), 1) << c.box;
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].title, c.title);
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
        EXPECT_TRUE(op.statusLog.isEmpty()) << c.box;
    }
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_TRUE(port.writes().isEmpty());
}

TEST_F(StatusReportTest, NoHeadIsErrorOneNoBodyIsErrorTwo) {
    const struct {
        QByteArray head;
        QByteArray body;
        const char* message;
        qint64 silenceMs; // from the request to the message
    } cases[] = {
        {{}, {}, "指定的设备不存在或没连接，请检查指定地址码是否有误或通信异常，请重试！1", 500},
        {hex("00 04 00"),
         {},
         "指定的设备不存在或没连接，请检查指定地址码是否有误或通信通信异常，请重试！2",
         503},
        // One byte short of n + 39.
        {hex("00 04 00"), hex("B0A1 B0A2") + baseBlock().left(38),
         "指定的设备不存在或没连接，请检查指定地址码是否有误或通信通信异常，请重试！2", 508},
    };
    for (const auto& c : cases) {
        op.clear();
        port.clearRecord();
        if (c.head.isEmpty())
            port.onWrite({});
        else
            answer(c.head, c.body);
        const StatusReport report = scrollStatusReport(context);
        EXPECT_EQ(report.outcome, SendOutcome::Refused);
        EXPECT_TRUE(report.lines.isEmpty());
        ASSERT_EQ(op.messageTexts(), QStringList{c.message});
        EXPECT_EQ(op.messages[0].title, "");
        EXPECT_FALSE(op.statusVisible);
        // The close follows the message; the wait ended just after the silence.
        const auto& events = port.events();
        ASSERT_GE(events.size(), 2);
        EXPECT_EQ(events.last().kind, FakeSerialPort::Event::Close);
        const qint64 sentAt = port.writes().first().atMs;
        EXPECT_GT(events.last().atMs - sentAt, c.silenceMs);
        EXPECT_LT(events.last().atMs - sentAt, c.silenceMs + 200);
    }
}

// The text length counts to 65535: the body of n + 39 bytes must neither wrap nor be cut.
TEST_F(StatusReportTest, TheLongestReplyIsReadWhole) {
    QByteArray text;
    for (int i = 0; i < 32767; ++i)
        text += hex("B0A1");
    text += hex("B0"); // 65535 bytes
    // The body arrives as a port hands it over: 4096 bytes every 10 ms, the last chunk short.
    const QByteArray body = text + baseBlock();
    port.onWrite([body](const QByteArray&, FakeSerialPort& p) {
        const qint64 now = p.clock().nowMs();
        p.replyAt(now + 3, hex("FF FF 01"));
        for (qsizetype at = 0, k = 1; at < body.size(); at += 4096, ++k)
            p.replyAt(now + 3 + 10 * k, body.mid(at, 4096));
    });
    const StatusReport report = scrollStatusReport(context);
    ASSERT_EQ(report.outcome, SendOutcome::Sent) << op.messageTexts().join('\n').toStdString();
    ASSERT_TRUE(report.status);
    EXPECT_EQ(report.status->textBytes, 65535);
    EXPECT_EQ(report.status->text.size(), 32767);
    EXPECT_TRUE(report.lines.contains("滚动字符总数：32767.5"));
    EXPECT_TRUE(report.lines.contains("滚动垂直位置：85")); // the block after the text
}

TEST_F(StatusReportTest, NothingWhileAnotherOperationRuns) {
    auto scope = link.beginOperation();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scrollStatusReport(context).outcome, SendOutcome::Cancelled);
    EXPECT_EQ(staticCaptionText(context, 5), std::nullopt);
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(port.writes().isEmpty());
}

TEST_F(StatusReportTest, StaticCaptionAnswers) {
    const QString prefix5 = "(地址码 5 的设备)  ";
    const struct {
        int address;
        QByteArray head;
        QByteArray body;
        QString result;
    } cases[] = {
        {5, hex("01 20 00 05"), hex("B0A1 FF B0A2"),
         prefix5 + "字幕为32x32点阵,信息内容是：" + kCrLf + kCrLf + "啊" + kCrLf + "阿"},
        {5, hex("01 30 00 02"), hex("B0A1"), prefix5 + "字幕为48x48点阵,信息内容是：" + kCrLf + kCrLf + "啊"},
        // A trailing odd byte is ignored.
        {5, hex("01 20 00 03"), hex("B0A1 B0"),
         prefix5 + "字幕为32x32点阵,信息内容是：" + kCrLf + kCrLf + "啊"},
        {7, hex("02 0A 00 20"), {}, "(地址码 7 的设备)  图形格式：80 x 32  总字节数：320"},
        {5, hex("01 20 00 00"), {}, prefix5 + "无静止字幕！"},
        {5, hex("02 0A 00 00"), {}, prefix5 + "无静止字幕！"},
        {5, {}, {}, prefix5 + "通信错误！"},
        {5, hex("01 20 00 05"), {}, prefix5 + "通信错误！"}, // the text never came
        {255, hex("01 20 00 02"), hex("0041"), "(地址码 255 的设备)  字幕为32x32点阵,信息内容是：\r\n\r\nA"},
    };
    for (const auto& c : cases) {
        port.clearRecord();
        if (c.head.isEmpty())
            port.onWrite({});
        else
            answer(c.head, c.body);
        EXPECT_EQ(staticCaptionText(context, static_cast<quint8>(c.address)), c.result)
            << c.result.toStdString();
        QByteArray request = hex("5A 5B 00 90 55 09"); // header, address, ReadStaticCaption 90 55 09
        request[2] = static_cast<char>(c.address);
        EXPECT_EQ(port.written(), request);
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_TRUE(op.messages.isEmpty()); // never a message of its own
}

TEST_F(StatusReportTest, StaticCaptionWaitsThreeSecondsOfSilence) {
    const qint64 start = clock.nowMs();
    EXPECT_EQ(staticCaptionText(context, 5), "(地址码 5 的设备)  通信错误！");
    const qint64 sentAt = port.writes().first().atMs;
    EXPECT_GT(port.events().last().atMs - sentAt, 3000);
    EXPECT_LT(clock.nowMs() - start, 3300);
}

TEST_F(StatusReportTest, StaticCaptionOnAPortThatDoesNotOpen) {
    port.failNextOpen(PortFailure::kPortInUse);
    EXPECT_EQ(staticCaptionText(context, 5), "(地址码 5 的设备)  通信错误！");
    EXPECT_EQ(op.messages.size(), 1); // the port's own message
    EXPECT_TRUE(port.writes().isEmpty());
}

TEST_F(StatusReportTest, StaticCaptionOnTheClosedPortListIsItsErrorTextAlone) {
    ports.showPort(0);
    EXPECT_EQ(staticCaptionText(context, 5), "(地址码 5 的设备)  通信错误！");
    EXPECT_EQ(staticCaptionOfAddressBox(context), "(地址码 5 的设备)  通信错误！"); // the menu entry
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(StatusReportTest, StaticCaptionOfTheAddressBoxRefusesAnEmptyBox) {
    addressing.setAddressBox("");
    EXPECT_EQ(staticCaptionOfAddressBox(context), std::nullopt);
    EXPECT_EQ(op.messageTexts(), QStringList{"地址码必须为0-255的十进制数"});
    EXPECT_EQ(port.openCount(), 0);

    op.clear();
    addressing.setAddressBox("255"); // no broadcast refusal here
    answer(hex("01 20 00 00"));
    EXPECT_EQ(staticCaptionOfAddressBox(context), "(地址码 255 的设备)  无静止字幕！");
    EXPECT_EQ(port.written(), hex("5A 5B FF 90 55 09"));
    EXPECT_TRUE(op.messages.isEmpty());
}
