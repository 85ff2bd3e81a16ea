// A fleet of 1, 10 and 50 captiond sites on sim: lines behind one mosquitto broker, all on this
// machine and on 127.0.0.1: how long a job published to all takes to reach the last site's line,
// and what the sites cost the broker and this machine.
//
// Per job, measured from the moment before the sender publishes:
//   to_queued       the latest site's `submitted` (the job arrived, its id was taken and it was
//                   queued, each with a synced commit);
//   to_first_frame  the latest site's `started` (its worker takes the job and writes its first
//                   frame at once);
//   to_done         the latest site's `finished` (every frame answered by the device);
//   site_spread     latest minus earliest `started`, the fan-out's own share.
// The manual time of an iteration is to_first_frame.
#include "benchsupport.h"

#include "captiondprocess.h"
#include "fleet/mqttclient.h"
#include "mosquittoprocess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

namespace cdesk::bench {
namespace {

using test::CaptiondProcess;
using test::MosquittoProcess;
using test::waitUntil;

qint64 msOf(const QJsonValue& iso) {
    return QDateTime::fromString(iso.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Fleet {
public:
    explicit Fleet(int sites)
        : m_count(sites) {
        if (!m_broker.start())
            return;
        m_idleBrokerKiB = residentKiB(m_broker.pid());
        for (int i = 0; i < sites; ++i) {
            auto home = std::make_unique<QTemporaryDir>();
            CaptiondProcess::writeConfig(home->path(), QStringLiteral("sim:"));
            QFile ini(QDir(home->path()).filePath(QStringLiteral("captiond.ini")));
            if (!ini.open(QIODevice::Append))
                return;
            ini.write(QStringLiteral("\n[fleet]\nbroker=%1\nsite=site-%2\ngroups=bench\n")
                          .arg(m_broker.url(), QString::number(i))
                          .toUtf8());
            ini.close();
            auto captiond = std::make_unique<CaptiondProcess>(home->path());
            if (!captiond->start())
                return;
            m_homes.push_back(std::move(home));
            m_sites.push_back(std::move(captiond));
        }
        fleet::MqttClient::Settings settings;
        settings.brokerUrl = m_broker.url();
        settings.clientId = QStringLiteral("bench-sender");
        settings.cleanSession = true;
        m_sender.setSettings(settings);
        QObject::connect(
            &m_sender, &fleet::MqttClient::messageReceived,
            [this](const QString& topic, const QByteArray& payload) { arrived(topic, payload); });
        m_sender.subscribe(QStringLiteral("captiondesk/v1/site/+/status"));
        m_sender.subscribe(QStringLiteral("captiondesk/v1/site/+/results/#"));
        m_ready = m_sender.connectToBroker() && waitUntil([this] { return m_sender.isConnected(); }) &&
                  waitUntil([this] { return m_online.size() == m_count; }, 120000);
    }

    bool ready() const { return m_ready; }
    qint64 idleBrokerKiB() const { return m_idleBrokerKiB; }
    qint64 brokerKiB() const { return residentKiB(m_broker.pid()); }
    qint64 siteKiB() const { return m_sites.empty() ? -1 : residentKiB(m_sites.front()->pid()); }

    struct Timing {
        double toQueuedMs = 0;
        double toFirstFrameMs = 0;
        double toDoneMs = 0;
        double spreadMs = 0;
    };
    // Publishes one scroll job to all and waits for every site's `done`.
    std::optional<Timing> sendToAll(const QString& id) {
        m_done.clear();
        const QByteArray job =
            QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("sender"), QStringLiteral("bench")},
                                      {QStringLiteral("command"), QStringLiteral("scroll")},
                                      {QStringLiteral("text"), QStringLiteral("全体注意")}})
                .toJson(QJsonDocument::Compact);
        m_id = id;
        const qint64 published = QDateTime::currentMSecsSinceEpoch();
        if (!m_sender.publish(QStringLiteral("captiondesk/v1/all/jobs"), job))
            return std::nullopt;
        if (!waitUntil([this] { return m_done.size() == m_count; }, 120000))
            return std::nullopt;
        qint64 firstStart = std::numeric_limits<qint64>::max();
        qint64 lastQueued = 0;
        qint64 lastStart = 0;
        qint64 lastDone = 0;
        for (const QJsonObject& result : std::as_const(m_done)) {
            const qint64 started = msOf(result.value(QStringLiteral("started")));
            lastQueued = std::max(lastQueued, msOf(result.value(QStringLiteral("submitted"))));
            firstStart = std::min(firstStart, started);
            lastStart = std::max(lastStart, started);
            lastDone = std::max(lastDone, msOf(result.value(QStringLiteral("finished"))));
        }
        return Timing{double(lastQueued - published), double(lastStart - published),
                      double(lastDone - published), double(lastStart - firstStart)};
    }

private:
    void arrived(const QString& topic, const QByteArray& payload) {
        const QJsonObject object = QJsonDocument::fromJson(payload).object();
        const QString site = object.value(QStringLiteral("site")).toString();
        if (topic.endsWith(QStringLiteral("/status"))) {
            if (object.value(QStringLiteral("state")).toString() == QStringLiteral("online"))
                m_online.insert(site, true);
        } else if (object.value(QStringLiteral("fleet_id")).toString() == m_id &&
                   object.value(QStringLiteral("state")).toString() == QStringLiteral("done")) {
            m_done.insert(site, object);
        }
    }

    int m_count;
    MosquittoProcess m_broker;
    std::vector<std::unique_ptr<QTemporaryDir>> m_homes;
    std::vector<std::unique_ptr<CaptiondProcess>> m_sites;
    fleet::MqttClient m_sender;
    QMap<QString, bool> m_online;
    QMap<QString, QJsonObject> m_done;
    QString m_id;
    qint64 m_idleBrokerKiB = -1;
    bool m_ready = false;
};

void BM_FleetJobToAll(benchmark::State& state) {
    const int sites = static_cast<int>(state.range(0));
    Fleet fleet(sites);
    if (!fleet.ready()) {
        state.SkipWithError("the broker or a site did not start");
        return;
    }
    // One job first, so that every site has opened its line and touched every part of the path.
    if (!fleet.sendToAll(QStringLiteral("warm-%1").arg(sites))) {
        state.SkipWithError("the warm-up job did not finish everywhere");
        return;
    }
    std::vector<double> queued, firstFrame, done, spread;
    int round = 0;
    for (auto _ : state) {
        const auto timing = fleet.sendToAll(QStringLiteral("job-%1-%2").arg(sites).arg(++round));
        if (!timing) {
            state.SkipWithError("a job did not finish on every site");
            return;
        }
        queued.push_back(timing->toQueuedMs);
        firstFrame.push_back(timing->toFirstFrameMs);
        done.push_back(timing->toDoneMs);
        spread.push_back(timing->spreadMs);
        state.SetIterationTime(timing->toFirstFrameMs / 1000.0);
    }
    state.counters["to_queued_median_ms"] = median(queued);
    state.counters["to_first_frame_median_ms"] = median(firstFrame);
    state.counters["to_first_frame_max_ms"] = *std::max_element(firstFrame.begin(), firstFrame.end());
    state.counters["to_done_median_ms"] = median(done);
    state.counters["site_spread_median_ms"] = median(spread);
    state.counters["broker_idle_KiB"] = static_cast<double>(fleet.idleBrokerKiB());
    state.counters["broker_KiB"] = static_cast<double>(fleet.brokerKiB());
    state.counters["one_site_KiB"] = static_cast<double>(fleet.siteKiB());
}
BENCHMARK(BM_FleetJobToAll)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The broker's own share: the same job to plain subscribers in this process, which do nothing
// with it, until the last one has it.
void BM_BrokerFanOut(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    MosquittoProcess broker;
    if (!broker.start()) {
        state.SkipWithError("the broker did not start");
        return;
    }
    const auto settingsFor = [&broker](const QString& id) {
        fleet::MqttClient::Settings settings;
        settings.brokerUrl = broker.url();
        settings.clientId = id;
        return settings;
    };
    std::vector<std::unique_ptr<fleet::MqttClient>> subscribers;
    int received = 0;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<fleet::MqttClient>();
        client->setSettings(settingsFor(QStringLiteral("subscriber-%1").arg(i)));
        client->subscribe(QStringLiteral("captiondesk/v1/all/jobs"));
        QObject::connect(client.get(), &fleet::MqttClient::messageReceived, [&received] { ++received; });
        client->connectToBroker();
        subscribers.push_back(std::move(client));
    }
    fleet::MqttClient sender;
    sender.setSettings(settingsFor(QStringLiteral("bench-sender")));
    sender.connectToBroker();
    const auto allConnected = [&] {
        return sender.isConnected() && std::all_of(subscribers.begin(), subscribers.end(),
                                                   [](const auto& client) { return client->isConnected(); });
    };
    // A connection is up before its subscription is: a first message to all, until every
    // subscriber has one, shows the subscriptions are in place.
    const auto everyoneHears = [&] {
        for (int attempt = 0; attempt < 20; ++attempt) {
            received = 0;
            if (sender.publish(QStringLiteral("captiondesk/v1/all/jobs"), "{}") &&
                waitUntil([&] { return received >= count; }, 1000))
                return true;
        }
        return false;
    };
    if (!waitUntil(allConnected) || !everyoneHears()) {
        state.SkipWithError("the subscribers did not all connect");
        return;
    }
    const QByteArray job = R"({"id":"fan-out","sender":"bench","command":"scroll","text":"全体注意"})";
    for (auto _ : state) {
        received = 0;
        QElapsedTimer timer;
        timer.start();
        if (!sender.publish(QStringLiteral("captiondesk/v1/all/jobs"), job) ||
            !waitUntil([&] { return received == count; })) {
            state.SkipWithError("a subscriber missed the job");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["broker_KiB"] = static_cast<double>(residentKiB(broker.pid()));
}
BENCHMARK(BM_BrokerFanOut)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace cdesk::bench

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
