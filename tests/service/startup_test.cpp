// captiond's start: a folder's tokens made and listed from the command line, and the starts it
// refuses (no token for a listener beyond this machine, a mistake in captiond.ini, a fleet password
// it cannot read).
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// Runs captiond with the given arguments and two environment entries: CAPTIONDESK_HOME set to the
// test's temporary folder and CAPTIONDESK_COM1 set to sim:. Every run in one test therefore works
// on the same folder's files.
ProgramRun captiond(const QTemporaryDir& home, const QStringList& arguments) {
    return runProgram(
        QStringLiteral("captiond"), arguments, {},
        {QStringLiteral("CAPTIONDESK_HOME=") + home.path(), QStringLiteral("CAPTIONDESK_COM1=sim:")});
}

TEST(CaptiondStart, TokensAreMadeOnceAndListedWithoutThemselves) {
    QTemporaryDir home;
    // The new token is printed on standard output. The listing below must show the name and role
    // but never this token.
    const ProgramRun added = captiond(home, {"token", "add", "desk", "operator"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QByteArray token = added.out.trimmed();
    EXPECT_TRUE(token.startsWith("cdt_"));
    const ProgramRun listed = captiond(home, {"token", "list"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.startsWith("desk\toperator\t"));
    EXPECT_FALSE(listed.out.contains(token));
    // Adding a name that already exists is a refused action and exits with 1, even with a
    // different role.
    EXPECT_EQ(captiond(home, {"token", "add", "desk", "viewer"}).exitCode, 1) << "a name is taken once";
    // owner is none of the known roles. That argument mistake exits with 2, not 1, just as an
    // unparsable listen address does below.
    EXPECT_EQ(captiond(home, {"token", "add", "wall", "owner"}).exitCode, 2);
    EXPECT_EQ(captiond(home, {"token", "remove", "desk"}).exitCode, 0);
    // Removing a name that is already gone is refused with 1.
    EXPECT_EQ(captiond(home, {"token", "remove", "desk"}).exitCode, 1);
}

TEST(CaptiondStart, RefusesToServeBeyondThisMachineWithoutATokenAndNamesAMistakenLine) {
    QTemporaryDir home;
    // Port 0 on the all-addresses address with no tokens file in the folder: the start must stop
    // before serving.
    const ProgramRun open = captiond(home, {"--listen", "0.0.0.0:0"});
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_TRUE(open.err.contains(QStringLiteral("没有令牌时只能在本机地址上监听")))
        << open.err.toStdString();

    QFile config(QDir(home.path()).filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The faulty entry, speed=1234, is the third line of the file, and the error must name exactly
    // that line.
    config.write("[line.hall]\nport=sim:\nspeed=1234\n");
    config.close();
    // A loopback address avoids the token rule, so the only reason left to refuse is the bad line
    // in captiond.ini.
    const ProgramRun mistaken = captiond(home, {"--listen", "127.0.0.1:0"});
    EXPECT_EQ(mistaken.exitCode, 1);
    EXPECT_TRUE(mistaken.err.contains(QStringLiteral("captiond.ini 第3行"))) << mistaken.err.toStdString();
    EXPECT_EQ(captiond(home, {"--listen", "nowhere"}).exitCode, 2);
}

TEST(CaptiondStart, AFleetPasswordFileThatCannotBeReadStopsTheStart) {
    QTemporaryDir home;
    // The path is inside the fresh temporary folder and is never created, so it cannot be read.
    const QString missing = QDir(home.path()).filePath(QStringLiteral("broker-password"));
    QFile config(QDir(home.path()).filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The line section is valid here (speed 9600), so the password file is the only thing that can
    // stop the start.
    config.write("[line.hall]\nport=sim:\nspeed=9600\n[fleet]\nbroker=mqtt://127.0.0.1:1883\nsite=hall\n"
                 "username=hall\npassword_file=" +
                 missing.toUtf8() + "\n");
    config.close();
    const ProgramRun refused = captiond(home, {"--listen", "127.0.0.1:0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("captiond.ini：[fleet] 的密码文件 %1 无法读取").arg(missing)))
        << refused.err.toStdString();
}

} // namespace
} // namespace cdesk::test
