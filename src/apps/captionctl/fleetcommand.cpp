/*
 * Reaches captiondesk sites through an MQTT broker, under the topic root captiondesk/v1/. "status"
 * connects, collects each site's retained status until they stop arriving, and prints one
 * tab-separated line per site. "send" reads its own target options and builds the job body the way
 * a server job is built. It works out which sites should answer, subscribes to that job's result
 * topic, then publishes the job to the all, site or group topics. It waits until every expected
 * site reports a final state or --wait runs out. FleetConnection, shared by both, turns the
 * client's asynchronous connect into a blocking open.
 */
#include "fleetcommand.h"

#include "commands/commandargs.h"
#include "commands/commandentry.h"
#include "commands/commandtable.h"
#include "serverclient.h"

#include "fleet/mqttclient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

namespace cdesk {

namespace {

// siteOf relies on this root having exactly two segments: the site name is the fourth segment of
// every site topic.
const QString kRoot = QStringLiteral("captiondesk/v1/");
// Retained statuses arrive right after the subscription; this long without one more ends them.
constexpr int kStatusQuietMs = 300;
// Upper bound on reading statuses; twice this is also the connection timeout.
constexpr int kStatusLongestMs = 3000;
constexpr int kDefaultWaitSeconds = 30;

const QString kUsage = QStringLiteral("fleet send (--all | --site S… | --group G…) [--line NAME] [--wait "
                                      "SECONDS] COMMAND [options] [arguments]\n"
                                      "  fleet status\n");

// Every fleet usage error prints the fleet usage after its message and exits with kExitUsage.
int usageError(QTextStream& err, const QString& text) {
    err << text << "\nusage: captionctl --broker URL [--broker-user U] [--to …] " << kUsage << Qt::flush;
    return kExitUsage;
}

// No result yet (empty), "queued" and "running" are still in progress; any other state, "done" or
// otherwise, is final.
bool isFinal(const QString& state) {
    return !state.isEmpty() && state != QStringLiteral("queued") && state != QStringLiteral("running");
}

// The site a topic captiondesk/v1/site/SITE/… names.
QString siteOf(const QString& topic) {
    // For "captiondesk/v1/site/A/results/X", section 3 is "A".
    return topic.section(u'/', 3, 3);
}

// A connected client, or nullopt after telling err why not.
class FleetConnection {
public:
    // Each run connects as a new client, with a random client id and a clean session; the password
    // comes only from CAPTIONDESK_BROKER_PASSWORD. Either a failure or a successful connect ends
    // the wait in open().
    explicit FleetConnection(const BrokerOptions& options) {
        fleet::MqttClient::Settings settings;
        settings.brokerUrl = options.url;
        settings.caFile = options.caFile;
        settings.username = options.user;
        settings.password = qEnvironmentVariable("CAPTIONDESK_BROKER_PASSWORD");
        settings.clientId =
            QStringLiteral("captionctl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.cleanSession = true;
        m_client.setSettings(settings);
        QObject::connect(&m_client, &fleet::MqttClient::failed, [this](const QString& text) {
            m_failure = text;
            m_loop.quit();
        });
        QObject::connect(&m_client, &fleet::MqttClient::connected, &m_loop, &QEventLoop::quit);
    }

    // Waits for the broker at most the given time; false with the reason in failure().
    bool open(int timeoutMs) {
        // When the connect cannot even start, open() returns false without waiting.
        if (!m_client.connectToBroker())
            return false;
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        // The timeout message is used only when the client reported no reason of its own.
        if (!m_client.isConnected() && m_failure.isEmpty())
            m_failure = QStringLiteral("连接 MQTT 服务器超时");
        return m_client.isConnected();
    }
    QString failure() const { return m_failure; }
    fleet::MqttClient& client() { return m_client; }

private:
    fleet::MqttClient m_client;
    QEventLoop m_loop;
    QString m_failure;
};

// Every site's retained status, read until they stop coming.
QMap<QString, QJsonObject> readStatuses(fleet::MqttClient& client) {
    // A QMap, so sites come out sorted by name.
    QMap<QString, QJsonObject> statuses;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = QObject::connect(
        &client, &fleet::MqttClient::messageReceived, [&](const QString& topic, const QByteArray& payload) {
            if (!topic.endsWith(QStringLiteral("/status")))
                return;
            // A later status from the same site replaces the earlier one; a payload that is not a
            // JSON object becomes an empty object.
            statuses.insert(siteOf(topic), QJsonDocument::fromJson(payload).object());
            // Each status restarts the quiet window, so reading ends 300 ms after the last one
            // arrives.
            quiet.start(kStatusQuietMs);
        });
    client.subscribe(kRoot + QStringLiteral("site/+/status"));
    // The first window is three times longer (900 ms) to give the retained messages time to start;
    // the single shot below caps the whole read at 3000 ms.
    quiet.start(kStatusQuietMs * 3);
    QTimer::singleShot(kStatusLongestMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda captures locals of this function, so it is disconnected before they go out of
    // scope; the subscription itself stays.
    QObject::disconnect(connection);
    return statuses;
}

bool isOnline(const QJsonObject& status) {
    return status.value(QStringLiteral("state")).toString() == QStringLiteral("online");
}

int status(const BrokerOptions& options, const QStringList& args, QTextStream& err) {
    if (!args.isEmpty())
        return usageError(err, QStringLiteral("多余的参数：") + args.first());
    FleetConnection connection(options);
    if (!connection.open(kStatusLongestMs * 2)) {
        err << connection.failure() << Qt::endl;
        return kExitRefused;
    }
    QTextStream out(stdout);
    const QMap<QString, QJsonObject> statuses = readStatuses(connection.client());
    for (auto it = statuses.begin(); it != statuses.end(); ++it) {
        QStringList lines;
        for (const QJsonValue& value : it->value(QStringLiteral("lines")).toArray()) {
            const QJsonObject line = value.toObject();
            // Each line reads name:state:queued, for example "line1:idle:2".
            lines.append(QStringLiteral("%1:%2:%3")
                             .arg(line.value(QStringLiteral("name")).toString(),
                                  line.value(QStringLiteral("state")).toString(),
                                  QString::number(line.value(QStringLiteral("queued")).toInt())));
        }
        QStringList groups;
        for (const QJsonValue& group : it->value(QStringLiteral("groups")).toArray())
            groups.append(group.toString());
        // Columns: site, site state, its lines separated by spaces, its groups separated by
        // commas.
        out << it.key() << '\t' << it->value(QStringLiteral("state")).toString() << '\t' << lines.join(u' ')
            << '\t' << groups.join(u',') << '\n';
    }
    out.flush();
    connection.client().disconnectFromBroker();
    return kExitOk;
}

int send(const BrokerOptions& options, QStringList args, const TextSource& input, QTextStream& err) {
    bool all = false;
    QStringList sites;
    QStringList groups;
    QString line;
    int waitSeconds = kDefaultWaitSeconds;
    // Send options stand before the command. --all takes no value; every other option takes the
    // next argument.
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--all")) {
            all = true;
            continue;
        }
        // Unlike the global options, a value that starts with "--" is refused here, so "--site
        // --all" is a usage error.
        if (args.isEmpty() || args.first().startsWith(QStringLiteral("--")))
            return usageError(err, option + QStringLiteral(" 需要一个值"));
        const QString value = args.takeFirst();
        if (option == QStringLiteral("--site")) {
            sites.append(value);
        } else if (option == QStringLiteral("--group")) {
            groups.append(value);
        } else if (option == QStringLiteral("--line")) {
            line = value;
        } else if (option == QStringLiteral("--wait")) {
            bool ok = false;
            waitSeconds = value.toInt(&ok);
            if (!ok || waitSeconds < 1 || waitSeconds > 86400)
                return usageError(err, QStringLiteral("--wait 应为 1..86400 的秒数：") + value);
        } else {
            return usageError(err, QStringLiteral("未知的选项：") + option);
        }
    }
    // Exactly one kind of target. "--site A --site B" passes; "--site A --group G" and no target
    // at all are refused.
    if (int(all) + int(!sites.isEmpty()) + int(!groups.isEmpty()) != 1)
        return usageError(err, QStringLiteral("应给出 --all、--site 或 --group 中的一种"));
    if (args.isEmpty())
        return usageError(err, QStringLiteral("缺少要发送的命令"));
    QJsonObject job;
    // The job body is built as for a server job, with no server, token or line: only the --to
    // target and --yes carry over. A non-empty result is an exit code to return at once.
    const ServerOptions asJob{QString(), QString(), QString(), options.to, options.yes, false};
    if (const auto refused = commandLineJobBody(asJob, args, input, err, job,
                                                [&](const QString& text) { return usageError(err, text); }))
        return *refused;
    // The random id ties the job to its result topic "site/+/results/ID".
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job.insert(QStringLiteral("id"), id);
    // The sender is the broker user, else $USER, else "captionctl".
    job.insert(QStringLiteral("sender"), options.user.isEmpty()
                                             ? qEnvironmentVariable("USER", QStringLiteral("captionctl"))
                                             : options.user);
    if (!line.isEmpty())
        job.insert(QStringLiteral("line"), line);

    FleetConnection connection(options);
    if (!connection.open(kStatusLongestMs * 2)) {
        err << connection.failure() << Qt::endl;
        return kExitRefused;
    }
    fleet::MqttClient& client = connection.client();
    // Sites named with --site are expected whatever their status says.
    QSet<QString> expected(sites.begin(), sites.end());
    // --all and --group expect the sites that say they are online.
    if (sites.isEmpty()) {
        const QMap<QString, QJsonObject> statuses = readStatuses(client);
        for (auto it = statuses.begin(); it != statuses.end(); ++it) {
            const QJsonArray siteGroups = it->value(QStringLiteral("groups")).toArray();
            // A site is in the target when its groups array holds any of the groups given.
            const bool inGroup = std::any_of(groups.begin(), groups.end(), [&](const QString& group) {
                return siteGroups.contains(group);
            });
            // Offline sites are not expected, though any answer they send is still printed.
            if (isOnline(*it) && (all || inGroup))
                expected.insert(it.key());
        }
    }

    QMap<QString, QJsonObject> results;
    QEventLoop loop;
    // True when no site is expected.
    const auto allFinal = [&] {
        for (const QString& site : std::as_const(expected)) {
            if (!isFinal(results.value(site).value(QStringLiteral("state")).toString()))
                return false;
        }
        return true;
    };
    QObject::connect(&client, &fleet::MqttClient::messageReceived,
                     [&](const QString& topic, const QByteArray& payload) {
                         // Only results of this job, by its id, are taken.
                         if (!topic.endsWith(QStringLiteral("/results/") + id))
                             return;
                         const QJsonObject result = QJsonDocument::fromJson(payload).object();
                         const QString site = siteOf(topic);
                         // A state change that arrives late never hides the final one.
                         if (!isFinal(results.value(site).value(QStringLiteral("state")).toString()))
                             results.insert(site, result);
                         if (allFinal())
                             loop.quit();
                     });
    // Subscribed before publishing, so an early result is not missed.
    client.subscribe(kRoot + QStringLiteral("site/+/results/") + id);
    const QByteArray payload = QJsonDocument(job).toJson(QJsonDocument::Compact);
    QStringList topics;
    // --all publishes to one topic; each site or group given adds a topic of its own.
    if (all)
        topics.append(kRoot + QStringLiteral("all/jobs"));
    for (const QString& site : std::as_const(sites))
        topics.append(kRoot + QStringLiteral("site/") + site + QStringLiteral("/jobs"));
    for (const QString& group : std::as_const(groups))
        topics.append(kRoot + QStringLiteral("group/") + group + QStringLiteral("/jobs"));
    for (const QString& topic : std::as_const(topics)) {
        // A failed publish exits 1 at once, even if earlier topics were already published.
        if (!client.publish(topic, payload)) {
            err << QStringLiteral("无法发布到 ") << topic << Qt::endl;
            return kExitRefused;
        }
    }
    // With no site expected, nothing is waited for, and everyDone stays false, so the run exits 1.
    if (expected.isEmpty()) {
        err << QStringLiteral("没有在线的站点收到这个作业") << Qt::endl;
    } else if (!allFinal()) {
        // Waits until every expected site is final (the result handler quits the loop) or --wait
        // seconds have passed.
        QTimer::singleShot(waitSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTextStream out(stdout);
    bool everyDone = !expected.isEmpty();
    // Expected sites and any other site that answered, printed sorted by name.
    QSet<QString> shown = expected;
    for (auto it = results.begin(); it != results.end(); ++it)
        shown.insert(it.key());
    QStringList ordered(shown.begin(), shown.end());
    ordered.sort();
    for (const QString& site : std::as_const(ordered)) {
        const QJsonObject result = results.value(site);
        const QString state = result.value(QStringLiteral("state")).toString();
        const QJsonArray messages = result.value(QStringLiteral("messages")).toArray();
        // The first message's text, or the result's error when it has no messages.
        const QString first = messages.isEmpty()
                                  ? result.value(QStringLiteral("error")).toString()
                                  : messages.first().toObject().value(QStringLiteral("text")).toString();
        out << site << '\t' << result.value(QStringLiteral("line")).toString() << '\t'
            << (state.isEmpty() ? QStringLiteral("no-answer") : state) << '\t' << first << '\n';
        // Only expected sites decide the exit code. An unexpected site that failed is printed but
        // leaves exit 0 possible; an expected site in any state other than "done" makes it 1.
        if (expected.contains(site) && state != QStringLiteral("done"))
            everyDone = false;
    }
    out.flush();
    client.disconnectFromBroker();
    return everyDone ? kExitOk : kExitRefused;
}

} // namespace

QString fleetUsage() {
    return QStringLiteral("  ") + kUsage;
}

// The first argument picks send or status; anything else, or nothing, is a usage error.
int runFleetCommand(const BrokerOptions& options, QStringList args, const TextSource& input,
                    QTextStream& err) {
    if (args.isEmpty())
        return usageError(err, QStringLiteral("缺少参数：send|status"));
    const QString action = args.takeFirst();
    if (action == QStringLiteral("send"))
        return send(options, args, input, err);
    if (action == QStringLiteral("status"))
        return status(options, args, err);
    return usageError(err, QStringLiteral("ACTION 应为 send|status：") + action);
}

} // namespace cdesk
