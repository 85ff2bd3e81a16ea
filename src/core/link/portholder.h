#pragma once

#include <QString>
#include <QStringList>

namespace cdesk {

// The folders where serial port lock files ("LCK..ttyUSB0") are kept, as Qt's serial port looks
// for them.
const QStringList& portLockFolders();

// Who holds a serial device: "captiond，进程 1234". Its lock file tells first; a program that
// took no lock is found among the open files of the processes under procFolder (only those this
// user may see). Empty when nobody can be named (or the target is no device path); this process
// itself is never named.
QString portHolder(const QString& target, const QStringList& lockFolders = portLockFolders(),
                   const QString& procFolder = QStringLiteral("/proc"));

} // namespace cdesk
