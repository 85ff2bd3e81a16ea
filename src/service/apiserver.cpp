/*
 * Serves an HTTP API over QAbstractHttpServer. handleRequest is the entry point and runs in a
 * fixed order: /healthz, then the static console files, then token authentication, then route.
 * route splits the path into segments and dispatches to handlers that each return an Answer, which
 * handleRequest writes and logs. Event streams and PNG pictures instead write their own replies:
 * streams are kept in m_streams and fed from LineService's job and record signals, with a timer
 * that sends keep-alives. Access is decided by comparing the caller's Role against Operator or
 * Engineer.
 */
#include "apiserver.h"

#include "httpconnection.h"
#include "httplistener.h"
#include "jobrequest.h"
#include "jobstore.h"
#include "lineservice.h"
#include "schedulejson.h"
#include "scheduler.h"
#include "schedulestore.h"
#include "servicelog.h"
#include "tokenstore.h"

#include "addressbook/groupbook.h"
#include "commands/commandtable.h"
#include "records/recordtext.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimeZone>
#include <QUrlQuery>
#include <algorithm>

namespace cdesk::service {

// A reply built by a handler before it is written. By default it is a 200 with a JSON content type
// and an empty body, and headers holds extra lines that are sent after the fixed ones.
struct ApiServer::Answer {
    int status = 200;
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // An array is serialised as an array and anything else as an object, so a scalar value would
    // become an empty object "{}". Both are written compactly.
    static Answer json(int status, const QJsonValue& value) {
        Answer answer;
        answer.status = status;
        answer.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        return answer;
    }
    // Every error body has the same shape: a single "error" key holding the text.
    static Answer error(int status, const QString& text) {
        return json(status, QJsonObject{{QStringLiteral("error"), text}});
    }
};

namespace {

// Writes the status line and headers by hand. Content-Length is the body's byte count, and every
// reply written here carries Cache-Control: no-store. A null socket writes nothing, which matters
// for picture, whose guarded pointer is cleared once the client has gone.
void writeAnswer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    if (!socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + body);
}

// Any value outside the three enumerators gives an empty name.
QString directionName(LineRecord::Kind kind) {
    switch (kind) {
    case LineRecord::Kind::Sent:
        return QStringLiteral("sent");
    case LineRecord::Kind::Received:
        return QStringLiteral("received");
    case LineRecord::Kind::Event:
        return QStringLiteral("event");
    }
    return {};
}

// One record is given the same JSON shape in the records listing and in "record" events, with its
// raw bytes shown as hex.
QJsonObject recordJson(const QString& line, const NumberedRecord& numbered) {
    const LineRecord& record = numbered.record;
    QJsonArray addresses;
    for (int address : record.addresses)
        addresses.append(address);
    return QJsonObject{{QStringLiteral("seq"), numbered.seq},
                       {QStringLiteral("line"), line},
                       {QStringLiteral("time"), isoTimeUtc(record.wallMs)},
                       {QStringLiteral("direction"), directionName(record.kind)},
                       {QStringLiteral("port"), record.port},
                       {QStringLiteral("text"), record.text},
                       {QStringLiteral("hex"), records::hexText(record.bytes)},
                       {QStringLiteral("addresses"), addresses}};
}

bool isLoopback(const QHostAddress& address) {
    return address.isLoopback() || address.toIPv4Address() >> 24 == 127;
}

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    default:
        return QStringLiteral("OTHER");
    }
}

// "/api/v1/lines/hall/jobs" → {"api", "v1", "lines", "hall", "jobs"}. Split before decoding, so
// that an encoded "/" stays inside its name ("hall%2Fjobs" is no line's jobs).
QStringList pathParts(const QHttpServerRequest& request) {
    QStringList parts;
    // SkipEmptyParts makes doubled and trailing slashes harmless. For example, "/api/v1/lines/"
    // yields three parts, the same as "/api/v1/lines".
    for (const QString& part : request.url().path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return parts;
}

// A job's or a schedule's id: plain ASCII digits only ("+1", " 1" or "１" name nothing).
std::optional<qint64> parseId(const QString& text) {
    // The 18-digit cap keeps toLongLong inside qint64, whose maximum has 19 digits, so every
    // accepted string converts without overflow.
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toLongLong();
}

QString metricLabel(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\n', QStringLiteral("\\n"));
    return escaped;
}

} // namespace

// Loads the tokens once at start. Job events are both logged and pushed to that job's line
// streams, while record events are only pushed.
ApiServer::ApiServer(LineService& service, TokenStore& tokens, ServiceLog& log, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_service(service)
    , m_tokens(tokens)
    , m_log(log) {
    reloadTokens();
    connect(&m_service, &LineService::jobEvent, this, [this](const JobRecord& job) {
        // The exit part is appended only when the job has an exit code. Otherwise an empty string
        // fills %6.
        m_log.info(QStringLiteral("job %1 line=%2 command=%3 state=%4 by=%5%6")
                       .arg(job.id)
                       .arg(job.line, job.command, jobStateName(job.state), job.by,
                            job.exitCode ? QStringLiteral(" exit=%1").arg(*job.exitCode) : QString()));
        sendEvent(job.line, "job", QJsonDocument(jobJson(job)).toJson(QJsonDocument::Compact));
    });
    connect(&m_service, &LineService::recordAdded, this,
            [this](const QString& line, const NumberedRecord& record) {
                sendEvent(line, "record",
                          QJsonDocument(recordJson(line, record)).toJson(QJsonDocument::Compact));
            });
    m_keepAlive.setInterval(kKeepAliveMs);
    // The keep-alive is an event-stream comment line, so clients ignore it. It goes to every open
    // stream whatever its line, skipping entries whose socket is already gone.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        for (const EventStream& stream : std::as_const(m_streams)) {
            if (stream.socket)
                stream.socket->write(": keep-alive\n\n");
        }
    });
    m_keepAlive.start();
}

// Reloads the token file only when its modification time differs from the last one seen. While
// that time is null (on the first call, or while the file is missing), every call loads again. A
// load failure is only logged, and the new time is still recorded, so an existing broken file is
// not reread until it changes.
void ApiServer::reloadTokens() {
    // `captiond token add` in another process changes the file; the next request sees it.
    const QFileInfo file(m_tokens.path());
    const QDateTime modified = file.exists() ? file.lastModified() : QDateTime();
    if (modified == m_tokensModified && !m_tokensModified.isNull())
        return;
    m_tokensModified = modified;
    QString error;
    if (!m_tokens.load(&error))
        m_log.error(error);
}

// On refusal, this returns nullopt and fills refusal with the 401 to send. It fills nothing on
// success.
std::optional<ApiServer::Caller> ApiServer::authenticate(const QHttpServerRequest& request,
                                                         QTcpSocket* socket, Answer& refusal) {
    reloadTokens();
    if (!m_tokens.exists()) {
        // Without tokens the service is one person's, on this machine only.
        if (isLoopback(socket->peerAddress()))
            return Caller{QStringLiteral("local"), Role::Engineer};
        refusal = Answer::error(401, QStringLiteral("没有令牌时只接受本机的请求"));
        return std::nullopt;
    }
    const QByteArray header = request.value("Authorization");
    static const QByteArray kBearer = "Bearer ";
    // The prefix match is case-sensitive and needs the single space. The rest is trimmed and read
    // as Latin-1 before lookup.
    if (!header.startsWith(kBearer)) {
        refusal = Answer::error(401, QStringLiteral("需要令牌（Authorization: Bearer …）"));
        refusal.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        return std::nullopt;
    }
    const auto identity = m_tokens.authenticate(QString::fromLatin1(header.mid(kBearer.size()).trimmed()));
    if (!identity) {
        refusal = Answer::error(401, QStringLiteral("令牌无效"));
        refusal.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer error=\"invalid_token\"")));
        return std::nullopt;
    }
    return Caller{identity->name, identity->role};
}

// Returns the port actually bound, so asking for port 0 reports the one the system chose. On
// failure it logs the error, deletes the listener and returns 0. The listener is given
// kMaxBodyBytes, the same limit submit and schedules check again.
quint16 ApiServer::listen(const QHostAddress& address, quint16 port) {
    auto* listener = new HttpListener(kMaxBodyBytes, this);
    if (!listener->listen(address, port)) {
        m_log.error(listener->errorString());
        delete listener;
        return 0;
    }
    bind(listener);
    return listener->serverPort();
}

// Returns true in every branch, because each one has either written a reply or handed the socket
// on to a stream or a picture callback.
bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (auto* connection = qobject_cast<HttpConnection*>(socket)) {
        // A connection refused on its own has answered already.
        if (connection->refused())
            return true;
        connection->requestTaken(false);
    }
    QElapsedTimer timer;
    timer.start();
    const QString method = methodName(request.method());
    const QString path = request.url().path();
    // The lambda captures the timer, so ms is the time from entry to the moment the answer is
    // logged.
    const auto logAnswer = [&](int status, const QString& by) {
        // One arg() for all: a path may hold "%3" of its own.
        m_log.info(QStringLiteral("request %1 %2 %3 by=%4 peer=%5 ms=%6")
                       .arg(method, path, QString::number(status), by.isEmpty() ? QStringLiteral("-") : by,
                            socket->peerAddress().toString(), QString::number(timer.elapsed())));
    };

    // /healthz is answered before authentication, so a probe needs no token. Only an exact GET
    // matches; any other method continues to the console check.
    if (path == QStringLiteral("/healthz") && request.method() == QHttpServerRequest::Method::Get) {
        writeAnswer(socket, 200, "text/plain; charset=utf-8", "ok\n");
        logAnswer(200, QString());
        return true;
    }
    // serveConsole answers every path except API paths, including with a 404. So only API paths
    // ever reach token checks.
    if (serveConsole(request, socket))
        return true;
    Answer refusal;
    const auto caller = authenticate(request, socket, refusal);
    if (!caller) {
        writeAnswer(socket, refusal.status, refusal.type, refusal.body, refusal.headers);
        logAnswer(refusal.status, QString());
        return true;
    }
    bool handled = false;
    // route sets handled for event streams and pictures, whose empty Answer must then not be
    // written.
    const Answer answer = route(request, socket, *caller, handled);
    // An event stream and a picture answer (and log) on their own.
    if (!handled) {
        writeAnswer(socket, answer.status, answer.type, answer.body, answer.headers);
        logAnswer(answer.status, caller->name);
    }
    return true;
}

// Answers a 404 in the same JSON form as route's. Unlike the other replies, it is not logged.
void ApiServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Answer answer = Answer::error(404, QStringLiteral("没有这个地址：") + request.url().path());
    writeAnswer(socket, answer.status, answer.type, answer.body);
}

// consoleApi is tried first, then /metrics, then /api/v1/…. For example, DELETE /api/v1/jobs/42
// has four parts, and parseId gives 42, so it goes to cancel. /api/v1/jobs/abc is a 404 rather
// than a 405.
ApiServer::Answer ApiServer::route(const QHttpServerRequest& request, QTcpSocket* socket,
                                   const Caller& caller, bool& handled) {
    const QStringList parts = pathParts(request);
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get;
    const auto notFound = [&] {
        return Answer::error(404, QStringLiteral("没有这个地址：") + request.url().path());
    };
    const auto notAllowed = [] { return Answer::error(405, QStringLiteral("不支持这个请求方法")); };
    if (auto answer = consoleApi(parts, request, caller))
        return std::move(*answer);

    // /metrics is reached only after authentication, so scraping it needs a token whenever tokens
    // exist.
    if (parts == QStringList{QStringLiteral("metrics")})
        return get ? metrics() : notAllowed();
    if (parts.size() < 3 || parts.at(0) != QStringLiteral("api") || parts.at(1) != QStringLiteral("v1"))
        return notFound();
    const QString resource = parts.at(2);
    if (resource == QStringLiteral("commands") && parts.size() == 3)
        return get ? Answer::json(200, commandTableJson()) : notAllowed();
    if (resource == QStringLiteral("lines") && parts.size() == 3)
        return get ? lines() : notAllowed();
    if (resource == QStringLiteral("jobs") && parts.size() == 4) {
        const auto id = parseId(parts.at(3));
        if (!id)
            return notFound();
        if (get)
            return job(*id);
        if (method == QHttpServerRequest::Method::Delete)
            return cancel(*id, caller);
        return notAllowed();
    }
    if (resource == QStringLiteral("schedules"))
        return schedules(parts.mid(3), request, caller);
    // Everything left has the form /api/v1/lines/<line>/<what>…. An unknown line answers 404
    // before any method check.
    if (resource != QStringLiteral("lines") || parts.size() < 5)
        return notFound();
    const QString line = parts.at(3);
    if (!m_service.line(line))
        return Answer::error(404, QStringLiteral("没有这条线路：") + line);
    const QString what = parts.at(4);
    if (what == QStringLiteral("jobs") && parts.size() == 5) {
        if (get)
            return jobs(line, request);
        if (method == QHttpServerRequest::Method::Post)
            return submit(line, request.body(), caller);
        return notAllowed();
    }
    // groups checks methods itself. With five parts, parts.value(5) is empty, which means the
    // whole list.
    if (what == QStringLiteral("groups") && parts.size() <= 6)
        return groups(line, parts.value(5), request, caller);
    // From here on, every route is read-only, so any method other than GET is refused.
    if (!get)
        return notAllowed();
    if (what == QStringLiteral("records") && parts.size() == 5)
        return records(line, request);
    // The stream is logged here because handleRequest skips logging when handled is set. The
    // returned Answer is discarded.
    if (what == QStringLiteral("events") && parts.size() == 5) {
        handled = true;
        openEvents(line, socket);
        m_log.info(QStringLiteral("request GET %1 200 by=%2 peer=%3 events")
                       .arg(request.url().path(), caller.name, socket->peerAddress().toString()));
        return {};
    }
    if (what == QStringLiteral("expected") && parts.size() == 6) {
        handled = true;
        picture(line, parts.at(5), request, socket, caller.name);
        return {};
    }
    return notFound();
}

// "running" and "reason" appear only when the line has a running job or a non-empty unavailable
// reason.
ApiServer::Answer ApiServer::lines() const {
    QJsonArray lines;
    for (const ServiceLine* line : m_service.lines()) {
        QJsonObject object{{QStringLiteral("name"), line->name()},
                           {QStringLiteral("port"), line->portName()},
                           {QStringLiteral("speed"), line->speed().toInt()},
                           {QStringLiteral("state"), lineStateName(line->state())},
                           {QStringLiteral("queued"), line->queuedCount()}};
        if (const auto running = line->runningJob())
            object.insert(QStringLiteral("running"), *running);
        if (!line->unavailableReason().isEmpty())
            object.insert(QStringLiteral("reason"), line->unavailableReason());
        lines.append(object);
    }
    return Answer::json(200, lines);
}

// Checks run in this order: role, body size, the request against this line's address-book rows,
// then the service's own refusal. Success is a 202 with a Location header pointing at
// /api/v1/jobs/<id>.
ApiServer::Answer ApiServer::submit(const QString& line, const QByteArray& body, const Caller& caller) {
    if (caller.role < Role::Operator)
        return Answer::error(403, QStringLiteral("viewer 令牌不能提交作业"));
    if (body.size() > kMaxBodyBytes)
        return Answer::error(
            400, QStringLiteral("请求过大：%1 字节，最多 %2 字节").arg(body.size()).arg(kMaxBodyBytes));
    JobRequestCheck check = checkJobRequest(body, caller.role, m_service.line(line)->bookRows());
    if (!check.job)
        return Answer::error(check.refusal.status, check.refusal.text);
    const LineService::Submitted submitted = m_service.submit(line, std::move(*check.job), caller.name);
    if (!submitted.job)
        return Answer::error(submitted.refusal.status, submitted.refusal.text);
    Answer answer =
        Answer::json(202, QJsonObject{{QStringLiteral("id"), submitted.job->id},
                                      {QStringLiteral("state"), jobStateName(submitted.job->state)},
                                      {QStringLiteral("position"), submitted.position}});
    answer.headers.append(
        qMakePair(QByteArray("Location"), "/api/v1/jobs/" + QByteArray::number(submitted.job->id)));
    return answer;
}

ApiServer::Answer ApiServer::job(qint64 id) {
    // An empty lastError means the job is simply absent, which gives 404. Any other text means the
    // store failed, which gives 500.
    const auto record = m_service.store().get(id);
    if (!record) {
        const QString error = m_service.store().lastError();
        return error.isEmpty() ? Answer::error(404, QStringLiteral("没有这个作业：%1").arg(id))
                               : Answer::error(500, error);
    }
    return Answer::json(200, jobJson(*record));
}

// Both query items are optional. state must parse as a job state, and limit defaults to 100 and
// must be 1 to 1000, so limit=0 or limit=abc answers 400.
ApiServer::Answer ApiServer::jobs(const QString& line, const QHttpServerRequest& request) {
    const QUrlQuery query = request.query();
    std::optional<JobState> state;
    if (query.hasQueryItem(QStringLiteral("state"))) {
        state = parseJobState(query.queryItemValue(QStringLiteral("state")));
        if (!state)
            return Answer::error(400, QStringLiteral("未知的作业状态：") +
                                          query.queryItemValue(QStringLiteral("state")));
    }
    int limit = 100;
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 1000)
            return Answer::error(400, QStringLiteral("limit 应为 1..1000 的整数"));
    }
    const auto listed = m_service.store().list(line, state, limit);
    if (!listed)
        return Answer::error(500, m_service.store().lastError());
    QJsonArray jobs;
    for (const JobRecord& record : *listed)
        jobs.append(jobJson(record));
    return Answer::json(200, jobs);
}

ApiServer::Answer ApiServer::cancel(qint64 id, const Caller& caller) {
    const auto record = m_service.store().get(id);
    if (!record)
        return Answer::error(404, QStringLiteral("没有这个作业：%1").arg(id));
    const CommandEntry* entry = findCommand(record->command);
    // The role needed is the higher of Operator and the command's own role, and an unknown command
    // needs Engineer. So a command that needs Viewer still takes Operator to cancel.
    const Role needed = std::max(Role::Operator, entry ? entry->role : Role::Engineer);
    if (caller.role < needed)
        return Answer::error(403, QStringLiteral("取消这个作业需要 %1 角色").arg(roleName(needed)));
    // Cancelled answers with the job as now stored. Stopping answers 202 while the job still runs,
    // and Failed falls through to a 500 carrying the store's error.
    switch (m_service.cancel(id)) {
    case LineService::CancelResult::Cancelled:
        return job(id);
    case LineService::CancelResult::Stopping:
        return Answer::json(202, QJsonObject{{QStringLiteral("id"), id},
                                             {QStringLiteral("state"), QStringLiteral("running")}});
    case LineService::CancelResult::Running:
        return Answer::error(409, QStringLiteral("作业 %1 正在运行，不能取消").arg(id));
    case LineService::CancelResult::Finished:
        return Answer::error(409, QStringLiteral("作业 %1 已经结束").arg(id));
    case LineService::CancelResult::NotFound:
        return Answer::error(404, QStringLiteral("没有这个作业：%1").arg(id));
    case LineService::CancelResult::Failed:
        break;
    }
    return Answer::error(500, m_service.store().lastError());
}

ApiServer::Answer ApiServer::records(const QString& line, const QHttpServerRequest& request) {
    bool ok = true;
    const QString after = request.query().queryItemValue(QStringLiteral("after"));
    // A missing or empty "after" becomes 0. Any other text must parse as a 64-bit number, or the
    // answer is 400.
    const qint64 seq = after.isEmpty() ? 0 : after.toLongLong(&ok);
    if (!ok)
        return Answer::error(400, QStringLiteral("after 应为记录的序号：") + after);
    QJsonArray records;
    for (const NumberedRecord& record : m_service.line(line)->recordsAfter(seq))
        records.append(recordJson(line, record));
    return Answer::json(200, records);
}

// A write needs a group name and must be PUT or DELETE, so POST, or PUT without a name, is a 405.
// Writes also need the Engineer role. The book is loaded from the line's folder on every request.
ApiServer::Answer ApiServer::groups(const QString& line, const QString& name,
                                    const QHttpServerRequest& request, const Caller& caller) {
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get;
    if (!get && (name.isEmpty() ||
                 (method != QHttpServerRequest::Method::Put && method != QHttpServerRequest::Method::Delete)))
        return Answer::error(405, QStringLiteral("不支持这个请求方法"));
    if (!get && caller.role < Role::Engineer)
        return Answer::error(403, QStringLiteral("修改分组需要 engineer 角色"));
    GroupBook book(m_service.line(line)->folder());
    QString error;
    if (!book.load(&error))
        return Answer::error(500, error);
    const auto groupJson = [](const GroupBook::Group& group) {
        QJsonArray addresses;
        for (int address : group.addresses)
            addresses.append(address);
        return QJsonObject{{QStringLiteral("name"), group.name}, {QStringLiteral("addresses"), addresses}};
    };
    if (get && name.isEmpty()) {
        QJsonArray all;
        for (const GroupBook::Group& group : book.groups())
            all.append(groupJson(group));
        return Answer::json(200, all);
    }
    if (method == QHttpServerRequest::Method::Put) {
        QJsonParseError parseError;
        const QJsonObject body = QJsonDocument::fromJson(request.body(), &parseError).object();
        const QJsonValue given = body.value(QStringLiteral("addresses"));
        // The body must be an object whose only key is "addresses", holding an array.
        if (parseError.error != QJsonParseError::NoError || !given.isArray() || body.size() != 1)
            return Answer::error(400, QStringLiteral("分组应为 {\"addresses\": [地址, …]}"));
        QList<int> addresses;
        // Entries that are not whole numbers become -1, so the check below treats them as the
        // caller's error. For example, [1, 2.5, "x"] becomes [1, -1, -1].
        for (const QJsonValue& address : given.toArray())
            addresses.append(address.isDouble() && address.toDouble() == address.toInt() ? address.toInt()
                                                                                         : -1);
        if (!book.set(name, addresses, &error)) {
            // A bad name or address is the caller's; a file that cannot be written (a full disk,
            // a lock) is the service's, and the request may be sent again as it was.
            const QSet<int> distinct(addresses.begin(), addresses.end());
            // These checks mirror what a well-formed request needs: a valid name, at least one
            // address, no repeats, and each address from 0 to 254. For example, [3, 3] or [300]
            // gives 400, while a request that passes all four yet failed to save gives 500.
            const bool wellFormed =
                GroupBook::isValidName(name) && !addresses.isEmpty() && distinct.size() == addresses.size() &&
                std::all_of(addresses.begin(), addresses.end(), [](int a) { return a >= 0 && a <= 254; });
            return Answer::error(wellFormed ? 500 : 400, error);
        }
    } else if (method == QHttpServerRequest::Method::Delete) {
        if (!book.remove(name, &error))
            return Answer::error(book.find(name) ? 500 : 404, error);
        return Answer::json(200,
                            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("removed"), true}});
    }
    // Both a GET by name and a successful PUT end here, so a PUT answers with the group as read
    // back from the book.
    const auto group = book.find(name);
    if (!group)
        return Answer::error(404, QStringLiteral("没有这个分组：") + name);
    return Answer::json(200, groupJson(*group));
}

// Writes the text metrics format. Every line gets one job sample for each of the seven states,
// with 0 when counting fails. perLine then writes a HELP and TYPE header followed by one sample
// per line for each metric.
ApiServer::Answer ApiServer::metrics() const {
    QString text;
    QTextStream out(&text);
    out << "# HELP captiond_jobs Jobs in the database by line and state.\n# TYPE captiond_jobs gauge\n";
    for (const ServiceLine* line : m_service.lines()) {
        const auto counts = m_service.store().countsByState(line->name());
        for (JobState state : {JobState::Queued, JobState::Running, JobState::Done, JobState::Failed,
                               JobState::Cancelled, JobState::Expired, JobState::Interrupted})
            out << "captiond_jobs{line=\"" << metricLabel(line->name()) << "\",state=\""
                << jobStateName(state) << "\"} " << (counts ? counts->value(state) : 0) << '\n';
    }
    const auto perLine = [&](const char* name, const char* type, const char* help, auto value) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
        for (const ServiceLine* line : m_service.lines())
            out << name << "{line=\"" << metricLabel(line->name()) << "\"} " << value(line) << '\n';
    };
    perLine("captiond_queue_length", "gauge", "Jobs waiting for their line.",
            [](const ServiceLine* line) { return line->queuedCount(); });
    perLine("captiond_bytes_sent_total", "counter", "Bytes handed to the line's port.",
            [](const ServiceLine* line) { return line->bytesSent(); });
    perLine("captiond_reply_timeouts_total", "counter", "Replies that did not come in time.",
            [](const ServiceLine* line) { return line->replyTimeouts(); });
    perLine("captiond_job_duration_seconds_sum", "counter", "Time the line's finished jobs ran.",
            [](const ServiceLine* line) { return QString::number(line->jobSeconds(), 'f', 3); });
    perLine("captiond_job_duration_seconds_count", "counter", "The line's finished jobs.",
            [](const ServiceLine* line) { return line->jobsFinished(); });
    out.flush();
    Answer answer;
    answer.type = "text/plain; version=0.0.4; charset=utf-8";
    answer.body = text.toUtf8();
    return answer;
}

ApiServer::Answer ApiServer::schedules(const QStringList& rest, const QHttpServerRequest& request,
                                       const Caller& caller) {
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get;
    const auto notAllowed = [] { return Answer::error(405, QStringLiteral("不支持这个请求方法")); };
    // Without a scheduler, every schedule path answers 503, whatever its method.
    if (!m_scheduler)
        return Answer::error(503, QStringLiteral("这个服务没有时间表"));
    ScheduleStore& store = m_scheduler->store();
    const auto describe = [&](const ScheduleRecord& schedule) {
        return scheduleJson(schedule, m_scheduler->nextRun(schedule), store.lastRun(schedule.id),
                            m_scheduler->timeZone());
    };
    // The collection path accepts POST to create a schedule (needs Operator) and GET to list them.
    // Creation answers 201 with a Location header.
    if (rest.isEmpty()) {
        if (method == QHttpServerRequest::Method::Post) {
            if (caller.role < Role::Operator)
                return Answer::error(403, QStringLiteral("viewer 令牌不能建立时间表"));
            if (request.body().size() > kMaxBodyBytes)
                return Answer::error(400, QStringLiteral("请求过大：%1 字节，最多 %2 字节")
                                              .arg(request.body().size())
                                              .arg(kMaxBodyBytes));
            const Scheduler::Outcome created = m_scheduler->create(request.body(), caller.role, caller.name);
            if (!created.schedule)
                return Answer::error(created.refusal.status, created.refusal.text);
            Answer answer = Answer::json(201, describe(*created.schedule));
            answer.headers.append(qMakePair(QByteArray("Location"),
                                            "/api/v1/schedules/" + QByteArray::number(created.schedule->id)));
            return answer;
        }
        if (!get)
            return notAllowed();
        const auto listed = store.list();
        if (!listed)
            return Answer::error(500, store.lastError());
        QJsonArray all;
        for (const ScheduleRecord& schedule : *listed)
            all.append(describe(schedule));
        return Answer::json(200, all);
    }
    const auto parsedId = parseId(rest.at(0));
    // value_or(0) only gives id a value. When parsing fails, the next check answers 404 before id
    // is used.
    const qint64 id = parsedId.value_or(0);
    const bool runs = rest.size() == 2 && rest.at(1) == QStringLiteral("runs");
    if (!parsedId || (rest.size() != 1 && !runs))
        return Answer::error(404, QStringLiteral("没有这个地址：") + request.url().path());
    // DELETE is accepted only on the schedule itself. A DELETE on …/runs falls to the 405 below.
    if (method == QHttpServerRequest::Method::Delete && !runs) {
        const Scheduler::Outcome removed = m_scheduler->remove(id, caller.role);
        if (!removed.schedule)
            return Answer::error(removed.refusal.status, removed.refusal.text);
        return Answer::json(
            200, scheduleJson(*removed.schedule, std::nullopt, std::nullopt, m_scheduler->timeZone()));
    }
    if (!get)
        return notAllowed();
    const auto schedule = store.get(id);
    // As in job(), an empty lastError means the schedule is absent, and anything else is a store
    // failure.
    if (!schedule)
        return store.lastError().isEmpty() ? Answer::error(404, QStringLiteral("没有这个时间表：%1").arg(id))
                                           : Answer::error(500, store.lastError());
    if (!runs)
        return Answer::json(200, describe(*schedule));
    int limit = 100;
    if (const QUrlQuery query = request.query(); query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 1000)
            return Answer::error(400, QStringLiteral("limit 应为 1..1000 的整数"));
    }
    const auto listed = store.runs(id, limit);
    if (!listed)
        return Answer::error(500, store.lastError());
    QJsonArray all;
    for (const ScheduleRun& run : *listed)
        all.append(scheduleRunJson(run, m_scheduler->timeZone()));
    return Answer::json(200, all);
}

// The file must be one to three digits followed by .png, and the digits are the address. An
// optional channel from 0 to 3 replaces the address's two low bits: address 13 with channel 2
// gives 13 / 4 * 4 + 2 = 14. The reply is written later, by the callback.
void ApiServer::picture(const QString& lineName, const QString& file, const QHttpServerRequest& request,
                        QTcpSocket* socket, const QString& by) {
    static const QRegularExpression kFile(QStringLiteral("^(\\d{1,3})\\.png$"));
    const auto match = kFile.match(file);
    const QString channelText = request.query().queryItemValue(QStringLiteral("channel"));
    int address = match.hasMatch() ? match.captured(1).toInt() : -1;
    bool channelOk = true;
    // Text that is not a number clears channelOk, and the check below then answers 400.
    const int channel = channelText.isEmpty() ? -1 : channelText.toInt(&channelOk);
    // The guarded pointer becomes null if the socket is destroyed before the picture arrives, and
    // writeAnswer then writes nothing.
    QPointer<QTcpSocket> target(socket);
    const auto answer = [this, target, by, path = request.url().path()](const Answer& a) {
        writeAnswer(target, a.status, a.type, a.body, a.headers);
        m_log.info(QStringLiteral("request GET %1 %2 by=%3").arg(path, QString::number(a.status), by));
    };
    // An address no device can have is told by the model itself.
    if (address < 0)
        return answer(Answer::error(404, QStringLiteral("没有这个地址：") + file));
    if (!channelOk || (!channelText.isEmpty() && (channel < 0 || channel > 3)))
        return answer(Answer::error(400, QStringLiteral("channel 应为 0..3：") + channelText));
    if (channel >= 0)
        address = address / 4 * 4 + channel;
    // The callback holds its own copy of the answer lambda, so it stays valid after this function
    // returns. A non-empty error becomes a 404 carrying that text.
    m_service.line(lineName)->requestPicture(address, [answer](const QByteArray& png, const QString& error) {
        if (!error.isEmpty())
            return answer(Answer::error(404, error));
        Answer picture;
        picture.type = "image/png";
        picture.body = png;
        answer(picture);
    });
}

// Writes the stream headers with no Content-Length, so the reply stays open. The first line is a
// comment naming the line. The entry is dropped when the socket disconnects, along with any
// entries whose socket is already gone.
void ApiServer::openEvents(const QString& line, QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                  "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n: " +
                  line.toUtf8() + "\n\n");
    m_streams.append({socket, line});
    if (auto* connection = qobject_cast<HttpConnection*>(socket))
        connection->requestTaken(true);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_streams.removeIf(
            [socket](const EventStream& stream) { return !stream.socket || stream.socket == socket; });
    });
}

// Each event is framed as an event line and a data line followed by a blank line. Compact JSON
// holds no raw newline, so one data line carries the whole object.
void ApiServer::sendEvent(const QString& line, const QByteArray& name, const QByteArray& data) {
    const QByteArray event = "event: " + name + "\ndata: " + data + "\n\n";
    for (const EventStream& stream : std::as_const(m_streams)) {
        if (stream.socket && stream.line == line)
            stream.socket->write(event);
    }
}

// Returns false only for API paths; every other path is answered here. A 304 is sent when any
// If-None-Match entry equals the file's ETag or is "*", and it carries no Content-Type or
// Content-Length. HEAD gets the headers of a 200 without the body.
bool ApiServer::serveConsole(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    if (ConsoleFiles::isApiPath(path))
        return false;
    const auto method = request.method();
    const auto file = m_console.find(path);
    int status = 200;
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    QByteArray head;
    if (!file) {
        status = 404;
        body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("没有这个地址：") + path}})
                   .toJson(QJsonDocument::Compact);
    } else if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        status = 405;
        body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("不支持这个请求方法")}})
                   .toJson(QJsonDocument::Compact);
        head += "Allow: GET, HEAD\r\n";
    } else {
        type = file->type;
        head += "ETag: " + file->etag + "\r\n";
        // The page may be kept, but a reload asks first, so a new build is seen at once.
        head += "Cache-Control: no-cache\r\n";
        head += "Content-Security-Policy: " + ConsoleFiles::kSecurityPolicy + "\r\n";
        head += "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n";
        const QList<QByteArray> asked = request.value("If-None-Match").split(',');
        const bool unchanged = std::any_of(asked.begin(), asked.end(), [&](const QByteArray& tag) {
            return tag.trimmed() == file->etag || tag.trimmed() == "*";
        });
        status = unchanged ? 304 : 200;
        if (status == 200 && method == QHttpServerRequest::Method::Get)
            body = file->body;
    }
    // For a 200, the length is the file's size even when HEAD left the body empty. For example,
    // HEAD on a 5000-byte file sends Content-Length: 5000 and no body.
    const QByteArray length =
        status == 200 && file ? QByteArray::number(file->body.size()) : QByteArray::number(body.size());
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    if (status != 304)
        answer += "Content-Type: " + type + "\r\nContent-Length: " + length + "\r\n";
    answer += "X-Content-Type-Options: nosniff\r\n" + head + "\r\n";
    socket->write(answer + body);
    m_log.info(QStringLiteral("request %1 %2 %3 by=- peer=%4")
                   .arg(methodName(method), path, QString::number(status), socket->peerAddress().toString()));
    return true;
}

// Handles /api/v1/whoami and /api/v1/lines/<line>/book before the rest of route. nullopt means
// routing should continue. For book, an unknown line answers 404 before the method is checked.
std::optional<ApiServer::Answer>
ApiServer::consoleApi(const QStringList& parts, const QHttpServerRequest& request, const Caller& caller) {
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    if (parts == QStringList{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("whoami")}) {
        if (!get)
            return Answer::error(405, QStringLiteral("不支持这个请求方法"));
        return Answer::json(200, QJsonObject{{QStringLiteral("name"), caller.name},
                                             {QStringLiteral("role"), roleName(caller.role)}});
    }
    if (parts.size() == 5 && parts.at(0) == QStringLiteral("api") && parts.at(1) == QStringLiteral("v1") &&
        parts.at(2) == QStringLiteral("lines") && parts.at(4) == QStringLiteral("book")) {
        if (!m_service.line(parts.at(3)))
            return Answer::error(404, QStringLiteral("没有这条线路：") + parts.at(3));
        if (!get)
            return Answer::error(405, QStringLiteral("不支持这个请求方法"));
        return book(parts.at(3));
    }
    return std::nullopt;
}

// Rows are numbered from 1 in book order. "valid" is true when queueAddress accepts the row's
// address.
ApiServer::Answer ApiServer::book(const QString& line) const {
    QJsonArray rows;
    int number = 1;
    for (const AddressRow& row : m_service.line(line)->bookRows())
        rows.append(QJsonObject{{QStringLiteral("row"), number++},
                                {QStringLiteral("address"), row.address},
                                {QStringLiteral("description"), row.description},
                                {QStringLiteral("ticked"), row.checked},
                                {QStringLiteral("valid"), queueAddress(row.address).has_value()}});
    return Answer::json(200, rows);
}

} // namespace cdesk::service
