/*
 * Runs the line service, its scheduler and its HTTP API inside the test process on simulated
 * lines, and drives them from the test's own event loop. The constructor builds the parts in
 * dependency order on one home folder: the job store and the schedule store open the same
 * captiond.db, and the service and scheduler share the virtual clock. The server then listens on a
 * free loopback port. request sends HTTP through a QNetworkAccessManager and spins a nested event
 * loop until the reply finishes, so the server answers in the same thread; submit and waitForFinal
 * build on it. The destructor shuts down a started service before releasing server, scheduler and
 * service.
 */
#include "servicefixture.h"

#include "commands/runclock.h"
#include "device/simport.h"
#include "device/virtualline.h"
#include "support/guiapplication.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>

namespace cdesk::test {

// A body that is not a JSON object gives an empty object, since QJsonDocument::fromJson returns a
// null document on a parse failure.
QJsonObject HttpReply::object() const {
    return QJsonDocument::fromJson(body).object();
}

QJsonArray HttpReply::array() const {
    return QJsonDocument::fromJson(body).array();
}

// Names are compared case-insensitively, as HTTP header names are; the first match wins and a
// missing header gives an empty array.
QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QTimeZone ServiceFixture::timeZone() {
    return QTimeZone("Europe/Berlin");
}

ServiceFixture::ServiceFixture(QList<Line> lines, bool startNow, const QString& homeFolder)
    : m_homePath(homeFolder.isEmpty() ? m_home.path() : homeFolder) {
    if (lines.isEmpty())
        lines.append({QStringLiteral("hall"), QStringLiteral("sim:")});
    // The application object is ensured before the network manager, stores and server are created.
    ensureGuiApplication();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    m_logStream = std::make_unique<QTextStream>(&m_logText);
    m_log = std::make_unique<service::ServiceLog>(*m_logStream);
    m_store = std::make_unique<service::JobStore>();
    EXPECT_TRUE(m_store->open(QDir(home()).filePath(QStringLiteral("captiond.db"))))
        << m_store->lastError().toStdString();
    m_tokens = std::make_unique<service::TokenStore>(home());
    m_service = std::make_unique<service::LineService>(*m_store, m_clock);
    m_schedules = std::make_unique<service::ScheduleStore>();
    // The schedule store opens the same database file as the job store.
    EXPECT_TRUE(m_schedules->open(QDir(home()).filePath(QStringLiteral("captiond.db"))))
        << m_schedules->lastError().toStdString();
    m_scheduler = std::make_unique<service::Scheduler>(*m_schedules, *m_service, m_clock, *m_log, timeZone());
    for (const Line& line : lines) {
        auto sim = std::make_shared<device::SimLines>();
        m_sim.insert(line.name, sim);
        const QString folder = QDir(home()).filePath(QStringLiteral("lines/") + line.name);
        QDir().mkpath(folder);
        const bool virtualTime = line.virtualTime;
        // The factory captures the shared simulated devices by value, keeping them alive as long
        // as the line holds it; it receives the line's RunClock each time it builds the line's
        // parts.
        m_service->addLine({line.name, folder, line.port, -1, [sim, virtualTime](RunClock& clock) {
                                // The line's waits cost nothing: its clock turns virtual at once.
                                if (virtualTime)
                                    clock.becomeVirtual();
                                return device::virtualLineParts(sim);
                            }});
    }
    m_server = std::make_unique<service::ApiServer>(*m_service, *m_tokens, *m_log);
    m_server->setScheduler(m_scheduler.get());
    // Port 0 lets the system pick a free port; listen gives the chosen one, and 0 is taken as
    // failure.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    EXPECT_NE(m_port, 0);
    if (startNow)
        start();
}

ServiceFixture::~ServiceFixture() {
    // Only a started service is shut down; the stopped signal is connected before shutdown so it
    // cannot be missed, the scheduler stops first, and waitUntil gives up after its bound.
    if (m_started) {
        bool stopped = false;
        QObject::connect(m_service.get(), &service::LineService::stopped, [&stopped] { stopped = true; });
        m_scheduler->stop();
        m_service->shutdown();
        waitUntil([&stopped] { return stopped; });
    }
    // Explicit order: the server goes before the service and scheduler it was given, then
    // scheduler and service, all before the stores, log and simulated lines that plain member
    // destruction releases afterwards.
    m_server.reset();
    m_scheduler.reset();
    m_service.reset();
}

void ServiceFixture::start() {
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    m_started = true;
    // m_started is set before this assert, so if the scheduler fails to start the destructor still
    // shuts the service down.
    ASSERT_TRUE(m_scheduler->start(&error, 0)) << error.toStdString();
    // The workers are ready once each line has a port.
    waitUntil([this] {
        for (const service::ServiceLine* line : m_service->lines()) {
            if (line->state() == service::LineState::Starting)
                return false;
        }
        return true;
    });
}

// Between polls a nested event loop runs for about 2 ms so timers, sockets and signals make
// progress; after 60 seconds of real time it returns false.
bool ServiceFixture::waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // A bound for a broken service, never a pause the test counts on.
        if (timer.elapsed() > 60000)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

HttpReply ServiceFixture::request(const QByteArray& method, const QString& path, const QByteArray& body,
                                  const QString& token) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // sendCustomRequest takes any verb, so one path serves GET, POST and the rest.
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks in a nested loop until the reply finishes; this function itself sets no timeout.
    loop.exec();
    HttpReply answer;
    // The status is 0 when the reply carries no HTTP status.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        answer.headers.append(pair);
    reply->deleteLater();
    return answer;
}

HttpReply ServiceFixture::post(const QString& path, const QJsonObject& body, const QString& token) {
    return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

qint64 ServiceFixture::submit(const QString& line, const QJsonObject& body, const QString& token) {
    const HttpReply reply = post(QStringLiteral("/api/v1/lines/%1/jobs").arg(line), body, token);
    EXPECT_EQ(reply.status, 202) << reply.body.toStdString();
    // toInteger gives 0 when the answer has no id.
    return reply.object().value(QStringLiteral("id")).toInteger();
}

QJsonObject ServiceFixture::waitForFinal(qint64 id, const QString& token) {
    QJsonObject job;
    // Each poll stores the latest job, so the caller gets the final one; an empty state, as from a
    // failed request, counts as not yet final and polling goes on.
    const bool ended = waitUntil([&] {
        job = get(QStringLiteral("/api/v1/jobs/%1").arg(id), token).object();
        const QString state = job.value(QStringLiteral("state")).toString();
        return !state.isEmpty() && state != QStringLiteral("queued") && state != QStringLiteral("running");
    });
    EXPECT_TRUE(ended) << "job " << id << " never ended";
    return job;
}

} // namespace cdesk::test
