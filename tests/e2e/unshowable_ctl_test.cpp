// captionctl's text commands on characters the devices show as "？" and on stdin that is no UTF-8.
#include "support/programs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

ProgramRun runCtl(const QString& home, const QStringList& arguments, const QByteArray& input = {}) {
    return runProgram(QStringLiteral("captionctl"),
                      QStringList{"--home", home, "--port", "sim:", "--hex"} + arguments, input,
                      {kVirtualClockOnSim});
}

const QString kNotice = QStringLiteral("以下字符设备无法显示，将显示为？：\U0001F600 €");

} // namespace

// Warned and sent by default, refused with --strict, for every command that sends device codes.
TEST(UnshowableCtl, WarnedAndSentOrRefusedWithStrict) {
    const QString text = QStringLiteral("emoji \U0001F600 ok ü € \U0001F600");
    for (const QStringList& command :
         {QStringList{"scroll"}, QStringList{"static-text"}, QStringList{"boot-scroll"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        QTemporaryDir home;
        ProgramRun run = runCtl(home.path(), command + QStringList{text});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err.count(kNotice), 1) << run.err.toStdString();
        EXPECT_FALSE(run.hexWrites().isEmpty());

        run = runCtl(home.path(), command + QStringList{"--strict", text});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(kNotice + QStringLiteral("。未发送"))) << run.err.toStdString();
        EXPECT_TRUE(run.hexWrites().isEmpty());

        // Nothing to name: no word, and --strict sends as well.
        run = runCtl(home.path(), command + QStringList{"--strict", QStringLiteral("你好 ü")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("无法显示"))) << run.err.toStdString();
    }
}

TEST(UnshowableCtl, StdinThatIsNoUtf8IsAUsageErrorNamingTheByte) {
    const struct {
        QByteArray input;
        int offset;
    } cases[] = {
        {"ab\xFF"
         "cd",
         2},                         // a byte no sequence starts with
        {"\xE4\xBD\xA0\xE5\xA5", 3}, // 你, then a cut-off 好
        {"ok\xC0\xAF", 2},           // an overlong "/"
        {"x\xED\xA0\x80", 1},        // a surrogate
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        const ProgramRun run = runCtl(home.path(), {"scroll", "-"}, c.input);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("字节偏移 %1 ").arg(c.offset))) << run.err.toStdString();
        EXPECT_TRUE(run.hexWrites().isEmpty());
    }
    // Good UTF-8 passes as before.
    QTemporaryDir home;
    const ProgramRun run = runCtl(home.path(), {"scroll", "-"}, "你好\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}
