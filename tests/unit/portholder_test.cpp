// Who holds a serial port, from the lock file Qt's serial port leaves beside it.
#include "link/portholder.h"
#include "support/qtprinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk {
namespace {

void writeLock(const QString& folder, const QString& name, const QByteArray& content) {
    QFile lock(QDir(folder).filePath(QStringLiteral("LCK..") + name));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(content);
}

TEST(PortHolder, TheLockFileNamesTheProgramWhileItLives) {
    QTemporaryDir empty;
    QTemporaryDir locks;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    writeLock(locks.path(), QStringLiteral("ttyUSB0"), self + "\ncaptiond\nhost\n");
    writeLock(locks.path(), QStringLiteral("pts_7"), self + "\n\n");
    // No process has pid 0x7fffffff: a lock its holder left behind names nobody.
    writeLock(locks.path(), QStringLiteral("ttyUSB1"), "2147483647\ncaptiondesk\n");
    writeLock(locks.path(), QStringLiteral("ttyUSB2"), "garbage\n");
    const QStringList folders{empty.path(), locks.path()};
    const QString pid = QString::fromLatin1(self);
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB0"), folders), QStringLiteral("captiond，进程 ") + pid);
    // A lock without the program's name: the system's name of the process stands in.
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString selfName = QString::fromUtf8(comm.readAll()).trimmed();
    EXPECT_EQ(portHolder(QStringLiteral("/dev/pts/7"), folders), selfName + QStringLiteral("，进程 ") + pid);
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB1"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB2"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB3"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("tcp://127.0.0.1:4001"), folders), QString());
}

// A fixture of the process table: each process's name and the devices its descriptors lead to.
struct ProcessTable {
    void process(qint64 pid, const QByteArray& name, const QStringList& devices) {
        const QString folder = root.filePath(QString::number(pid));
        QDir().mkpath(folder + QStringLiteral("/fd"));
        QFile comm(folder + QStringLiteral("/comm"));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        comm.write(name + '\n');
        for (int fd = 0; fd < devices.size(); ++fd)
            ASSERT_TRUE(QFile::link(devices[fd], folder + QStringLiteral("/fd/%1").arg(fd)));
    }
    QTemporaryDir root;
};

TEST(PortHolder, AProgramWithoutALockIsFoundByItsOpenFiles) {
    ProcessTable proc;
    proc.process(4321, "minicom", {QStringLiteral("/dev/null"), QStringLiteral("/dev/ttyUSB0")});
    proc.process(77, "cat", {QStringLiteral("/dev/pts/9")});
    // This process itself is never the holder: it is the one that failed to open the port.
    proc.process(QCoreApplication::applicationPid(), "unit_tests", {QStringLiteral("/dev/ttyACM0")});
    QTemporaryDir locks;
    // A UUCP-style lock (minicom's, lockdev's): the padded id only; the process table names it.
    writeLock(locks.path(), QStringLiteral("ttyUSB5"), "      4321\n");
    writeLock(locks.path(), QStringLiteral("ttyUSB6"), "      4321 kermit alice\n");
    const QStringList folders{locks.path()};

    struct Case {
        const char* target;
        QString holder;
    };
    const QList<Case> cases{
        {"/dev/ttyUSB0", QStringLiteral("minicom，进程 4321")},
        {"/dev/pts/9", QStringLiteral("cat，进程 77")},
        {"/dev/ttyUSB5", QStringLiteral("minicom，进程 4321")},
        {"/dev/ttyUSB6", QStringLiteral("kermit，进程 4321")},
        {"/dev/ttyACM0", QString()},
        {"/dev/ttyUSB1", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portHolder(QString::fromLatin1(c.target), folders, proc.root.path()), c.holder) << c.target;
}

} // namespace
} // namespace cdesk
