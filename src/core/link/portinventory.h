#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cdesk {

// One serial port of the machine as the system describes it. Reading it never opens the port.
struct PortDetails {
    QString path;         // "/dev/ttyUSB0"
    QString byId;         // its stable link below /dev/serial/by-id, or empty
    QString vendorId;     // USB ids as four hex digits ("0403"), empty for a port that is no USB one
    QString productId;    //
    QString serialNumber; // the USB serial number, where the adapter has one
    QString manufacturer; //
    QString description;  // the product's name, else the driver's
    bool exists = false;
    bool mayOpen = false;  // this user may read and write the device file
    QStringList choices{}; // the port choices (COM1, …) that lead here
};

// Where the system describes its serial ports; tests give folders of their own.
struct PortSources {
    QString ttyClass = QStringLiteral("/sys/class/tty"); // one folder per terminal device
    QString byId = QStringLiteral("/dev/serial/by-id");  // stable links named after the adapter
    QString devices = QStringLiteral("/dev");            // where the device files of ttyClass are
};

// The machine's serial ports, read from the system's tables: no port is opened to list it (the
// console on /dev/ttyS0 included).
class PortInventory {
public:
    explicit PortInventory(PortSources sources = {})
        : m_sources(std::move(sources)) {}

    // The terminal devices with hardware behind them (a serial slot without a chip left out),
    // every device a by-id link leads to, and every device path one of choices ("COM1" → path)
    // leads to; each once, with the choices that lead there, in natural order of their paths.
    QList<PortDetails> ports(const QMap<QString, QString>& choices = {}) const;

    // One device path (a pseudo-terminal too), as far as the system tells.
    PortDetails details(const QString& path) const;

private:
    QString byIdLink(const QString& canonical) const;
    QString ttyName(const QString& path) const;
    void readUsb(const QString& ttyFolder, PortDetails& port) const;

    PortSources m_sources;
};

// The details as lines for a tool tip, after the first line (where the entry leads).
QString portDetailsText(const PortDetails& port);
// One row of `captionctl ports`: path, by-id link, vendor:product, serial number, access ("rw" or
// "-"), port choices, description; tab separated, "-" for what is not there.
QString portRow(const PortDetails& port);
// The same as JSON, with fixed keys (null for what is not there).
QJsonObject portJson(const PortDetails& port);

} // namespace cdesk
