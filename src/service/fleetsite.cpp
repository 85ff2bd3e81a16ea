/*
 * Connects this site to an MQTT broker, takes jobs from its site, group and all-sites topics,
 * submits them to the lines and publishes each job's state back on a result topic named after the
 * fleet id. A message goes through readJobMessage, then FleetStore::take so that each fleet id
 * runs at most once, then the line's request check with the site's configured role, then
 * LineService::submit. The mapping from local job id to fleet id lives in m_fleetIds and in the
 * store, and jobChanged uses it to publish later states. A retained status is published on joining
 * and after line state changes; the broker's will and stop() replace it with offline.
 */
#include "fleetsite.h"

#include "fleetstore.h"
#include "jobrequest.h"
#include "lineservice.h"
#include "servicelog.h"

#include "edges/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cdesk::service {
using fleet::MqttClient;

namespace {

// Every topic starts with this prefix.
const QString kRoot = QStringLiteral("captiondesk/v1/");

// Text that may stand as one topic level or in `by`: no control character, no topic wildcard, no
// level separator, and no lone surrogate, which JSON's "\ud800" makes and UTF-8 cannot carry.
bool isPlainText(const QString& text, int maxLength) {
    // Empty text, text over maxLength, and text that isn't valid UTF-16 are all refused.
    if (text.isEmpty() || text.size() > maxLength || !text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'+' || c == u'#')
            return false;
    }
    return true;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString FleetSite::siteTopic(const QString& site, const QString& rest) {
    // siteTopic("north", "status") gives "captiondesk/v1/site/north/status".
    return kRoot + QStringLiteral("site/") + site + u'/' + rest;
}

QString FleetSite::groupJobsTopic(const QString& group) {
    return kRoot + QStringLiteral("group/") + group + QStringLiteral("/jobs");
}

QString FleetSite::allJobsTopic() {
    return kRoot + QStringLiteral("all/jobs");
}

FleetSite::FleetSite(FleetConfig config, LineService& service, FleetStore& store, Clock& clock,
                     ServiceLog& log, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_role(parseRole(m_config.role).value_or(Role::Operator))
    , m_service(service)
    , m_store(store)
    , m_clock(clock)
    , m_log(log) {
    // A zero-interval single-shot timer: several state changes in one pass of the event loop end
    // in one status message.
    m_statusSoon.setSingleShot(true);
    m_statusSoon.setInterval(0);
    connect(&m_statusSoon, &QTimer::timeout, this, &FleetSite::publishStatus);
    connect(&m_client, &MqttClient::connected, this, &FleetSite::joined);
    connect(&m_client, &MqttClient::messageReceived, this, &FleetSite::messageArrived);
    connect(&m_client, &MqttClient::disconnected, this, [this](const QString& reason) {
        m_log.warning(QStringLiteral("fleet: left the broker: ") + reason);
    });
    connect(&m_client, &MqttClient::failed, this,
            [this](const QString& text) { m_log.error(QStringLiteral("fleet: ") + text); });
    connect(&m_service, &LineService::jobEvent, this, &FleetSite::jobChanged);
    // Only the lines present when the site is built are watched.
    for (ServiceLine* line : m_service.lines())
        connect(line, &ServiceLine::stateChanged, &m_statusSoon, qOverload<>(&QTimer::start));
}

bool FleetSite::start(QString* error) {
    // Old taken ids are purged first; a failed purge is only a warning and the start goes on.
    if (const auto purged = m_store.purgeBefore(m_clock.wallMs() - FleetStore::kKeepMs); !purged)
        m_log.warning(m_store.lastError());
    MqttClient::Settings settings;
    settings.brokerUrl = m_config.broker;
    settings.caFile = m_config.ca;
    settings.certFile = m_config.cert;
    settings.keyFile = m_config.key;
    settings.username = m_config.username;
    settings.password = m_config.password;
    // One client id per site, so the broker keeps the site's session and its QoS 1 jobs while it
    // is away.
    settings.clientId = QStringLiteral("captiond-") + m_config.site;
    // A kept session lets QoS 1 jobs sent while the site was away reach it when it comes back.
    settings.cleanSession = false;
    // If the connection drops without stop(), the broker publishes this retained offline status in
    // the site's place.
    settings.willTopic = siteTopic(m_config.site, QStringLiteral("status"));
    settings.willPayload = compact(
        {{QStringLiteral("site"), m_config.site}, {QStringLiteral("state"), QStringLiteral("offline")}});
    settings.willRetained = true;
    m_client.setSettings(settings);
    // Subscriptions are registered before connecting.
    m_client.subscribe(siteTopic(m_config.site, QStringLiteral("jobs")));
    for (const QString& group : std::as_const(m_config.groups))
        m_client.subscribe(groupJobsTopic(group));
    m_client.subscribe(allJobsTopic());
    QString failure;
    // The lambda refers to a local, so it is disconnected right after connectToBroker; only the
    // first failure is kept as the error.
    const auto connection = connect(&m_client, &MqttClient::failed, this, [&failure](const QString& text) {
        if (failure.isEmpty())
            failure = text;
    });
    const bool started = m_client.connectToBroker();
    disconnect(connection);
    if (!started && error)
        *error = failure;
    return started;
}

void FleetSite::stop() {
    // Offline is only published while connected; QoS 1 and retained, like the online status it
    // replaces.
    if (m_client.isConnected())
        m_client.publish(siteTopic(m_config.site, QStringLiteral("status")),
                         compact({{QStringLiteral("site"), m_config.site},
                                  {QStringLiteral("state"), QStringLiteral("offline")}}),
                         1, true);
    m_client.disconnectFromBroker();
}

void FleetSite::joined() {
    m_log.info(QStringLiteral("fleet: joined as site %1").arg(m_config.site));
    publishStatus();
}

void FleetSite::publishStatus() {
    QJsonArray lines;
    for (const ServiceLine* line : m_service.lines()) {
        lines.append(QJsonObject{{QStringLiteral("name"), line->name()},
                                 {QStringLiteral("state"), lineStateName(line->state())},
                                 {QStringLiteral("queued"), line->queuedCount()}});
    }
    // Retained, so a subscriber that arrives later still gets the last status of each line and its
    // queue length.
    m_client.publish(siteTopic(m_config.site, QStringLiteral("status")),
                     compact({{QStringLiteral("site"), m_config.site},
                              {QStringLiteral("state"), QStringLiteral("online")},
                              {QStringLiteral("groups"), QJsonArray::fromStringList(m_config.groups)},
                              {QStringLiteral("lines"), lines},
                              {QStringLiteral("time"), isoTimeUtc(m_clock.wallMs())}}),
                     1, true);
}

void FleetSite::publishResult(const QString& id, QJsonObject result) {
    // Every result carries the site and the fleet id, so a listener on several sites can tell them
    // apart.
    result.insert(QStringLiteral("site"), m_config.site);
    result.insert(QStringLiteral("fleet_id"), id);
    m_client.publish(siteTopic(m_config.site, QStringLiteral("results/") + id), compact(result));
}

void FleetSite::refuse(const QString& id, const QString& line, const QString& text) {
    m_log.warning(QStringLiteral("fleet: job %1 refused: %2").arg(id, text));
    publishResult(id,
                  {{QStringLiteral("line"), line},
                   {QStringLiteral("state"), QStringLiteral("refused")},
                   {QStringLiteral("error"), text},
                   {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}});
}

// A payload that is not a JSON object, or whose id is not plain text within kMaxIdLength, gives
// nullopt. A bad or missing sender becomes "unknown" rather than refusing the job. The line may be
// empty. The id, line and sender fields are removed, so the body that is left is the job request
// itself.
std::optional<FleetSite::JobMessage> FleetSite::readJobMessage(const QByteArray& payload) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::nullopt;
    JobMessage message;
    message.body = document.object();
    message.id = message.body.value(QStringLiteral("id")).toString();
    if (!isPlainText(message.id, kMaxIdLength))
        return std::nullopt;
    message.sender = message.body.value(QStringLiteral("sender")).toString();
    if (!isPlainText(message.sender, 64))
        message.sender = QStringLiteral("unknown");
    message.line = message.body.value(QStringLiteral("line")).toString();
    for (const auto* field : {"id", "line", "sender"})
        message.body.remove(QLatin1String(field));
    return message;
}

void FleetSite::messageArrived(const QString& topic, const QByteArray& payload) {
    std::optional<JobMessage> message = readJobMessage(payload);
    if (!message) {
        // Without an id there is no result topic to answer on.
        m_log.warning(QStringLiteral("fleet: a message on %1 is no job with an id; dropped").arg(topic));
        return;
    }
    const QString& id = message->id;
    const QString& sender = message->sender;
    // take records the id together with the sender and the time; a repeated id is ignored without
    // any result.
    switch (m_store.take(id, sender, m_clock.wallMs())) {
    case FleetStore::Taken::Before:
        m_log.info(QStringLiteral("fleet: job %1 came again; it runs once").arg(id));
        return;
    case FleetStore::Taken::Failed:
        // Whether it ran before can't be told: at most once means not now.
        m_log.error(m_store.lastError());
        refuse(id, QString(), m_store.lastError());
        return;
    case FleetStore::Taken::New:
        break;
    }

    QString line = message->line;
    // With no line named, the job goes to the service's first line; with no lines at all it stays
    // empty and is refused below.
    if (line.isEmpty() && !m_service.lines().isEmpty())
        line = m_service.lines().first()->name();
    QJsonObject& body = message->body;
    // A job without not_after gets one kDefaultLifeMs from now.
    if (!body.contains(QStringLiteral("not_after")))
        body.insert(QStringLiteral("not_after"), isoTimeUtc(m_clock.wallMs() + kDefaultLifeMs));
    const ServiceLine* target = m_service.line(line);
    if (!target) {
        refuse(id, line, QStringLiteral("没有这条线路：") + line);
        return;
    }
    // The request is checked as JSON with the site's role and the target line's address book.
    JobRequestCheck check = checkJobRequest(compact(body), m_role, target->bookRows());
    if (!check.job) {
        refuse(id, line, check.refusal.text);
        return;
    }
    // A notice past its time is still submitted: the line records it expired and never runs it.
    const LineService::Submitted submitted =
        m_service.submit(line, std::move(*check.job), QStringLiteral("fleet:") + sender);
    if (!submitted.job) {
        refuse(id, line, submitted.refusal.text);
        return;
    }
    // Noted in memory and in the store, so results can still be published after a restart.
    m_fleetIds.insert(submitted.job->id, id);
    if (!m_store.attachJob(id, submitted.job->id))
        m_log.error(m_store.lastError());
    m_log.info(QStringLiteral("fleet: job %1 from %2 is job %3 on line %4")
                   .arg(id, sender, QString::number(submitted.job->id), line));
    // The first result is the job as it was submitted.
    publishResult(id, jobJson(*submitted.job));
}

void FleetSite::jobChanged(const JobRecord& job) {
    // Jobs from the API or the scheduler are never published.
    if (!job.by.startsWith(QStringLiteral("fleet:")))
        return;
    QString id = m_fleetIds.value(job.id);
    if (id.isEmpty()) {
        // A job taken before a restart, or the submit's own event before its id was noted.
        const auto stored = m_store.idOfJob(job.id);
        if (!stored)
            return;
        id = *stored;
    }
    publishResult(id, jobJson(job));
    // A finished job is dropped from memory; the store keeps its mapping.
    if (isFinalState(job.state))
        m_fleetIds.remove(job.id);
}

} // namespace cdesk::service
