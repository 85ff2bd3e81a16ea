/*
 * Lists the serial ports this machine offers and describes each one from the kernel's sysfs tty
 * folders. ports() gathers candidate paths from three sources (the tty class folder, the by-id
 * links and the configured choices), keeps one entry per canonical device, fills each through
 * details() and sorts them. Every folder it reads comes from m_sources, so the whole walk can
 * point at another tree. portDetailsText, portRow and portJson then render one PortDetails as
 * operator text, a tab-separated row or a JSON object.
 */
#include "link/portinventory.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace cdesk {

namespace {

// Empty when the file cannot be opened; at most 4096 bytes are read, trimmed of whitespace.
QString readValue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved, such as a missing file, is returned as given so comparisons
    // still have something to match.
    return resolved.isEmpty() ? path : resolved;
}

bool mayReadAndWrite(const QString& path) {
#ifdef Q_OS_UNIX
    // access() checks this user's read and write permission on the file itself, group membership
    // included.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#else
    const QFileInfo info(path);
    return info.isReadable() && info.isWritable();
#endif
}

// A terminal device with hardware behind it. A serial chip slot that the kernel found empty
// (type 0, "unknown") is no port, though it has a device file.
bool isHardwarePort(const QString& ttyFolder) {
    if (!QFileInfo::exists(ttyFolder + QStringLiteral("/device")))
        return false;
    // A missing type file reads as empty, which is not "0", so such a folder still counts as a
    // port.
    const QString type = readValue(ttyFolder + QStringLiteral("/type"));
    return type != QStringLiteral("0");
}

// The driver that serves the port ("serial", "cdc_acm"); the kernel's generic serial layer in
// between ("port", "ctrl") says nothing, so the search goes on above it.
QString driverName(const QString& ttyFolder) {
    QDir dir(canonical(ttyFolder + QStringLiteral("/device")));
    // Climbs at most four folders from the device; empty when no driver outside the serial-base
    // layer is found within them.
    for (int level = 0; level < 4; ++level) {
        const QString driver = QFileInfo(dir.filePath(QStringLiteral("driver"))).canonicalFilePath();
        if (!driver.isEmpty() && !driver.contains(QStringLiteral("/serial-base/")))
            return QFileInfo(driver).fileName();
        if (!dir.cdUp())
            break;
    }
    return {};
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

QString PortInventory::byIdLink(const QString& target) const {
    const QDir folder(m_sources.byId);
    // The first name in name order whose canonical target equals the already canonical device is
    // returned.
    for (const QString& name : folder.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString link = folder.filePath(name);
        if (canonical(link) == target)
            return link;
    }
    return {};
}

QString PortInventory::ttyName(const QString& path) const {
    // The device file's own name below the devices folder, where a chain of links reaches one
    // there ("/dev/serial/by-id/usb-…" → "../../ttyUSB0"); else the name of what it finally is.
    const QString devices = QDir::cleanPath(QDir(m_sources.devices).absolutePath());
    QString at = path;
    // At most eight hops, so a loop of links ends; each hop's target becomes the path tested next.
    for (int hop = 0; hop < 8; ++hop) {
        const QFileInfo info(at);
        // Example: "/dev/serial/by-id/usb-x" links to "../../ttyUSB0"; that target lies in the
        // devices folder, so the second hop returns "ttyUSB0".
        if (QDir::cleanPath(info.absolutePath()) == devices)
            return info.fileName();
        if (!info.isSymLink())
            break;
        at = info.symLinkTarget();
    }
    // No hop reached the devices folder: the name of the canonical file is used.
    return QFileInfo(canonical(path)).fileName();
}

void PortInventory::readUsb(const QString& ttyFolder, PortDetails& port) const {
    // The USB device sits a few levels above the terminal: interface, then the device itself.
    QDir dir(canonical(ttyFolder + QStringLiteral("/device")));
    // The first folder within four levels that has idVendor supplies every USB field; missing
    // attribute files read as empty, and with no such folder all USB fields stay empty.
    for (int level = 0; level < 4; ++level) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("idVendor")))) {
            port.vendorId = readValue(dir.filePath(QStringLiteral("idVendor")));
            port.productId = readValue(dir.filePath(QStringLiteral("idProduct")));
            port.serialNumber = readValue(dir.filePath(QStringLiteral("serial")));
            port.manufacturer = readValue(dir.filePath(QStringLiteral("manufacturer")));
            port.description = readValue(dir.filePath(QStringLiteral("product")));
            return;
        }
        if (!dir.cdUp())
            return;
    }
}

PortDetails PortInventory::details(const QString& path) const {
    PortDetails port;
    port.path = path;
    const QFileInfo info(path);
    port.exists = info.exists();
    const QString device = canonical(path);
    port.byId = byIdLink(device);
    // A missing file never counts as openable.
    port.mayOpen = port.exists && mayReadAndWrite(path);
    // The sysfs folder is found by the device's own name, so a by-id or other linked path still
    // reaches the right tty entry.
    const QString ttyFolder = QDir(m_sources.ttyClass).filePath(ttyName(path));
    if (isHardwarePort(ttyFolder)) {
        readUsb(ttyFolder, port);
        // The USB product name comes first; the driver's name is used only when there is none.
        if (port.description.isEmpty())
            port.description = driverName(ttyFolder);
    } else if (device.startsWith(QStringLiteral("/dev/pts/"))) {
        port.description = QStringLiteral("伪终端");
    }
    return port;
}

QList<PortDetails> PortInventory::ports(const QMap<QString, QString>& choices) const {
    QStringList paths;
    const QDir ttyClass(m_sources.ttyClass);
    // Only tty entries with hardware behind them are listed; empty chip slots are left out.
    for (const QString& name : ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (isHardwarePort(ttyClass.filePath(name)))
            paths.append(QDir(m_sources.devices).filePath(name));
    }
    const QDir byId(m_sources.byId);
    for (const QString& name : byId.entryList(QDir::Files | QDir::System)) {
        const QString target = canonical(byId.filePath(name));
        if (QFileInfo::exists(target))
            paths.append(target);
    }
    // Iterating the QMap yields its values, the choice targets.
    for (const QString& target : choices) {
        // Only device files: a network port or the virtual line has nothing to list.
        if (target.startsWith(u'/') && QFileInfo::exists(target))
            paths.append(target);
    }

    QList<PortDetails> listed;
    QSet<QString> seen;
    // The first path seen for a device is the one kept, so a devices-folder path from the tty
    // class wins over a by-id target or a choice naming the same device.
    for (const QString& path : paths) {
        const QString device = canonical(path);
        if (seen.contains(device))
            continue;
        seen.insert(device);
        PortDetails port = details(path);
        // Every choice whose target leads to this device is named on it, so one port can carry
        // several choice names.
        for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
            if (it.value().startsWith(u'/') && canonical(it.value()) == device)
                port.choices.append(it.key());
        }
        listed.append(port);
    }
    QCollator natural;
    // Numeric mode sorts "ttyUSB2" before "ttyUSB10"; the same order is applied to each port's
    // choice names.
    natural.setNumericMode(true);
    std::sort(listed.begin(), listed.end(), [&](const PortDetails& a, const PortDetails& b) {
        return natural.compare(a.path, b.path) < 0;
    });
    for (PortDetails& port : listed) {
        std::sort(port.choices.begin(), port.choices.end(),
                  [&](const QString& a, const QString& b) { return natural.compare(a, b) < 0; });
    }
    return listed;
}

QString portDetailsText(const PortDetails& port) {
    // A missing port gets this single line and none of the others.
    if (!port.exists)
        return QStringLiteral("这个串口不存在");
    QStringList lines;
    if (!port.byId.isEmpty())
        lines.append(QStringLiteral("稳定路径：") + port.byId);
    if (!port.vendorId.isEmpty()) {
        QString usb = QStringLiteral("USB：%1:%2").arg(port.vendorId, port.productId);
        if (!port.serialNumber.isEmpty())
            usb += QStringLiteral("，序列号 ") + port.serialNumber;
        lines.append(usb);
    }
    // The description is shown with the manufacturer in parentheses; with no description, the
    // manufacturer stands alone.
    if (!port.description.isEmpty() || !port.manufacturer.isEmpty()) {
        QString text =
            QStringLiteral("说明：") + (port.description.isEmpty() ? port.manufacturer : port.description);
        if (!port.description.isEmpty() && !port.manufacturer.isEmpty())
            text += QStringLiteral("（") + port.manufacturer + QStringLiteral("）");
        lines.append(text);
    }
    // The permission line ends the text of every existing port.
    lines.append(port.mayOpen ? QStringLiteral("本用户可以读写这个串口")
                              : QStringLiteral("本用户没有读写这个串口的权限（通常要加入 dialout 组）"));
    return lines.join(u'\n');
}

QString portRow(const PortDetails& port) {
    // Seven tab-separated columns; each empty field shows "-" so the columns stay aligned, and an
    // openable port shows "rw".
    const QString ids = port.vendorId.isEmpty() ? QString() : port.vendorId + u':' + port.productId;
    return QStringList{port.path,
                       orDash(port.byId),
                       orDash(ids),
                       orDash(port.serialNumber),
                       port.mayOpen ? QStringLiteral("rw") : QStringLiteral("-"),
                       orDash(port.choices.join(u',')),
                       orDash(port.description)}
        .join(u'\t');
}

QJsonObject portJson(const PortDetails& port) {
    // Empty strings become JSON null rather than "", while choices is always an array, possibly
    // empty.
    return QJsonObject{
        {QStringLiteral("path"), port.path},
        {QStringLiteral("byId"), orNull(port.byId)},
        {QStringLiteral("vendorId"), orNull(port.vendorId)},
        {QStringLiteral("productId"), orNull(port.productId)},
        {QStringLiteral("serialNumber"), orNull(port.serialNumber)},
        {QStringLiteral("manufacturer"), orNull(port.manufacturer)},
        {QStringLiteral("description"), orNull(port.description)},
        {QStringLiteral("mayOpen"), port.mayOpen},
        {QStringLiteral("choices"), QJsonArray::fromStringList(port.choices)},
    };
}

} // namespace cdesk
