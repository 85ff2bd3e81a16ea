/*
 * Manages the line service's scheduled sends through its HTTP API under /api/v1/schedules.
 * runScheduleCommand takes the first argument as list, add, remove or runs and hands the rest to
 * the matching function, which shares one ServiceClient. add builds the scheduled job with
 * commandLineJobBody, exactly as a server run builds its job, and attaches the chosen line. A
 * reply with an unexpected status prints the service's error and exits with kExitUsage for status
 * 400 and kExitRefused otherwise. Times from the service are shown in this machine's local time.
 */
#include "schedulecommand.h"

#include "commands/commandargs.h"
#include "commands/commandentry.h"
#include "commands/commandtable.h"
#include "serverclient.h"
#include "serviceclient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <functional>

namespace cdesk {

namespace {

// Its first line has no indent because usageError prints it right after "usage: … "; scheduleUsage
// adds the two leading spaces for the general usage.
const QString kUsage = QStringLiteral(
    "schedule list [--json]\n"
    "  schedule add NAME WHEN [--until YYYY-MM-DD] [--grace MINUTES] COMMAND [options] [arguments]\n"
    "  schedule remove ID\n"
    "  schedule runs ID [--json]\n"
    "      WHEN: \"at 2026-12-20T08:00\" | \"daily 08:00\" | \"weekdays 08:00\" | \"weekly mon 08:00\"\n"
    "            | \"every 15 minutes 08:00-18:00\" (the service's local time)\n");

int usageError(QTextStream& err, const QString& text) {
    // Prints the problem, then the schedule usage, and always returns kExitUsage so each caller
    // can return the result directly.
    err << text << "\nusage: captionctl --server URL [--line NAME] [--to …] " << kUsage << Qt::flush;
    return kExitUsage;
}

// "2026-12-18T08:00:00+01:00" as "2026-12-18 08:00" in this machine's time; "-" for none.
QString shownTime(const QJsonValue& value) {
    // A missing or unparseable value gives an invalid QDateTime, which shows as "-".
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("-");
}

QString runText(const QJsonObject& run) {
    // A schedule that has never run carries an empty last_run object, shown as "-"; otherwise the
    // text is the due time and the state, then " #N" and "：message" when present.
    if (run.isEmpty())
        return QStringLiteral("-");
    QString text =
        shownTime(run.value(QStringLiteral("due"))) + u' ' + run.value(QStringLiteral("state")).toString();
    // The job number is added only when the field is numeric, so a null job leaves the text as due
    // time and state.
    if (const QJsonValue job = run.value(QStringLiteral("job")); job.isDouble())
        text += QStringLiteral(" #") + QString::number(job.toInteger());
    if (const QString message = run.value(QStringLiteral("message")).toString(); !message.isEmpty())
        text += QStringLiteral("：") + message;
    return text;
}

// A reply that is not the status wanted: its error, exit 1 (2 for a refused request body).
int failed(const ServiceReply& reply, QTextStream& err) {
    err << reply.error() << Qt::endl;
    // 400 means the service refused the request body, so it is reported like a usage error; any
    // other unexpected status is a refusal.
    return reply.status == 400 ? kExitUsage : kExitRefused;
}

// "--json" when it is the only argument left.
bool takeJson(QStringList& args) {
    // Matches only when args is exactly ["--json"]. Any other leftover stays in args, so the
    // caller's emptiness check reports it.
    return args == QStringList{QStringLiteral("--json")} ? (args.clear(), true) : false;
}

// GETs a list and prints it: as the service sent it with --json, else a line per entry.
int printList(ServiceClient& client, const QString& path, bool json, QTextStream& err,
              const std::function<QString(const QJsonObject&)>& line) {
    // Any status but 200 is reported through failed, and nothing goes to stdout.
    const ServiceReply reply = client.get(path);
    if (reply.status != 200)
        return failed(reply, err);
    QTextStream out(stdout);
    if (json) {
        // With --json the body is passed through unchanged, not reparsed.
        out << reply.body << Qt::endl;
        return kExitOk;
    }
    // A body that is not a JSON array gives an empty array, so nothing is printed and the exit is
    // still kExitOk.
    for (const QJsonValue& value : QJsonDocument::fromJson(reply.body).array())
        out << line(value.toObject()) << '\n';
    out.flush();
    return kExitOk;
}

int list(ServiceClient& client, QStringList args, QTextStream& err) {
    const bool json = takeJson(args);
    if (!args.isEmpty())
        return usageError(err, QStringLiteral("多余的参数：") + args.first());
    return printList(client, QStringLiteral("/api/v1/schedules"), json, err, [](const QJsonObject& schedule) {
        // One tab-separated line per schedule: id, name, line, when, next run and last run.
        return QStringList{QString::number(schedule.value(QStringLiteral("id")).toInteger()),
                           schedule.value(QStringLiteral("name")).toString(),
                           schedule.value(QStringLiteral("line")).toString(),
                           schedule.value(QStringLiteral("when")).toString(),
                           QStringLiteral("下次 ") + shownTime(schedule.value(QStringLiteral("next_run"))),
                           QStringLiteral("上次 ") +
                               runText(schedule.value(QStringLiteral("last_run")).toObject())}
            .join(u'\t');
    });
}

int add(const ServerOptions& options, ServiceClient& client, QStringList args, const TextSource& input,
        QTextStream& err) {
    // NAME and WHEN must come first, before any option.
    if (args.size() < 2)
        return usageError(err, QStringLiteral("缺少参数：NAME WHEN"));
    QJsonObject schedule{{QStringLiteral("name"), args.takeFirst()},
                         {QStringLiteral("when"), args.takeFirst()}};
    // Options are read only before COMMAND; the first argument not starting with "--" ends them,
    // so options after it belong to the command. Each option takes the next argument as its value,
    // even one that starts with "--".
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usageError(err, option + QStringLiteral(" 需要一个值"));
        const QString value = args.takeFirst();
        if (option == QStringLiteral("--until")) {
            schedule.insert(QStringLiteral("until"), value);
        } else if (option == QStringLiteral("--grace")) {
            bool ok = false;
            const int minutes = value.toInt(&ok);
            // Grace must be a whole number of minutes from 1 to 1440; "0", "1441" or "5m" are
            // usage errors.
            if (!ok || minutes < 1 || minutes > 1440)
                return usageError(err, QStringLiteral("--grace 应为 1..1440 的分钟数：") + value);
            schedule.insert(QStringLiteral("grace_minutes"), minutes);
        } else {
            return usageError(err, QStringLiteral("未知的选项：") + option);
        }
    }
    if (args.isEmpty())
        return usageError(err, QStringLiteral("缺少要定时发送的命令"));
    QJsonObject job;
    // A returned value is an exit code whose message is already printed. An unknown command goes
    // through this lambda and shows the schedule usage, while a parse error shows the command's
    // own usage.
    if (const auto refused = commandLineJobBody(options, args, input, err, job,
                                                [&](const QString& text) { return usageError(err, text); }))
        return *refused;
    // With no line found, the run stops with kExitRefused before anything is posted.
    const auto line = client.lineOrFirst(options.line, err);
    if (!line)
        return kExitRefused;
    schedule.insert(QStringLiteral("line"), *line);
    schedule.insert(QStringLiteral("job"), job);
    const ServiceReply reply = client.post(QStringLiteral("/api/v1/schedules"), schedule);
    // Only 201 counts as created.
    if (reply.status != 201)
        return failed(reply, err);
    const QJsonObject made = reply.object();
    // Only the new id goes to stdout; the next run time goes to err.
    QTextStream(stdout) << made.value(QStringLiteral("id")).toInteger() << Qt::endl;
    err << QStringLiteral("下次运行：") << shownTime(made.value(QStringLiteral("next_run"))) << Qt::endl;
    return kExitOk;
}

// The ID argument, alone.
std::optional<qint64> takeId(QStringList& args) {
    // The first argument is taken even when it fails to parse. Only a positive integer is
    // accepted, so "0", "-3" and "abc" give nullopt. For example, "runs --json 3" fails here
    // because "--json" is taken as the id.
    if (args.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 id = args.takeFirst().toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

int remove(ServiceClient& client, QStringList args, QTextStream& err) {
    const auto id = takeId(args);
    if (!id || !args.isEmpty())
        return usageError(err, QStringLiteral("schedule remove 需要一个日程编号"));
    // The id reaches the service as a number, so only digits are ever added to the path.
    const ServiceReply reply = client.remove(QStringLiteral("/api/v1/schedules/%1").arg(*id));
    // Only 200 counts as removed.
    return reply.status == 200 ? kExitOk : failed(reply, err);
}

int runs(ServiceClient& client, QStringList args, QTextStream& err) {
    const auto id = takeId(args);
    // The id is taken first, so the accepted order is "runs ID --json".
    const bool json = takeJson(args);
    if (!id || !args.isEmpty())
        return usageError(err, QStringLiteral("schedule runs 需要一个日程编号"));
    // runText is reused here to print each run record.
    return printList(client, QStringLiteral("/api/v1/schedules/%1/runs").arg(*id), json, err, runText);
}

} // namespace

QString scheduleUsage() {
    return QStringLiteral("  ") + kUsage;
}

int runScheduleCommand(const ServerOptions& options, QStringList args, const TextSource& input,
                       QTextStream& err) {
    // With no arguments, the usage is printed before any client is made.
    if (args.isEmpty())
        return usageError(err, QStringLiteral("缺少参数：list|add|remove|runs"));
    ServiceClient client(options.url, options.token);
    const QString action = args.takeFirst();
    if (action == QStringLiteral("list"))
        return list(client, args, err);
    if (action == QStringLiteral("add"))
        return add(options, client, args, input, err);
    if (action == QStringLiteral("remove"))
        return remove(client, args, err);
    if (action == QStringLiteral("runs"))
        return runs(client, args, err);
    // An action is matched exactly and case-sensitively, so "List" ends here.
    return usageError(err, QStringLiteral("ACTION 应为 list|add|remove|runs：") + action);
}

} // namespace cdesk
