#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace cdesk::service {

enum class JobState { Queued, Running, Done, Failed, Cancelled, Expired, Interrupted };

// "queued", "running", …: the names the API and the database use.
QString jobStateName(JobState state);
std::optional<JobState> parseJobState(const QString& name);
// Done, failed, cancelled, expired or interrupted: the job will not run again.
bool isFinalState(JobState state);

// One job as the database keeps it. Times are wall-clock ms since the epoch.
struct JobRecord {
    qint64 id = 0; // given by JobStore::insert, never reused
    QString line;
    QString command;
    QJsonObject request; // the body as submitted, without the file's content
    QByteArray file;     // the file's bytes; loaded only by JobStore::get
    JobState state = JobState::Queued;
    bool alert = false; // "priority": "alert"
    std::optional<qint64> notAfterMs;
    qint64 submittedMs = 0;
    std::optional<qint64> startedMs;
    std::optional<qint64> finishedMs;
    QString by; // the token's name
    QJsonArray messages;
    QJsonValue result; // a read-back's JSON; null when there is none
    QString output;    // what the command printed on stdout
    std::optional<int> exitCode;
};

// A time as the API writes it: ISO 8601 in UTC with milliseconds.
QString isoTimeUtc(qint64 ms);
// A job as the API and the fleet's results give it (without its file).
QJsonObject jobJson(const JobRecord& job);

} // namespace cdesk::service
