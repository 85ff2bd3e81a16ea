// Who holds a serial port, from the lock file Qt's serial port leaves beside it.
#include "link/portholder.h"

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
    EXPECT_EQ(portHolder(QStringLiteral("/dev/pts/7"), folders), QStringLiteral("进程 ") + pid);
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB1"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB2"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("/dev/ttyUSB3"), folders), QString());
    EXPECT_EQ(portHolder(QStringLiteral("tcp://127.0.0.1:4001"), folders), QString());
}

} // namespace
} // namespace cdesk
