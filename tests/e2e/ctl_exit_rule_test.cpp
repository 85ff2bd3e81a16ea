// captionctl's one rule for bad values: what the window's own number boxes refuse with their
// message is a refusal (exit 1, that message); what the window cannot even enter, such as an entry
// its lists do not have, is a usage error (exit 2). Neither sends anything.
#include "support/programs.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Exit code for a value a number box refuses with its own message.
constexpr int kRefused = 1;
// Exit code for a value the window has no way to enter.
constexpr int kUsage = 2;

} // namespace

TEST(CtlExitRule, EveryCommandRefusesBoxValuesAndTakesListValuesAsUsage) {
    QTemporaryDir scratch;
    // A real 16x8 BMP in a scratch folder gives the picture cases an existing file to name.
    const QString image = scratch.filePath(QStringLiteral("small.bmp"));
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(picture.save(image, "BMP"));
    const QString pic = QStringLiteral("picture");

    // Each row holds the command line after the globals, the exit code it must give, and a piece
    // of its stderr.
    const struct {
        QStringList args;
        int exitCode;
        const char* says; // a part of the message on stderr
    } cases[] = {
        // Number boxes of the window: refused with their own message.
        {{"scroll", "--auto-close", "60001", "Hi"}, kRefused, "定时时间不能大于60000秒(16.6小时)"},
        {{"static-text", "--position", "591", "Hi"}, kRefused, "Pal制式时，垂直位置的取值范围最大值为590"},
        {{pic, "--kind", "temp", "--offset", "256", image}, kRefused, "输入应为0～255之间的数字"},
        {{pic, "--kind", "temp", "--position", "591", image}, kRefused, "Pal制式取值范围最大值为590"},
        {{pic, "--kind", "temp", "--gray", "651", image}, kRefused, "数值应在-650～650之间"},
        {{pic, "--kind", "temp", "--time", "60001", image}, kRefused, "定时时间不能大于60000秒"},
        {{"text-picture", "--kind", "temp", "--size", "515", "A"},
         kRefused,
         "字符原形最大点阵不能超过512*512"},
        {{"display-params", "--kind", "logo", "--offset", "256"}, kRefused, "输入应为0～255之间的数字"},
        {{"params", "--position", "591"}, kRefused, "Pal制式时，垂直位置的取值范围最大值为590"},
        {{"params", "--pause", "60001"}, kRefused, "循环间隔时间不能大于60000秒"},
        {{"--yes", "set-address", "63"}, kRefused, "数值不能大于62"},
        {{"status", "256"}, kRefused, "地址码不能大于255"},
        {{"static-caption", "256"}, kRefused, "地址码不能大于255"},
        {{"book", "add", "256"}, kRefused, "地址码不能大于254"},
        {{"--yes", "factory-reset", "--speed", "1000"}, kRefused, "请从列表中选择波特率"},
        // Lists and choices the window offers: anything else cannot be entered.
        {{"static-text", "--offset", "73", "Hi"}, kUsage, "--offset"},
        {{"static-text", "--spacing", "17", "Hi"}, kUsage, "--spacing"},
        {{"static-text", "--brightness", "11", "Hi"}, kUsage, "--brightness"},
        {{"boot-scroll", "--slot", "17", "Hi"}, kUsage, "--slot"},
        {{pic, "--kind", "temp", "--brightness", "11", image}, kUsage, "--brightness"},
        {{pic, "--kind", "film", image}, kUsage, "--kind"},
        {{"text-picture", "--kind", "temp", "--extra", "61", "A"}, kUsage, "--extra"},
        {{"text-picture", "--kind", "temp", "--shift", "3", "A"}, kUsage, "--shift"},
        {{"message", "--slot", "31", "A"}, kUsage, "--slot"},
        {{"message", "--slot", "1", "--zoom", "21", "A"}, kUsage, "--zoom"},
        {{"params", "--brightness", "7"}, kUsage, "--brightness"},
        {{"params", "--count", "21"}, kUsage, "--count"},
        {{"display", "7"}, kUsage, "OP 应为 8|9|10|12|13|14|15|16|17：7"},
        {{"display", "11"}, kUsage, "OP 应为 8|9|10|12|13|14|15|16|17：11"},
        {{"display", "18"}, kUsage, "OP 应为"},
        {{"display-items", "18"}, kUsage, "INDEX 应为 0..17 的整数：18"},
        {{"video", "9"}, kUsage, "INDEX 应为 0..8 的整数：9"},
        {{"video-outline", "11"}, kUsage, "CHOICE 应为 0..10 的整数：11"},
        {{"captions", "maybe"}, kUsage, "应为 off|on：maybe"},
        {{"speed", "1234"}, kUsage, "BAUD 应为 1200|2400|4800|9600|19200|38400|57600|115200：1234"},
        {{"port", "COM13"}, kUsage, "端口 应为 1..12 的整数：13"},
        {{"mode", "some"}, kUsage, "broadcast|address|queue"},
        {{"service-read", "5"}, kUsage, "SELECTOR"},
        {{"expected-status", "255"}, kUsage, "ADDR"},
        {{"expected", "--address", "255", "out.png"}, kUsage, "--address"},
        {{"book", "check", "1"}, kUsage, "地址簿是空的"},
        {{"scroll", "--bogus", "Hi"}, kUsage, "未知的选项：--bogus"},
    };
    // Each case gets its own empty home and the in-process port with --hex, so any byte written
    // would appear in hexWrites().
    for (const auto& c : cases) {
        QTemporaryDir home;
        const ProgramRun run = runProgram(
            QStringLiteral("captionctl"),
            QStringList{"--home", home.path(), "--port", "sim:", "--hex"} + c.args, {}, {kVirtualClockOnSim});
        // The failure message carries the arguments and the whole of stderr, so a failing row can
        // be found in the table.
        const std::string what = c.args.join(u' ').toStdString() + "\n" + run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        // The message must be contained in stderr, not be all of it; the usage rows only need to
        // name their option.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << what;
        // Neither a refusal nor a usage error may write anything to the port.
        EXPECT_TRUE(run.hexWrites().isEmpty()) << what;
    }

    // The rule is written where every command is listed.
    const ProgramRun help = runProgram(QStringLiteral("captionctl"), {"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    const QString text = QString::fromUtf8(help.out);
    // The help must carry both exit-code lines with their two-space indent. Text after the quoted
    // start may differ.
    EXPECT_TRUE(text.contains(
        QStringLiteral("\n  1  refused or failed, after the window's own message: a value that the "
                       "window's number box\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  2  usage error: a value the window cannot even enter")))
        << text.toStdString();
}
