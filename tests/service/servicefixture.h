#pragma once

#include "service/apiserver.h"
#include "service/jobstore.h"
#include "service/lineservice.h"
#include "service/scheduler.h"
#include "service/schedulestore.h"
#include "service/servicelog.h"
#include "service/tokenstore.h"

#include "edges/clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>

namespace cdesk::device {
class SimLines;
}

namespace cdesk::test {

// An answer of the service as a client sees it.
struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QJsonObject object() const;
    QJsonArray array() const;
    QString error() const { return object().value(QStringLiteral("error")).toString(); }
    QByteArray header(const QByteArray& name) const;
};

// The line service in this process on a free loopback port, with lines on the virtual line
// ("sim:", each its own devices, in virtual time) and the service's own clock virtual, so a job's
// expiry is a matter of advancing it. The test's event loop runs the service while it waits for
// an answer.
class ServiceFixture {
public:
    struct Line {
        QString name;
        QString port = QStringLiteral("sim:");
        bool virtualTime = true; // false: the line waits in real time, so a long job can be caught
    };
    // One line "hall" on "sim:" unless lines are given. With a home, the service uses that folder
    // (one an earlier service of the test left) instead of a fresh one.
    explicit ServiceFixture(QList<Line> lines = {}, bool start = true, const QString& home = {});
    ~ServiceFixture();

    // The service's lines start: queued jobs from an earlier run come back, workers begin; then
    // the schedules (checked only when a test calls scheduler().check()).
    void start();
    QString home() const { return m_homePath; }
    // Schedules run in this zone, which changes to and from daylight saving time.
    static QTimeZone timeZone();
    service::Scheduler& scheduler() { return *m_scheduler; }
    VirtualClock& clock() { return m_clock; }
    service::LineService& service() { return *m_service; }
    service::TokenStore& tokens() { return *m_tokens; }
    std::shared_ptr<device::SimLines> simLines(const QString& line) const { return m_sim.value(line); }
    QString log() const { return m_logText; }
    quint16 port() const { return m_port; }

    HttpReply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                      const QString& token = {});
    HttpReply get(const QString& path, const QString& token = {}) { return request("GET", path, {}, token); }
    HttpReply post(const QString& path, const QJsonObject& body, const QString& token = {});
    // Submits a job to a line and gives its id (the test fails on anything but 202).
    qint64 submit(const QString& line, const QJsonObject& body, const QString& token = {});
    // The job once it has reached a final state (done, failed, cancelled, expired, interrupted).
    QJsonObject waitForFinal(qint64 id, const QString& token = {});
    // Runs the event loop until the condition holds (false when a generous real-time bound passed).
    bool waitUntil(const std::function<bool()>& condition);

private:
    QTemporaryDir m_home;
    QString m_homePath;
    VirtualClock m_clock;
    QString m_logText;
    std::unique_ptr<QTextStream> m_logStream;
    std::unique_ptr<service::ServiceLog> m_log;
    std::unique_ptr<service::JobStore> m_store;
    std::unique_ptr<service::TokenStore> m_tokens;
    std::unique_ptr<service::LineService> m_service;
    std::unique_ptr<service::ScheduleStore> m_schedules;
    std::unique_ptr<service::Scheduler> m_scheduler;
    std::unique_ptr<service::ApiServer> m_server;
    QHash<QString, std::shared_ptr<device::SimLines>> m_sim;
    std::unique_ptr<QNetworkAccessManager> m_network;
    quint16 m_port = 0;
    bool m_started = false;
};

} // namespace cdesk::test
