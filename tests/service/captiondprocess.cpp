/*
 * Runs captiond as a child process and talks to it over HTTP on loopback. The constructor adds a
 * simulated COM1 and the home folder to the environment. start launches the program on port 0 and
 * reads stderr until the listening line gives the real port, which url and every request then use,
 * so start has to succeed before any request. request blocks on a private event loop, and submit,
 * waitForState, waitForFinal and startLongScan build on it to drive jobs on the line "hall".
 * stderr is gathered into one log by start, terminate and log, while writeConfig and lineLogs work
 * on a service folder with no process at all.
 */
#include "captiondprocess.h"

#include "support/programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace cdesk::test {

// A body that does not parse, or is not an object, yields an empty object, so callers see missing
// fields rather than an error.
QJsonObject CaptiondProcess::Reply::object() const {
    return QJsonDocument::fromJson(body).object();
}

// Same as object(): anything but a JSON array gives an empty array.
QJsonArray CaptiondProcess::Reply::array() const {
    return QJsonDocument::fromJson(body).array();
}

CaptiondProcess::CaptiondProcess(QString home, QStringList environment)
    : m_home(std::move(home))
    , m_environment(std::move(environment)) {
    ensureCoreApplication();
    // Appended after the caller's entries: the program's first port leads to the simulator and its
    // home is the test's folder.
    m_environment.append(QStringLiteral("CAPTIONDESK_COM1=sim:"));
    m_environment.append(QStringLiteral("CAPTIONDESK_HOME=") + m_home);
}

CaptiondProcess::~CaptiondProcess() {
    // Only a live process is killed, and up to 5 s are allowed for it to be reaped.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CaptiondProcess::start(const QStringList& arguments) {
    // A restart after kill or terminate begins with a fresh log, so the listening line of the
    // previous run cannot be matched again.
    m_log.clear();
    m_process.setProcessEnvironment(programEnvironment(m_environment));
    // Port 0 lets the system pick a free port; the real one is known only from what the program
    // prints on stderr.
    m_process.start(programPath(QStringLiteral("captiond")),
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    static const QRegularExpression kListening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    // At most 30 s, ending early if the program exits; each wait returns within 200 ms, so an exit
    // is noticed promptly.
    while (timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        if (const auto match = kListening.match(m_log); match.hasMatch()) {
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
    }
    // Keeps what the program wrote before it died or timed out, for the failure message.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

void CaptiondProcess::kill() {
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    // Waits until the process is reaped, so the same QProcess can be started again on the same
    // folder.
    m_process.waitForFinished(10000);
}

int CaptiondProcess::terminate() {
    m_process.terminate();
    // A shutdown on SIGTERM may first finish the running job, hence the long bound; -1 when the
    // process is still there after 60 s.
    if (!m_process.waitForFinished(60000))
        return -1;
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    // A death by a signal also gives -1, so 0 means a normal exit with code 0.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

CaptiondProcess::Reply CaptiondProcess::request(const QByteArray& method, const QString& path,
                                                const QByteArray& body) const {
    // A manager per call keeps the method const and leaves no connection state between requests.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(url() + path));
    // The JSON content type is set only when there is a body, so a GET goes out without it.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply finishes; other events, such as pending timers and replies, are still
    // processed meanwhile.
    loop.exec();
    // Status is 0 when no HTTP response arrived at all, for example when the service is down.
    Reply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

qint64 CaptiondProcess::submit(const QJsonObject& body) const {
    const Reply reply =
        request("POST", QStringLiteral("/api/v1/lines/hall/jobs"), QJsonDocument(body).toJson());
    // A status other than 202 fails the test but does not stop it; the id read afterwards is then
    // 0 from an absent field.
    EXPECT_EQ(reply.status, 202) << reply.body.toStdString();
    return reply.object().value(QStringLiteral("id")).toInteger();
}

bool CaptiondProcess::waitForState(qint64 id, const QString& state) const {
    // 3000 polls at least 10 ms apart, so roughly 30 s or more before giving up; a job that passes
    // through the state between two polls is missed.
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (request("GET", QStringLiteral("/api/v1/jobs/%1").arg(id))
                .object()
                .value(QStringLiteral("state")) == state)
            return true;
        QEventLoop loop;
        // Waits in a local loop instead of sleeping, so timers and network replies keep being
        // handled.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

qint64 CaptiondProcess::startLongScan(int rows) const {
    const auto book = [](const QString& action, const QJsonArray& args) {
        return QJsonObject{{QStringLiteral("command"), QStringLiteral("book")},
                           {QStringLiteral("options"),
                            QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("args"), args}}}};
    };
    QJsonArray ticked;
    // Row r gets address 99 + r: three rows give the addresses 100, 101 and 102, and the row
    // numbers 1 to 3 are collected for ticking.
    for (int row = 1; row <= rows; ++row) {
        // Each book job is waited on until final before the next is sent, so every change is
        // applied when the next one arrives.
        waitForFinal(submit(book(QStringLiteral("add"), {QString::number(99 + row)})));
        ticked.append(QString::number(row));
    }
    waitForFinal(submit(book(QStringLiteral("check"), ticked)));
    // The scan is not waited for; its id comes back while it is still queued or running.
    return submit({{QStringLiteral("command"), QStringLiteral("scan")}});
}

QString CaptiondProcess::log() {
    // Drains stderr first, so the text includes output written since the last read.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return m_log;
}

void CaptiondProcess::writeConfig(const QString& home, const QString& port) {
    QFile config(QDir(home).filePath(QStringLiteral("captiond.ini")));
    // ASSERT_TRUE returns from this void function only; the caller carries on after a failed open
    // unless it checks for a fatal failure.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The port is written exactly as given, for example "sim:".
    config.write("[line.hall]\nport=" + port.toUtf8() + "\nspeed=115200\n");
}

QJsonObject CaptiondProcess::waitForFinal(qint64 id) const {
    QElapsedTimer timer;
    timer.start();
    // A bound for a service that never finishes, not a pause the test counts on.
    while (timer.elapsed() < 120000) {
        const QJsonObject job = request("GET", QStringLiteral("/api/v1/jobs/%1").arg(id)).object();
        const QString state = job.value(QStringLiteral("state")).toString();
        // An empty state means no such job or no answer, so polling goes on; any state other than
        // queued or running, such as done or interrupted, counts as final.
        if (!state.isEmpty() && state != QStringLiteral("queued") && state != QStringLiteral("running"))
            return job;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An empty object after 120 s, from which callers read an empty state.
    return {};
}

QString CaptiondProcess::lineLogs(const QString& home) {
    // A missing folder gives an empty list, and so empty text.
    const QDir logs(QDir(home).filePath(QStringLiteral("lines/hall/logs")));
    QString all;
    // Files are joined in the directory's name order, with no separator between them.
    for (const QString& name : logs.entryList(QDir::Files)) {
        QFile file(logs.filePath(name));
        // A file that cannot be opened is skipped without notice.
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

} // namespace cdesk::test
