#pragma once

#include "commands/role.h"
#include "fleet/mqttclient.h"
#include "jobrecord.h"
#include "serviceconfig.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <optional>

namespace cdesk {
class Clock;
} // namespace cdesk

namespace cdesk::service {

class FleetStore;
class LineService;
class ServiceLog;

// This service as a site of a fleet: a client of the fleet's MQTT broker that takes jobs from the
// site's, its groups' and everybody's job topics, runs each as an ordinary job of the line service
// (by "fleet:<sender>", with the fleet's role), publishes every state change of such a job on its
// result topic, and keeps a retained status of the site and its lines, "offline" being the will.
//
// A job id is taken once: it is committed to the FleetStore before its job is submitted, so a
// message the broker delivers twice, before or after a restart, runs once at most.
class FleetSite final : public QObject {
    Q_OBJECT
public:
    // A fleet job without not_after lives this long after it arrives (ms).
    static constexpr qint64 kDefaultLifeMs = 24LL * 3600 * 1000;
    static constexpr int kMaxIdLength = 128;

    // A job message as it comes from the broker: its id (a topic level of its answers), who sent
    // it ("unknown" when the message doesn't say plainly), the line it names (empty: the site's
    // first), and the job body without those three.
    struct JobMessage {
        QString id;
        QString sender;
        QString line;
        QJsonObject body;
    };
    // nullopt for a message that is no JSON object with a usable id.
    static std::optional<JobMessage> readJobMessage(const QByteArray& payload);

    static QString siteTopic(const QString& site, const QString& rest);
    static QString groupJobsTopic(const QString& group);
    static QString allJobsTopic();

    FleetSite(FleetConfig config, LineService& service, FleetStore& store, Clock& clock, ServiceLog& log,
              QObject* parent = nullptr);

    // Starts joining the fleet; the connection follows in the background and is retried for as
    // long as the service runs. False with a message when the settings cannot work.
    bool start(QString* error);
    // Tells the fleet the site is going (status "offline") and leaves the broker.
    void stop();

    fleet::MqttClient& client() { return m_client; }

private:
    void joined();
    void messageArrived(const QString& topic, const QByteArray& payload);
    void jobChanged(const JobRecord& job);
    void publishStatus();
    void publishResult(const QString& id, QJsonObject result);
    // A job the site would not take, told on its result topic.
    void refuse(const QString& id, const QString& line, const QString& text);

    FleetConfig m_config;
    Role m_role = Role::Operator;
    LineService& m_service;
    FleetStore& m_store;
    Clock& m_clock;
    ServiceLog& m_log;
    fleet::MqttClient m_client;
    QTimer m_statusSoon;               // several line changes at once make one status
    QHash<qint64, QString> m_fleetIds; // job → fleet id, for the jobs taken since start
};

} // namespace cdesk::service
