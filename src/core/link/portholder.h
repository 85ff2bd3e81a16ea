#pragma once

#include <QString>
#include <QStringList>

namespace cdesk {

// The folders where serial port lock files ("LCK..ttyUSB0") are kept, as Qt's serial port looks
// for them.
const QStringList& portLockFolders();

// Who holds a serial device, as its lock file tells: "captiond，进程 1234"; empty when no live
// process holds a lock on it (or the target is no device path).
QString portHolder(const QString& target, const QStringList& lockFolders = portLockFolders());

// The "held by another program" text with the holder named after it, where it can be known.
QString namingHolder(const QString& text, const QString& target);

} // namespace cdesk
