// captiond itself serves the schedules, in the machine's local time, and keeps them across a kill.
#include "captiondprocess.h"

#include "support/programs.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

TEST(CaptiondSchedules, AScheduleIsServedInLocalTimeAndOutlivesAKill) {
    QTemporaryDir home;
    // The config goes into the temporary home before the process starts, so the instance restarted
    // after the kill reads the same home and the same stored schedules.
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    // TZ sets the process's local zone to Europe/Berlin. "weekdays 08:00" is therefore read as
    // Berlin wall time, whatever zone the test machine itself is in.
    CaptiondProcess captiond(home.path(), {QStringLiteral("TZ=Europe/Berlin")});
    // The process log is printed on failure, because a start that fails says nothing on its own.
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const QJsonObject body{
        {QStringLiteral("name"), QStringLiteral("早间通知")},
        {QStringLiteral("line"), QStringLiteral("hall")},
        {QStringLiteral("when"), QStringLiteral("weekdays 08:00")},
        {QStringLiteral("job"), QJsonObject{{QStringLiteral("command"), QStringLiteral("scroll")},
                                            {QStringLiteral("text"), QStringLiteral("早上好")}}}};
    const auto made =
        captiond.request("POST", QStringLiteral("/api/v1/schedules"), QJsonDocument(body).toJson());
    // 201 is the created status. Any other status stops the test here and prints the service's
    // reply body.
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QJsonObject schedule = made.object();
    // next_run is an ISO string carrying its UTC offset, so the checks below can read both the
    // local hour and the zone from it.
    const QString next = schedule.value(QStringLiteral("next_run")).toString();
    // Eight in the morning in Berlin, winter or summer, on a weekday.
    const QDateTime nextTime = QDateTime::fromString(next, Qt::ISODate);
    ASSERT_TRUE(nextTime.isValid()) << next.toStdString();
    // Berlin is +01:00 in winter and +02:00 in summer. A time served in UTC would end in Z or
    // +00:00 and fail this check, whatever the date of the test.
    EXPECT_TRUE(next.endsWith(QStringLiteral("T08:00:00+01:00")) ||
                next.endsWith(QStringLiteral("T08:00:00+02:00")))
        << next.toStdString();
    // Qt numbers days from 1 for Monday to 7 for Sunday, so 5 or less is Monday to Friday. The
    // conversion to Berlin comes first so the day is the local one, not the UTC one.
    EXPECT_LE(nextTime.toTimeZone(QTimeZone("Europe/Berlin")).date().dayOfWeek(), 5);

    // Only what captiond wrote into home survives the kill, so the list below proves the schedule
    // was stored and not just held in memory.
    captiond.kill();
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const auto listed = captiond.request("GET", QStringLiteral("/api/v1/schedules"));
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.array().size(), 1);
    // The whole object is compared, so the id, every field and next_run must all come back
    // unchanged after the restart.
    EXPECT_EQ(listed.array().at(0).toObject(), schedule);
}

TEST(CaptiondSchedules, CaptionctlMakesListsAndRemovesSchedulesThroughTheService) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path(), {QStringLiteral("TZ=Europe/Berlin")});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    // Each call runs the captionctl program against this captiond's URL with CAPTIONDESK_COM1=sim:
    // in its environment. The test then reads its exit code, stdout and stderr.
    const auto ctl = [&](const QStringList& arguments) {
        return runProgram(QStringLiteral("captionctl"),
                          QStringList{QStringLiteral("--server"), captiond.url()} + arguments, {},
                          {QStringLiteral("CAPTIONDESK_COM1=sim:")});
    };
    const ProgramRun added =
        ctl({QStringLiteral("schedule"), QStringLiteral("add"), QStringLiteral("早间通知"),
             QStringLiteral("weekdays 08:00"), QStringLiteral("scroll"), QStringLiteral("早上好")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // On success, captionctl prints the new schedule's id on stdout. trimmed() drops the trailing
    // newline before the number is parsed.
    const qint64 id = added.out.trimmed().toLongLong();
    const QJsonObject schedule =
        captiond.request("GET", QStringLiteral("/api/v1/schedules/%1").arg(id)).object();
    EXPECT_EQ(schedule.value(QStringLiteral("when")).toString(), QStringLiteral("weekdays 08:00"));
    EXPECT_EQ(schedule.value(QStringLiteral("job")).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("早上好"));

    const ProgramRun listed =
        ctl({QStringLiteral("schedule"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The list output must equal the single object the service itself returns for this id.
    EXPECT_EQ(QJsonDocument::fromJson(listed.out).array(), QJsonArray{schedule});

    // The service's own message for a bad time, as a usage error.
    const ProgramRun bad =
        ctl({QStringLiteral("schedule"), QStringLiteral("add"), QStringLiteral("坏的"),
             QStringLiteral("daily 25:00"), QStringLiteral("scroll"), QStringLiteral("x")});
    // Exit code 2 is the usage-error code. The expected text is the one from the service, passed
    // on unchanged.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("时间应为 HH:MM（00:00 到 23:59）：25:00")))
        << bad.err.toStdString();

    const ProgramRun noGrace = ctl({QStringLiteral("schedule"), QStringLiteral("add"), QStringLiteral("x"),
                                    QStringLiteral("daily 08:00"), QStringLiteral("--grace"),
                                    QStringLiteral("0"), QStringLiteral("scroll"), QStringLiteral("x")});
    // A grace of 0 falls outside the 1..1440 minute range named in the message, so the add is
    // rejected with exit code 2.
    EXPECT_EQ(noGrace.exitCode, 2);
    EXPECT_TRUE(noGrace.err.contains(QStringLiteral("--grace 应为 1..1440 的分钟数：0")))
        << noGrace.err.toStdString();

    // No run has been recorded for the new schedule, so "runs" succeeds and prints nothing at all.
    const ProgramRun runs = ctl({QStringLiteral("schedule"), QStringLiteral("runs"), QString::number(id)});
    EXPECT_EQ(runs.exitCode, 0) << runs.err.toStdString();
    EXPECT_TRUE(runs.out.isEmpty());
    const ProgramRun removed =
        ctl({QStringLiteral("schedule"), QStringLiteral("remove"), QString::number(id)});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // After the remove, the service lists an empty array, not the removed schedule.
    EXPECT_EQ(captiond.request("GET", QStringLiteral("/api/v1/schedules")).array(), QJsonArray());
}

} // namespace
} // namespace cdesk::test
