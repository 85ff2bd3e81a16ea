#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>

namespace cdesk::test {

// A light, steady load on a running captiond: a few clients, each submitting a job, following it
// until it ends (or for a while at most) and pausing before the next, so the queue never outgrows
// the line. It runs on the test's own event loop, so the load goes on while the test waits for
// anything. Every job carries a number of its own, from which its text is made, so
// the traffic log shows whether it ran and how often.
class SteadyLoad : public QObject {
public:
    // The service's base URL at the moment of each request (it changes when captiond restarts).
    using BaseUrl = std::function<QString()>;

    SteadyLoad(BaseUrl baseUrl, QString line, int clients = 3, int pauseMs = 40);
    ~SteadyLoad() override;

    // A job's text: four digits, which the devices show and the traffic log explains whole.
    static QString text(int number);
    // The text as the traffic log explains it (full-width digits).
    static QString shownText(int number);

    void start();
    // No new jobs; waits (bounded) for the requests in flight.
    void stop();

    // Answered 202: job id → the job's number.
    const QMap<qint64, int>& accepted() const { return m_accepted; }
    int refusedCount() const { return m_refused.size(); }
    // Refusals (anything but 202, the connection errors of a service that is down left out):
    // status and body.
    const QList<QPair<int, QByteArray>>& refused() const { return m_refused; }
    int unreachableCount() const { return m_unreachable; }
    int submittedCount() const { return m_next; }

private:
    void submit();
    void follow(qint64 id, int polls);
    void next();

    BaseUrl m_baseUrl;
    QString m_line;
    int m_clients = 0;
    int m_pauseMs = 0;
    bool m_running = false;
    int m_inFlight = 0;
    int m_next = 0;
    int m_unreachable = 0;
    QNetworkAccessManager m_network;
    QMap<qint64, int> m_accepted;
    QList<QPair<int, QByteArray>> m_refused;
};

} // namespace cdesk::test
