#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace cdesk::test {

// Runs the event loop until done() holds or timeoutMs passes; true when it held. For waits on
// real sockets and processes, which no virtual clock can stand in for.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// A mosquitto broker of the test's own: its own config file, a free 127.0.0.1 port, its
// persistence in a temporary folder. It can be stopped and started again on the same port, so a
// test can restart the broker under its clients.
class MosquittoProcess {
public:
    static constexpr auto kProgram = "/usr/sbin/mosquitto";

    MosquittoProcess();
    ~MosquittoProcess();

    // Before the first start: logins are checked against a password file made with
    // mosquitto_passwd -b, and anonymous clients are refused.
    bool addUser(const QString& user, const QString& password);
    // Before the first start: the listener speaks TLS with a certificate for 127.0.0.1, signed by
    // a CA made here (caFile()); a second, unrelated CA is made for the failing case.
    bool enableTls();
    QString caFile() const;
    QString strangerCaFile() const;

    // Starts the broker and waits until it accepts connections; the first start picks the port.
    bool start();
    // SIGTERM, so the broker saves its sessions and retained messages on the way out.
    bool stop();

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString url() const;
    QString log() const { return m_log; }

private:
    bool writeConfig();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_passwords = false;
    bool m_tls = false;
    QString m_log;
};

} // namespace cdesk::test
