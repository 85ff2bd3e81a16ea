// captionsim refuses options it cannot serve with: a usage error on stderr and exit code 2.
#include "support/programs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdesk::test;

namespace {

TEST(CaptionsimOptionsTest, BadOptionsAreUsageErrors) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    const struct {
        QStringList arguments;
        const char* says; // a part of the message
    } cases[] = {
        {{"--tcp", "http"}, "--tcp"},
        {{"--tcp", "65536"}, "0 to 65535"},
        {{"--tcp", "-1"}, "0 to 65535"},
        {{"--tcp", "0", "--state", dir.path()}, "--state"},
        {{"--pty", "--render", file}, "--render"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(QStringLiteral("captionsim"), c.arguments);
        const std::string what = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("captionsim: "))) << what;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << what; // nothing was served
    }
    // The edges of the range and a render folder still to be made are fine: the port is printed.
    SimulatorProcess sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--render"),
                          dir.filePath(QStringLiteral("new"))});
    bool ok = false;
    EXPECT_GT(sim.where.toInt(&ok), 0);
    EXPECT_TRUE(ok) << sim.where.toStdString();
}

} // namespace
