// Schedules run by the service on its virtual clock: weeks of daily, weekday and every-N runs
// counted exactly (daylight saving weeks included), restarts inside and past the grace time, and
// no run sent twice, whether checked twice or restarted at the same instant.
#include "servicefixture.h"

#include "service/schedulestore.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// Parses an ISO time with an explicit offset into milliseconds since the epoch. A malformed
// literal fails the test at the call site.
qint64 instant(const QString& iso) {
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << iso.toStdString();
    return time.toMSecsSinceEpoch();
}

// Builds a schedule on line "hall" whose job scrolls the schedule's own name. Keys in extra are
// inserted last, so they add fields such as "until" or replace the defaults.
QJsonObject scheduleBody(const QString& name, const QString& when, const QJsonObject& extra = {}) {
    QJsonObject body{
        {QStringLiteral("name"), name},
        {QStringLiteral("line"), QStringLiteral("hall")},
        {QStringLiteral("when"), when},
        {QStringLiteral("job"),
         QJsonObject{{QStringLiteral("command"), QStringLiteral("scroll")}, {QStringLiteral("text"), name}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

qint64 createSchedule(ServiceFixture& service, const QJsonObject& body) {
    const HttpReply reply = service.post(QStringLiteral("/api/v1/schedules"), body);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    // If creation fails, the expectation above reports it and the missing "id" reads as 0.
    return reply.object().value(QStringLiteral("id")).toInteger();
}

QJsonArray runsOf(ServiceFixture& service, qint64 id) {
    // limit=1000 is above the largest count read in these tests, for example the 287 runs of a
    // week every 15 minutes, so every run comes back.
    const HttpReply reply = service.get(QStringLiteral("/api/v1/schedules/%1/runs?limit=1000").arg(id));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.array();
}

// Numbers such as job ids become decimal strings and everything else goes through toString(). A
// null job on a missed or refused run becomes an empty string.
QStringList field(const QJsonArray& runs, const QString& name) {
    QStringList values;
    for (const QJsonValue& run : runs) {
        const QJsonValue value = run.toObject().value(name);
        values.append(value.isDouble() ? QString::number(value.toInteger()) : value.toString());
    }
    return values;
}

// The jobs the service holds that a schedule of that name submitted.
int jobsBy(ServiceFixture& service, const QString& name) {
    // Counting the jobs whose "by" is the schedule's name, and comparing that with the run count,
    // shows that each submitted run made exactly one job.
    const auto jobs = service.service().store().list(QStringLiteral("hall"), std::nullopt, 0);
    EXPECT_TRUE(jobs);
    return static_cast<int>(std::count_if(jobs->begin(), jobs->end(),
                                          [&](const service::JobRecord& job) { return job.by == name; }));
}

// Moves the service's clock a minute at a time to the end, checking the schedules at each step,
// as the service's timer does every second.
void runUntil(ServiceFixture& service, qint64 endMs) {
    // Steps are at most a minute and the last one is cut to land exactly on endMs. A week from
    // Monday 00:00 takes 7·24·60 = 10080 steps, and every minute-aligned due time is reached
    // exactly.
    while (service.clock().wallMs() < endMs) {
        service.clock().advance(std::min<qint64>(60 * 1000, endMs - service.clock().wallMs()));
        service.scheduler().check();
    }
}

// One schedule's "when" with the runs expected in the week, checked by count and by the Sunday due
// times.
struct WeekCase {
    QString when;
    int runs;
    QStringList dueOnSunday; // the runs due on the week's Sunday, in order
};

// Sets the clock to Monday 00:00 in the fixture's zone and creates one schedule per case, named by
// its index. It then runs to the next Monday 00:00 and checks each schedule's runs, jobs and
// Sunday due times.
void runWeek(const QString& monday, const QString& sunday, const QList<WeekCase>& cases) {
    ServiceFixture service;
    const QTimeZone zone = ServiceFixture::timeZone();
    const QDate start = QDate::fromString(monday, Qt::ISODate);
    service.clock().setWallMs(QDateTime(start, QTime(0, 0), zone).toMSecsSinceEpoch());
    QList<qint64> ids;
    for (int i = 0; i < cases.size(); ++i)
        ids.append(createSchedule(service, scheduleBody(QStringLiteral("第%1个").arg(i), cases.at(i).when)));
    runUntil(service, QDateTime(start.addDays(7), QTime(0, 0), zone).toMSecsSinceEpoch());

    for (int i = 0; i < cases.size(); ++i) {
        const WeekCase& c = cases.at(i);
        const QJsonArray runs = runsOf(service, ids.at(i));
        EXPECT_EQ(runs.size(), c.runs) << c.when.toStdString() << " in the week of " << monday.toStdString();
        const QStringList states = field(runs, QStringLiteral("state"));
        // Every run in a plain week must be submitted; a missed or refused run would lower this
        // count.
        EXPECT_EQ(states.count(QStringLiteral("submitted")), c.runs);
        const QStringList jobs = field(runs, QStringLiteral("job"));
        // The distinct job ids must match the run count, so no two runs share a job.
        EXPECT_EQ(QSet<QString>(jobs.begin(), jobs.end()).size(), c.runs) << "a job submitted twice";
        EXPECT_EQ(jobsBy(service, QStringLiteral("第%1个").arg(i)), c.runs);
        QStringList onSunday;
        // Runs come newest first, so prepending the Sunday matches puts them in time order. The
        // date prefix of the due string selects Sunday in local time.
        for (const QString& due : field(runs, QStringLiteral("due"))) {
            if (due.startsWith(sunday))
                onSunday.prepend(due);
        }
        EXPECT_EQ(onSunday, c.dueOnSunday) << c.when.toStdString();
    }
}

// Daily gives 7 runs and weekdays give 5. From 08:00 to 18:00 every 15 minutes, both ends
// included, is 600/15 + 1 = 41 runs a day, every day of the week.
TEST(Scheduler, AWeekOfDailyWeekdayWeeklyAndEveryNRuns) {
    runWeek(QStringLiteral("2026-12-14"), QStringLiteral("2026-12-20"),
            {{QStringLiteral("daily 08:00"), 7, {QStringLiteral("2026-12-20T08:00:00+01:00")}},
             {QStringLiteral("weekdays 08:00"), 5, {}},
             {QStringLiteral("weekly wed 12:00"), 1, {}},
             {QStringLiteral("every 15 minutes 08:00-18:00"), 41 * 7, [] {
                  QStringList dues;
                  // Builds Sunday's 41 expected due times, from 08:00 to 18:00 inclusive, all at
                  // +01:00 in December.
                  for (int minute = 8 * 60; minute <= 18 * 60; minute += 15)
                      dues.append(QStringLiteral("2026-12-20T%1:%2:00+01:00")
                                      .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                      .arg(minute % 60, 2, 10, QLatin1Char('0')));
                  return dues;
              }()}});
}

// The offset changes from +01:00 to +02:00 on the Sunday. Daily 02:30 falls in the skipped hour
// and runs once at 03:00+02:00. Every 30 minutes from 01:00 to 04:00 is 7 runs a day, but on
// Sunday 02:00, 02:30 and 03:00 give one instant, so 7 − 2 = 5, and 6·7 + 5 runs in all.
TEST(Scheduler, TheSpringChangeSkipsNoRunAndRunsTheSkippedHourOnce) {
    runWeek(QStringLiteral("2027-03-22"), QStringLiteral("2027-03-28"),
            {{QStringLiteral("daily 02:30"), 7, {QStringLiteral("2027-03-28T03:00:00+02:00")}},
             {QStringLiteral("daily 08:00"), 7, {QStringLiteral("2027-03-28T08:00:00+02:00")}},
             // 02:00, 02:30 and 03:00 fall on one instant that day.
             {QStringLiteral("every 30 minutes 01:00-04:00"),
              6 * 7 + 5,
              {QStringLiteral("2027-03-28T01:00:00+01:00"), QStringLiteral("2027-03-28T01:30:00+01:00"),
               QStringLiteral("2027-03-28T03:00:00+02:00"), QStringLiteral("2027-03-28T03:30:00+02:00"),
               QStringLiteral("2027-03-28T04:00:00+02:00")}}});
}

// The offset changes back from +02:00 to +01:00 on the Sunday, so local 02:00 to 03:00 happens
// twice. Each slot still runs once, at its first occurrence (+02:00), so the week keeps 7 runs a
// day.
TEST(Scheduler, TheAutumnChangeRepeatsNoRun) {
    runWeek(QStringLiteral("2027-10-25"), QStringLiteral("2027-10-31"),
            {{QStringLiteral("daily 02:30"), 7, {QStringLiteral("2027-10-31T02:30:00+02:00")}},
             {QStringLiteral("every 30 minutes 01:00-04:00"),
              7 * 7,
              {QStringLiteral("2027-10-31T01:00:00+02:00"), QStringLiteral("2027-10-31T01:30:00+02:00"),
               QStringLiteral("2027-10-31T02:00:00+02:00"), QStringLiteral("2027-10-31T02:30:00+02:00"),
               QStringLiteral("2027-10-31T03:00:00+01:00"), QStringLiteral("2027-10-31T03:30:00+01:00"),
               QStringLiteral("2027-10-31T04:00:00+01:00")}}});
}

// A schedule made by one service; the service stops. Returns its id.
qint64 scheduleThenStop(const QString& home, const QJsonObject& body,
                        const QString& at = QStringLiteral("2026-12-14T07:00:00+01:00")) {
    // The schedule is created at the given time, by default Monday 07:00, so its first due time is
    // later that day. The fixture is destroyed on return and the schedule stays in home.
    ServiceFixture first({}, true, home);
    first.clock().setWallMs(instant(at));
    return createSchedule(first, body);
}

struct RestartCase {
    const char* restart;
    QStringList states; // newest first
};

// These cases place a 5-minute grace time. Late by 3 minutes or by 4:59.999 is still sent; exactly
// 5 minutes late, or hours late, is missed. On the 17th at 08:02, the runs of the 14th, 15th and
// 16th are missed and the 17th's is sent; states are listed newest first.
TEST(Scheduler, ARunMissedWhileDownIsSentOnlyInsideTheGraceTime) {
    const RestartCase cases[] = {
        {"2026-12-14T08:03:00+01:00", {QStringLiteral("submitted")}},
        {"2026-12-14T08:04:59.999+01:00", {QStringLiteral("submitted")}},
        {"2026-12-14T08:05:00+01:00", {QStringLiteral("missed")}},
        {"2026-12-14T11:00:00+01:00", {QStringLiteral("missed")}},
        {"2026-12-17T08:02:00+01:00",
         {QStringLiteral("submitted"), QStringLiteral("missed"), QStringLiteral("missed"),
          QStringLiteral("missed")}},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.restart);
        QTemporaryDir home;
        const qint64 id = scheduleThenStop(
            home.path(), scheduleBody(QStringLiteral("晨报"), QStringLiteral("daily 08:00")));

        ServiceFixture second({}, false, home.path());
        second.clock().setWallMs(instant(QString::fromLatin1(c.restart)));
        second.start();
        // This check comes after start, at the same instant, and must not add or resend any run.
        second.scheduler().check();
        const QJsonArray runs = runsOf(second, id);
        EXPECT_EQ(field(runs, QStringLiteral("state")), c.states);
        int submitted = 0;
        for (const QJsonValue& value : runs) {
            const QJsonObject run = value.toObject();
            if (run.value(QStringLiteral("state")).toString() == QStringLiteral("missed")) {
                // A missed run has no job, and its message names the grace time.
                EXPECT_TRUE(run.value(QStringLiteral("job")).isNull());
                EXPECT_TRUE(run.value(QStringLiteral("message")).toString().contains(QStringLiteral("宽限")));
                continue;
            }
            ++submitted;
            const QJsonObject job =
                second
                    .get(QStringLiteral("/api/v1/jobs/%1").arg(run.value(QStringLiteral("job")).toInteger()))
                    .object();
            EXPECT_EQ(job.value(QStringLiteral("by")).toString(), QStringLiteral("晨报"));
            EXPECT_EQ(job.value(QStringLiteral("command")).toString(), QStringLiteral("scroll"));
        }
        // The jobs the service holds for this name must equal the submitted runs, so missed runs
        // made no job.
        EXPECT_EQ(jobsBy(second, QStringLiteral("晨报")), submitted);
        // The next run is the next day's, whatever happened to this one.
        const QDate restartDay = QDateTime::fromString(QString::fromLatin1(c.restart), Qt::ISODate).date();
        // Every restart here is in December, so the next run is the following day at 08:00+01:00.
        EXPECT_EQ(second.get(QStringLiteral("/api/v1/schedules/%1").arg(id))
                      .object()
                      .value(QStringLiteral("next_run"))
                      .toString(),
                  restartDay.addDays(1).toString(Qt::ISODate) + QStringLiteral("T08:00:00+01:00"));
    }
}

// The outage runs from the 14th at 07:00 to the 16th at 07:00, which is 2880 minute runs. Due
// times 06:56 to 07:00 are less than 5 minutes late and are sent; 06:55 and earlier are missed.
// Only the 100 latest missed runs are kept, from 06:55 back to 05:16. No check() is called, so
// start() alone catches up.
TEST(Scheduler, ALongOutageRecordsTheLatestMissedRunsAndSaysHowManyThereWere) {
    QTemporaryDir home;
    const qint64 id = scheduleThenStop(
        home.path(), scheduleBody(QStringLiteral("每分钟"), QStringLiteral("every 1 minutes 00:00-23:59")));
    ServiceFixture second({}, false, home.path());
    second.clock().setWallMs(instant(QStringLiteral("2026-12-16T07:00:00+01:00")));
    second.start();
    // Two days of minutes: the five less than five minutes late are sent, 2875 are missed.
    const QJsonArray runs = runsOf(second, id);
    // Five submitted runs plus the capped missed runs, which the log line puts at 100.
    ASSERT_EQ(runs.size(), 5 + service::Scheduler::kMissedCap);
    EXPECT_EQ(
        field(runs, QStringLiteral("state")).mid(0, 6),
        (QStringList{QStringLiteral("submitted"), QStringLiteral("submitted"), QStringLiteral("submitted"),
                     QStringLiteral("submitted"), QStringLiteral("submitted"), QStringLiteral("missed")}));
    EXPECT_EQ(runs.last().toObject().value(QStringLiteral("due")).toString(),
              QStringLiteral("2026-12-16T05:16:00+01:00"));
    EXPECT_TRUE(second.log().contains(QStringLiteral("missed 2875 runs; only the latest 100 are recorded")))
        << second.log().toStdString();
    EXPECT_EQ(jobsBy(second, QStringLiteral("每分钟")), 5);
}

// Two checks at the same instant must record the 08:00 run once and submit one job.
TEST(Scheduler, CheckingTwiceAtOneInstantSendsOnce) {
    ServiceFixture service;
    service.clock().setWallMs(instant(QStringLiteral("2026-12-14T07:00:00+01:00")));
    const qint64 id =
        createSchedule(service, scheduleBody(QStringLiteral("晨报"), QStringLiteral("daily 08:00")));
    service.clock().setWallMs(instant(QStringLiteral("2026-12-14T08:00:00+01:00")));
    service.scheduler().check();
    service.scheduler().check();
    EXPECT_EQ(runsOf(service, id).size(), 1) << service.log().toStdString();
    EXPECT_EQ(jobsBy(service, QStringLiteral("晨报")), 1);
}

// The first service records and submits the 08:00 run at 08:00:30. Restarting at that same
// instant, the stored run must stop a second run or job.
TEST(Scheduler, ARestartAtTheSameInstantSendsNothingAgain) {
    QTemporaryDir home;
    qint64 id = 0;
    const qint64 eight = instant(QStringLiteral("2026-12-14T08:00:30+01:00"));
    {
        ServiceFixture first({}, true, home.path());
        first.clock().setWallMs(instant(QStringLiteral("2026-12-14T07:00:00+01:00")));
        id = createSchedule(first, scheduleBody(QStringLiteral("晨报"), QStringLiteral("daily 08:00")));
        first.clock().setWallMs(eight);
        first.scheduler().check();
        ASSERT_EQ(runsOf(first, id).size(), 1);
    }
    ServiceFixture second({}, false, home.path());
    second.clock().setWallMs(eight);
    second.start();
    second.scheduler().check();
    const QJsonArray runs = runsOf(second, id);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(jobsBy(second, QStringLiteral("晨报")), 1);
}

// The run is written straight into the service's database file as Pending, with no job. On restart
// it must become missed, even though 08:01 is inside the grace time, and no job is sent.
TEST(Scheduler, ARunRecordedButNotSubmittedBeforeACrashIsNeverSent) {
    QTemporaryDir home;
    const qint64 id =
        scheduleThenStop(home.path(), scheduleBody(QStringLiteral("晨报"), QStringLiteral("daily 08:00")));
    {
        // What a crash between recording the run and submitting its job leaves.
        service::ScheduleStore store;
        ASSERT_TRUE(store.open(QDir(home.path()).filePath(QStringLiteral("captiond.db"))));
        ASSERT_EQ(store.recordRun({id, instant(QStringLiteral("2026-12-14T08:00:00+01:00")),
                                   service::RunState::Pending, std::nullopt, QString()}),
                  service::ScheduleStore::Recorded::New);
    }
    ServiceFixture second({}, false, home.path());
    second.clock().setWallMs(instant(QStringLiteral("2026-12-14T08:01:00+01:00")));
    second.start();
    second.scheduler().check();
    const QJsonArray runs = runsOf(second, id);
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject run = runs.at(0).toObject();
    EXPECT_EQ(run.value(QStringLiteral("state")).toString(), QStringLiteral("missed"));
    EXPECT_EQ(run.value(QStringLiteral("message")).toString(),
              QStringLiteral("服务在提交这次运行的作业之前停止，这次运行没有发送，也不会重发"));
    EXPECT_EQ(jobsBy(second, QStringLiteral("晨报")), 0);
}

// The run comes due at the restart instant, and start() records it as refused with no job. Without
// this, the schedule's missing line would surface only at submit time.
TEST(Scheduler, AJobNoLongerPossibleAtItsTimeIsRecordedRefused) {
    QTemporaryDir home;
    const qint64 id =
        scheduleThenStop(home.path(), scheduleBody(QStringLiteral("晨报"), QStringLiteral("daily 08:00")));
    // The service comes back without the schedule's line.
    ServiceFixture second({{QStringLiteral("lobby")}}, false, home.path());
    second.clock().setWallMs(instant(QStringLiteral("2026-12-14T08:00:00+01:00")));
    second.start();
    const QJsonArray runs = runsOf(second, id);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("refused"));
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("message")).toString(),
              QStringLiteral("没有这条线路：hall"));
    EXPECT_TRUE(runs.at(0).toObject().value(QStringLiteral("job")).isNull());
}

// The lobby group is created, used as the schedule job's target and then deleted before 08:00. The
// refused run's message must match the error a direct submit of the same job gets now, with status
// 400.
TEST(Scheduler, AJobForAGroupRemovedSinceIsRefusedAtItsTimeAsASubmitWouldBe) {
    ServiceFixture service;
    service.clock().setWallMs(instant(QStringLiteral("2026-12-14T07:00:00+01:00")));
    ASSERT_EQ(service
                  .request("PUT", QStringLiteral("/api/v1/lines/hall/groups/lobby"),
                           QByteArrayLiteral(R"({"addresses": [3, 7]})"))
                  .status,
              200);
    QJsonObject body = scheduleBody(QStringLiteral("大堂"), QStringLiteral("daily 08:00"));
    QJsonObject job = body.value(QStringLiteral("job")).toObject();
    job.insert(QStringLiteral("to"), QStringLiteral("group:lobby"));
    body.insert(QStringLiteral("job"), job);
    const qint64 id = createSchedule(service, body);
    ASSERT_EQ(service.request("DELETE", QStringLiteral("/api/v1/lines/hall/groups/lobby")).status, 200);

    service.clock().setWallMs(instant(QStringLiteral("2026-12-14T08:00:00+01:00")));
    service.scheduler().check();
    const QJsonArray runs = runsOf(service, id);
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject run = runs.at(0).toObject();
    EXPECT_EQ(run.value(QStringLiteral("state")).toString(), QStringLiteral("refused"));
    EXPECT_TRUE(run.value(QStringLiteral("job")).isNull());
    const HttpReply submitted = service.post(QStringLiteral("/api/v1/lines/hall/jobs"), job);
    EXPECT_EQ(submitted.status, 400);
    EXPECT_FALSE(submitted.error().isEmpty());
    EXPECT_EQ(run.value(QStringLiteral("message")).toString(), submitted.error());
    EXPECT_EQ(jobsBy(service, QStringLiteral("大堂")), 0);
}

TEST(Scheduler, OldRunsGoButEachScheduleKeepsItsLatest) {
    QTemporaryDir home;
    service::ScheduleStore store;
    ASSERT_TRUE(store.open(QDir(home.path()).filePath(QStringLiteral("captiond.db"))));
    // One day in milliseconds, 86,400,000; the products up to 40 days stay well inside qint64.
    constexpr qint64 kDay = 24 * 3600 * 1000;
    const qint64 start = instant(QStringLiteral("2026-12-01T08:00:00+01:00"));
    for (int day = 0; day < 40; ++day)
        ASSERT_EQ(store.recordRun({1, start + day * kDay, service::RunState::Submitted, day, QString()}),
                  service::ScheduleStore::Recorded::New);
    for (int day = 0; day < 3; ++day)
        ASSERT_EQ(
            store.recordRun({2, start + day * kDay, service::RunState::Missed, std::nullopt, QString()}),
            service::ScheduleStore::Recorded::New);
    const qint64 now = start + 40 * kDay;
    // Schedule 1 has daily runs on days 0 to 39 and the purge removes days 0 to 9, which is 10.
    // Schedule 2 has runs on days 0 to 2, all old; it keeps its latest and loses 2.
    ASSERT_EQ(store.purgeRunsBefore(now - service::Scheduler::kHistoryMs), 10 + 2);
    const auto kept = store.runs(1, 0);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 30);
    // Runs come newest first, so last() is the oldest kept run, day 10.
    EXPECT_EQ(kept->last().dueMs, start + 10 * kDay);
    // Only the latest of a schedule with old runs alone: the next run counts from it.
    const auto latest = store.runs(2, 0);
    ASSERT_TRUE(latest);
    ASSERT_EQ(latest->size(), 1);
    EXPECT_EQ(latest->first().dueMs, start + 2 * kDay);
}

// An "at" schedule runs once. A daily schedule with until 2026-12-15 runs on the 14th and the
// 15th.
TEST(Scheduler, AfterItsLastRunAScheduleStaysListedWithNoNextRun) {
    ServiceFixture service;
    service.clock().setWallMs(instant(QStringLiteral("2026-12-14T07:00:00+01:00")));
    const qint64 once =
        createSchedule(service, scheduleBody(QStringLiteral("一次"), QStringLiteral("at 2026-12-14T08:00")));
    const qint64 twoDays =
        createSchedule(service, scheduleBody(QStringLiteral("两天"), QStringLiteral("daily 08:00"),
                                             {{QStringLiteral("until"), QStringLiteral("2026-12-15")}}));
    // The clock runs days past both last runs, so neither schedule has a time left.
    runUntil(service, instant(QStringLiteral("2026-12-18T00:00:00+01:00")));
    EXPECT_EQ(runsOf(service, once).size(), 1);
    EXPECT_EQ(runsOf(service, twoDays).size(), 2);
    const QJsonArray listed = service.get(QStringLiteral("/api/v1/schedules")).array();
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue& value : listed) {
        const QJsonObject schedule = value.toObject();
        EXPECT_TRUE(schedule.value(QStringLiteral("next_run")).isNull());
        EXPECT_EQ(
            schedule.value(QStringLiteral("last_run")).toObject().value(QStringLiteral("state")).toString(),
            QStringLiteral("submitted"));
    }
    // The second schedule listed is the daily one, and its last run is the 15th's.
    EXPECT_EQ(
        listed.at(1).toObject().value(QStringLiteral("last_run")).toObject().value(QStringLiteral("due")),
        QStringLiteral("2026-12-15T08:00:00+01:00"));
}

} // namespace
} // namespace cdesk::test
