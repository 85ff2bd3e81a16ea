#pragma once

#include "jobrecord.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

namespace cdesk::service {

// The job database: captiond.db in the settings folder, SQLite through Qt SQL, in write-ahead log
// mode with every commit synced to disk, so that a job once inserted survives a crash of the
// process or of the machine.
//
// A JobStore is used from the one thread that opened it (the service's main thread; the line
// workers report there). Each instance has a connection of its own, so several may be open on one
// file. Every call that fails returns false or nullopt and leaves the reason in lastError(); a
// failed write has changed nothing. A change refused because the job is not in the state it needs
// returns false with an empty lastError().
class JobStore {
public:
    static constexpr auto kFileName = "captiond.db";
    static constexpr int kSchemaVersion = 1;
    // The message a job that was running when the service stopped is left with.
    static const QString& interruptedText();

    JobStore();
    ~JobStore();
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // Opens or creates the database and its schema.
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }

    // Commits the job, file included, before it returns, and sets its id.
    bool insert(JobRecord& job);
    // The whole job with its file; nullopt with an empty lastError() when there is no such job.
    std::optional<JobRecord> get(qint64 id);

    // Queued → running. False when the job is not queued.
    bool markRunning(qint64 id, qint64 startedMs);
    // Running → queued again, for a job that never began (its port was held). False when the job
    // is not running.
    bool putBack(qint64 id);
    // Queued or running → a final state. False when the job is in neither or the state is not final.
    bool finish(qint64 id, JobState state, const QJsonArray& messages, const QJsonValue& result,
                const QString& output, std::optional<int> exitCode, qint64 finishedMs);
    // Queued → cancelled / expired, in one statement; false when the job was not queued.
    bool cancelQueued(qint64 id, qint64 finishedMs);
    bool expire(qint64 id, qint64 finishedMs);

    // A line's queued jobs in the order they run: alert jobs first, then by id. Without files.
    std::optional<QList<JobRecord>> queued(const QString& line);
    // A line's jobs, newest first, optionally of one state only. Without files.
    std::optional<QList<JobRecord>> list(const QString& line, std::optional<JobState> state, int limit);
    // After a restart: every running job becomes interrupted, with interruptedText() added to its
    // messages, and is never run again. The ids of those jobs.
    std::optional<QList<qint64>> recoverAfterRestart(qint64 nowMs);
    // Removes the finished jobs that finished before the given time; how many were removed.
    std::optional<int> purgeOlderThan(qint64 finishedBeforeMs);
    // How many of a line's jobs are in each state; states with no job are absent.
    std::optional<QMap<JobState, int>> countsByState(const QString& line);

private:
    bool fail(const QString& what, const QString& reason);
    bool exec(const QString& statement);
    // Runs a prepared SELECT of jobs (without files); what names the failure.
    std::optional<QList<JobRecord>> readJobs(QSqlQuery& query, const QString& what);
    bool createSchema();
    bool leaveQueued(qint64 id, JobState state, qint64 finishedMs);

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_lastError;
};

} // namespace cdesk::service
