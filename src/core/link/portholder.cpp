#include "link/portholder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cdesk {

const QStringList& portLockFolders() {
    static const QStringList kFolders{
        QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    return kFolders;
}

namespace {

// A process's own name, as the system keeps it ("minicom").
QString processName(const QString& procFolder, qint64 pid) {
    QFile comm(QDir(procFolder).filePath(QStringLiteral("%1/comm").arg(pid)));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.read(256)).trimmed();
}

QString naming(const QString& program, qint64 pid) {
    return program.isEmpty() ? QStringLiteral("进程 %1").arg(pid)
                             : QStringLiteral("%1，进程 %2").arg(program).arg(pid);
}

QString holderByLock(const QString& target, const QStringList& lockFolders, const QString& procFolder) {
    // The lock file is named after the device below /dev, its slashes made underscores.
    QString name = target.mid(5);
    name.replace(u'/', u'_');
    for (const QString& folder : lockFolders) {
        QFile lock(QDir(folder).filePath(QStringLiteral("LCK..") + name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // Qt writes the process id, then the program's name on the next line; UUCP-style locks
        // (minicom, lockdev) hold only the id, padded, sometimes followed by the program's name.
        const QStringList lines = QString::fromUtf8(lock.read(4096)).split(u'\n');
        const QStringList first = lines.value(0).simplified().split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        const qint64 pid = first.value(0).toLongLong(&ok);
        if (!ok || pid <= 0 || !QFileInfo::exists(QDir(procFolder).filePath(QString::number(pid))))
            continue;
        QString program = lines.value(1).trimmed();
        if (program.isEmpty())
            program = first.value(1);
        if (program.isEmpty())
            program = processName(procFolder, pid);
        return naming(program, pid);
    }
    return {};
}

QString holderByOpenFiles(const QString& target, const QString& procFolder) {
    const QString device = QFileInfo(target).canonicalFilePath();
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(procFolder);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        // Another user's descriptors stay unreadable; such a holder is not named.
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = QFile::symLinkTarget(fds.filePath(fd));
            if (!link.isEmpty() && (link == target || link == device))
                return naming(processName(procFolder, pid), pid);
        }
    }
    return {};
}

} // namespace

QString portHolder(const QString& target, const QStringList& lockFolders, const QString& procFolder) {
    if (!target.startsWith(QStringLiteral("/dev/")))
        return {};
    const QString byLock = holderByLock(target, lockFolders, procFolder);
    return byLock.isEmpty() ? holderByOpenFiles(target, procFolder) : byLock;
}

} // namespace cdesk
