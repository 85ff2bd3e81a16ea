/*
 * Turns a port number into the target a link opens and into the tool tip of its entry.
 * resolvePortTarget tries the environment, then ports.txt read through the settings store, then
 * the platform name; describePortTarget annotates that result.
 */
#include "link/portresolver.h"

#include "link/portinventory.h"
#include "settings/settingsstore.h"

namespace cdesk {

namespace {

QString fromPortsFile(int portNumber, const SettingsStore& store) {
    const auto lines = store.readLines(QStringLiteral("ports.txt"));
    if (!lines)
        return {};
    // Lines are matched case-insensitively after trimming, and the first match wins: for port 3,
    // "com3 = /dev/ttyUSB0" gives "/dev/ttyUSB0". A line with no '=' or starting with '=' has eq ≤
    // 0 and is skipped.
    const QString key = QStringLiteral("COM%1").arg(portNumber);
    for (const QString& line : *lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString platformDefault(int portNumber) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // The numbering shifts by one: COM1 becomes /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

} // namespace

QString resolvePortTarget(int portNumber, const SettingsStore& store) {
    const QString fromEnv =
        qEnvironmentVariable(qPrintable(QStringLiteral("CAPTIONDESK_COM%1").arg(portNumber)));
    // An empty variable counts as unset.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString fromFile = fromPortsFile(portNumber, store);
    // A line such as "COM3=" yields an empty value and so also falls back to the platform name.
    return fromFile.isEmpty() ? platformDefault(portNumber) : fromFile;
}

QString describePortTarget(int portNumber, const SettingsStore& store) {
    const QString target = resolvePortTarget(portNumber, store);
    if (target.startsWith(QStringLiteral("sim:")))
        return target + QStringLiteral("（虚拟线路）");
    // A device file: what the system tells about it, read without opening it.
    if (target.startsWith(u'/'))
        return target + u'\n' + portDetailsText(PortInventory().details(target));
    return target;
}

} // namespace cdesk
