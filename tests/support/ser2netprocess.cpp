/*
 * Runs the ser2net program in front of a serial device for network tests. start picks a free local
 * port, writes a one-connection config into a temporary folder, launches ser2net in the foreground
 * and polls the port until it accepts a connection. url then gives the address for the chosen
 * mode, and stop, also called by the destructor, ends the process through terminateProcess, which
 * collects its merged output into the log.
 */
#include "ser2netprocess.h"

#include "support/programs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace cdesk::test {

Ser2netProcess::Ser2netProcess(const QString& device, Mode mode, const QString& settings)
    : m_device(device)
    , m_mode(mode)
    , m_settings(settings) {
    ensureCoreApplication();
    // Merged channels put stderr into the same stream as stdout, so the single readAll on failure
    // holds both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2netProcess::~Ser2netProcess() {
    stop();
}

QString Ser2netProcess::url() const {
    return (m_mode == Mode::Raw ? QStringLiteral("tcp://127.0.0.1:%1")
                                : QStringLiteral("rfc2217://127.0.0.1:%1"))
        .arg(m_port);
}

bool Ser2netProcess::start() {
    // The config and pid files go into the temporary folder, so without one nothing can start.
    if (!m_dir.isValid())
        return false;
    {
        // Binding port 0 lets the system choose a free port; the probe closes at the end of this
        // block so ser2net can bind that same port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    // Rfc2217 and Telnet put a Telnet layer in front of TCP, the first with the COM-port option;
    // Raw uses plain TCP.
    const QByteArray accepter = m_mode == Mode::Rfc2217  ? "telnet(rfc2217),tcp"
                                : m_mode == Mode::Telnet ? "telnet,tcp"
                                                         : "tcp";
    // "local": no modem lines to wait for on a pseudo-terminal.
    const QByteArray config = "connection: &line\n  accepter: " + accepter + ",127.0.0.1," +
                              QByteArray::number(m_port) + "\n  connector: serialdev," + m_device.toUtf8() +
                              "," + m_settings.toUtf8() + ",local\n";
    QFile file(m_dir.filePath(QStringLiteral("ser2net.yaml")));
    // A write shorter than the config counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    file.close();
    // In the foreground, without lock files, its pid file in the test's folder.
    m_process.start(QString::fromLatin1(kProgram),
                    {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), file.fileName(),
                     QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(15000))
        return false;
    // Each attempt waits up to 1 s to connect; the whole wait is bounded at 15 s.
    const QDeadlineTimer deadline(15000);
    for (;;) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(1000)) {
            // abort drops the probe connection at once without waiting for a graceful close.
            socket.abort();
            return true;
        }
        // Not listening yet: wait on the process a moment, which also notices that it ended.
        if (deadline.hasExpired() || m_process.waitForFinished(50)) {
            m_log += QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
    }
}

bool Ser2netProcess::stop() {
    return terminateProcess(m_process, m_log);
}

} // namespace cdesk::test
