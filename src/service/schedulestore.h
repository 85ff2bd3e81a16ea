#pragma once

#include "schedulerecord.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QSqlQuery;

namespace cdesk::service {

// The schedules and their runs, in the service's database file (captiond.db) beside the jobs,
// on a connection of its own with the same discipline as JobStore: write-ahead log, every commit
// synced to disk, a busy timeout. A run is keyed by its schedule and due time, so one run can be
// recorded once only, whatever restarts in between.
//
// Used from the thread that opened it. Every call that fails returns false or nullopt and leaves
// the reason in lastError(); a failed write has changed nothing.
class ScheduleStore {
public:
    ScheduleStore();
    ~ScheduleStore();
    ScheduleStore(const ScheduleStore&) = delete;
    ScheduleStore& operator=(const ScheduleStore&) = delete;

    // Opens the database file (made by JobStore or here) and adds the schedules' tables.
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }

    // Commits the schedule and sets its id. False (and an empty lastError()) when the name is taken.
    bool insert(ScheduleRecord& schedule);
    // nullopt with an empty lastError() when there is no such schedule.
    std::optional<ScheduleRecord> get(qint64 id);
    std::optional<ScheduleRecord> findByName(const QString& name);
    // All schedules by id.
    std::optional<QList<ScheduleRecord>> list();
    // Removes the schedule and its runs; false with an empty lastError() when there was none.
    bool remove(qint64 id);

    enum class Recorded { New, Exists, Failed };
    // Records a run, committed before it returns; Exists when that run was recorded before.
    Recorded recordRun(const ScheduleRun& run);
    // A pending run → submitted (with its job) or refused (with the reason).
    bool finishRun(qint64 schedule, qint64 dueMs, RunState state, std::optional<qint64> job,
                   const QString& message);
    // Every run still pending (the service stopped between recording it and submitting its job)
    // becomes missed with the message; the runs changed.
    std::optional<QList<ScheduleRun>> abandonPending(const QString& message);
    // The schedule's runs, newest first.
    std::optional<QList<ScheduleRun>> runs(qint64 schedule, int limit);
    // The schedule's latest run; nullopt with an empty lastError() when it has none.
    std::optional<ScheduleRun> lastRun(qint64 schedule);
    // Removes the runs due before the time, but never a schedule's latest one: the next run is
    // counted from it. How many were removed.
    std::optional<int> purgeRunsBefore(qint64 dueBeforeMs);

private:
    bool fail(const QString& what, const QString& reason);
    bool exec(const QString& statement);
    bool createSchema();
    std::optional<QList<ScheduleRecord>> readSchedules(QSqlQuery& query);
    std::optional<QList<ScheduleRun>> readRuns(QSqlQuery& query, const QString& what);

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_lastError;
};

} // namespace cdesk::service
