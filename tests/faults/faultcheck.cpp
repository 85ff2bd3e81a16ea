/*
 * Shared checks for the fault tests, run once a fault ends or once the load has stopped.
 * measureRecovery polls the health endpoint and then submits a probe job until one is accepted,
 * timing both against the caller's timer, and reportRecovery prints those times and records them
 * under the fault name and round. expectEveryJobAccountedFor waits for every job the steady load
 * got a 202 for, then checks its final state and counts its text in the line logs, while jobStates
 * tallies the states for the report. expectSettingsWhole re-reads the settings file, the group
 * book and the address book to show that no write left them half done.
 */
#include "faultcheck.h"

#include "captiondprocess.h"
#include "steadyload.h"

#include "addressbook/groupbook.h"
#include "service/serviceconfig.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace cdesk::test {

namespace {

// Generous: far beyond any recovery, it only tells a hang from a slow machine.
constexpr qint64 kHangMs = 60000;

// Runs a local event loop instead of sleeping, so this thread's queued Qt events and timers are
// still handled during the wait.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString lineFolder(const QString& home) {
    return QDir(home).filePath(QStringLiteral("lines/hall"));
}

} // namespace

// Both times are measured from when the caller's timer started, not from this call, so they
// include any time spent before the call.
Recovery measureRecovery(const CaptiondProcess& captiond, const QElapsedTimer& faultEnded) {
    Recovery recovery;
    // Polls every 5 ms until it gets a 200, and gives up once kHangMs have passed since the fault
    // ended.
    while (faultEnded.elapsed() < kHangMs) {
        const CaptiondProcess::Reply health = captiond.request("GET", QStringLiteral("/healthz"));
        if (health.status == 200) {
            recovery.healthyMs = faultEnded.elapsed();
            break;
        }
        pause(5);
    }
    EXPECT_GE(recovery.healthyMs, 0) << "no healthy answer within " << kHangMs << " ms";
    const QJsonObject probe{{QStringLiteral("command"), QStringLiteral("scroll")},
                            {QStringLiteral("text"), QStringLiteral("又通了")}};
    qint64 id = -1;
    // A refused or failed submit is retried every 20 ms within the same overall limit.
    while (id < 0 && faultEnded.elapsed() < kHangMs) {
        const CaptiondProcess::Reply reply =
            captiond.request("POST", QStringLiteral("/api/v1/lines/hall/jobs"),
                             QJsonDocument(probe).toJson(QJsonDocument::Compact));
        if (reply.status == 202)
            id = reply.object().value(QStringLiteral("id")).toInteger();
        else
            pause(20);
    }
    EXPECT_GE(id, 0) << "no job accepted within " << kHangMs << " ms";
    // With no accepted probe there is nothing to wait for, so the job time is left unset.
    if (id < 0)
        return recovery;
    const QJsonObject job = captiond.waitForFinal(id);
    EXPECT_EQ(job.value(QStringLiteral("state")).toString(), QStringLiteral("done"))
        << QJsonDocument(job).toJson().toStdString();
    // jobDoneMs is set only when the probe ends as done; a failed probe fails the expectation
    // above and leaves it unset.
    if (job.value(QStringLiteral("state")).toString() == QStringLiteral("done"))
        recovery.jobDoneMs = faultEnded.elapsed();
    return recovery;
}

void reportRecovery(const std::string& fault, int round, const Recovery& recovery) {
    std::cout << "[ recovery ] " << fault << " round " << round << ": healthy after " << recovery.healthyMs
              << " ms, first job done after " << recovery.jobDoneMs << " ms" << std::endl;
    // Keys come out as, for example, "disk-full.round2.healthy_ms".
    const std::string key = fault + ".round" + std::to_string(round);
    ::testing::Test::RecordProperty(key + ".healthy_ms", std::to_string(recovery.healthyMs));
    ::testing::Test::RecordProperty(key + ".job_done_ms", std::to_string(recovery.jobDoneMs));
}

namespace {

qint64 jobTimeMs(const QJsonObject& job, const QString& field) {
    return QDateTime::fromString(job.value(field).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// The log tries again a second (in line time) after a failed write; the rest covers the job's
// own frames going out around its start and end stamps.
constexpr qint64 kLogOutageSlackMs = 3000;

// A job counts when its run, widened by the slack on both sides, overlaps an outage. Example: an
// outage from 10 000 to 12 000 ms and a job started at 14 500 gives 14 500 <= 15 000, so it
// counts; a start at 15 500 would not.
bool ranDuring(const QJsonObject& job, const QList<LogOutage>& outages) {
    const qint64 started = jobTimeMs(job, QStringLiteral("started"));
    const qint64 finished = jobTimeMs(job, QStringLiteral("finished"));
    return std::any_of(outages.begin(), outages.end(), [&](const LogOutage& outage) {
        return started <= outage.toMs + kLogOutageSlackMs && finished >= outage.fromMs - kLogOutageSlackMs;
    });
}

} // namespace

void expectEveryJobAccountedFor(const CaptiondProcess& captiond, const SteadyLoad& load, const QString& home,
                                int maxInterrupted, const QList<LogOutage>& logOutages) {
    QMap<qint64, QJsonObject> jobs;
    // Waits for every job to end before reading the logs, so the counts below see everything the
    // jobs sent.
    for (auto it = load.accepted().begin(); it != load.accepted().end(); ++it)
        jobs.insert(it.key(), captiond.waitForFinal(it.key()));
    // Read once every job has ended, so that the logs hold all they sent.
    const QString logs = CaptiondProcess::lineLogs(home);
    int interrupted = 0;
    for (auto it = load.accepted().begin(); it != load.accepted().end(); ++it) {
        const QJsonObject& job = jobs[it.key()];
        const QString state = job.value(QStringLiteral("state")).toString();
        ASSERT_FALSE(state.isEmpty()) << "job " << it.key() << " answered 202 never ended (or is gone)";
        // The comparison adds 1 for each interrupted job and 0 otherwise.
        interrupted += state == QStringLiteral("interrupted");
        EXPECT_TRUE(state == QStringLiteral("done") || state == QStringLiteral("failed") ||
                    state == QStringLiteral("interrupted"))
            << "job " << it.key() << ": " << state.toStdString();
        // Counts the job's shown text in the logs: more than one hit means it went out twice, and
        // zero is allowed for a done job only under the outage rule below.
        const qsizetype sent = logs.count(SteadyLoad::shownText(it.value()));
        EXPECT_LE(sent, 1) << "job " << it.key() << " ran twice";
        // Jobs that are not done, and done jobs found exactly once, need no further check.
        if (state != QStringLiteral("done") || sent == 1)
            continue;
        // Only a job that ran while the log could not write may be missing from it, and the log
        // then says that it missed records.
        EXPECT_TRUE(ranDuring(job, logOutages)) << "job " << it.key() << " is done but never went out";
        EXPECT_TRUE(logs.contains(QStringLiteral("线路日志漏记了")))
            << "job " << it.key() << " is missing from the log, and the log shows no gap";
    }
    EXPECT_LE(interrupted, maxInterrupted);
}

QMap<QString, int> jobStates(const CaptiondProcess& captiond, const SteadyLoad& load,
                             const std::string& fault) {
    QMap<QString, int> counts;
    // Each state is read once here; a job the service no longer knows is tallied under an empty
    // state name.
    for (auto it = load.accepted().begin(); it != load.accepted().end(); ++it)
        ++counts[captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(it.key()))
                     .object()
                     .value(QStringLiteral("state"))
                     .toString()];
    std::cout << "[ jobs     ] " << fault << ":";
    for (auto it = counts.begin(); it != counts.end(); ++it)
        std::cout << ' ' << it.key().toStdString() << ' ' << it.value();
    std::cout << " (refused " << load.refusedCount() << ", unreachable " << load.unreachableCount() << ")"
              << std::endl;
    return counts;
}

void expectSettingsWhole(const QString& home) {
    QFile ini(QDir(home).filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const service::LoadedConfig config = service::ServiceConfig::parse(ini.readAll(), ini.fileName());
    EXPECT_TRUE(config.config.has_value()) << config.error.toStdString();

    GroupBook groups(lineFolder(home));
    QString error;
    EXPECT_TRUE(groups.load(&error)) << error.toStdString();

    // The address book: address and description lines in pairs, each ended, every address a
    // number; its ticks one digit a row.
    const QString book = QDir(lineFolder(home)).filePath(QStringLiteral("data.txt"));
    if (QFile::exists(book)) {
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each line ends in CRLF, so a file that does not end in "\r\n" was cut in the middle of a
        // line.
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n")) << "data.txt cut short";
        QList<QByteArray> lines = bytes.split('\n');
        // Splitting leaves one empty element after the final '\n', and an empty file splits into a
        // single empty element; dropping it leaves only whole lines.
        lines.removeLast();
        // Lines come in address and description pairs, so an odd count means a record was only
        // half written.
        EXPECT_EQ(lines.size() % 2, 0) << "data.txt cut short";
        for (qsizetype i = 0; i < lines.size(); i += 2) {
            bool number = false;
            // trimmed() drops the trailing '\r' before the address is parsed as a number.
            lines.at(i).trimmed().toInt(&number);
            EXPECT_TRUE(number) << "data.txt row " << i / 2 + 1 << ": " << lines.at(i).toStdString();
        }
    }
}

} // namespace cdesk::test
