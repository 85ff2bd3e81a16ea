// The fleet's broker stopped and started again under a steady load, three times: the API goes on
// serving while the broker is away, and fleet jobs flow again once it is back, each run once.
#include "captiondprocess.h"
#include "faultcheck.h"
#include "fleet/mqttclient.h"
#include "mosquittoprocess.h"
#include "steadyload.h"

#include "support/programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace cdesk::test {
namespace {

// Each round restarts the broker once and publishes one fleet job, so the final check expects
// exactly this many fleet jobs.
constexpr int kRounds = 3;

// The fleet jobs of the line "hall" by their fleet id (the text they carry), with their states.
QMap<QString, QStringList> fleetJobStates(const CaptiondProcess& captiond) {
    // The map is keyed by the job's text, so a fleet message run twice shows as two states under
    // one key, e.g. "车队1" mapping to done and done, which the checks reject.
    QMap<QString, QStringList> states;
    for (const QJsonValue& value :
         captiond.request("GET", QStringLiteral("/api/v1/lines/hall/jobs?limit=1000")).array()) {
        const QJsonObject job = value.toObject();
        // Only jobs whose "by" field starts with "fleet:" are gathered; every other job is
        // skipped.
        if (job.value(QStringLiteral("by")).toString().startsWith(QStringLiteral("fleet:")))
            states[job.value(QStringLiteral("request")).toObject().value(QStringLiteral("text")).toString()]
                .append(job.value(QStringLiteral("state")).toString());
    }
    return states;
}

TEST(FaultBroker, TheApiServesWhileTheBrokerIsAwayAndFleetJobsFlowAgainAfterItsRestart) {
    MosquittoProcess broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    {
        // The [fleet] section is appended after writeConfig and before the service starts, so the
        // service reads the broker address and site on start-up; the site must match the "site-a"
        // in the topic below.
        QFile ini(QDir(home.path()).filePath(QStringLiteral("captiond.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("\n[fleet]\nbroker=%1\nsite=site-a\n").arg(broker.url()).toUtf8());
    }
    CaptiondProcess captiond(home.path(), {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    const QString topic = QStringLiteral("captiondesk/v1/site/site-a/jobs");
    for (int round = 1; round <= kRounds; ++round) {
        // Ten fresh accepts before the stop show that the load is flowing in this round before the
        // fault begins.
        const qsizetype before = load.accepted().size();
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 10; }, 60000));
        ASSERT_TRUE(broker.stop());
        // Away: the API still takes and runs jobs.
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 20; }, 60000));
        EXPECT_EQ(captiond.request("GET", QStringLiteral("/healthz")).status, 200);

        // The timer starts before the broker does, so the recovery times and fleetMs include the
        // broker's own start-up.
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        reportRecovery("broker", round, measureRecovery(captiond, sinceRestart));

        // A sender of its own, as a head office would publish after the broker came back.
        fleet::MqttClient sender;
        fleet::MqttClient::Settings settings;
        settings.brokerUrl = broker.url();
        // A fresh client id each round, with a clean session, so no session state from an earlier
        // round's sender is reused on the broker.
        settings.clientId = QStringLiteral("faults-sender-%1").arg(round);
        settings.cleanSession = true;
        sender.setSettings(settings);
        ASSERT_TRUE(sender.connectToBroker() && waitUntil([&] { return sender.isConnected(); }));
        // The message id and the text are the same string, e.g. "车队2" in round 2, and
        // fleetJobStates keys on the text.
        const QString text = QStringLiteral("车队%1").arg(round);
        ASSERT_TRUE(sender.publish(
            topic, QJsonDocument(QJsonObject{{QStringLiteral("id"), text},
                                             {QStringLiteral("sender"), QStringLiteral("hq")},
                                             {QStringLiteral("command"), QStringLiteral("scroll")},
                                             {QStringLiteral("text"), text}})
                       .toJson(QJsonDocument::Compact)));
        // Only a single "done" state matches, so a second run of the same message would keep this
        // wait from ever being met.
        ASSERT_TRUE(waitUntil(
            [&] { return fleetJobStates(captiond).value(text) == QStringList{QStringLiteral("done")}; },
            60000))
            << captiond.log().toStdString();
        // Measured from just before the broker restart to the fleet job being done.
        const qint64 fleetMs = sinceRestart.elapsed();
        std::cout << "[ recovery ] broker round " << round << ": first fleet job done after " << fleetMs
                  << " ms" << std::endl;
        RecordProperty("broker.round" + std::to_string(round) + ".fleet_job_done_ms",
                       std::to_string(fleetMs));
    }
    // The load stops first, so the set of accepted jobs is fixed for the checks that follow.
    load.stop();
    expectEveryJobAccountedFor(captiond, load, home.path());
    jobStates(captiond, load, "broker");
    const QMap<QString, QStringList> fleetJobs = fleetJobStates(captiond);
    // One entry per round; a lost fleet message lowers the count, and a stray extra fleet job
    // raises it.
    EXPECT_EQ(fleetJobs.size(), kRounds);
    for (auto it = fleetJobs.begin(); it != fleetJobs.end(); ++it)
        EXPECT_EQ(it.value(), QStringList{QStringLiteral("done")}) << it.key().toStdString();
    expectSettingsWhole(home.path());
}

} // namespace
} // namespace cdesk::test
