// /api/v1/schedules: making, listing, reading, deleting and the runs of a schedule; the bodies it
// refuses with their texts, and who may do what.
#include "servicefixture.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// Turns an ISO date-time with offset into epoch milliseconds for the fixture's wall clock.
qint64 instant(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

QJsonObject scrollJob(const QString& text) {
    return {{QStringLiteral("command"), QStringLiteral("scroll")}, {QStringLiteral("text"), text}};
}

// The default body: a daily 08:00 scroll on line hall with an end date; grace_minutes is left out
// so that the reply shows its default.
QJsonObject scheduleBody(const QJsonObject& job = scrollJob(QStringLiteral("早上好"))) {
    return {{QStringLiteral("name"), QStringLiteral("早间通知")},
            {QStringLiteral("line"), QStringLiteral("hall")},
            {QStringLiteral("when"), QStringLiteral("daily 8:00")},
            {QStringLiteral("until"), QStringLiteral("2027-01-31")},
            {QStringLiteral("job"), job}};
}

// Posts bytes as they stand, for bodies that are not valid JSON or not an object; the token is
// empty unless a role test passes one.
HttpReply postRaw(ServiceFixture& service, const QByteArray& body, const QString& token = {}) {
    return service.request("POST", QStringLiteral("/api/v1/schedules"), body, token);
}

TEST(ScheduleApi, MakeListReadRunAndDeleteASchedule) {
    ServiceFixture service;
    // Noon, so today's 08:00 has already passed and next_run falls on the following morning.
    service.clock().setWallMs(instant("2026-12-16T12:00:00+01:00"));
    const HttpReply made = service.post(QStringLiteral("/api/v1/schedules"), scheduleBody());
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QJsonObject schedule = made.object();
    const qint64 id = schedule.value(QStringLiteral("id")).toInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(made.header("Location"), "/api/v1/schedules/" + QByteArray::number(id));
    EXPECT_EQ(schedule.value(QStringLiteral("name")).toString(), QStringLiteral("早间通知"));
    EXPECT_EQ(schedule.value(QStringLiteral("line")).toString(), QStringLiteral("hall"));
    // The time comes back normalised: "daily 8:00" is stored as "daily 08:00".
    EXPECT_EQ(schedule.value(QStringLiteral("when")).toString(), QStringLiteral("daily 08:00"));
    EXPECT_EQ(schedule.value(QStringLiteral("until")).toString(), QStringLiteral("2027-01-31"));
    // Not in the body, so 5 is the default grace.
    EXPECT_EQ(schedule.value(QStringLiteral("grace_minutes")).toInt(), 5);
    EXPECT_EQ(schedule.value(QStringLiteral("job")).toObject(), scrollJob(QStringLiteral("早上好")));
    // A request without a token is recorded as "local".
    EXPECT_EQ(schedule.value(QStringLiteral("by")).toString(), QStringLiteral("local"));
    EXPECT_EQ(schedule.value(QStringLiteral("created")).toString(),
              QStringLiteral("2026-12-16T12:00:00+01:00"));
    EXPECT_EQ(schedule.value(QStringLiteral("next_run")).toString(),
              QStringLiteral("2026-12-17T08:00:00+01:00"));
    EXPECT_TRUE(schedule.value(QStringLiteral("last_run")).isNull());

    const QJsonArray listed = service.get(QStringLiteral("/api/v1/schedules")).array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).toObject(), schedule);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1").arg(id)).object(), schedule);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1/runs").arg(id)).array(), QJsonArray());

    // Setting the clock to the due time and calling check() by hand runs the scheduler without any
    // real waiting.
    service.clock().setWallMs(instant("2026-12-17T08:00:00+01:00"));
    service.scheduler().check();
    const QJsonArray runs = service.get(QStringLiteral("/api/v1/schedules/%1/runs").arg(id)).array();
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject run = runs.at(0).toObject();
    EXPECT_EQ(run.value(QStringLiteral("due")).toString(), QStringLiteral("2026-12-17T08:00:00+01:00"));
    EXPECT_EQ(run.value(QStringLiteral("state")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(run.value(QStringLiteral("message")).toString(), QString());
    // The run's "job" is the id of the job it submitted; that job ends done, and its "by" is the
    // schedule's name.
    const QJsonObject job = service.waitForFinal(run.value(QStringLiteral("job")).toInteger());
    EXPECT_EQ(job.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(job.value(QStringLiteral("by")).toString(), QStringLiteral("早间通知"));
    const QJsonObject after = service.get(QStringLiteral("/api/v1/schedules/%1").arg(id)).object();
    // last_run is the same object the runs list shows, and next_run moves on by one day.
    EXPECT_EQ(after.value(QStringLiteral("last_run")).toObject(), run);
    EXPECT_EQ(after.value(QStringLiteral("next_run")).toString(),
              QStringLiteral("2026-12-18T08:00:00+01:00"));

    // Runs newest first, as many as asked for.
    service.clock().setWallMs(instant("2026-12-18T08:00:00+01:00"));
    service.scheduler().check();
    // After a second run, limit=1 returns only the newest of the two.
    const QJsonArray latest =
        service.get(QStringLiteral("/api/v1/schedules/%1/runs?limit=1").arg(id)).array();
    ASSERT_EQ(latest.size(), 1);
    EXPECT_EQ(latest.at(0).toObject().value(QStringLiteral("due")).toString(),
              QStringLiteral("2026-12-18T08:00:00+01:00"));
    // 0 and 1001 fall outside 1..1000, and "x" is not a number; all three get the same 400 text.
    for (const char* limit : {"0", "1001", "x"}) {
        const HttpReply bad = service.get(
            QStringLiteral("/api/v1/schedules/%1/runs?limit=%2").arg(id).arg(QLatin1String(limit)));
        EXPECT_EQ(bad.status, 400) << limit;
        EXPECT_EQ(bad.error(), QStringLiteral("limit 应为 1..1000 的整数"));
    }

    const HttpReply removed = service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(id));
    EXPECT_EQ(removed.status, 200);
    // A successful DELETE returns the deleted schedule in its body.
    EXPECT_EQ(removed.object().value(QStringLiteral("name")).toString(), QStringLiteral("早间通知"));
    // After deletion the schedule, its runs and a second DELETE are all 404, and the text names
    // the id.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1").arg(id)).status, 404);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1").arg(id)).error(),
              QStringLiteral("没有这个时间表：%1").arg(id));
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1/runs").arg(id)).status, 404);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules")).array(), QJsonArray());
    EXPECT_EQ(service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(id)).status, 404);
    // Deleted means no more runs.
    service.clock().setWallMs(instant("2026-12-19T08:00:00+01:00"));
    service.scheduler().check();
    // A run on the next day would leave its due marker in the log; its absence shows that nothing
    // ran.
    EXPECT_FALSE(service.log().contains(QStringLiteral("due=2026-12-19"))) << service.log().toStdString();
}

TEST(ScheduleApi, APictureJobKeepsItsFileUntilItsRun) {
    ServiceFixture service;
    service.clock().setWallMs(instant("2026-12-16T12:00:00+01:00"));
    // A small white PNG, sent base64 in the job's file field.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QJsonObject job{
        {QStringLiteral("command"), QStringLiteral("picture")},
        {QStringLiteral("options"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("temp")}}},
        {QStringLiteral("file"), QString::fromLatin1(png.toBase64())}};
    const HttpReply made = service.post(QStringLiteral("/api/v1/schedules"), scheduleBody(job));
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    // Shown as a job's request shows its file.
    EXPECT_EQ(made.object().value(QStringLiteral("job")).toObject().value(QStringLiteral("file")),
              QJsonValue(true));
    // The base64 data itself never comes back in the reply.
    EXPECT_FALSE(made.body.contains(png.toBase64()));

    service.clock().setWallMs(instant("2026-12-17T08:00:00+01:00"));
    service.scheduler().check();
    const QJsonArray runs = service
                                .get(QStringLiteral("/api/v1/schedules/%1/runs")
                                         .arg(made.object().value(QStringLiteral("id")).toInteger()))
                                .array();
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject sent =
        service.waitForFinal(runs.at(0).toObject().value(QStringLiteral("job")).toInteger());
    // The file kept with the schedule still reaches the job at run time, so the picture job
    // finishes done.
    EXPECT_EQ(sent.value(QStringLiteral("state")).toString(), QStringLiteral("done"))
        << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(sent.value(QStringLiteral("command")).toString(), QStringLiteral("picture"));
}

// error holds only the start of the expected text, which is matched as a prefix.
struct BadBody {
    const char* body;
    int status;
    const char* error; // the start of the text
};

TEST(ScheduleApi, RefusesBadBodiesWithAClearMessage) {
    ServiceFixture service;
    service.clock().setWallMs(instant("2026-12-16T12:00:00+01:00"));
    // Each body has one fault, so the text shows which check caught it; only the unknown line is
    // 404. With the clock at noon, an "at" time of 11:00 today and a daily 08:00 that ends today
    // both have no run left.
    const BadBody cases[] = {
        {"{", 400, "JSON 格式错误（偏移 "},
        {"[]", 400, "时间表应为 JSON 对象"},
        {R"({"name":"a","line":"hall","when":"daily 08:00","job":{"command":"scroll","text":"x"},"every":1})",
         400, "未知的字段：every"},
        {R"({"line":"hall","when":"daily 08:00","job":{"command":"scroll","text":"x"}})", 400,
         "\"name\" 应为 1 到 64 个字符的名称，首尾不带空白"},
        {R"({"name":" a","line":"hall","when":"daily 08:00","job":{"command":"scroll","text":"x"}})", 400,
         "\"name\" 应为 1 到 64 个字符的名称"},
        {R"({"name":"a","when":"daily 08:00","job":{"command":"scroll","text":"x"}})", 400, "缺少 \"line\""},
        {R"({"name":"a","line":"roof","when":"daily 08:00","job":{"command":"scroll","text":"x"}})", 404,
         "没有这条线路：roof"},
        {R"({"name":"a","line":"hall","job":{"command":"scroll","text":"x"}})", 400, "缺少 \"when\""},
        {R"({"name":"a","line":"hall","when":"daily 25:00","job":{"command":"scroll","text":"x"}})", 400,
         "时间应为 HH:MM（00:00 到 23:59）：25:00"},
        {R"({"name":"a","line":"hall","when":"weekly someday 08:00","job":{"command":"scroll","text":"x"}})",
         400, "星期应为 mon tue wed thu fri sat sun 之一：someday"},
        {R"({"name":"a","line":"hall","when":"daily 08:00","until":"31.01.2027","job":{"command":"scroll","text":"x"}})",
         400, "\"until\" 应为结束日期 YYYY-MM-DD：31.01.2027"},
        {R"({"name":"a","line":"hall","when":"daily 08:00","grace_minutes":0,"job":{"command":"scroll","text":"x"}})",
         400, "\"grace_minutes\" 应为 1 到 1440 的整数"},
        {R"({"name":"a","line":"hall","when":"daily 08:00","grace_minutes":"5","job":{"command":"scroll","text":"x"}})",
         400, "\"grace_minutes\" 应为 1 到 1440 的整数"},
        {R"({"name":"a","line":"hall","when":"daily 08:00"})", 400, "缺少 \"job\""},
        // A schedule that can never run.
        {R"({"name":"a","line":"hall","when":"at 2026-12-16T11:00","job":{"command":"scroll","text":"x"}})",
         400, "这个时间表以后不会再运行：at 2026-12-16T11:00"},
        {R"({"name":"a","line":"hall","when":"daily 08:00","until":"2026-12-16","job":{"command":"scroll","text":"x"}})",
         400, "这个时间表以后不会再运行：daily 08:00，结束日期 2026-12-16"},
    };
    for (const BadBody& c : cases) {
        const HttpReply reply = postRaw(service, QByteArray(c.body));
        EXPECT_EQ(reply.status, c.status) << c.body;
        // A prefix match, since some texts go on after it, such as the offset of a JSON parse
        // error.
        EXPECT_TRUE(reply.error().startsWith(QString::fromUtf8(c.error)))
            << c.body << " → " << reply.error().toStdString();
    }
    // No refused body left a schedule behind.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules")).array(), QJsonArray());

    // The job is checked as a job submitted now: the same status and text.
    const QJsonObject badJobs[] = {
        {{QStringLiteral("command"), QStringLiteral("nonsense")}},
        {{QStringLiteral("command"), QStringLiteral("scroll")},
         {QStringLiteral("text"), QStringLiteral("x")},
         {QStringLiteral("options"), QJsonObject{{QStringLiteral("bogus"), 1}}}},
        {{QStringLiteral("command"), QStringLiteral("scroll")},
         {QStringLiteral("text"), QStringLiteral("x")},
         {QStringLiteral("to"), QStringLiteral("999")}},
        // A command that asks, without "confirm": 409 with its question.
        {{QStringLiteral("command"), QStringLiteral("probe")}},
    };
    // The same bad job, posted on hall's jobs and inside a schedule, must get the same status and
    // the same text.
    for (const QJsonObject& job : badJobs) {
        const HttpReply asJob = service.post(QStringLiteral("/api/v1/lines/hall/jobs"), job);
        const HttpReply asSchedule = service.post(QStringLiteral("/api/v1/schedules"), scheduleBody(job));
        // At least 400, so each case is a job that really is refused on its own.
        EXPECT_GE(asJob.status, 400) << QJsonDocument(job).toJson().toStdString();
        EXPECT_EQ(asSchedule.status, asJob.status) << QJsonDocument(job).toJson().toStdString();
        EXPECT_EQ(asSchedule.error(), asJob.error());
    }

    // A name is one schedule's.
    ASSERT_EQ(service.post(QStringLiteral("/api/v1/schedules"), scheduleBody()).status, 201);
    const HttpReply twice = service.post(QStringLiteral("/api/v1/schedules"), scheduleBody());
    EXPECT_EQ(twice.status, 409);
    // The second post with the same name is refused with 409 and the name in the text.
    EXPECT_EQ(twice.error(), QStringLiteral("已有同名的时间表：早间通知"));

    // Wrong methods get 405; a non-numeric id and an unknown sub-path get 404.
    EXPECT_EQ(service.request("PUT", QStringLiteral("/api/v1/schedules")).status, 405);
    EXPECT_EQ(service.request("POST", QStringLiteral("/api/v1/schedules/1")).status, 405);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/x")).status, 404);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/1/jobs")).status, 404);
}

TEST(ScheduleApi, RolesDecideWhoMayMakeAndDeleteSchedules) {
    ServiceFixture service;
    service.clock().setWallMs(instant("2026-12-16T12:00:00+01:00"));
    QString error;
    const QString viewer = *service.tokens().add(QStringLiteral("wall"), Role::Viewer, &error);
    const QString operatorToken = *service.tokens().add(QStringLiteral("desk"), Role::Operator, &error);
    const QString engineer = *service.tokens().add(QStringLiteral("tech"), Role::Engineer, &error);
    // Compact bytes for postRaw, which sends them unchanged.
    const QByteArray body = QJsonDocument(scheduleBody()).toJson(QJsonDocument::Compact);

    // Once tokens exist, a request without one is refused with 401.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules")).status, 401);
    const HttpReply byViewer = postRaw(service, body, viewer);
    EXPECT_EQ(byViewer.status, 403);
    // A viewer may read but not create: 403 with its own text.
    EXPECT_EQ(byViewer.error(), QStringLiteral("viewer 令牌不能建立时间表"));

    const HttpReply made = postRaw(service, body, operatorToken);
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    // "by" records the token's name, not its role.
    EXPECT_EQ(made.object().value(QStringLiteral("by")).toString(), QStringLiteral("desk"));
    const qint64 scroll = made.object().value(QStringLiteral("id")).toInteger();

    // An engineer's command needs an engineer, to make and to delete.
    QJsonObject params = scheduleBody(QJsonObject{{QStringLiteral("command"), QStringLiteral("params")}});
    params.insert(QStringLiteral("name"), QStringLiteral("参数"));
    const HttpReply byOperator = service.post(QStringLiteral("/api/v1/schedules"), params, operatorToken);
    EXPECT_EQ(byOperator.status, 403);
    // The check on an engineer-only command runs for a schedule just as it does for a job.
    EXPECT_EQ(byOperator.error(), QStringLiteral("命令 params 需要 engineer 角色"));
    const HttpReply byEngineer = service.post(QStringLiteral("/api/v1/schedules"), params, engineer);
    ASSERT_EQ(byEngineer.status, 201) << byEngineer.body.toStdString();
    const qint64 engineers = byEngineer.object().value(QStringLiteral("id")).toInteger();

    // A viewer sees both schedules and may read runs, but may not delete.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules"), viewer).array().size(), 2);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules/%1/runs").arg(scroll), viewer).status, 200);
    EXPECT_EQ(
        service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(scroll), {}, viewer).status,
        403);
    const HttpReply notTheirs =
        service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(engineers), {}, operatorToken);
    // The operator is refused deleting the schedule whose command needs an engineer.
    EXPECT_EQ(notTheirs.status, 403);
    EXPECT_EQ(notTheirs.error(), QStringLiteral("删除这个时间表需要 engineer 角色"));
    // The scroll schedule can be deleted by the operator, since its command needs no engineer.
    EXPECT_EQ(service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(scroll), {}, operatorToken)
                  .status,
              200);
    EXPECT_EQ(
        service.request("DELETE", QStringLiteral("/api/v1/schedules/%1").arg(engineers), {}, engineer).status,
        200);
    // After both deletions the list is empty again.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/schedules"), viewer).array(), QJsonArray());
}

} // namespace
} // namespace cdesk::test
