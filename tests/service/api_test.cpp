// The line service through HTTP: the command table it publishes, jobs of each kind on a virtual
// line, questions, usage errors, tokens and roles, cancelling, the event stream, priorities and
// expiry on the service's virtual clock, and two clients on one line at once.
#include "servicefixture.h"

#include "device/captionline.h"
#include "device/simport.h"
#include "service/tokenstore.h"

#include <QBuffer>
#include <QDateTime>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// Builds a job request body: "options" is added only when non-empty and "text" only when not null,
// so the default empty QString leaves "text" out, which is how the text-less commands (probe,
// display, reboot) are sent.
QJsonObject job(const QString& command, const QJsonObject& options = {}, const QString& text = {}) {
    QJsonObject body{{QStringLiteral("command"), command}};
    if (!options.isEmpty())
        body.insert(QStringLiteral("options"), options);
    if (!text.isNull())
        body.insert(QStringLiteral("text"), text);
    return body;
}

// Scans the command table in order and returns the first entry whose "name" matches, or an empty
// object when none does; tests use that emptiness to show a command is not offered.
QJsonObject commandNamed(const QJsonArray& table, const QString& name) {
    for (const QJsonValue& value : table) {
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject();
    }
    return {};
}

// Same search over a command's "options" array; a command with no "options" gives an empty array,
// so the result is an empty object.
QJsonObject optionNamed(const QJsonObject& command, const QString& name) {
    for (const QJsonValue& value : command.value(QStringLiteral("options")).toArray()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject();
    }
    return {};
}

// /healthz answers plain text, while the command table and line list are JSON arrays read with no
// token passed.
TEST(ServiceApi, HealthAndTheCommandTable) {
    ServiceFixture service;
    const HttpReply health = service.get(QStringLiteral("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    const QJsonArray table = service.get(QStringLiteral("/api/v1/commands")).array();
    const QJsonObject scroll = commandNamed(table, QStringLiteral("scroll"));
    EXPECT_EQ(scroll.value(QStringLiteral("role")).toString(), QStringLiteral("operator"));
    EXPECT_FALSE(scroll.value(QStringLiteral("confirm")).toBool());
    EXPECT_TRUE(scroll.value(QStringLiteral("text")).toBool());
    const QJsonObject autoClose = optionNamed(scroll, QStringLiteral("auto-close"));
    EXPECT_EQ(autoClose.value(QStringLiteral("type")).toString(), QStringLiteral("integer"));
    EXPECT_EQ(autoClose.value(QStringLiteral("default")).toInt(), 0);
    // Only the order of the bounds is checked, not their values, so changing the range does not
    // break this test.
    EXPECT_LT(autoClose.value(QStringLiteral("min")).toInt(), autoClose.value(QStringLiteral("max")).toInt());
    const QJsonObject probe = commandNamed(table, QStringLiteral("probe"));
    EXPECT_TRUE(probe.value(QStringLiteral("confirm")).toBool());
    EXPECT_EQ(probe.value(QStringLiteral("role")).toString(), QStringLiteral("engineer"));
    // The "file" flag marks the command whose request carries a base64 file at the top level, as
    // the picture job in the next test does.
    EXPECT_TRUE(commandNamed(table, QStringLiteral("picture")).value(QStringLiteral("file")).toBool());
    // Commands of this machine alone are not offered.
    EXPECT_TRUE(commandNamed(table, QStringLiteral("port")).isEmpty());
    EXPECT_TRUE(commandNamed(table, QStringLiteral("help")).isEmpty());

    // ASSERT rather than EXPECT, because the checks below index at(0) and need the single "hall"
    // line to exist.
    const QJsonArray lines = service.get(QStringLiteral("/api/v1/lines")).array();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("hall"));
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("port")).toString(), QStringLiteral("sim:"));
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("queued")).toInt(), 0);
}

// Draws a 64 by 32 white picture with one black row at y = 16 from x = 8 to 55 (48 pixels),
// encodes it as PNG and then base64; base64 is plain ASCII, so fromLatin1 loses nothing.
QString pngBase64() {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 8; x < 56; ++x)
        picture.setPixel(x, 16, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// Runs one job of each kind in turn on "hall", then checks the sent records, a read-back, the job
// history, the metrics text and the expected-picture endpoint against what those jobs did.
TEST(ServiceApi, EachKindOfCommandRunsOnTheLine) {
    ServiceFixture service;
    // The picture job is built apart because "file" is a top-level field of the body, not an
    // option, and job() only fills command, options and text.
    QJsonObject picture = job(QStringLiteral("picture"), {{QStringLiteral("kind"), QStringLiteral("temp")}});
    picture.insert(QStringLiteral("file"), pngBase64());
    const QList<QPair<QString, QJsonObject>> jobs{
        {QStringLiteral("scroll"),
         job(QStringLiteral("scroll"), {{QStringLiteral("small"), true}}, QStringLiteral("欢迎光临"))},
        {QStringLiteral("static text"),
         job(QStringLiteral("static-text"),
             {{QStringLiteral("spacing"), 4}, {QStringLiteral("position"), 120}}, QStringLiteral("大厅"))},
        {QStringLiteral("picture"), picture},
        {QStringLiteral("display"), job(QStringLiteral("display"), {{QStringLiteral("op"), 13}})},
        {QStringLiteral("captions"),
         job(QStringLiteral("captions"), {{QStringLiteral("state"), QStringLiteral("on")}})},
        {QStringLiteral("video"), job(QStringLiteral("video"), {{QStringLiteral("source"), 2}})},
    };
    // SCOPED_TRACE names the job in any failure, since all six share the same checks.
    for (const auto& [what, body] : jobs) {
        SCOPED_TRACE(what.toStdString());
        const qint64 id = service.submit(QStringLiteral("hall"), body);
        const QJsonObject done = service.waitForFinal(id);
        EXPECT_EQ(done.value(QStringLiteral("state")).toString(), QStringLiteral("done"))
            << QJsonDocument(done).toJson().toStdString();
        EXPECT_EQ(done.value(QStringLiteral("exit")).toInt(-1), 0);
        // With no token on the request, "by" reads "local"; TokensDecideWhoMayDoWhat shows it
        // becomes the token's name once one is used.
        EXPECT_EQ(done.value(QStringLiteral("by")).toString(), QStringLiteral("local"));
        EXPECT_FALSE(done.value(QStringLiteral("started")).isNull());
    }
    const QJsonArray records = service.get(QStringLiteral("/api/v1/lines/hall/records")).array();
    // The comparison is a bool, so each "sent" record adds exactly 1 and any other direction adds
    // 0.
    int sent = 0;
    for (const QJsonValue& record : records)
        sent += record.toObject().value(QStringLiteral("direction")).toString() == QStringLiteral("sent");
    // At least one sent record per job, so at least 6; a job may send more than one frame.
    EXPECT_GE(sent, jobs.size());
    // A later look starts after the last record seen.
    const qint64 last = records.last().toObject().value(QStringLiteral("seq")).toInteger();
    EXPECT_TRUE(
        service.get(QStringLiteral("/api/v1/lines/hall/records?after=%1").arg(last)).array().isEmpty());

    // A read-back keeps its result as captionctl's --json prints it.
    const QJsonObject status = service.waitForFinal(service.submit(
        QStringLiteral("hall"), job(QStringLiteral("status"), {{QStringLiteral("address"), 0}})));
    // The text read back from address 0 is the scroll job's, even though the static-text job ran
    // after it.
    EXPECT_EQ(status.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(status.value(QStringLiteral("result")).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("欢迎光临"));

    // The line's history, newest first, by state; and the figures a monitoring system reads.
    const QJsonArray done = service.get(QStringLiteral("/api/v1/lines/hall/jobs?state=done&limit=2")).array();
    ASSERT_EQ(done.size(), 2);
    EXPECT_GT(done.at(0).toObject().value(QStringLiteral("id")).toInteger(),
              done.at(1).toObject().value(QStringLiteral("id")).toInteger());
    // An unknown state filter is a usage error (400), not an empty list.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines/hall/jobs?state=late")).status, 400);
    const QString metrics = QString::fromUtf8(service.get(QStringLiteral("/metrics")).body);
    // The expected count is jobs.size() + 1 = 7: the six kinds plus the status read-back, which
    // all finished done.
    EXPECT_TRUE(metrics.contains(
        QStringLiteral("captiond_jobs{line=\"hall\",state=\"done\"} %1").arg(jobs.size() + 1)))
        << metrics.toStdString();
    EXPECT_TRUE(metrics.contains(QStringLiteral("captiond_queue_length{line=\"hall\"} 0")));
    // The trailing newline makes this match only a value of exactly 0, so it fails if nothing was
    // counted as sent but not on a value that merely starts with 0.
    EXPECT_FALSE(metrics.contains(QStringLiteral("captiond_bytes_sent_total{line=\"hall\"} 0\n")));
    EXPECT_TRUE(metrics.contains(
        QStringLiteral("captiond_job_duration_seconds_count{line=\"hall\"} %1").arg(jobs.size() + 1)));

    // The expected picture of address 0 must come back as a real PNG that QImage can decode, not
    // just any 200 reply.
    const HttpReply png = service.get(QStringLiteral("/api/v1/lines/hall/expected/0.png"));
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.header("Content-Type"), "image/png");
    EXPECT_FALSE(QImage::fromData(png.body, "PNG").isNull());
    // The cases bracket the accepted values: address 251 is found and 252 is not, channel 3 is
    // accepted and 4 is a 400, and a non-numeric name is a 404 like a missing address.
    const struct {
        const char* path;
        int status;
    } pictures[] = {
        {"0.png?channel=3", 200}, {"251.png", 200},  {"0.png?channel=4", 400},
        {"252.png", 404},         {"zero.png", 404},
    };
    for (const auto& p : pictures)
        EXPECT_EQ(
            service.get(QStringLiteral("/api/v1/lines/hall/expected/") + QString::fromLatin1(p.path)).status,
            p.status)
            << p.path;
}

TEST(ServiceApi, EachJobHasItsOwnTarget) {
    // One station serves every job of the line: an explicit queue of one job must not become the
    // address book's queue of the next.
    ServiceFixture service;
    // Puts address 7 in the address book and then checks row 1, so the "queue" case below has that
    // one address to send to.
    service.waitForFinal(service.submit(
        QStringLiteral("hall"),
        job(QStringLiteral("book"), {{QStringLiteral("action"), QStringLiteral("add")},
                                     {QStringLiteral("args"), QJsonArray{QStringLiteral("7")}}})));
    service.waitForFinal(service.submit(
        QStringLiteral("hall"),
        job(QStringLiteral("book"), {{QStringLiteral("action"), QStringLiteral("check")},
                                     {QStringLiteral("args"), QJsonArray{QStringLiteral("1")}}})));
    const struct {
        QString to;
        QString printed;
    } cases[] = {
        {QStringLiteral("100,101"), QStringLiteral("FF 02 64 65\n")},
        {QStringLiteral("queue"), QStringLiteral("FF 01 07\n")},
        {QStringLiteral("5"), QStringLiteral("05 00\n")},
        {QStringLiteral("all"), QStringLiteral("FF 00\n")},
    };
    for (const auto& c : cases) {
        QJsonObject target = job(QStringLiteral("target"));
        target.insert(QStringLiteral("to"), c.to);
        EXPECT_EQ(service.waitForFinal(service.submit(QStringLiteral("hall"), target))
                      .value(QStringLiteral("output"))
                      .toString(),
                  c.printed)
            << c.to.toStdString();
    }
}

TEST(ServiceApi, GroupsAreKeptPerLineAndSentToAsAQueue) {
    ServiceFixture service;
    // Each group is a resource under the line, written with PUT and a JSON body holding an
    // "addresses" array.
    const auto put = [&](const QString& name, const QByteArray& body) {
        return service.request("PUT", QStringLiteral("/api/v1/lines/hall/groups/") + name, body);
    };
    // Two valid groups, one with a non-ASCII name, then two refusals: address 300 out of range,
    // and a body whose field is "members" instead of "addresses"; neither refusal may add a group.
    EXPECT_EQ(put(QStringLiteral("lobby"), R"({"addresses":[3,7]})").status, 200);
    EXPECT_EQ(put(QStringLiteral("七楼"), R"({"addresses":[71]})").status, 200);
    EXPECT_EQ(put(QStringLiteral("bad"), R"({"addresses":[300]})").status, 400);
    EXPECT_EQ(put(QStringLiteral("bad"), R"({"members":[3]})").status, 400);
    // Only the two valid groups are listed, and the one put second sits at index 1.
    const QJsonArray all = service.get(QStringLiteral("/api/v1/lines/hall/groups")).array();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("七楼"));

    QJsonObject target = job(QStringLiteral("target"));
    target.insert(QStringLiteral("to"), QStringLiteral("group:lobby"));
    // A group target sends like an explicit list: FF, the count 02, then addresses 3 and 7.
    EXPECT_EQ(
        service.waitForFinal(service.submit(QStringLiteral("hall"), target)).value(QStringLiteral("output")),
        QStringLiteral("FF 02 03 07\n"));
    // After DELETE the group reads as 404, so the same target body is refused below.
    EXPECT_EQ(service.request("DELETE", QStringLiteral("/api/v1/lines/hall/groups/lobby")).status, 200);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines/hall/groups/lobby")).status, 404);
    // A group that is gone is refused before the job queues, in captionctl's words.
    const auto refused = service.post(QStringLiteral("/api/v1/lines/hall/jobs"), target);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.object().value(QStringLiteral("error")).toString(),
              QStringLiteral("没有这个分组：lobby（captionctl group list 列出全部分组）"));
    // Only the earlier group:lobby job exists, which shows the refusal made no job.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines/hall/jobs")).array().size(), 1);
}

TEST(ServiceApi, HistoryOlderThanThirtyDaysGoesAtStart) {
    // The fixture is built with false and started explicitly below, so old records can be put in
    // the store before the service first runs.
    ServiceFixture service({}, false);
    service::JobStore& store = service.service().store();
    // Milliseconds in a day: 24 * 3600 * 1000 = 86,400,000.
    constexpr qint64 kDay = 24 * 3600 * 1000;
    QList<qint64> ids;
    // One record 31 days old and one 29 days old, one on each side of the thirty-day cut-off.
    for (const int daysAgo : {31, 29}) {
        service::JobRecord record;
        record.line = QStringLiteral("hall");
        record.command = QStringLiteral("reboot");
        // Ages are taken from the fixture clock's wall time, the same clock the service reads, so
        // real time does not enter into it.
        record.submittedMs = service.clock().wallMs() - daysAgo * kDay;
        ASSERT_TRUE(store.insert(record));
        // The finish time is also set to the submit time, so the 31-day-old record is old by
        // either measure; insert has filled in record.id by this point.
        ASSERT_TRUE(store.finish(record.id, service::JobState::Done, {}, {}, {}, 0, record.submittedMs));
        ids.append(record.id);
    }
    service.start();
    // After start the 31-day-old job is gone (404) and the 29-day-old one is still there (200).
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/jobs/%1").arg(ids.at(0))).status, 404);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/jobs/%1").arg(ids.at(1))).status, 200);
}

TEST(ServiceApi, AQuestionIsAnsweredOnlyByConfirm) {
    ServiceFixture service;
    // Without "confirm" the probe's question ends the request with 409 and the question text, and
    // no job is queued.
    const HttpReply asked =
        service.post(QStringLiteral("/api/v1/lines/hall/jobs"), job(QStringLiteral("probe")));
    EXPECT_EQ(asked.status, 409);
    EXPECT_TRUE(asked.error().contains(QStringLiteral("确认只有单台设备连接吗？")))
        << asked.error().toStdString();
    EXPECT_TRUE(service.get(QStringLiteral("/api/v1/lines/hall/jobs")).array().isEmpty())
        << "no job was made";

    // The same body with "confirm": true is queued and runs; the question still shows in the job's
    // messages, recorded as answered true.
    QJsonObject confirmed = job(QStringLiteral("probe"));
    confirmed.insert(QStringLiteral("confirm"), true);
    const QJsonObject done = service.waitForFinal(service.submit(QStringLiteral("hall"), confirmed));
    EXPECT_EQ(done.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    const QJsonArray messages = done.value(QStringLiteral("messages")).toArray();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("question"));
    EXPECT_TRUE(messages.at(0).toObject().value(QStringLiteral("answer")).toBool());

    // Deleting a row of the address book asks about that row's address.
    const auto book = [](const QString& action, const QString& arg) {
        return job(QStringLiteral("book"),
                   {{QStringLiteral("action"), action}, {QStringLiteral("args"), QJsonArray{arg}}});
    };
    // Row 1 of the address book now holds address 17, so the delete question must name 17, the
    // row's address, not the row number.
    service.waitForFinal(
        service.submit(QStringLiteral("hall"), book(QStringLiteral("add"), QStringLiteral("17"))));
    const HttpReply remove = service.post(QStringLiteral("/api/v1/lines/hall/jobs"),
                                          book(QStringLiteral("delete"), QStringLiteral("1")));
    EXPECT_EQ(remove.status, 409);
    EXPECT_EQ(remove.error(), QStringLiteral("真的要删除地址为 17 的记录吗？"));
}

TEST(ServiceApi, UsageErrorsAreCaptionctlsWordsAndMakeNoJob) {
    ServiceFixture service;
    struct Case {
        QByteArray body;
        QString error;
    };
    // Each case must give 400 with exactly this text; the last case is cut-off JSON, and its empty
    // expected text stands for a parser error checked only by its prefix.
    const QList<Case> cases{
        {R"({"command":"static-text","options":{"spacing":99},"text":"x"})",
         QStringLiteral("--spacing 应为 0..16 的整数：99")},
        {R"({"command":"scroll","options":{"nope":true},"text":"x"})", QStringLiteral("未知的选项：--nope")},
        {R"({"command":"scroll"})", QStringLiteral("缺少参数：TEXT|-")},
        {R"({"command":"warp"})", QStringLiteral("未知的命令：warp")},
        {R"({"command":"scroll","text":"x","colour":"red"})", QStringLiteral("未知的字段：colour")},
        {R"({"command":"scroll","text":"x","priority":5})",
         QStringLiteral("\"priority\" 应为 normal 或 alert")},
        {R"({"command":"scroll","text":"x","to":"300"})", QStringLiteral("--to 应为 0..255 的整数：300")},
        {R"({"command":"port","options":{"choice":"COM2"}})", QStringLiteral("命令 port 只能在命令行使用")},
        {R"({"command":"picture","options":{"kind":"temp","preview":"/tmp/x.png"}})",
         QStringLiteral("--preview 只能在命令行使用")},
        {R"({"command":"picture","options":{"kind":"temp"},"file":"not base64!"})",
         QStringLiteral("\"file\" 应为 base64 编码的文件内容")},
        {R"({"command":"scroll","text":"x","not_after":"soon"})",
         QStringLiteral("\"not_after\" 应为 ISO 8601 时间：soon")},
        {R"({"command":"scroll","text":"x",)", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const HttpReply reply = service.request("POST", QStringLiteral("/api/v1/lines/hall/jobs"), c.body);
        EXPECT_EQ(reply.status, 400);
        // A parser error message has a variable tail, so only its start is compared.
        if (c.error.isEmpty())
            EXPECT_TRUE(reply.error().startsWith(QStringLiteral("JSON 格式错误")))
                << reply.error().toStdString();
        else
            EXPECT_EQ(reply.error(), c.error);
    }
    // A body over the limit is refused whole, before it is read as JSON.
    const QByteArray huge = R"({"command":"picture","options":{"kind":"temp"},"file":")" +
                            QByteArray(service::ApiServer::kMaxBodyBytes, 'A') + R"("})";
    const HttpReply tooLarge = service.request("POST", QStringLiteral("/api/v1/lines/hall/jobs"), huge);
    EXPECT_EQ(tooLarge.status, 400);
    EXPECT_TRUE(tooLarge.error().startsWith(QStringLiteral("请求过大"))) << tooLarge.error().toStdString();
    // None of the refused bodies above made a job.
    EXPECT_TRUE(service.get(QStringLiteral("/api/v1/lines/hall/jobs")).array().isEmpty());
    // An unknown line name is 404 rather than a usage error.
    EXPECT_EQ(service.post(QStringLiteral("/api/v1/lines/attic/jobs"), job(QStringLiteral("reboot"))).status,
              404);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/jobs/999")).status, 404);
    // Each request is one line of the log, its path as it came (a "%3" in it stays).
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/%253")).status, 404);
    EXPECT_TRUE(
        service.log().contains(QStringLiteral("request GET /api/v1/%3 404 by=local peer=127.0.0.1 ms=")))
        << service.log().toStdString();
}

TEST(ServiceApi, TokensDecideWhoMayDoWhat) {
    ServiceFixture service;
    QString error;
    // Once any token exists, requests without a valid token are refused, while /healthz stays
    // open.
    const QString viewer = *service.tokens().add(QStringLiteral("wall"), Role::Viewer, &error);
    const QString operatorToken = *service.tokens().add(QStringLiteral("desk"), Role::Operator, &error);
    const QString engineer = *service.tokens().add(QStringLiteral("tech"), Role::Engineer, &error);

    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines")).status, 401);
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines"), QStringLiteral("cdt_wrong")).status, 401);
    EXPECT_EQ(service.get(QStringLiteral("/healthz")).status, 200);
    // A viewer may read but not submit (403); an operator may submit scroll but not params, and
    // the refusal names the role needed.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines"), viewer).status, 200);
    EXPECT_EQ(service
                  .post(QStringLiteral("/api/v1/lines/hall/jobs"),
                        job(QStringLiteral("scroll"), {}, QStringLiteral("x")), viewer)
                  .status,
              403);
    const HttpReply params =
        service.post(QStringLiteral("/api/v1/lines/hall/jobs"), job(QStringLiteral("params")), operatorToken);
    EXPECT_EQ(params.status, 403);
    EXPECT_EQ(params.error(), QStringLiteral("命令 params 需要 engineer 角色"));

    // An operator's job can be followed with a viewer's token, and "by" holds the token's name,
    // "desk", never the token itself.
    const QJsonObject sent = service.waitForFinal(
        service.submit(QStringLiteral("hall"), job(QStringLiteral("scroll"), {}, QStringLiteral("早上好")),
                       operatorToken),
        viewer);
    EXPECT_EQ(sent.value(QStringLiteral("by")).toString(), QStringLiteral("desk"));
    EXPECT_EQ(
        service
            .waitForFinal(service.submit(QStringLiteral("hall"), job(QStringLiteral("params")), engineer),
                          engineer)
            .value(QStringLiteral("by"))
            .toString(),
        QStringLiteral("tech"));
    // A token never reaches the log or a job.
    for (const QString& token : {viewer, operatorToken, engineer}) {
        EXPECT_FALSE(service.log().contains(token));
        EXPECT_FALSE(
            service.get(QStringLiteral("/api/v1/lines/hall/jobs"), engineer).body.contains(token.toUtf8()));
    }
}

// Holding the line keeps both jobs queued, so the first can be cancelled before it runs.
TEST(ServiceApi, AQueuedJobIsCancelledAndARunningSendIsNot) {
    ServiceFixture service;
    service::ServiceLine* hall = service.service().line(QStringLiteral("hall"));
    hall->setHeld(true);
    const qint64 first =
        service.submit(QStringLiteral("hall"), job(QStringLiteral("scroll"), {}, QStringLiteral("一")));
    const qint64 second =
        service.submit(QStringLiteral("hall"), job(QStringLiteral("scroll"), {}, QStringLiteral("二")));
    // Cancelling a queued job ends it at once with 200; a second DELETE finds it already final and
    // gets 409.
    const HttpReply cancelled = service.request("DELETE", QStringLiteral("/api/v1/jobs/%1").arg(first));
    EXPECT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.object().value(QStringLiteral("state")).toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(service.request("DELETE", QStringLiteral("/api/v1/jobs/%1").arg(first)).status, 409);
    hall->setHeld(false);
    // Releasing the line runs the second job, while the first keeps a null "started" because it
    // never ran.
    EXPECT_EQ(service.waitForFinal(second).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(service.waitForFinal(first).value(QStringLiteral("started")), QJsonValue()) << "it never ran";
}

TEST(ServiceApi, ARunningScanStopsBetweenAddresses) {
    // Real time on this line: a scan of silent addresses takes long enough to be caught running.
    ServiceFixture service({{QStringLiteral("hall"), QStringLiteral("sim:"), false}});
    // Forty addresses, 100 to 139, are added as rows 1 to 40 and then all checked, so the scan has
    // forty addresses to go through.
    for (int address = 100; address < 140; ++address)
        service.waitForFinal(service.submit(
            QStringLiteral("hall"),
            job(QStringLiteral("book"), {{QStringLiteral("action"), QStringLiteral("add")},
                                         {QStringLiteral("args"), QJsonArray{QString::number(address)}}})));
    QJsonArray rows;
    for (int row = 1; row <= 40; ++row)
        rows.append(QString::number(row));
    service.waitForFinal(
        service.submit(QStringLiteral("hall"),
                       job(QStringLiteral("book"), {{QStringLiteral("action"), QStringLiteral("check")},
                                                    {QStringLiteral("args"), rows}})));
    const qint64 scan = service.submit(QStringLiteral("hall"), job(QStringLiteral("scan")));
    // The scan's state is polled over HTTP until it reads "running", so the DELETE below hits a
    // running job and not a queued one.
    ASSERT_TRUE(service.waitUntil([&] {
        return service.get(QStringLiteral("/api/v1/jobs/%1").arg(scan))
                   .object()
                   .value(QStringLiteral("state")) == QStringLiteral("running");
    }));
    // Unlike a queued job (200), a running scan answers 202, and only later reaches "cancelled".
    EXPECT_EQ(service.request("DELETE", QStringLiteral("/api/v1/jobs/%1").arg(scan)).status, 202);
    EXPECT_EQ(service.waitForFinal(scan).value(QStringLiteral("state")).toString(),
              QStringLiteral("cancelled"));
}

TEST(ServiceApi, AnAlertGoesAheadAndALateJobExpires) {
    ServiceFixture service;
    QList<qint64> started;
    // Records each job id when it enters Running, giving the order in which jobs actually started.
    QObject::connect(&service.service(), &service::LineService::jobEvent,
                     [&started](const service::JobRecord& job) {
                         if (job.state == service::JobState::Running)
                             started.append(job.id);
                     });
    service::ServiceLine* hall = service.service().line(QStringLiteral("hall"));
    // While the line is held every job stays queued, so the positions below show queue order.
    hall->setHeld(true);
    const qint64 a =
        service.submit(QStringLiteral("hall"), job(QStringLiteral("scroll"), {}, QStringLiteral("甲")));
    const HttpReply second = service.post(QStringLiteral("/api/v1/lines/hall/jobs"),
                                          job(QStringLiteral("scroll"), {}, QStringLiteral("乙")));
    const qint64 b = second.object().value(QStringLiteral("id")).toInteger();
    EXPECT_EQ(second.status, 202);
    // b is second behind a, and the 202 reply carries its id, its position and a Location header
    // pointing at the job.
    EXPECT_EQ(second.object().value(QStringLiteral("position")).toInt(), 2);
    EXPECT_EQ(second.object().value(QStringLiteral("state")).toString(), QStringLiteral("queued"));
    EXPECT_EQ(second.header("Location"), "/api/v1/jobs/" + QByteArray::number(b));
    QJsonObject alertBody = job(QStringLiteral("scroll"), {}, QStringLiteral("紧急通知"));
    alertBody.insert(QStringLiteral("priority"), QStringLiteral("alert"));
    const HttpReply alert = service.post(QStringLiteral("/api/v1/lines/hall/jobs"), alertBody);
    // An alert is placed at position 1, ahead of both normal jobs.
    EXPECT_EQ(alert.object().value(QStringLiteral("position")).toInt(), 1);
    const qint64 c = alert.object().value(QStringLiteral("id")).toInteger();
    // A second alert keeps its place behind the first, ahead of every normal job.
    const HttpReply alertAgain = service.post(QStringLiteral("/api/v1/lines/hall/jobs"), alertBody);
    EXPECT_EQ(alertAgain.object().value(QStringLiteral("position")).toInt(), 2);
    const qint64 d = alertAgain.object().value(QStringLiteral("id")).toInteger();
    QJsonObject lateBody = job(QStringLiteral("scroll"), {}, QStringLiteral("活动已结束"));
    // not_after is 60,000 ms after the fixture's wall time, and the clock is then moved on 61,000
    // ms, so the deadline has passed by 1 s when the line is released.
    lateBody.insert(QStringLiteral("not_after"),
                    QDateTime::fromMSecsSinceEpoch(service.clock().wallMs() + 60000, QTimeZone::utc())
                        .toString(Qt::ISODateWithMs));
    const qint64 late = service.submit(QStringLiteral("hall"), lateBody);
    service.clock().advance(61000);
    hall->setHeld(false);
    for (qint64 id : {a, b, c, d})
        EXPECT_EQ(service.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(service.waitForFinal(late).value(QStringLiteral("state")).toString(),
              QStringLiteral("expired"));
    // The alerts start in their own order, then the normal jobs in theirs; the expired job never
    // started, so it is not in the list.
    EXPECT_EQ(started, (QList<qint64>{c, d, a, b}));
}

TEST(ServiceApi, TheEventStreamCarriesASendAndItsJob) {
    ServiceFixture service;
    QNetworkAccessManager network;
    // The stream is opened with a plain QNetworkAccessManager and no token, on the fixture's port.
    QNetworkReply* stream = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/lines/hall/events").arg(service.port()))));
    QByteArray events;
    QObject::connect(stream, &QNetworkReply::readyRead, [&] { events += stream->readAll(); });
    // Some bytes must have arrived before the job is submitted, so the stream is open in time to
    // carry the job's queued event.
    ASSERT_TRUE(service.waitUntil([&] { return !events.isEmpty(); }));
    const qint64 id =
        service.submit(QStringLiteral("hall"), job(QStringLiteral("scroll"), {}, QStringLiteral("直播")));
    ASSERT_TRUE(service.waitUntil([&] { return events.contains("\"state\":\"done\""); }));
    EXPECT_TRUE(events.contains("event: record\ndata: "));
    EXPECT_TRUE(events.contains("\"direction\":\"sent\""));
    // The id must be followed by a comma or a closing brace, so that, for example, id 1 does not
    // match inside "id":12.
    EXPECT_TRUE(events.contains(QStringLiteral("\"id\":%1,").arg(id).toUtf8()) ||
                events.contains(QStringLiteral("\"id\":%1}").arg(id).toUtf8()));
    for (const char* state : {"\"state\":\"queued\"", "\"state\":\"running\"", "\"state\":\"done\""})
        EXPECT_TRUE(events.contains(state)) << state;
    // abort closes the open stream, and deleteLater frees the reply from the event loop rather
    // than in the middle of a signal.
    stream->abort();
    stream->deleteLater();
}

// Two QNetworkAccessManager objects send over separate connections, so their 40 posts interleave
// on the one line.
TEST(ServiceApi, TwoClientsShareALineAndEveryFrameArrivesWhole) {
    ServiceFixture service;
    QNetworkAccessManager first;
    QNetworkAccessManager second;
    QList<QNetworkReply*> replies;
    for (int round = 0; round < 20; ++round) {
        for (QNetworkAccessManager* client : {&first, &second}) {
            // Each text is unique per client and round, so every job sends a different frame.
            const QString text = QStringLiteral("%1 号客户第 %2 条").arg(client == &first ? 1 : 2).arg(round);
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/lines/hall/jobs").arg(service.port())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            replies.append(
                client->post(request, QJsonDocument(job(QStringLiteral("scroll"), {}, text)).toJson()));
        }
    }
    // All 40 replies must finish before any is read; each must be 202 with a job id.
    ASSERT_TRUE(service.waitUntil([&] {
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
    }));
    QList<qint64> ids;
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
        ids.append(
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toInteger());
        reply->deleteLater();
    }
    for (qint64 id : ids)
        EXPECT_EQ(service.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    // The sim line behind "hall" counts what it received: no stray bytes, and at least one whole
    // frame per job, so at least 40.
    const std::shared_ptr<device::CaptionLine> line =
        service.simLines(QStringLiteral("hall"))->line(QStringLiteral("sim:"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->noiseBytes(), 0);
    EXPECT_GE(line->framesHeard(), 40);
}

} // namespace
} // namespace cdesk::test
