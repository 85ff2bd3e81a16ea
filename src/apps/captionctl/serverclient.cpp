/*
 * Runs a command through the line service instead of on this machine. serverJobBody turns a parsed
 * command into a JSON job body. runThroughServer posts that body to the line and, unless noWait is
 * set, waits for the job to reach a final state. It then repeats the job's messages, output and
 * exit code locally. JobWatch does the waiting by reading the line's server-sent event stream,
 * which is opened before the job is posted; pollFinal takes over if the stream ends first.
 * commandLineJobBody builds the same body from raw command-line text for the schedule command.
 */
#include "serverclient.h"

#include "commands/commandargs.h"
#include "commands/commandentry.h"
#include "commands/commandtable.h"
#include "commands/jobbody.h"
#include "consoleoperator.h"
#include "interrupt.h"
#include "serviceclient.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>
#include <QTimer>
#include <memory>

namespace cdesk {

namespace {

bool isFinal(const QString& state) {
    // Any state other than queued or running counts as final, including states this code never
    // names.
    return state != QStringLiteral("queued") && state != QStringLiteral("running");
}

// The job's events on the line's stream, until it reaches a final state.
class JobWatch {
public:
    JobWatch(ServiceClient& client, const QString& line) {
        // The stream is opened here, before the job is posted, so events for the job arrive in
        // m_jobs even before its id is known.
        QNetworkRequest request = client.request(QStringLiteral("/api/v1/lines/%1/events").arg(line));
        request.setRawHeader("Accept", "text/event-stream");
        m_reply.reset(client.network().get(request));
        // The lambdas capture this, and m_reply is owned by the watch, so the connections end with
        // the watch.
        QObject::connect(m_reply.get(), &QNetworkReply::readyRead, [this] { read(); });
        QObject::connect(m_reply.get(), &QNetworkReply::finished, [this] {
            m_ended = true;
            m_loop.quit();
        });
    }

    // The job's record once it is final; nullopt when the stream ended first.
    std::optional<QJsonObject> waitFor(qint64 id) {
        // check runs first because job events may have come in before the id was set; they were
        // kept in m_jobs, since check clears nothing while m_id is 0.
        m_id = id;
        while (!m_final && !m_ended) {
            check();
            if (m_final)
                break;
            // Returns once read finds the final job or the stream finishes; the loop then tests
            // both flags again.
            m_loop.exec();
        }
        return m_final;
    }

private:
    void read() {
        // Events are split at a blank line. A partial event stays in m_buffer until a later
        // readyRead brings the rest.
        m_buffer += m_reply->readAll();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf("\n\n")) >= 0) {
            const QByteArray event = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            // Events that are not job events are dropped.
            if (!event.startsWith("event: job\n"))
                continue;
            const qsizetype data = event.indexOf("data: ");
            if (data >= 0)
                m_jobs.append(QJsonDocument::fromJson(event.mid(data + 6)).object());
        }
        check();
    }
    void check() {
        // Compares each buffered job's id and state against the awaited job; m_id of 0 means no
        // job is awaited yet.
        for (const QJsonObject& job : std::as_const(m_jobs)) {
            if (m_id && job.value(QStringLiteral("id")).toInteger() == m_id &&
                isFinal(job.value(QStringLiteral("state")).toString())) {
                m_final = job;
                m_loop.quit();
                return;
            }
        }
        // Once an id is set, jobs that did not match are dropped after each pass, so the list
        // holds only the latest batch.
        if (m_id)
            m_jobs.clear();
    }

    std::unique_ptr<QNetworkReply> m_reply;
    QEventLoop m_loop;
    QByteArray m_buffer;
    QList<QJsonObject> m_jobs;
    qint64 m_id = 0;
    std::optional<QJsonObject> m_final;
    bool m_ended = false;
};

// The job's record once final, asking again and again (when the event stream is gone).
QJsonObject pollFinal(ServiceClient& client, qint64 id) {
    // The delay doubles from 20 ms up to 500 ms: 20, 40, 80, 160, 320, 500, 500, and so on.
    int delayMs = 20;
    for (;;) {
        const ServiceReply reply = client.get(QStringLiteral("/api/v1/jobs/%1").arg(id));
        // A failed request becomes a failed job record carrying the error. The caller prints the
        // error and, since there is no exit field, returns kExitRefused.
        if (reply.status != 200)
            return QJsonObject{{QStringLiteral("state"), QStringLiteral("failed")},
                               {QStringLiteral("error"), reply.error()}};
        const QJsonObject job = reply.object();
        if (isFinal(job.value(QStringLiteral("state")).toString()))
            return job;
        QEventLoop loop;
        QTimer::singleShot(delayMs, &loop, &QEventLoop::quit);
        loop.exec();
        delayMs = std::min(delayMs * 2, 500);
    }
}

// What the job said, as the console operator would have printed it.
void printMessages(QTextStream& err, const QJsonArray& messages) {
    // A question is printed with its recorded answer as ConsoleOperator::answerText renders it;
    // any other message is printed only when its text is not empty.
    for (const QJsonValue& value : messages) {
        const QJsonObject message = value.toObject();
        const QString kind = message.value(QStringLiteral("kind")).toString();
        const QString text = message.value(QStringLiteral("text")).toString();
        if (kind == QStringLiteral("question"))
            err << text << ConsoleOperator::answerText(message.value(QStringLiteral("answer")).toBool())
                << '\n';
        else if (!text.isEmpty())
            err << text << '\n';
    }
    err.flush();
}

} // namespace

std::optional<int> serverJobBody(const ServerOptions& options, const CommandEntry& entry,
                                 const CommandArgs& args, QTextStream& err, QJsonObject& body) {
    // Returns nullopt with body filled in, or else an exit code whose message is already on err.
    const JobBody job = jobBodyOf(entry, args);
    const auto usage = [&](const QString& text) {
        err << usageErrorText(entry, text) << Qt::flush;
        return kExitUsage;
    };
    // Local-only commands, and local-only options on any command, are refused as usage errors
    // before anything else is done.
    if (entry.localOnly)
        return usage(QStringLiteral("命令 %1 只能在本机运行，不能与 --server 一起使用").arg(entry.name));
    if (!job.localOnlyOption.isEmpty())
        return usage(QStringLiteral("%1 不能与 --server 一起使用").arg(job.localOnlyOption));
    body = job.body;
    // The global --to is always added, overwriting any "to" already in the job body.
    body.insert(QStringLiteral("to"), options.to);
    // A file the command names is read here and sent inline as base64 under "file"; if it cannot
    // be opened, the result is kExitRefused.
    if (!job.filePath.isEmpty()) {
        QFile file(job.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            err << QStringLiteral("无法读取文件：") << job.filePath << Qt::endl;
            return kExitRefused;
        }
        body.insert(QStringLiteral("file"), QString::fromLatin1(file.readAll().toBase64()));
    }
    return std::nullopt;
}

std::optional<int> commandLineJobBody(const ServerOptions& options, QStringList args, const TextSource& input,
                                      QTextStream& err, QJsonObject& body,
                                      const std::function<int(const QString&)>& usageError) {
    // Callers must pass at least the command name, since the first argument is taken as it.
    const QString name = args.takeFirst();
    const CommandEntry* entry = findCommand(name);
    if (!entry)
        return usageError(QStringLiteral("未知的命令：") + name);
    CommandArgs commandArgs;
    try {
        // A parse error is shown with the command's own usage, not through the usageError
        // callback.
        commandArgs = CommandArgs::parse(*entry, args, input);
    } catch (const UsageError& e) {
        err << usageErrorText(*entry, e.text) << Qt::flush;
        return kExitUsage;
    }
    if (const auto refused = serverJobBody(options, *entry, commandArgs, err, body))
        return refused;
    // The --yes answer travels in the body; runThroughServer sets this field itself instead of
    // calling this function.
    body.insert(QStringLiteral("confirm"), options.yes);
    return std::nullopt;
}

int runThroughServer(const ServerOptions& options, const CommandEntry& entry, const CommandArgs& args,
                     QTextStream& err) {
    const auto usage = [&](const QString& text) {
        err << usageErrorText(entry, text) << Qt::flush;
        return kExitUsage;
    };
    QJsonObject body;
    if (const auto refused = serverJobBody(options, entry, args, err, body))
        return *refused;

    ServiceClient client(options.url, options.token);
    const auto line = client.lineOrFirst(options.line, err);
    if (!line)
        return kExitRefused;
    // The watch starts before the post so that no event for the job can be missed.
    std::unique_ptr<JobWatch> watch;
    if (!options.noWait)
        watch = std::make_unique<JobWatch>(client, *line);

    body.insert(QStringLiteral("confirm"), options.yes);
    ServiceReply submitted = client.post(QStringLiteral("/api/v1/lines/%1/jobs").arg(*line), body);
    // A 409 reply means the job needs a confirmation, and its error text is the question. On yes,
    // the job is posted again with confirm true. On no, the run exits with kExitRefused. If the
    // second post is also refused, it falls through to the non-202 branch below.
    if (submitted.status == 409) {
        // The question the command asks, put to the person here instead, as a local run asks it.
        err.flush();
        ConsoleOperator console(false);
        if (!console.ask(submitted.error(), QString(), Operator::Icon::Question, false))
            return kExitRefused;
        body.insert(QStringLiteral("confirm"), true);
        submitted = client.post(QStringLiteral("/api/v1/lines/%1/jobs").arg(*line), body);
    }
    // A 400 reply is shown with this command's usage and exits with kExitUsage.
    if (submitted.status == 400)
        return usage(submitted.error());
    if (submitted.status != 202) {
        err << submitted.error() << Qt::endl;
        return kExitRefused;
    }
    const qint64 id = submitted.object().value(QStringLiteral("id")).toInteger();
    // With noWait, only the job id is printed and the run ends successfully.
    if (options.noWait) {
        QTextStream(stdout) << id << Qt::endl;
        return kExitOk;
    }

    const std::optional<QJsonObject> watched = watch->waitFor(id);
    // If the stream ended before the job finished, the outcome is fetched by polling instead.
    const QJsonObject done = watched ? *watched : pollFinal(client, id);
    printMessages(err, done.value(QStringLiteral("messages")).toArray());
    QTextStream out(stdout);
    out << done.value(QStringLiteral("output")).toString() << Qt::flush;
    const QString state = done.value(QStringLiteral("state")).toString();
    // A cancelled job exits with kExitInterrupted, as a locally interrupted run would; an expired
    // job never ran and is a refusal.
    if (state == QStringLiteral("cancelled"))
        return kExitInterrupted;
    if (state == QStringLiteral("expired")) {
        err << QStringLiteral("作业 %1 在开始前已过期，未运行").arg(id) << Qt::endl;
        return kExitRefused;
    }
    if (const QString error = done.value(QStringLiteral("error")).toString(); !error.isEmpty())
        err << error << Qt::endl;
    const QJsonValue exitCode = done.value(QStringLiteral("exit"));
    // The job's own exit code is used when it is numeric; a missing or non-numeric exit field
    // gives kExitRefused.
    return exitCode.isDouble() ? exitCode.toInt() : kExitRefused;
}

} // namespace cdesk
