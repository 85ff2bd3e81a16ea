// captionctl over a real pseudo-terminal that the test holds itself: the bytes on the wire are
// exactly what the program wrote, and the choice is stored.
#include "support/programs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The master side of a pseudo-terminal; the program under test opens the slave.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = QString::fromLocal8Bit(ptsname(master));
        // Keep a slave descriptor open so the master never sees a hang-up between runs.
        keeper = ::open(qPrintable(slave), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(keeper, &raw);
        cfmakeraw(&raw);
        tcsetattr(keeper, TCSANOW, &raw);
    }
    ~Pty() {
        if (keeper >= 0)
            ::close(keeper);
        if (master >= 0)
            ::close(master);
    }
    QByteArray drain(int quietMs = 200) const {
        QByteArray bytes;
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, quietMs) > 0 && (fd.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }
    int master = -1;
    int keeper = -1;
    QString slave;
};

int runCtl(const QStringList& arguments, QString* err = nullptr) {
    const cdesk::test::ProgramRun run = cdesk::test::runProgram(QStringLiteral("captionctl"), arguments);
    if (err)
        *err = run.err;
    return run.exitCode;
}

} // namespace

TEST(CtlPty, SpeedSendsItsFrameAndStoresTheCode) {
    Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    QTemporaryDir home;
    QString err;
    ASSERT_EQ(runCtl({"--home", home.path(), "--port", pty.slave, "speed", "9600"}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(pty.drain(),
              QByteArray::fromHex("5A5BFF177703")); // header, broadcast, SetLinkSpeed 0x77, code 3
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/BTL.TXT")), QByteArray("3"));
    // The port was given for this run only.
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/COM.TXT")), QByteArray("1"));
    EXPECT_TRUE(err.contains(QStringLiteral("操作完成")));
}

TEST(CtlPty, MissingPortIsRefusedAndNothingIsStored) {
    QTemporaryDir home;
    QString err;
    EXPECT_EQ(runCtl({"--home", home.path(), "--port", home.filePath("no-such-port"), "speed", "9600"}, &err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("该串口不存在！"))) << err.toStdString();
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/BTL.TXT")), QByteArray("7"));
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("savefiles/COM.TXT")), QByteArray("1"));
}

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
    EXPECT_EQ(runCtl({"--home", home.path(), "book", "add", "255"}), 1);
    ASSERT_EQ(runCtl({"--home", home.path(), "book", "check", "2"}), 0);

    const auto run =
        cdesk::test::runProgram("captionctl", {"--home", home.path(), "--to", "queue", "target"});
    EXPECT_EQ(run.out.trimmed(), QByteArray("FF 01 1E"));
    EXPECT_EQ(cdesk::test::fileBytes(QDir(home.path()).filePath("data.txt")),
              QByteArray("5\r\n\xB4\xF3\xCC\xFC\r\n30\r\n\r\n"));
}
