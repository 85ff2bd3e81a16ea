// Three captiond sites on sim: lines behind a mosquitto broker of the test's own, all on 127.0.0.1:
// a job to all and to a group through captionctl, the same id twice, a site's will when it is
// killed, and a broker restart under the sites.
#include "captiondprocess.h"
#include "fleet/mqttclient.h"
#include "mosquittoprocess.h"
#include "support/programs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace cdesk::test {
namespace {

struct Site {
    QString name;
    QString groups;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    std::unique_ptr<CaptiondProcess> captiond;

    // The jobs the fleet gave this site's line, newest first.
    QJsonArray fleetJobs() const {
        QJsonArray found;
        for (const QJsonValue& job :
             captiond->request("GET", QStringLiteral("/api/v1/lines/hall/jobs")).array()) {
            if (job.toObject().value(QStringLiteral("by")).toString().startsWith(QStringLiteral("fleet:")))
                found.append(job);
        }
        return found;
    }
};

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        for (auto [name, groups] :
             {std::pair{"site-a", "north"}, {"site-b", "north,hotels"}, {"site-c", "south"}}) {
            Site site;
            site.name = QString::fromLatin1(name);
            site.groups = QString::fromLatin1(groups);
            CaptiondProcess::writeConfig(site.home->path(), QStringLiteral("sim:"));
            QFile ini(QDir(site.home->path()).filePath(QStringLiteral("captiond.ini")));
            ASSERT_TRUE(ini.open(QIODevice::Append));
            ini.write(QStringLiteral("\n[fleet]\nbroker=%1\nsite=%2\ngroups=%3\n")
                          .arg(broker.url(), site.name, site.groups)
                          .toUtf8());
            ini.close();
            sites.push_back(std::move(site));
        }
        for (Site& site : sites) {
            site.captiond = std::make_unique<CaptiondProcess>(site.home->path());
            ASSERT_TRUE(site.captiond->start()) << site.captiond->log().toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return onlineSites().size() == 3; })) << statusText().toStdString();
    }

    // The sites whose retained status says online, as a fresh client of the broker reads them.
    QStringList onlineSites() {
        ProgramRun run = fleet({QStringLiteral("status")});
        QStringList online;
        for (const QString& row : QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts)) {
            if (row.section(u'\t', 1, 1) == QStringLiteral("online"))
                online.append(row.section(u'\t', 0, 0));
        }
        return online;
    }
    QString statusText() { return QString::fromUtf8(fleet({QStringLiteral("status")}).out); }

    // captionctl --broker URL [globals] fleet arguments…
    ProgramRun fleet(const QStringList& arguments, const QStringList& globals = {}) {
        return runProgram(QStringLiteral("captionctl"),
                          QStringList{QStringLiteral("--broker"), broker.url()} + globals +
                              QStringList{QStringLiteral("fleet")} + arguments,
                          {}, {QStringLiteral("CAPTIONDESK_COM1=sim:")});
    }

    // A client of the broker that publishes jobs as a sender would.
    bool connectSender(fleet::MqttClient& sender) {
        fleet::MqttClient::Settings settings;
        settings.brokerUrl = broker.url();
        settings.clientId = QStringLiteral("test-sender");
        settings.cleanSession = true;
        sender.setSettings(settings);
        return sender.connectToBroker() && waitUntil([&] { return sender.isConnected(); });
    }

    Site& site(const QString& name) {
        for (Site& site : sites) {
            if (site.name == name)
                return site;
        }
        throw std::runtime_error("no such site");
    }

    MosquittoProcess broker;
    std::vector<Site> sites;
};

TEST_F(Fleet, AnAlertToAllReachesEverySite) {
    const ProgramRun run =
        fleet({QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--wait"),
               QStringLiteral("30"), QStringLiteral("scroll"), QStringLiteral("全体注意")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList rows = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << run.out.toStdString();
    for (const QString& row : rows)
        EXPECT_EQ(row.section(u'\t', 2, 2), QStringLiteral("done")) << row.toStdString();
    for (const Site& site : sites) {
        const QJsonArray jobs = site.fleetJobs();
        ASSERT_EQ(jobs.size(), 1) << site.name.toStdString();
        const QJsonObject job = jobs.at(0).toObject();
        EXPECT_EQ(job.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        EXPECT_EQ(job.value(QStringLiteral("request")).toObject().value(QStringLiteral("text")).toString(),
                  QStringLiteral("全体注意"));
        // Sent without not_after, a fleet job lives a day from its arrival.
        const qint64 life =
            QDateTime::fromString(job.value(QStringLiteral("submitted")).toString(), Qt::ISODateWithMs)
                .msecsTo(QDateTime::fromString(job.value(QStringLiteral("not_after")).toString(),
                                               Qt::ISODateWithMs));
        EXPECT_NEAR(life, 24LL * 3600 * 1000, 60 * 1000) << site.name.toStdString();
    }
}

TEST_F(Fleet, AGroupJobReachesOnlyItsGroup) {
    const ProgramRun run = fleet({QStringLiteral("send"), QStringLiteral("--group"), QStringLiteral("north"),
                                  QStringLiteral("scroll"), QStringLiteral("北区通知")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(site(QStringLiteral("site-a")).fleetJobs().size(), 1);
    EXPECT_EQ(site(QStringLiteral("site-b")).fleetJobs().size(), 1);
    EXPECT_EQ(site(QStringLiteral("site-c")).fleetJobs().size(), 0);
}

TEST_F(Fleet, ACommandAboveTheFleetsRoleIsRefusedAndNeverQueued) {
    // The sites run fleet jobs as operator: a factory reset is an engineer's.
    const ProgramRun run = fleet({QStringLiteral("send"), QStringLiteral("--site"), QStringLiteral("site-a"),
                                  QStringLiteral("factory-reset"), QStringLiteral("--delete-boot")},
                                 {QStringLiteral("--yes")});
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QStringList row = QString::fromUtf8(run.out).trimmed().split(u'\t');
    ASSERT_EQ(row.size(), 4) << run.out.toStdString();
    EXPECT_EQ(row.at(0), QStringLiteral("site-a"));
    EXPECT_EQ(row.at(2), QStringLiteral("refused"));
    EXPECT_TRUE(row.at(3).contains(QStringLiteral("engineer"))) << row.at(3).toStdString();
    EXPECT_EQ(site(QStringLiteral("site-a")).fleetJobs().size(), 0);
}

TEST_F(Fleet, TheSameIdRunsOnceAlsoAcrossARestart) {
    fleet::MqttClient sender;
    ASSERT_TRUE(connectSender(sender));
    const QByteArray job = R"({"id":"once-1","sender":"hq","command":"scroll","text":"只一次"})";
    const QString topic = QStringLiteral("captiondesk/v1/site/site-a/jobs");
    ASSERT_TRUE(sender.publish(topic, job));
    ASSERT_TRUE(sender.publish(topic, job));
    Site& a = site(QStringLiteral("site-a"));
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray jobs = a.fleetJobs();
        return !jobs.isEmpty() &&
               jobs.at(0).toObject().value(QStringLiteral("state")).toString() == QStringLiteral("done");
    }));
    a.captiond->terminate();
    ASSERT_TRUE(a.captiond->start()) << a.captiond->log().toStdString();
    ASSERT_TRUE(sender.publish(topic, job));
    // A job with a new id after the repeated one shows the site has read past it.
    ASSERT_TRUE(sender.publish(topic, R"({"id":"once-2","sender":"hq","command":"scroll","text":"第二条"})"));
    ASSERT_TRUE(waitUntil([&] { return a.fleetJobs().size() >= 2; }));
    const QJsonArray jobs = a.fleetJobs();
    EXPECT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs.at(0).toObject().value(QStringLiteral("by")).toString(), QStringLiteral("fleet:hq"));
}

TEST_F(Fleet, ASiteThatWasAwayRunsWhatIsStillDueAndExpiresWhatIsNot) {
    Site& c = site(QStringLiteral("site-c"));
    ASSERT_EQ(c.captiond->terminate(), 0);
    fleet::MqttClient sender;
    ASSERT_TRUE(connectSender(sender));
    const QString topic = QStringLiteral("captiondesk/v1/site/site-c/jobs");
    const auto at = [](qint64 fromNowMs) {
        return QDateTime::currentDateTimeUtc().addMSecs(fromNowMs).toString(Qt::ISODateWithMs);
    };
    // One notice outlives the site's absence, one ends while it is away.
    ASSERT_TRUE(
        sender.publish(topic, QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("later")},
                                                        {QStringLiteral("command"), QStringLiteral("scroll")},
                                                        {QStringLiteral("text"), QStringLiteral("仍有效")},
                                                        {QStringLiteral("not_after"), at(3600 * 1000)}})
                                  .toJson()));
    ASSERT_TRUE(
        sender.publish(topic, QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("gone")},
                                                        {QStringLiteral("command"), QStringLiteral("scroll")},
                                                        {QStringLiteral("text"), QStringLiteral("已过期")},
                                                        {QStringLiteral("not_after"), at(1)}})
                                  .toJson()));
    // The site's own start takes longer than the millisecond the second notice had.
    ASSERT_TRUE(c.captiond->start()) << c.captiond->log().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        int final = 0;
        for (const QJsonValue& job : c.fleetJobs()) {
            const QString state = job.toObject().value(QStringLiteral("state")).toString();
            final += state == QStringLiteral("done") || state == QStringLiteral("expired");
        }
        return final == 2;
    })) << c.captiond->log().toStdString();
    QMap<QString, QString> states;
    for (const QJsonValue& job : c.fleetJobs()) {
        const QJsonObject object = job.toObject();
        states.insert(
            object.value(QStringLiteral("request")).toObject().value(QStringLiteral("text")).toString(),
            object.value(QStringLiteral("state")).toString());
    }
    EXPECT_EQ(states.value(QStringLiteral("仍有效")), QStringLiteral("done"));
    EXPECT_EQ(states.value(QStringLiteral("已过期")), QStringLiteral("expired"));
}

TEST_F(Fleet, AKilledSiteGoesOfflineByItsWillAndABrokerRestartIsSurvived) {
    site(QStringLiteral("site-c")).captiond->kill();
    ASSERT_TRUE(waitUntil([&] { return !onlineSites().contains(QStringLiteral("site-c")); }, 60000))
        << statusText().toStdString();

    ASSERT_TRUE(broker.stop());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return onlineSites().size() == 2; }, 60000)) << statusText().toStdString();
    const ProgramRun run = fleet({QStringLiteral("send"), QStringLiteral("--site"), QStringLiteral("site-a"),
                                  QStringLiteral("scroll"), QStringLiteral("又通了")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
}

} // namespace
} // namespace cdesk::test

namespace cdesk::test {
namespace {

TEST(FleetLogin, AWrongPasswordIsToldAndRetriedWhileTheLineServesLocalJobs) {
    ensureCoreApplication();
    MosquittoProcess broker;
    ASSERT_TRUE(broker.addUser(QStringLiteral("hall-1"), QStringLiteral("right")));
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    QFile ini(QDir(home.path()).filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(
        QStringLiteral("\n[fleet]\nbroker=%1\nsite=hall-1\nusername=hall-1\npassword_env=HALL_PASSWORD\n")
            .arg(broker.url())
            .toUtf8());
    ini.close();
    CaptiondProcess captiond(home.path(), {QStringLiteral("HALL_PASSWORD=wrong-one")});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();

    const QString refused = QStringLiteral("拒绝登录");
    ASSERT_TRUE(waitUntil([&] { return captiond.log().count(refused) >= 2; }, 30000))
        << captiond.log().toStdString();
    EXPECT_FALSE(captiond.log().contains(QStringLiteral("wrong-one")));
    const qint64 id = captiond.submit({{QStringLiteral("command"), QStringLiteral("scroll")},
                                       {QStringLiteral("text"), QStringLiteral("本地照常")}});
    EXPECT_EQ(captiond.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
}

} // namespace
} // namespace cdesk::test
