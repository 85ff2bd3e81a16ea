/*
 * Turns job states into their API names and back, tells final states from live ones, and builds a
 * job's JSON with its times as ISO 8601 UTC strings. parseJobState walks kAllStates and compares
 * each name that jobStateName gives, so the two must list the same states.
 */
#include "jobrecord.h"

#include <QDateTime>
#include <QTimeZone>

namespace cdesk::service {

namespace {

// Every enumerator in order; a state missing here could never be parsed from its name.
constexpr JobState kAllStates[] = {JobState::Queued,     JobState::Running,   JobState::Done,
                                   JobState::Failed,     JobState::Cancelled, JobState::Expired,
                                   JobState::Interrupted};

} // namespace

QString jobStateName(JobState state) {
    switch (state) {
    case JobState::Queued:
        return QStringLiteral("queued");
    case JobState::Running:
        return QStringLiteral("running");
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Failed:
        return QStringLiteral("failed");
    case JobState::Cancelled:
        return QStringLiteral("cancelled");
    case JobState::Expired:
        return QStringLiteral("expired");
    case JobState::Interrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return {};
}

// Exact, case-sensitive match: "done" gives Done, "Done" gives nullopt.
std::optional<JobState> parseJobState(const QString& name) {
    for (const JobState state : kAllStates) {
        if (name == jobStateName(state))
            return state;
    }
    return std::nullopt;
}

// Anything but queued or running counts as final, so a new state is final unless it is added here.
bool isFinalState(JobState state) {
    return state != JobState::Queued && state != JobState::Running;
}

// For example, 0 gives "1970-01-01T00:00:00.000Z".
QString isoTimeUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

// Times that are unset become JSON null rather than being left out, so every key is always
// present.
QJsonObject jobJson(const JobRecord& job) {
    const auto timeValue = [](std::optional<qint64> ms) {
        return ms ? QJsonValue(isoTimeUtc(*ms)) : QJsonValue();
    };
    // The file's bytes are left out; alert becomes "priority" "alert" or "normal", and a missing
    // exit code becomes null.
    return QJsonObject{
        {QStringLiteral("id"), job.id},
        {QStringLiteral("line"), job.line},
        {QStringLiteral("command"), job.command},
        {QStringLiteral("state"), jobStateName(job.state)},
        {QStringLiteral("priority"), job.alert ? QStringLiteral("alert") : QStringLiteral("normal")},
        {QStringLiteral("not_after"), timeValue(job.notAfterMs)},
        {QStringLiteral("submitted"), timeValue(job.submittedMs)},
        {QStringLiteral("started"), timeValue(job.startedMs)},
        {QStringLiteral("finished"), timeValue(job.finishedMs)},
        {QStringLiteral("by"), job.by},
        {QStringLiteral("request"), job.request},
        {QStringLiteral("messages"), job.messages},
        {QStringLiteral("output"), job.output},
        {QStringLiteral("result"), job.result},
        {QStringLiteral("exit"), job.exitCode ? QJsonValue(*job.exitCode) : QJsonValue()}};
}

} // namespace cdesk::service
