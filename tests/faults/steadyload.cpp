/*
 * Keeps a fixed number of clients busy against the service: start launches one chain per client,
 * and each chain posts a scroll job, records a 202 as accepted, polls that job until it leaves
 * queued or running, pauses, then posts again. Each chain has one request at a time, and
 * m_inFlight counts them all so stop can wait for them.
 */
#include "steadyload.h"

#include "mosquittoprocess.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

namespace cdesk::test {

SteadyLoad::SteadyLoad(BaseUrl baseUrl, QString line, int clients, int pauseMs)
    : m_baseUrl(std::move(baseUrl))
    , m_line(std::move(line))
    , m_clients(clients)
    , m_pauseMs(pauseMs) {
    // A refused connection is told at once; a service that hangs is what the bounds catch.
    m_network.setTransferTimeout(30000);
}

SteadyLoad::~SteadyLoad() {
    stop();
}

// Zero-padded to four digits: 7 gives "0007"; a number of five digits or more keeps all of them.
QString SteadyLoad::text(int number) {
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString SteadyLoad::shownText(int number) {
    QString shown;
    for (QChar digit : text(number))
        shown += QChar(0xFF10 + digit.digitValue());
    return shown;
}

void SteadyLoad::start() {
    if (m_running)
        return;
    m_running = true;
    for (int client = 0; client < m_clients; ++client)
        submit();
}

void SteadyLoad::stop() {
    m_running = false;
    // The wait is bounded at 60 s; the chains see m_running false at their next step and end
    // there.
    waitUntil([this] { return m_inFlight == 0; }, 60000);
}

void SteadyLoad::submit() {
    if (!m_running)
        return;
    // The number is taken before sending, so a refused or unreachable submission still uses one
    // up.
    const int number = m_next++;
    QNetworkRequest request(QUrl(m_baseUrl() + QStringLiteral("/api/v1/lines/%1/jobs").arg(m_line)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("command"), QStringLiteral("scroll")},
                           {QStringLiteral("text"), text(number)}};
    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, number] {
        reply->deleteLater();
        --m_inFlight;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        if (status == 202) {
            const qint64 id =
                QJsonDocument::fromJson(answer).object().value(QStringLiteral("id")).toInteger();
            m_accepted.insert(id, number);
            follow(id, 0);
            return;
        }
        // Status 0 means no HTTP answer at all, as while captiond is down; those are counted apart
        // from refusals.
        if (status == 0)
            ++m_unreachable;
        else
            m_refused.append({status, answer});
        next();
    });
}

void SteadyLoad::follow(qint64 id, int polls) {
    // About 30 s: a job stuck longer is left to the checks at the end, the load goes on.
    if (!m_running || polls > 600) {
        next();
        return;
    }
    QNetworkReply* reply =
        m_network.get(QNetworkRequest(QUrl(m_baseUrl() + QStringLiteral("/api/v1/jobs/%1").arg(id))));
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, polls] {
        reply->deleteLater();
        --m_inFlight;
        const QString state =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("state")).toString();
        // An empty state means the reply had no readable body, for example during a restart, so
        // polling goes on.
        if (state.isEmpty() || state == QStringLiteral("queued") || state == QStringLiteral("running"))
            QTimer::singleShot(50, this, [this, id, polls] { follow(id, polls + 1); });
        else
            next();
    });
}

void SteadyLoad::next() {
    // Every chain passes through here, so the pause comes between one job's end and the next
    // submission.
    QTimer::singleShot(m_pauseMs, this, &SteadyLoad::submit);
}

} // namespace cdesk::test
