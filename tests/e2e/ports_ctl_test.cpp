// captionctl and the serial ports of the machine as a user meets them: a port this user may not
// open, a port another program holds, and the list of ports. Every port here is a
// pseudo-terminal; the runs that show a normal user's view run as "nobody".
#include "support/programs.h"
#include "support/testpty.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace cdesk::test {
namespace {

const char* const kUser = "nobody";

// captionctl as the given user (empty: as this process's own), in a settings folder anyone may
// write.
ProgramRun runCtl(const QString& user, const QStringList& arguments, const QStringList& environment = {}) {
    ensureCoreApplication();
    QTemporaryDir home;
    QFile::setPermissions(home.path(), QFileDevice::ReadOther | QFileDevice::WriteOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadOwner |
                                           QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList args{programPath(QStringLiteral("captionctl")), QStringLiteral("--home"), home.path()};
    args += arguments;
    QString program = args.takeFirst();
    if (!user.isEmpty()) {
        args = QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    process.setProcessEnvironment(programEnvironment(environment));
    process.start(program, args);
    if (!process.waitForStarted(5000) || !process.waitForFinished(30000)) {
        process.kill();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

struct PortsCtl : ::testing::Test {
    void SetUp() override {
        // Only root can show a normal user's view: it runs captionctl as nobody.
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            GTEST_SKIP() << "needs root and runuser";
        ASSERT_TRUE(pty.valid());
        slave = QFile::encodeName(pty.slave());
        const passwd* user = ::getpwnam(kUser);
        ASSERT_NE(user, nullptr);
        uid = user->pw_uid;
        gid = user->pw_gid;
    }
    // The device file as a serial port is on Debian: root's, group dialout, 0660.
    void likeASerialPort() {
        const group* dialout = ::getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(::chown(slave.constData(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(slave.constData(), 0660), 0);
    }
    TestPty pty;
    QByteArray slave;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(PortsCtl, AUserOutsideThePortsGroupIsToldHowToJoinIt) {
    likeASerialPort();
    const ProgramRun run = runCtl(
        kUser, {QStringLiteral("--port"), pty.slave(), QStringLiteral("scroll"), QStringLiteral("试")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QString expected = QStringLiteral("没有权限打开串口：") + pty.slave() +
                             QStringLiteral("\n用户 nobody 要在 dialout 组里才能读写它。请运行\n"
                                            "    sudo usermod -aG dialout nobody\n"
                                            "然后注销并重新登录，新的组才会生效。");
    EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("已被其它程序占用"))) << run.err.toStdString();
    EXPECT_TRUE(pty.drain(100).isEmpty()); // nothing reached the line
}

TEST_F(PortsCtl, TheListSaysWhetherThisUserMayOpenAPort) {
    likeASerialPort();
    const QStringList environment{QStringLiteral("CAPTIONDESK_COM2=") + pty.slave(),
                                  QStringLiteral("CAPTIONDESK_COM3=sim:")};
    const struct {
        QString user;
        QString access;
        bool mayOpen;
    } cases[] = {{QString(), QStringLiteral("rw"), true},
                 {QString::fromLatin1(kUser), QStringLiteral("-"), false}};
    for (const auto& c : cases) {
        const ProgramRun table = runCtl(c.user, {QStringLiteral("ports")}, environment);
        ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
        const QStringList rows = QString::fromUtf8(table.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(rows.contains(pty.slave() + QStringLiteral("\t-\t-\t-\t") + c.access +
                                  QStringLiteral("\tCOM2\t伪终端")))
            << table.out.toStdString();

        const ProgramRun json =
            runCtl(c.user, {QStringLiteral("ports"), QStringLiteral("--json")}, environment);
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        const QJsonArray ports = QJsonDocument::fromJson(json.out).array();
        EXPECT_EQ(ports.size(), rows.size());
        const auto entry = std::find_if(ports.begin(), ports.end(), [&](const QJsonValue& port) {
            return port.toObject().value(QStringLiteral("path")).toString() == pty.slave();
        });
        ASSERT_NE(entry, ports.end()) << json.out.toStdString();
        EXPECT_EQ(entry->toObject().value(QStringLiteral("mayOpen")).toBool(), c.mayOpen);
        EXPECT_EQ(entry->toObject().value(QStringLiteral("choices")).toArray(),
                  QJsonArray{QStringLiteral("COM2")});
    }
}

// Another program of the same user holds the port the way a terminal program does: opened
// exclusively (TIOCEXCL) and without a lock file. The kernel refuses a second opener (root alone
// would get through), and the process table names the holder. A holder that takes Qt's lock file
// (captiond, another captionctl) is named from its lock: see the line service's tests.
TEST_F(PortsCtl, APortHeldByAnotherProgramNamesIt) {
    ASSERT_EQ(::chmod(slave.constData(), 0666), 0);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Only calls that are safe after a fork, up to _exit.
        ::close(ready[0]);
        ::close(release[1]);
        ::prctl(PR_SET_NAME, "porthold");
        char done = 'n';
        if (::setgid(gid) == 0 && ::setuid(uid) == 0) {
            // A change of user hides the process's files from that user too, unless it says otherwise.
            ::prctl(PR_SET_DUMPABLE, 1);
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0)
                done = 'y';
        }
        (void)!::write(ready[1], &done, 1);
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);

    const ProgramRun run = runCtl(
        kUser, {QStringLiteral("--port"), pty.slave(), QStringLiteral("scroll"), QStringLiteral("试")});
    ::close(release[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_EQ(done, 'y');
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QString expected = QStringLiteral("串口") + pty.slave() +
                             QStringLiteral("已被其它程序占用\n串口已被占用：") + pty.slave() +
                             QStringLiteral("（porthold，进程 %1）").arg(holder);
    EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
}

} // namespace
} // namespace cdesk::test
