/*
 * Runs a private mosquitto broker for tests, plus a helper that pumps the Qt event loop until a
 * condition holds. The optional setup calls addUser and enableTls leave a password file,
 * certificates and the flags m_passwords and m_tls in the temporary folder. start() calls
 * writeConfig, which turns those flags and m_port into mosquitto.conf, then launches the broker
 * and waits until it is up. Failed openssl output and broker output collect in m_log for a failing
 * test to print, and the port chosen on the first start is kept for every later start.
 */
#include "mosquittoprocess.h"

#include "support/programs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

namespace cdesk::test {

// done() is checked before the deadline, so a condition that already holds returns true even with
// a timeoutMs of 0; otherwise each pass blocks in processEvents until an event or the 20 ms tick
// arrives.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    ensureCoreApplication();
    const QDeadlineTimer deadline(timeoutMs);
    // A tick, so the loop wakes to look at done() even when no event comes.
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

MosquittoProcess::MosquittoProcess() {
    ensureCoreApplication();
    // Merged channels put the broker's stderr log, where writeConfig sends it, into the stream
    // that start() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoProcess::~MosquittoProcess() {
    stop();
}

bool MosquittoProcess::addUser(const QString& user, const QString& password) {
    const QString file = m_dir.filePath(QStringLiteral("passwords"));
    QStringList arguments{QStringLiteral("-b"), file, user, password};
    // -c creates a new file, so it is added only while none exists; later users go into the same
    // file.
    if (!QFile::exists(file))
        arguments.prepend(QStringLiteral("-c"));
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/mosquitto_passwd"), arguments);
    if (!tool.waitForFinished(15000) || tool.exitCode() != 0)
        return false;
    // Only a successful run makes writeConfig refuse anonymous clients; the config is written by
    // start(), so a user added later counts from the next start.
    m_passwords = true;
    return true;
}

QString MosquittoProcess::url() const {
    return (m_tls ? QStringLiteral("mqtts://127.0.0.1:%1") : QStringLiteral("mqtt://127.0.0.1:%1"))
        .arg(m_port);
}

QString MosquittoProcess::caFile() const {
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString MosquittoProcess::strangerCaFile() const {
    return m_dir.filePath(QStringLiteral("stranger.pem"));
}

bool MosquittoProcess::enableTls() {
    // Runs openssl in the temporary folder, so the relative file names below land there; on
    // failure its output goes to m_log.
    const auto run = [this](const QStringList& arguments) {
        QProcess tool;
        tool.setWorkingDirectory(m_dir.path());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("/usr/bin/openssl"), arguments);
        const bool ok = tool.waitForFinished(30000) && tool.exitCode() == 0;
        if (!ok)
            m_log += QString::fromLocal8Bit(tool.readAll());
        return ok;
    };
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    extensions.close();
    // The steps run in order and stop at the first failure: a self-signed CA, an unrelated
    // self-signed CA, a server key with a signing request, then the CA signs that request with the
    // IP extension. m_tls is true only when all four succeed, and url() and writeConfig follow it.
    m_tls = run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                            "/CN=captiondesk test CA"}) &&
            run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                QStringList{"-keyout", "stranger.key", "-out", "stranger.pem", "-days", "2", "-subj",
                            "/CN=stranger"}) &&
            run(QStringList{QStringLiteral("req")} + key +
                QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
            run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    return m_tls;
}

bool MosquittoProcess::writeConfig() {
    // The first start lets the system pick a free port for a listener that closes at the end of
    // this block; later starts keep m_port, so clients reach the same address after a restart.
    if (m_port == 0) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    if (m_tls) {
        // Each entry splits at the space into a directive and a file name that still ends in its
        // newline, e.g. "cafile ca.pem\n" becomes "cafile <dir>/ca.pem\n".
        for (const char* name : {"cafile ca.pem\n", "certfile server.pem\n", "keyfile server.key\n"}) {
            const QList<QByteArray> parts = QByteArray(name).split(' ');
            config += parts.at(0) + ' ' + m_dir.filePath(QString::fromLatin1(parts.at(1))).toUtf8();
        }
    }
    config += "set_tcp_nodelay true\n";
    // Persistence in the temporary folder is what carries sessions and retained messages across
    // stop() and start().
    config += "persistence true\npersistence_location " + m_dir.path().toUtf8() + "/\n";
    config += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    if (m_passwords)
        config += "allow_anonymous false\npassword_file " +
                  m_dir.filePath(QStringLiteral("passwords")).toUtf8() + "\n";
    else
        config += "allow_anonymous true\n";
    // As root the broker would change to the user mosquitto, who cannot read the test's folder.
    if (geteuid() == 0)
        config += "user root\n";
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
}

bool MosquittoProcess::start() {
    if (!m_dir.isValid() || !writeConfig())
        return false;
    m_process.start(QString::fromLatin1(kProgram),
                    {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(15000))
        return false;
    const QDeadlineTimer deadline(15000);
    QString output;
    // Reads the merged output until it contains " running"; if the broker exits or 15 s pass,
    // everything read so far goes to m_log.
    while (!output.contains(QStringLiteral(" running"))) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_log += output + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        m_process.waitForReadyRead(200);
        output += QString::fromLocal8Bit(m_process.readAll());
    }
    m_log += output;
    // A TCP connect to the port confirms that it accepts connections before start() reports
    // success.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    return socket.waitForConnected(5000);
}

bool MosquittoProcess::stop() {
    return terminateProcess(m_process, m_log);
}

} // namespace cdesk::test
