// captiond killed with SIGKILL and started again on the same folder: every job answered 202 is
// still there, none runs twice, and a job that was running comes back interrupted. SIGTERM lets
// the running job finish, keeps the queued ones and exits 0.
#include "captiondprocess.h"

#include "support/programs.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// A scroll job body with only the command and its text.
QJsonObject scrollJob(const QString& text) {
    return {{QStringLiteral("command"), QStringLiteral("scroll")}, {QStringLiteral("text"), text}};
}

// A job's text as the traffic log explains the frame (up to four characters whole): the devices
// show digits full width.
QString shownText(int n) {
    // With n = 12 this gives 第, the two full-width digits U+FF11 and U+FF12, then 条, which is how
    // the log shows the submitted text 第12条.
    QString text = QStringLiteral("第");
    for (QChar digit : QString::number(n))
        text += QChar(0xFF10 + digit.digitValue());
    return text + u'条';
}

TEST(CaptiondCrash, EveryAcceptedJobSurvivesAKillAndNoneRunsTwice) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    // The line runs in virtual time: the kill falls among the submissions, not the sends.
    CaptiondProcess captiond(home.path(), {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();

    // The kill comes once 13 jobs are accepted (40 / 3 in integer division).
    constexpr int kJobs = 40;
    QNetworkAccessManager network;
    // Maps each pending reply to its job number, because replies finish in any order.
    QMap<QNetworkReply*, int> numbers;
    QMap<qint64, int> accepted; // id → the job's number
    QEventLoop burst;
    for (int n = 0; n < kJobs; ++n) {
        QNetworkRequest request(QUrl(captiond.url() + QStringLiteral("/api/v1/lines/hall/jobs")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply =
            network.post(request, QJsonDocument(scrollJob(QStringLiteral("第%1条").arg(n))).toJson());
        numbers.insert(reply, n);
        // Runs whenever an event loop handles the reply, not only inside burst, so replies that
        // finish after the kill still reach this code.
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 202)
                accepted.insert(QJsonDocument::fromJson(reply->readAll())
                                    .object()
                                    .value(QStringLiteral("id"))
                                    .toInteger(),
                                numbers.value(reply));
            // The kill comes in the middle of the burst.
            if (accepted.size() == kJobs / 3)
                burst.quit();
        });
    }
    // Ends the burst after 60 s if too few jobs were accepted; the assertion below then fails.
    QTimer::singleShot(60000, &burst, &QEventLoop::quit);
    burst.exec();
    ASSERT_GE(accepted.size(), kJobs / 3);
    captiond.kill();
    // Copied right after the kill, so replies that fail later, while the polls below run their
    // loops, cannot change the set being checked.
    const QMap<qint64, int> answered = accepted;

    // Started again on the same folder, so the jobs can only come back from what the first run
    // stored there.
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    int interrupted = 0;
    for (auto it = answered.begin(); it != answered.end(); ++it) {
        // Waits for each accepted job to settle; an empty state means the restarted service does
        // not know the id.
        const QJsonObject job = captiond.waitForFinal(it.key());
        const QString state = job.value(QStringLiteral("state")).toString();
        ASSERT_FALSE(state.isEmpty()) << "job " << it.key() << " answered 202 is gone";
        interrupted += state == QStringLiteral("interrupted");
        EXPECT_TRUE(state == QStringLiteral("done") || state == QStringLiteral("interrupted"))
            << state.toStdString();
    }
    // At most one job can have been running on the single line when the kill came.
    EXPECT_LE(interrupted, 1);
    const QString logs = CaptiondProcess::lineLogs(home.path());
    for (int n = 0; n < kJobs; ++n)
        EXPECT_LE(logs.count(shownText(n)), 1) << "job " << n << " ran twice";
    // A second pass, once all jobs are final: each done job must have sent its own text exactly
    // once, looked up by the number kept in answered.
    for (auto it = answered.begin(); it != answered.end(); ++it) {
        const QString state = captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(it.key()))
                                  .object()
                                  .value(QStringLiteral("state"))
                                  .toString();
        if (state == QStringLiteral("done")) {
            EXPECT_EQ(logs.count(shownText(it.value())), 1) << "job " << it.value();
        }
    }
}

TEST(CaptiondCrash, AJobRunningAtTheKillComesBackInterruptedAndIsNotRunAgain) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    // Twelve rows keep the scan busy long enough to be seen running in real time; this process has
    // no virtual clock.
    const qint64 scan = captiond.startLongScan(12);
    ASSERT_TRUE(captiond.waitForState(scan, QStringLiteral("running")));
    // Killed mid-scan, so what is stored still has the job running.
    captiond.kill();

    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    // Read once, without waiting: the restart itself must already have marked the job interrupted
    // and given it a finish time.
    const QJsonObject job = captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(scan)).object();
    EXPECT_EQ(job.value(QStringLiteral("state")).toString(), QStringLiteral("interrupted"));
    EXPECT_FALSE(job.value(QStringLiteral("finished")).isNull());
    const QJsonArray lines = captiond.request("GET", QStringLiteral("/api/v1/lines")).array();
    // Nothing is left queued and the line is not busy, so the interrupted scan is not taken up
    // again.
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("queued")).toInt(), 0);
    EXPECT_NE(lines.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("busy"));
}

TEST(CaptiondCrash, SigtermFinishesTheRunningJobAndKeepsTheQueue) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const qint64 scan = captiond.startLongScan(12);
    // Sent after the scan, so it is still queued when SIGTERM arrives.
    const qint64 queued = captiond.submit(scrollJob(QStringLiteral("下一条")));
    ASSERT_TRUE(captiond.waitForState(scan, QStringLiteral("running")));
    // Exit 0 only after a normal exit; the gathered stderr is printed if it is anything else.
    EXPECT_EQ(captiond.terminate(), 0) << captiond.log().toStdString();

    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const QJsonObject finished =
        captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(scan)).object();
    // The scan finished before the exit, so it has an exit value and is not interrupted.
    EXPECT_NE(finished.value(QStringLiteral("state")).toString(), QStringLiteral("interrupted"));
    EXPECT_FALSE(finished.value(QStringLiteral("exit")).isNull());
    // The queued job outlived the shutdown and runs to done after the restart.
    EXPECT_EQ(captiond.waitForFinal(queued).value(QStringLiteral("state")).toString(),
              QStringLiteral("done"));
}

} // namespace
} // namespace cdesk::test
