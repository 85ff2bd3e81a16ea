// What the browser console needs of the service: its own files without a token and with headers
// that keep outside sources out and let a reload revalidate, who the caller is, the line's
// address book, and the window's refusal texts in the command table.
#include "servicefixture.h"

#include "service/tokenstore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// A GET with an If-None-Match, which the fixture's requests do not carry.
HttpReply revalidate(quint16 port, const QString& path, const QByteArray& etag) {
    // Its own manager and event loop, shaped like the fixture's requests but with a header those
    // cannot carry.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    // The tag is sent as given, quotes included, such as "old" below.
    request.setRawHeader("If-None-Match", etag);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply answer;
    // 0 when no HTTP response arrived.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
}

// A book job body: the action and its arguments, as a string array, go under options.
QJsonObject bookJob(const QString& action, const QStringList& args) {
    return {
        {QStringLiteral("command"), QStringLiteral("book")},
        {QStringLiteral("options"), QJsonObject{{QStringLiteral("action"), action},
                                                {QStringLiteral("args"), QJsonArray::fromStringList(args)}}}};
}

TEST(ServiceConsole, ItsFilesNeedNoTokenAndKeepOutsideSourcesOut) {
    ServiceFixture service;
    QString error;
    // One token is registered, yet the file requests below carry none; the 401 answers further
    // down show that tokens are being checked.
    ASSERT_TRUE(service.tokens().add(QStringLiteral("desk"), Role::Operator, &error)) << error.toStdString();

    const struct {
        const char* path;
        const char* type;
    } files[] = {{"/", "text/html; charset=utf-8"},
                 {"/index.html", "text/html; charset=utf-8"},
                 {"/console.js", "text/javascript; charset=utf-8"},
                 {"/console.css", "text/css; charset=utf-8"}};
    // For each file: its type, nosniff, a policy that allows only same-origin scripts and nothing
    // unsafe, caching that may keep it, and a quoted ETag.
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const HttpReply reply = service.get(QString::fromLatin1(file.path));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("Content-Type"), file.type);
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
        const QByteArray policy = reply.header("Content-Security-Policy");
        EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
        EXPECT_TRUE(policy.contains("script-src 'self';")) << policy.toStdString();
        EXPECT_FALSE(policy.contains("unsafe")) << policy.toStdString();
        // no-store would forbid keeping the file, and a reload could then not revalidate with its
        // tag.
        EXPECT_FALSE(reply.header("Cache-Control").contains("no-store"));
        const QByteArray etag = reply.header("ETag");
        // The tag has to be a quoted string, because it goes back verbatim in If-None-Match.
        ASSERT_TRUE(etag.startsWith('"') && etag.endsWith('"')) << etag.toStdString();
        // A reload with the tag asks and gets nothing new; a stale tag gets the file again.
        const HttpReply unchanged = revalidate(service.port(), QString::fromLatin1(file.path), etag);
        EXPECT_EQ(unchanged.status, 304);
        EXPECT_TRUE(unchanged.body.isEmpty());
        // A tag that cannot match brings back the full body, identical to the first answer.
        const HttpReply stale = revalidate(service.port(), QString::fromLatin1(file.path), "\"old\"");
        EXPECT_EQ(stale.status, 200);
        EXPECT_EQ(stale.body, reply.body);
    }
    // The page loads the script as a separate file, which script-src 'self' allows.
    EXPECT_TRUE(service.get(QStringLiteral("/")).body.contains("<script src=\"console.js\""));
    // The page has no script of its own inside: the policy would stop it.
    EXPECT_FALSE(service.get(QStringLiteral("/")).body.contains("<script>"));

    // Nothing else is a file, and the API still wants its token.
    for (const char* path : {"/nothing", "/console", "/../captiond.ini", "/index.html/"})
        EXPECT_EQ(service.get(QString::fromLatin1(path)).status, 404) << path;
    // Without a token the API prefix answers 401, even for a bare prefix, before any 404 for an
    // unknown path.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines")).status, 401);
    EXPECT_EQ(service.get(QStringLiteral("/api/")).status, 401);
    // The files take only reads: a POST to the page is 405.
    EXPECT_EQ(service.request("POST", QStringLiteral("/"), "{}").status, 405);
}

TEST(ServiceConsole, TheCallerLearnsItsRoleAndReadsTheBook) {
    ServiceFixture service;
    QString error;
    const QString desk = *service.tokens().add(QStringLiteral("desk"), Role::Operator, &error);
    // The operator reads the book and the engineer changes it, as the checks below show.
    const QString tech = *service.tokens().add(QStringLiteral("tech"), Role::Engineer, &error);

    // With no token, whoami sits behind the same 401 as the rest of the API.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/whoami")).status, 401);
    // Compared as a whole object, so an extra field in the reply would fail the check.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/whoami"), desk).object(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("desk")},
                           {QStringLiteral("role"), QStringLiteral("operator")}}));
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/whoami"), tech).object().value(QStringLiteral("role")),
              QStringLiteral("engineer"));

    // A fresh line's book is an empty array, not 404.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines/hall/book"), desk).array(), QJsonArray());
    // The book changes only through its own jobs, which an operator may not send.
    EXPECT_EQ(service
                  .post(QStringLiteral("/api/v1/lines/hall/jobs"),
                        bookJob(QStringLiteral("add"), {QStringLiteral("5")}), desk)
                  .status,
              403);
    // Three engineer jobs in order: add row 1 with a description, add row 2, then tick row 2.
    for (const auto& [action, args] : QList<QPair<QString, QStringList>>{
             {QStringLiteral("add"), {QStringLiteral("5"), QStringLiteral("大堂")}},
             {QStringLiteral("add"), {QStringLiteral("9")}},
             {QStringLiteral("check"), {QStringLiteral("2")}}}) {
        const QJsonObject done =
            service.waitForFinal(service.submit(QStringLiteral("hall"), bookJob(action, args), tech), tech);
        ASSERT_EQ(done.value(QStringLiteral("state")).toString(), QStringLiteral("done"))
            << QJsonDocument(done).toJson().toStdString();
    }
    const QJsonArray rows = service.get(QStringLiteral("/api/v1/lines/hall/book"), desk).array();
    // The check adds no row, so two rows remain.
    ASSERT_EQ(rows.size(), 2);
    // Row 1 keeps its description, stays unticked and is valid for address 5.
    EXPECT_EQ(rows.at(0).toObject(), (QJsonObject{{QStringLiteral("row"), 1},
                                                  {QStringLiteral("address"), QStringLiteral("5")},
                                                  {QStringLiteral("description"), QStringLiteral("大堂")},
                                                  {QStringLiteral("ticked"), false},
                                                  {QStringLiteral("valid"), true}}));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("row")), 2);
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("ticked")), true);

    // An unknown line is 404 even with a valid token.
    EXPECT_EQ(service.get(QStringLiteral("/api/v1/lines/nowhere/book"), desk).status, 404);
    // The book takes no PUT, so jobs are the only way to change it.
    EXPECT_EQ(service.request("PUT", QStringLiteral("/api/v1/lines/hall/book"), "[]", tech).status, 405);
}

TEST(ServiceConsole, TheCommandTableCarriesTheWindowsRefusals) {
    ServiceFixture service;
    // Requested with no token at all.
    const QJsonArray table = service.get(QStringLiteral("/api/v1/commands")).array();
    // Finds the named option of the named command and returns an empty object when either is
    // absent, so the checks below then compare against empty strings.
    const auto option = [&table](const QString& command, const QString& name) {
        for (const QJsonValue& entry : table) {
            if (entry[QStringLiteral("name")].toString() != command)
                continue;
            for (const QJsonValue& param : entry[QStringLiteral("options")].toArray()) {
                if (param[QStringLiteral("name")].toString() == name)
                    return param.toObject();
            }
        }
        return QJsonObject();
    };
    // The expected refusal text for each option when the input is not a number, below the minimum
    // or above the maximum; some options use one text for several of these cases.
    const struct {
        const char* command;
        const char* option;
        const char* notANumber;
        const char* below;
        const char* above;
    } rows[] = {
        {"scroll", "auto-close", "定时时间必须为十进制数", "定时时间必须为十进制数",
         "定时时间不能大于60000秒(16.6小时)"},
        {"picture", "offset", "输入应为0～255之间的数字", "输入应为0～255之间的数字",
         "输入应为0～255之间的数字"},
        {"picture", "gray", "输入应为-650～650之间的十进制数字", "数值应在-650～650之间",
         "数值应在-650～650之间"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.option);
        // A missing messages member gives an empty object, so each expected text is compared with
        // an empty string.
        const QJsonObject messages =
            option(QString::fromUtf8(row.command), QString::fromUtf8(row.option))[QStringLiteral("messages")]
                .toObject();
        EXPECT_EQ(messages[QStringLiteral("not_a_number")].toString(), QString::fromUtf8(row.notANumber));
        EXPECT_EQ(messages[QStringLiteral("below_minimum")].toString(), QString::fromUtf8(row.below));
        EXPECT_EQ(messages[QStringLiteral("above_maximum")].toString(), QString::fromUtf8(row.above));
    }
    // A plain range has no window of its own: the form words it as captionctl does.
    EXPECT_FALSE(option(QStringLiteral("static-text"), QStringLiteral("spacing"))
                     .contains(QStringLiteral("messages")));
}

} // namespace
} // namespace cdesk::test
