#include "link/portholder.h"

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

QString portHolder(const QString& target, const QStringList& lockFolders) {
    if (!target.startsWith(QStringLiteral("/dev/")))
        return {};
    // The lock file is named after the device below /dev, its slashes made underscores.
    QString name = target.mid(5);
    name.replace(u'/', u'_');
    for (const QString& folder : lockFolders) {
        QFile lock(QDir(folder).filePath(QStringLiteral("LCK..") + name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // A lock file holds the process id, then the program's name.
        const QStringList lines = QString::fromUtf8(lock.read(4096)).split(u'\n');
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        if (!ok || pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            continue;
        const QString program = lines.value(1).trimmed();
        return program.isEmpty() ? QStringLiteral("进程 %1").arg(pid)
                                 : QStringLiteral("%1，进程 %2").arg(program).arg(pid);
    }
    return {};
}

QString namingHolder(const QString& text, const QString& target) {
    const QString holder = portHolder(target);
    return holder.isEmpty() ? text : text + QStringLiteral("（%1）").arg(holder);
}

} // namespace cdesk
