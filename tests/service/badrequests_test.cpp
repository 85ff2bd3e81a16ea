// Bad requests against a running captiond: broken JSON at every depth, bodies at and over the
// limit, slow and idle clients, path tricks, odd tokens and awkward texts. Each gets a clear 4xx
// with {"error": …} and leaves the jobs, the database, the settings files and the line as they were.
#include "captiondprocess.h"

#include "service/tokenstore.h"
#include "support/programs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace cdesk::test {
namespace {

// An answer as it came off the wire; closed when the service hung up after it (or instead).
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false;
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QString error() const { return object().value(QStringLiteral("error")).toString(); }
};

// Splits what arrived into one answer; false while it is not whole yet.
bool parseReply(const QByteArray& data, RawReply& reply) {
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    reply.head = data.left(end);
    reply.status = reply.head.mid(9, 3).toInt();
    qsizetype length = 0;
    for (const QByteArray& line : reply.head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (data.size() < end + 4 + length)
        return false;
    reply.body = data.mid(end + 4, length);
    return true;
}

// Sends bytes as they are on a connection of its own and reads one answer. The bound only
// catches a service that hangs.
RawReply exchange(quint16 port, const QByteArray& bytes, int boundMs = 15000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawReply reply;
    if (!socket.waitForConnected(5000))
        return reply;
    socket.write(bytes);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < boundMs) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(100);
        else
            socket.waitForReadyRead(100);
        data += socket.readAll();
        if (parseReply(data, reply))
            break;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            reply.closed = true;
            break;
        }
    }
    if (reply.status != 0) {
        // A refusal that ends the connection says so at once.
        socket.waitForReadyRead(50);
        reply.closed = reply.closed || socket.state() != QAbstractSocket::ConnectedState;
    }
    return reply;
}

QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& token,
                   const QByteArray& body = {}, const QByteArray& extraHeaders = {}) {
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        bytes += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        bytes +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + extraHeaders + "\r\n" + body;
}

QString shownBytes(const QByteArray& bytes) {
    QByteArray shown = bytes.left(160);
    shown.replace('\0', "\\0").replace('\r', "\\r").replace('\n', "\\n");
    return QString::fromUtf8(shown) +
           (bytes.size() > 160 ? QStringLiteral("…(%1 bytes)").arg(bytes.size()) : QString());
}

// Everything a bad request must leave alone.
struct Snapshot {
    QByteArray jobs;
    QByteArray lines;
    QByteArray records;
    QByteArray groups;
    QString database; // rows of the jobs table, and the highest id it ever gave
    QMap<QString, QByteArray> files;
    bool operator==(const Snapshot&) const = default;
};

class BadRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        CaptiondProcess::writeConfig(m_home.path(), QStringLiteral("sim:"));
        service::TokenStore tokens(m_home.path());
        QString error;
        m_engineer =
            tokens.add(QStringLiteral("tech"), Role::Engineer, &error).value_or(QString()).toLatin1();
        m_operator =
            tokens.add(QStringLiteral("desk"), Role::Operator, &error).value_or(QString()).toLatin1();
        ASSERT_FALSE(m_operator.isEmpty()) << error.toStdString();
        m_captiond = std::make_unique<CaptiondProcess>(m_home.path(), QStringList{kVirtualClockOnSim});
        ASSERT_TRUE(m_captiond->start()) << m_captiond->log().toStdString();
        // Job 1 exists and has finished, so an id that reads as 1 by accident shows itself.
        const RawReply first = send(request("POST", "/api/v1/lines/hall/jobs", m_operator,
                                            R"({"command":"scroll","text":"早上好"})"));
        ASSERT_EQ(first.status, 202) << first.body.toStdString();
        ASSERT_TRUE(waitUntilIdle());
        m_before = snapshot();
    }

    RawReply send(const QByteArray& bytes, int boundMs = 15000) const {
        // The service logs every request: its stderr is drained, or it would stall on a full pipe.
        QCoreApplication::processEvents();
        return exchange(m_captiond->port(), bytes, boundMs);
    }
    QByteArray get(const QByteArray& path) const { return send(request("GET", path, m_engineer)).body; }

    bool waitUntilIdle() const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const QByteArray jobs = get("/api/v1/lines/hall/jobs");
            if (jobs.contains("\"state\":\"done\"") && !jobs.contains("\"state\":\"queued\"") &&
                !jobs.contains("\"state\":\"running\"") &&
                get("/api/v1/lines").contains("\"state\":\"idle\""))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    Snapshot snapshot() const {
        Snapshot shot;
        shot.jobs = get("/api/v1/lines/hall/jobs");
        shot.lines = get("/api/v1/lines");
        shot.records = get("/api/v1/lines/hall/records");
        shot.groups = get("/api/v1/lines/hall/groups");
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("snapshot"));
            db.setDatabaseName(QDir(m_home.path()).filePath(QStringLiteral("captiond.db")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT count(*), coalesce(max(id), 0) FROM jobs")) &&
                    query.next())
                    shot.database = query.value(0).toString() + u'/' + query.value(1).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("snapshot"));
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("captiond.db")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                shot.files.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
        return shot;
    }

    // A clear 4xx with its error in JSON, and nothing else changed.
    void expectRefused(const RawReply& reply, const QString& what, int status = 0) const {
        SCOPED_TRACE(what.toStdString());
        if (status) {
            EXPECT_EQ(reply.status, status) << reply.body.toStdString();
        }
        EXPECT_GE(reply.status, 400) << reply.head.toStdString();
        EXPECT_LT(reply.status, 500) << reply.body.toStdString();
        EXPECT_TRUE(reply.head.contains("application/json")) << reply.head.toStdString();
        EXPECT_FALSE(reply.error().isEmpty()) << reply.body.toStdString();
        EXPECT_TRUE(snapshot() == m_before) << "something changed";
    }

    QTemporaryDir m_home;
    QByteArray m_engineer;
    QByteArray m_operator;
    std::unique_ptr<CaptiondProcess> m_captiond;
    Snapshot m_before;
};

const QByteArray kJobBody =
    R"({"command":"book","options":{"action":"add","args":["12","大厅"]},"priority":"normal"})";

TEST_F(BadRequests, BrokenJsonAtEveryDepthIsRefused) {
    QList<QByteArray> bodies;
    // Cut short after every byte: inside each object, array and string.
    for (qsizetype length = 0; length < kJobBody.size(); ++length)
        bodies.append(kJobBody.left(length));
    // Spoilt at each depth: a stray byte after the opening bracket, a trailing comma, the closing
    // bracket dropped, a bracket of the wrong kind.
    int depth = 0;
    for (qsizetype i = 0; i < kJobBody.size(); ++i) {
        const char c = kJobBody.at(i);
        if (c == '{' || c == '[') {
            ++depth;
            bodies.append(QByteArray(kJobBody).insert(i + 1, '@'));
        } else if (c == '}' || c == ']') {
            bodies.append(QByteArray(kJobBody).insert(i, ','));
            bodies.append(QByteArray(kJobBody).remove(i, 1));
            bodies.append(QByteArray(kJobBody).replace(i, 1, c == '}' ? "]" : "}"));
            --depth;
        }
    }
    ASSERT_EQ(depth, 0);
    bodies += {QByteArray(10000, '['),
               QByteArray(10000, '[') + QByteArray(10000, ']'),
               QByteArray("{\"a\":").repeated(10000),
               "null",
               "[]",
               "\"scroll\"",
               kJobBody + "x",
               kJobBody + kJobBody,
               QByteArray(kJobBody).replace("大厅", "\xff\xfe"),
               QByteArray(kJobBody).replace("12", QByteArray("1\0"
                                                             "2",
                                                             3))};
    for (const QByteArray& body : std::as_const(bodies))
        expectRefused(send(request("POST", "/api/v1/lines/hall/jobs", m_engineer, body)), shownBytes(body),
                      400);
    // The same checks guard the groups and the schedules.
    for (const QByteArray& body : {QByteArray("{\"addresses\":[3,"), QByteArray(10000, '[')}) {
        expectRefused(send(request("PUT", "/api/v1/lines/hall/groups/lobby", m_engineer, body)),
                      shownBytes(body), 400);
        expectRefused(send(request("POST", "/api/v1/schedules", m_operator, body)), shownBytes(body), 400);
    }
}

TEST_F(BadRequests, BodiesAreReadUpToTheLimitAndRefusedPastIt) {
    constexpr qint64 kLimit = 4 * 1024 * 1024;
    // Padded with blanks, a body at the limit is still read: its unknown field is what it is refused for.
    const QByteArray tail = R"({"command":"scroll","text":"x","padding":1})";
    const auto padded = [&](qint64 size) { return QByteArray(size - tail.size(), ' ') + tail; };
    for (const qint64 size : {kLimit - 1, kLimit}) {
        const RawReply reply = send(request("POST", "/api/v1/lines/hall/jobs", m_operator, padded(size)));
        expectRefused(reply, QStringLiteral("%1 bytes").arg(size), 400);
        EXPECT_TRUE(reply.error().contains(QStringLiteral("padding"))) << reply.body.toStdString();
    }
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray head =
        "POST /api/v1/lines/hall/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + m_operator +
        "\r\nContent-Type: application/json\r\n";
    const QList<Case> cases{
        {"one byte over", request("POST", "/api/v1/lines/hall/jobs", m_operator, padded(kLimit + 1))},
        {"far over", request("POST", "/api/v1/lines/hall/jobs", m_operator, padded(3 * kLimit))},
        // Refused from its head alone, before the body comes.
        {"a length over the limit", head + "Content-Length: " + QByteArray::number(kLimit + 1) + "\r\n\r\n{"},
        {"a length no integer holds", head + "Content-Length: 99999999999999999999999\r\n\r\n{}"},
        {"a negative length", head + "Content-Length: -5\r\n\r\n{}"},
        {"two lengths", head + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}"},
        // The body stops short of its length, then a second request follows in its place.
        {"a length shorter than the body", head + "Content-Length: 10\r\n\r\n" + tail},
        {"chunks past the limit",
         head + "Transfer-Encoding: chunked\r\n\r\n" +
             (QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, ' ') + "\r\n")
                 .repeated(5) +
             "0\r\n\r\n"},
        {"a broken chunk", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
        {"a head past its limit",
         "GET /api/v1/lines HTTP/1.1\r\nX-Filler: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n"},
        {"no request at all", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"},
    };
    for (const Case& c : cases)
        expectRefused(send(c.bytes), QString::fromLatin1(c.what));
    // Chunks under the limit are one body like any other.
    const RawReply chunked =
        send(head + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"com\r\n" +
             QByteArray::number(tail.size() - 5, 16) + "\r\n" + tail.mid(5) + "\r\n0\r\n\r\n");
    expectRefused(chunked, QStringLiteral("chunked"), 400);
    EXPECT_TRUE(chunked.error().contains(QStringLiteral("padding"))) << chunked.body.toStdString();
}

// The request line and headers may take 32 KiB, up to the line end before the blank line, and
// not a byte more; a head at the limit is read even when its last bytes come apart.
TEST_F(BadRequests, AHeadOfExactlyTheLimitIsReadAndOneByteMoreIsNot) {
    constexpr int kLimit = 32 * 1024;
    const auto withHead = [&](int size) {
        const QByteArray bare = request("GET", "/api/v1/lines", m_engineer, {}, "X-Filler: \r\n");
        // The head is everything before the blank line's "\n\r\n".
        return request("GET", "/api/v1/lines", m_engineer, {},
                       "X-Filler: " + QByteArray(size - bare.size() + 3, 'a') + "\r\n");
    };
    EXPECT_EQ(send(withHead(kLimit)).status, 200);
    expectRefused(send(withHead(kLimit + 1)), QStringLiteral("one byte over"), 431);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_captiond->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray atLimit = withHead(kLimit);
    socket.write(atLimit.chopped(2));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    // Time for the service to read the first part on its own; a refusal would come now.
    socket.waitForReadyRead(300);
    socket.write(atLimit.right(2));
    RawReply reply;
    QByteArray data = socket.readAll();
    for (int attempt = 0; attempt < 100 && !parseReply(data, reply); ++attempt) {
        socket.waitForReadyRead(100);
        data += socket.readAll();
    }
    EXPECT_EQ(reply.status, 200) << data.left(200).toStdString();
}

TEST_F(BadRequests, SlowClientsAreDroppedWhileOthersAreServed) {
    // Five clients send a request a byte a second; the service answers everyone else meanwhile and
    // drops the slow ones once the head has taken too long.
    const QByteArray slowRequest =
        request("POST", "/api/v1/lines/hall/jobs", m_operator, R"({"command":"scroll","text":"慢"})");
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 5; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, m_captiond->port());
        ASSERT_TRUE(slow.back()->waitForConnected(5000));
    }
    QList<QByteArray> answers(slow.size());
    QElapsedTimer timer;
    timer.start();
    int sent = 0;
    int served = 0;
    const auto allGone = [&] {
        return std::all_of(slow.begin(), slow.end(),
                           [](const auto& s) { return s->state() != QAbstractSocket::ConnectedState; });
    };
    // Generous bound: only a service that never drops them runs into it.
    while (!allGone() && timer.elapsed() < 40000) {
        if (timer.elapsed() >= sent * 1000 && sent < slowRequest.size()) {
            for (const auto& socket : slow) {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write(slowRequest.mid(sent, 1));
                    socket->flush();
                }
            }
            ++sent;
        }
        const RawReply other = send(request("GET", "/api/v1/lines", m_engineer), 5000);
        EXPECT_EQ(other.status, 200) << "at " << timer.elapsed() << " ms";
        served += other.status == 200;
        for (std::size_t i = 0; i < slow.size(); ++i) {
            slow[i]->waitForReadyRead(20);
            answers[i] += slow[i]->readAll();
        }
    }
    EXPECT_TRUE(allGone()) << "after " << timer.elapsed() << " ms";
    // Not before the head's 10 s were up (a coarse timer may end 5 % early): a slow link is no
    // fault in itself.
    EXPECT_GE(timer.elapsed(), 9000);
    EXPECT_GT(served, 10);
    for (const QByteArray& answer : answers) {
        RawReply reply;
        ASSERT_TRUE(parseReply(answer, reply)) << answer.toStdString();
        reply.closed = true;
        expectRefused(reply, QStringLiteral("slow"), 408);
    }
    EXPECT_LT(sent, slowRequest.size()) << "the whole request got through";
}

int openDescriptors(qint64 pid) {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
}

TEST_F(BadRequests, AThousandIdleConnectionsStarveNobody) {
    constexpr int kIdle = 1000;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
        limit.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ASSERT_GE(limit.rlim_cur, rlim_t(kIdle + 100)) << "the test needs more descriptors";
    // The service keeps its own limit, the one it inherited, far below: it makes room for itself.
    rlimit low{1024, limit.rlim_max};
    ASSERT_EQ(prlimit(static_cast<pid_t>(m_captiond->pid()), RLIMIT_NOFILE, &low, nullptr), 0);
    const int baseline = openDescriptors(m_captiond->pid());

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_captiond->port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000)) << i;
    }
    // Each one reaches the service; others are still answered.
    for (int attempt = 0; attempt < 500 && openDescriptors(m_captiond->pid()) < baseline + kIdle; ++attempt)
        QThread::msleep(20);
    EXPECT_GE(openDescriptors(m_captiond->pid()), baseline + kIdle - 5);
    EXPECT_EQ(send(request("GET", "/healthz", {})).status, 200);
    const RawReply lines = send(request("GET", "/api/v1/lines", m_engineer));
    EXPECT_EQ(lines.status, 200) << lines.body.toStdString();
    EXPECT_TRUE(snapshot() == m_before);

    idle.clear();
    for (int attempt = 0; attempt < 500 && openDescriptors(m_captiond->pid()) > baseline; ++attempt)
        QThread::msleep(20);
    EXPECT_LE(openDescriptors(m_captiond->pid()), baseline);
    EXPECT_EQ(send(request("GET", "/healthz", {})).status, 200);
}

TEST_F(BadRequests, RunningOutOfDescriptorsOnlyDelaysTheNextCaller) {
    // With its descriptors used up the service can't take a connection; once they come back it
    // takes them again.
    rlimit tight{64, 64};
    ASSERT_EQ(prlimit(static_cast<pid_t>(m_captiond->pid()), RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<std::unique_ptr<QTcpSocket>> hogs;
    for (int i = 0; i < 100; ++i) {
        hogs.push_back(std::make_unique<QTcpSocket>());
        hogs.back()->connectToHost(QHostAddress::LocalHost, m_captiond->port());
        hogs.back()->waitForConnected(2000);
    }
    // The service has run into its limit once it holds nearly every descriptor it may.
    for (int attempt = 0; attempt < 250 && openDescriptors(m_captiond->pid()) < 60; ++attempt)
        QThread::msleep(20);
    EXPECT_GE(openDescriptors(m_captiond->pid()), 60);
    hogs.clear();
    const RawReply health = send(request("GET", "/healthz", {}), 10000);
    EXPECT_EQ(health.status, 200) << m_captiond->log().right(2000).toStdString();
}

TEST_F(BadRequests, PathTricksFindNothing) {
    struct Case {
        QByteArray method;
        QByteArray target;
    };
    const QByteArray longName(5000, 'a');
    QList<Case> cases;
    for (const QByteArray& line :
         {QByteArray(".."), QByteArray("%2e%2e"), QByteArray("hall%2F..%2F.."), QByteArray("hall%2Fjobs"),
          QByteArray("hall%00"), QByteArray("%00"), longName, QByteArray("%E5%A4%A7%E5%8E%85"),
          QByteArray("HALL"), QByteArray("hall%20"), QByteArray("%F0%9F%98%80"), QByteArray("%ff")}) {
        cases.append(Case{"POST", "/api/v1/lines/" + line + "/jobs"});
        cases.append(Case{"GET", "/api/v1/lines/" + line + "/jobs"});
        cases.append(Case{"GET", "/api/v1/lines/" + line + "/expected/1.png"});
    }
    for (const QByteArray& group : {QByteArray(".."), QByteArray("%2e%2e"), QByteArray("a%2F..%2F..%2Fx"),
                                    QByteArray("a%00"), QByteArray("%00"), QByteArray("%ff"),
                                    QByteArray("a%20b"), QByteArray("%F0%9F%98%80"), QByteArray("a%0D%0Ab")})
        cases.append(Case{"PUT", "/api/v1/lines/hall/groups/" + group});
    cases.append(Case{"POST", "/api/v1/lines/hall%2Fjobs"});
    cases.append(Case{"GET", "/api/v1/lines/hall/expected/..%2F..%2Fcaptiond.ini"});
    cases.append(Case{"GET", "/api/v1/lines/hall/expected/1.png%00.txt"});
    cases.append(Case{"GET", "/../../etc/passwd"});
    cases.append(Case{"GET", "/%2e%2e/%2e%2e/etc/passwd"});
    for (const QByteArray& id :
         {QByteArray("+1"), QByteArray("-1"), QByteArray("%2B1"), QByteArray("%201"), QByteArray("1%20"),
          QByteArray("01.0"), QByteArray("0x1"), QByteArray("1e0"), QByteArray("1%00"),
          QByteArray("99999999999999999999999"), QByteArray("9223372036854775808"), QByteArray("%D9%A1"),
          QByteArray("%EF%BC%91"), QByteArray("abc"), QByteArray(".."), QByteArray(5000, '1')}) {
        cases.append(Case{"GET", "/api/v1/jobs/" + id});
        cases.append(Case{"DELETE", "/api/v1/jobs/" + id});
        cases.append(Case{"GET", "/api/v1/schedules/" + id});
        cases.append(Case{"DELETE", "/api/v1/schedules/" + id});
    }
    const QByteArray job = R"({"command":"scroll","text":"路径"})";
    const QByteArray group = R"({"addresses":[3]})";
    for (const Case& c : std::as_const(cases)) {
        const QByteArray body = c.method == "POST" ? job : c.method == "PUT" ? group : QByteArray();
        const RawReply reply = send(request(c.method, c.target, m_engineer, body));
        expectRefused(reply, QString::fromLatin1(c.method + ' ' + c.target.left(120)));
    }
}

TEST_F(BadRequests, OddTokensAreRefused) {
    const QByteArray job = R"({"command":"scroll","text":"令牌"})";
    const auto withAuthorization = [&](const QByteArray& value) {
        return "POST /api/v1/lines/hall/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + value +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(job.size()) +
               "\r\n\r\n" + job;
    };
    const QByteArray token = m_operator;
    const QList<QByteArray> values{
        "Bearer",
        "Bearer ",
        "Bearer" + token,
        "Basic " + token.toBase64(),
        "Token " + token,
        "Bearer " + token + "x",
        "Bearer " + token.chopped(1),
        "Bearer " + token + " " + token,
        "Bearer " + token.left(10) + " " + token.mid(10),
        "Bearer " + token + QByteArray("\0", 1),
        "Bearer " + QByteArray("\0", 1) + token,
        "Bearer " + token + "\rX-Other: 1",
        "Bearer " + token.left(10) + "\n" + token.mid(10),
        "Bearer " + token.left(10) + "\x7f" + token.mid(10),
        "Bearer 令牌",
        "Bearer \xff\xfe" + token,
        "Bearer " + QByteArray(20000, 'a'),
        "Bearer " + QByteArray(200000, 'a'),
        "Bearer%20" + token,
    };
    for (const QByteArray& value : values)
        expectRefused(send(withAuthorization(value)), shownBytes(value));
    // A header that continues on the next line is no way in either.
    expectRefused(send(withAuthorization("Bearer\r\n " + token)), QStringLiteral("folded"));
    // Twice, once right and once wrong, is refused whichever comes first.
    expectRefused(send(withAuthorization("Bearer " + token + "\r\nAuthorization: Bearer wrong")),
                  QStringLiteral("twice"));
    expectRefused(send(withAuthorization("Bearer wrong\r\nAuthorization: Bearer " + token)),
                  QStringLiteral("twice"));
}

TEST_F(BadRequests, AwkwardTextsAreRefusedBeforeAJobIsMade) {
    struct Case {
        const char* what;
        QByteArray text; // as it stands in the JSON body, between the quotes
        int status;
    };
    const QByteArray fullWidth = QStringLiteral("字").repeated(2001).toUtf8();
    const QList<Case> cases{
        {"a lone high surrogate", "\\ud800", 400},
        {"a lone low surrogate", "a\\udc00b", 400},
        {"a high surrogate at the end", "\\ud83d", 400},
        {"surrogates the wrong way round", "\\ude00\\ud83d", 400},
        {"one character over the limit", fullWidth, 400},
        {"ASCII over the limit", QByteArray(2001, 'a'), 400},
        {"far over the limit", QByteArray(1024 * 1024, 'a'), 400},
        {"an emoji", "\xf0\x9f\x98\x80", 409},
        {"a character outside GB2312", "\xf0\xa0\x80\x80", 409},
    };
    for (const Case& c : cases) {
        const QByteArray body = R"({"command":"scroll","text":")" + c.text + "\"}";
        const RawReply reply = send(request("POST", "/api/v1/lines/hall/jobs", m_operator, body));
        expectRefused(reply, QString::fromLatin1(c.what), c.status);
    }
    // A character the devices lack is asked about, as the window asks; the question names it.
    const RawReply asked = send(
        request("POST", "/api/v1/lines/hall/jobs", m_operator, R"({"command":"scroll","text":"早安😀"})"));
    EXPECT_TRUE(asked.error().contains(QStringLiteral("😀"))) << asked.body.toStdString();

    // Exactly at the limit (with blanks after it, which are cut) is a job like any other.
    const QByteArray atLimit = QStringLiteral("字").repeated(2000).toUtf8() + "   ";
    const RawReply accepted = send(request("POST", "/api/v1/lines/hall/jobs", m_operator,
                                           R"({"command":"scroll","text":")" + atLimit + "\"}"));
    ASSERT_EQ(accepted.status, 202) << accepted.body.toStdString();
    const qint64 id = accepted.object().value(QStringLiteral("id")).toInteger();
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_EQ(QJsonDocument::fromJson(get("/api/v1/jobs/" + QByteArray::number(id)))
                  .object()
                  .value(QStringLiteral("state")),
              QStringLiteral("done"));
}

} // namespace
} // namespace cdesk::test
