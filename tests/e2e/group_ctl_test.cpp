// captionctl group and --to group:NAME: a group is sent to as the queue of its addresses.
#include "support/programs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Runs captionctl with its settings in the given folder and the line on the in-process simulator,
// set both by --port and by CAPTIONDESK_COM1, with kVirtualClockOnSim in the environment; the
// test's arguments come after these globals, so they may start with more globals such as --hex or
// --to.
ProgramRun ctl(const QTemporaryDir& home, const QStringList& arguments) {
    return runProgram(
        QStringLiteral("captionctl"),
        QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("--port"), QStringLiteral("sim:")} +
            arguments,
        {}, {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")});
}

TEST(GroupCtl, AGroupSendsTheBytesOfItsQueue) {
    QTemporaryDir home;
    ASSERT_EQ(ctl(home, {"group", "add", "七楼", "71", "72", "9"}).exitCode, 0);
    ASSERT_EQ(ctl(home, {"group", "add", "lobby", "3"}).exitCode, 0);
    const ProgramRun listed = ctl(home, {"group", "list"});
    // Each group is one line: its name, a tab, then its addresses joined by commas in the order
    // they were given.
    EXPECT_EQ(listed.out, QStringLiteral("七楼\t71,72,9\nlobby\t3\n").toUtf8());

    const ProgramRun group = ctl(home, {"--hex", "--to", "group:七楼", "scroll", "你好"});
    const ProgramRun queue = ctl(home, {"--hex", "--to", "71,72,9", "scroll", "你好"});
    EXPECT_EQ(group.exitCode, 0) << group.err.toStdString();
    // Without this check, two empty write lists would also compare equal and the test would pass.
    ASSERT_FALSE(group.hexWrites().isEmpty());
    EXPECT_EQ(group.hexWrites(), queue.hexWrites());
}

TEST(GroupCtl, AMissingOrMalformedGroupIsRefusedPlainly) {
    QTemporaryDir home;
    // Each case is a usage error with exit code 2, its message on stderr and no bytes on the line;
    // 255 is refused because addresses run 0..254.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--to", "group:attic", "scroll", "x"}, "没有这个分组：attic（captionctl group list 列出全部分组）"},
        {{"--to", "group:a b", "scroll", "x"}, "--to group: 后应为分组名"},
        {{"group", "add", "hall"}, "缺少参数：ADDR"},
        {{"group", "add", "hall", "255"}, "ADDR 应为 0..254 的整数：255"},
        {{"group", "remove"}, "缺少参数：NAME"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = ctl(home, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString() << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_TRUE(run.hexWrites().isEmpty());
    }
    // Removing an absent group is well formed, so it exits 1 rather than 2 but gives the same
    // message.
    const ProgramRun missing = ctl(home, {"group", "remove", "attic"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("没有这个分组：attic")));
}

} // namespace
