#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace cdesk::test {

// captiond as a program of its own on a free loopback port, with its settings folder; killed at
// the end if still running. Its ports lead to "sim:" only.
class CaptiondProcess {
public:
    explicit CaptiondProcess(QString home, QStringList environment = {});
    ~CaptiondProcess();

    // Starts it and waits until it listens; false when it did not.
    bool start(const QStringList& arguments = {});
    // SIGKILL, as a crash or a power cut leaves it.
    void kill();
    // SIGTERM; its exit code once it has gone (-1 when it did not go).
    int terminate();

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Everything it has written to stderr so far.
    QString log();

    // A blocking request with its own event loop.
    struct Reply {
        int status = 0;
        QByteArray body;
        QJsonObject object() const;
        QJsonArray array() const;
    };
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {}) const;
    // The job once it is final (empty when it never got there).
    QJsonObject waitForFinal(qint64 id) const;
    // Submits a job to the line "hall"; its id (the test fails on anything but 202).
    qint64 submit(const QJsonObject& body) const;
    // Waits until the job is in that state; false when it never was.
    bool waitForState(qint64 id, const QString& state) const;
    // Starts a scan of rows silent addresses (the address book filled and ticked first), which
    // keeps the line busy long enough in real time to be caught running.
    qint64 startLongScan(int rows) const;

    // captiond.ini with the one line "hall" on port at 115200 baud.
    static void writeConfig(const QString& home, const QString& port);
    // The traffic logs of the line "hall" in a service folder, as one text.
    static QString lineLogs(const QString& home);

private:
    QString m_home;
    QStringList m_environment;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

} // namespace cdesk::test
