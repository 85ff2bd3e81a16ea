#include "link/qtserialportdriver.h"

#include "link/portfailure.h"
#include "link/portholder.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cdesk {

int baudFromSettings(const QString& settings) {
    return settings.section(u',', 0, 0).trimmed().toInt();
}

QtSerialPortDriver::QtSerialPortDriver() {
    // Unlimited read buffer: a reply is never dropped because the program has not read it yet.
    m_port.setReadBufferSize(0);
}

#ifdef Q_OS_UNIX
namespace {

// The group a device file belongs to, which grants its users the port ("dialout" on Debian). A
// file whose group may not read and write it (or whose group is root's) gets the usual group.
QString deviceGroup(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_gid != 0 &&
        (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        if (const struct group* group = ::getgrgid(info.st_gid))
            return QString::fromLocal8Bit(group->gr_name);
    }
    return QStringLiteral("dialout");
}

QString userName() {
    if (const struct passwd* user = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(user->pw_name);
    const QString fromEnv = qEnvironmentVariable("USER");
    return fromEnv.isEmpty() ? QStringLiteral("$USER") : fromEnv;
}

} // namespace
#endif

PortRefusal QtSerialPortDriver::explainPermissionError(const QString& target) {
#ifdef Q_OS_UNIX
    // Qt says "permission" for a device file this user may not open (EACCES), for a device
    // another program opened exclusively (EBUSY) and for another program's lock file. Asking
    // the file itself tells them apart, without opening it.
    if (::access(QFile::encodeName(target).constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        m_errorText = portPermissionText(target, deviceGroup(target), userName());
        return PortRefusal::NoPermission;
    }
#endif
    m_errorText = portHeldText(target, portHolder(target));
    return PortRefusal::Held;
}

int QtSerialPortDriver::failureCode(QSerialPort::SerialPortError error) {
    m_errorText = m_port.errorString();
    m_refusal = PortRefusal::Unknown;
    switch (error) {
    case QSerialPort::NoError:
        return PortFailure::kNone;
    case QSerialPort::DeviceNotFoundError:
        return PortFailure::kNoSuchPort;
    case QSerialPort::PermissionError:
        return PortFailure::kPortInUse;
    case QSerialPort::OpenError:
        return PortFailure::kAlreadyOpen;
    case QSerialPort::NotOpenError:
        return PortFailure::kNotOpen;
    default:
        return PortFailure::kOther;
    }
}

int QtSerialPortDriver::open(const QString& target, const QString& settings) {
    if (m_port.isOpen())
        return PortFailure::kAlreadyOpen;
    m_port.setPortName(target);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const int code = failureCode(m_port.error());
        if (m_port.error() == QSerialPort::PermissionError)
            m_refusal = explainPermissionError(target);
        return code;
    }
    const int code = setSettings(settings);
    if (code != PortFailure::kNone)
        m_port.close();
    return code;
}

int QtSerialPortDriver::setSettings(const QString& settings) {
    if (!m_port.isOpen())
        return PortFailure::kNone; // applied at the next open
    const int baud = baudFromSettings(settings);
    const bool ok = m_port.setBaudRate(baud > 0 ? baud : 115200) && m_port.setDataBits(QSerialPort::Data8) &&
                    m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop) &&
                    m_port.setFlowControl(QSerialPort::NoFlowControl);
    return ok ? PortFailure::kNone : failureCode(m_port.error());
}

void QtSerialPortDriver::close() {
    if (m_port.isOpen())
        m_port.close();
}

int QtSerialPortDriver::write(const QByteArray& bytes) {
    if (!m_port.isOpen())
        return PortFailure::kNotOpen;
    if (m_port.write(bytes) != bytes.size())
        return failureCode(m_port.error());
    m_port.flush();
    return PortFailure::kNone;
}

int QtSerialPortDriver::outputCount() {
    if (!m_port.isOpen())
        return 0;
    m_port.flush();
    int pending = static_cast<int>(m_port.bytesToWrite());
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    // Bytes the system has taken but the line has not sent yet: a close would lose them too.
    int queued = 0;
    if (::ioctl(m_port.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += queued;
#endif
    return pending;
}

int QtSerialPortDriver::inputCount() {
    if (!m_port.isOpen())
        return 0;
    // Pull in whatever the system has received without blocking.
    m_port.waitForReadyRead(0);
    return static_cast<int>(m_port.bytesAvailable());
}

QByteArray QtSerialPortDriver::readAll() {
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

void QtSerialPortDriver::discardInput() {
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

bool QtSerialPortDriver::waitForInput(int ms) {
    return m_port.isOpen() && m_port.waitForReadyRead(ms);
}

} // namespace cdesk
