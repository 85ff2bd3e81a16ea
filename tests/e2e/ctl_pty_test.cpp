// captionctl over a real pseudo-terminal that the test holds itself: the bytes on the wire are
// exactly what the program wrote, and the choice is stored.
#include "support/programs.h"
#include "support/testpty.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs captionctl with no extra environment, copies stderr to err when a pointer is given, and
// returns only the exit code.
int runCtl(const QStringList& arguments, QString* err = nullptr) {
    const cdesk::test::ProgramRun run = cdesk::test::runProgram(QStringLiteral("captionctl"), arguments);
    if (err)
        *err = run.err;
    return run.exitCode;
}

} // namespace

TEST(CtlPty, SpeedSendsItsFrameAndStoresTheCode) {
    // The test holds the master side of the terminal. Its slave path is given as the port, so the
    // wire bytes can be read back.
    cdesk::test::TestPty pty;
    ASSERT_TRUE(pty.valid());
    QTemporaryDir home;
    QString err;
    ASSERT_EQ(runCtl({"--home", home.path(), "--port", pty.slave(), "speed", "9600"}, &err), 0)
        << err.toStdString();
    // drain() returns what the program wrote. SetLinkSpeed is broadcast, with 9600 sent as code 3.
    EXPECT_EQ(pty.drain(),
              QByteArray::fromHex("5A5BFF177703")); // header, broadcast, SetLinkSpeed 0x77, code 3
    // The speed code is the place in the list 1200..115200, counted from 0: 9600 is 3, so the
    // default 115200 is 7.
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/BTL.TXT")), QByteArray("3"));
    // The port was given for this run only.
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/COM.TXT")), QByteArray("1"));
    EXPECT_TRUE(err.contains(QStringLiteral("操作完成")));
}

// A port path that names nothing: the program must refuse it with the window's message.
TEST(CtlPty, MissingPortIsRefusedAndNothingIsStored) {
    QTemporaryDir home;
    QString err;
    EXPECT_EQ(runCtl({"--home", home.path(), "--port", home.filePath("no-such-port"), "speed", "9600"}, &err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("该串口不存在！"))) << err.toStdString();
    // The refusal leaves the saved files at their starting values: speed code 7 and port 1.
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/BTL.TXT")), QByteArray("7"));
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/COM.TXT")), QByteArray("1"));
}

// An unlisted baud rate, an unknown command and an out-of-range --to each exit with 2.
TEST(CtlPty, UsageErrorsExitTwo) {
    QTemporaryDir home;
    EXPECT_EQ(runCtl({"--home", home.path(), "speed", "1234"}), 2);
    EXPECT_EQ(runCtl({"--home", home.path(), "nonsense"}), 2);
    EXPECT_EQ(runCtl({"--home", home.path(), "--to", "300", "target"}), 2);
}

TEST(CtlPty, AddressBookAndTargetFromTheCommandLine) {
    QTemporaryDir home;
    ASSERT_EQ(runCtl({"--home", home.path(), "book", "add", "5", "大厅"}), 0);
    ASSERT_EQ(runCtl({"--home", home.path(), "book", "add", "30"}), 0);
    // 255 is accepted by --to but not by the book, whose addresses stop at 254, so adding it is
    // refused with exit 1.
    EXPECT_EQ(runCtl({"--home", home.path(), "book", "add", "255"}), 1);
    // Row 2 is address 30. Only that row is ticked.
    ASSERT_EQ(runCtl({"--home", home.path(), "book", "check", "2"}), 0);

    const auto run =
        cdesk::test::runProgram("captionctl", {"--home", home.path(), "--to", "queue", "target"});
    // Queue addressing: broadcast FF, one queued address, and 1E, which is 30.
    EXPECT_EQ(run.out.trimmed(), QByteArray("FF 01 1E"));
    // Each row is stored as two CRLF-ended lines, address then description. The row for 30 has an
    // empty description line.
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("data.txt")),
              QByteArray("5\r\n\xB4\xF3\xCC\xFC\r\n30\r\n\r\n"));
}
