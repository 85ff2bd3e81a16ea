/*
 * Keeps schedules and their runs in two SQLite tables, schedules and schedule_runs, on a
 * QSqlDatabase that the durable helpers open and close. Reads go through readSchedules and
 * readRuns, which run a prepared query and turn each row into a record, skipping rows whose role
 * or state name does not parse. Writes made of several statements (schema creation, remove,
 * abandonPending) run inside BEGIN IMMEDIATE and roll back on any failure, keeping the first error
 * as the reason. A run's life is recordRun (pending, or Exists when its schedule and due time are
 * there already), then finishRun or abandonPending; purgeRunsBefore trims old rows but keeps each
 * schedule's newest.
 */
#include "schedulestore.h"

#include "durabledatabase.h"

#include "jobstore.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace cdesk::service {

namespace {

// This order fixes the indexes rowToSchedule reads, from 0 for id to 9 for created.
const QString kScheduleColumns =
    QStringLiteral("id, name, line, when_text, until, grace_minutes, job, role, created_by, created");

// Maps one row selected with kScheduleColumns to a record; a role text that parseRole rejects
// gives nullopt, and readSchedules then leaves that schedule out.
std::optional<ScheduleRecord> rowToSchedule(const QSqlQuery& query) {
    const auto role = parseRole(query.value(7).toString());
    if (!role)
        return std::nullopt;
    ScheduleRecord schedule;
    schedule.id = query.value(0).toLongLong();
    schedule.name = query.value(1).toString();
    schedule.line = query.value(2).toString();
    schedule.when = query.value(3).toString();
    // A NULL until leaves the optional empty; a text that is not an ISO date still sets it, to an
    // invalid QDate.
    if (!query.value(4).isNull())
        schedule.until = QDate::fromString(query.value(4).toString(), Qt::ISODate);
    schedule.graceMinutes = query.value(5).toInt();
    // Job text that does not parse as a JSON object gives an empty object here, not a failure.
    schedule.job = QJsonDocument::fromJson(query.value(6).toString().toUtf8()).object();
    schedule.role = *role;
    schedule.by = query.value(8).toString();
    schedule.createdMs = query.value(9).toLongLong();
    return schedule;
}

// A text column is NOT NULL: an empty QString must not go in as NULL, which OR IGNORE would drop
// silently.
QString notNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

ScheduleStore::ScheduleStore() = default;

ScheduleStore::~ScheduleStore() {
    close();
}

// Always returns false, so a failing path can end with return fail(...).
bool ScheduleStore::fail(const QString& what, const QString& reason) {
    m_lastError = durable::errorText(m_db, what, reason);
    return false;
}

bool ScheduleStore::exec(const QString& statement) {
    return durable::exec(m_db, statement, &m_lastError);
}

bool ScheduleStore::isOpen() const {
    return m_db.isOpen();
}

bool ScheduleStore::open(const QString& path) {
    // Any connection already open is closed first, so open can be called again with another path.
    close();
    m_lastError.clear();
    QString reason;
    if (!durable::open(m_db, m_connectionName, QStringLiteral("schedules"), path, &reason) ||
        !createSchema()) {
        // A reason from durable::open wins; when it is empty the failure came from createSchema,
        // whose text is already in m_lastError.
        fail(QStringLiteral("无法打开"), reason.isEmpty() ? m_lastError : reason);
        close();
        return false;
    }
    m_lastError.clear();
    return true;
}

void ScheduleStore::close() {
    durable::close(m_db, m_connectionName);
}

bool ScheduleStore::createSchema() {
    // The jobs' user_version is JobStore's: these tables are made when missing instead.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Both tables are made in one transaction, so a failure leaves neither half-made. UNIQUE on
    // name gives insert its taken-name case, and UNIQUE (schedule, due) lets recordRun record each
    // run once.
    const bool ok = exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schedules ("
                                        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "name TEXT NOT NULL UNIQUE, "
                                        "line TEXT NOT NULL, "
                                        "when_text TEXT NOT NULL, "
                                        "until TEXT, "
                                        "grace_minutes INTEGER NOT NULL, "
                                        "job TEXT NOT NULL, "
                                        "role TEXT NOT NULL, "
                                        "created_by TEXT NOT NULL, "
                                        "created INTEGER NOT NULL)")) &&
                    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schedule_runs ("
                                        "schedule INTEGER NOT NULL, "
                                        "due INTEGER NOT NULL, "
                                        "state TEXT NOT NULL, "
                                        "job INTEGER, "
                                        "message TEXT NOT NULL, "
                                        "UNIQUE (schedule, due))")) &&
                    exec(QStringLiteral("COMMIT"));
    if (ok)
        return true;
    // The ROLLBACK's own exec would overwrite m_lastError, so the first failure is saved and put
    // back.
    const QString reason = m_lastError;
    exec(QStringLiteral("ROLLBACK"));
    m_lastError = reason;
    return false;
}

bool ScheduleStore::insert(ScheduleRecord& schedule) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    // OR IGNORE: a name taken is told by no row added, not by an error.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO schedules (name, line, when_text, until, "
                                 "grace_minutes, job, role, created_by, created) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(notNull(schedule.name));
    query.addBindValue(notNull(schedule.line));
    query.addBindValue(notNull(schedule.when));
    // until is stored as ISO date text, or NULL when absent, the form rowToSchedule reads back.
    query.addBindValue(schedule.until ? QVariant(schedule.until->toString(Qt::ISODate)) : QVariant());
    query.addBindValue(schedule.graceMinutes);
    query.addBindValue(QString::fromUtf8(QJsonDocument(schedule.job).toJson(QJsonDocument::Compact)));
    // The stored role text must be one parseRole accepts, or rowToSchedule drops the schedule when
    // it is read.
    query.addBindValue(roleName(schedule.role));
    query.addBindValue(notNull(schedule.by));
    query.addBindValue(schedule.createdMs);
    if (!query.exec())
        return fail(QStringLiteral("无法保存时间表"), query.lastError().text());
    // No row added and no error: the name was already used, and m_lastError stays empty from the
    // clear above.
    if (query.numRowsAffected() != 1)
        return false;
    // The AUTOINCREMENT id, which SQLite does not hand out again after a delete.
    schedule.id = query.lastInsertId().toLongLong();
    return true;
}

// Shared by get, findByName and list; nullopt only when the query itself fails, with the reason in
// lastError().
std::optional<QList<ScheduleRecord>> ScheduleStore::readSchedules(QSqlQuery& query) {
    if (!query.exec()) {
        fail(QStringLiteral("无法读取时间表"), query.lastError().text());
        return std::nullopt;
    }
    QList<ScheduleRecord> schedules;
    while (query.next()) {
        if (auto schedule = rowToSchedule(query))
            schedules.append(*schedule);
    }
    return schedules;
}

std::optional<ScheduleRecord> ScheduleStore::get(qint64 id) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM schedules WHERE id = ?").arg(kScheduleColumns));
    query.addBindValue(id);
    const auto found = readSchedules(query);
    // A failed read and an absent id both give nullopt; only the failure leaves lastError() set.
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<ScheduleRecord> ScheduleStore::findByName(const QString& name) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM schedules WHERE name = ?").arg(kScheduleColumns));
    query.addBindValue(name);
    const auto found = readSchedules(query);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<QList<ScheduleRecord>> ScheduleStore::list() {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM schedules ORDER BY id").arg(kScheduleColumns));
    return readSchedules(query);
}

// Deletes the schedule's runs, then the schedule, in one immediate transaction; a failure at any
// step rolls both back.
bool ScheduleStore::remove(qint64 id) {
    m_lastError.clear();
    const QString what = QStringLiteral("无法删除时间表");
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(what, m_lastError);
    int removed = 0;
    bool ok = true;
    {
        QSqlQuery runs(m_db);
        runs.prepare(QStringLiteral("DELETE FROM schedule_runs WHERE schedule = ?"));
        runs.addBindValue(id);
        QSqlQuery schedule(m_db);
        schedule.prepare(QStringLiteral("DELETE FROM schedules WHERE id = ?"));
        schedule.addBindValue(id);
        // The schedule's delete runs only when the runs' delete succeeded; the first error is the
        // one kept.
        if (!runs.exec()) {
            ok = false;
            m_lastError = runs.lastError().text();
        } else if (!schedule.exec()) {
            ok = false;
            m_lastError = schedule.lastError().text();
        }
        // Counted before COMMIT: 0 rows means no schedule had that id, which becomes false with an
        // empty lastError().
        removed = ok ? schedule.numRowsAffected() : 0;
    }
    if (ok && exec(QStringLiteral("COMMIT"))) {
        m_lastError.clear();
        return removed == 1;
    }
    const QString reason = m_lastError;
    exec(QStringLiteral("ROLLBACK"));
    return fail(what, reason);
}

// Binds the run's state as given, so the caller chooses it; the result tells New, Exists or
// Failed.
ScheduleStore::Recorded ScheduleStore::recordRun(const ScheduleRun& run) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    // UNIQUE (schedule, due): a run recorded before adds no row.
    query.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO schedule_runs (schedule, due, state, job, message) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(run.schedule);
    query.addBindValue(run.dueMs);
    query.addBindValue(runStateName(run.state));
    query.addBindValue(run.job ? QVariant(*run.job) : QVariant());
    query.addBindValue(notNull(run.message));
    if (!query.exec()) {
        fail(QStringLiteral("无法记录运行"), query.lastError().text());
        return Recorded::Failed;
    }
    // One row affected means this call added the run; zero means that schedule and due time were
    // already recorded, whatever state that run is in.
    return query.numRowsAffected() == 1 ? Recorded::New : Recorded::Exists;
}

// Changes only a row still pending: a run already submitted, refused or turned missed by
// abandonPending is left alone, and the call returns false with an empty lastError().
bool ScheduleStore::finishRun(qint64 schedule, qint64 dueMs, RunState state, std::optional<qint64> job,
                              const QString& message) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE schedule_runs SET state = ?, job = ?, message = ? "
                                 "WHERE schedule = ? AND due = ? AND state = 'pending'"));
    query.addBindValue(runStateName(state));
    query.addBindValue(job ? QVariant(*job) : QVariant());
    query.addBindValue(notNull(message));
    query.addBindValue(schedule);
    query.addBindValue(dueMs);
    if (!query.exec())
        return fail(QStringLiteral("无法记录运行"), query.lastError().text());
    return query.numRowsAffected() == 1;
}

// Reads columns by position in the order schedule, due, state, job, message, which each caller's
// SELECT must keep; a row with an unknown state is skipped.
std::optional<QList<ScheduleRun>> ScheduleStore::readRuns(QSqlQuery& query, const QString& what) {
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    QList<ScheduleRun> runs;
    while (query.next()) {
        const auto state = parseRunState(query.value(2).toString());
        if (!state)
            continue;
        ScheduleRun run;
        run.schedule = query.value(0).toLongLong();
        run.dueMs = query.value(1).toLongLong();
        run.state = *state;
        if (!query.value(3).isNull())
            run.job = query.value(3).toLongLong();
        run.message = query.value(4).toString();
        runs.append(run);
    }
    return runs;
}

// Reads the pending runs and marks them missed inside one immediate transaction, so the list
// returned is the set of rows the update changed.
std::optional<QList<ScheduleRun>> ScheduleStore::abandonPending(const QString& message) {
    m_lastError.clear();
    const QString what = QStringLiteral("无法标记未提交的运行");
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        fail(what, m_lastError);
        return std::nullopt;
    }
    std::optional<QList<ScheduleRun>> pending;
    bool ok = false;
    {
        QSqlQuery select(m_db);
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("SELECT schedule, due, state, job, message FROM schedule_runs "
                                      "WHERE state = 'pending' ORDER BY schedule, due"));
        pending = readRuns(select, what);
        // Releases the select's statement before the update runs on the same connection.
        select.finish();
        QSqlQuery update(m_db);
        update.prepare(QStringLiteral("UPDATE schedule_runs SET state = 'missed', message = ? "
                                      "WHERE state = 'pending'"));
        update.addBindValue(message);
        // The update runs only when the select succeeded; a failed select has already set
        // m_lastError through readRuns.
        ok = pending && update.exec();
        if (pending && !ok)
            m_lastError = update.lastError().text();
    }
    if (ok && exec(QStringLiteral("COMMIT"))) {
        // The returned copies take the new state and message only after COMMIT, matching what the
        // database now holds.
        for (ScheduleRun& run : *pending) {
            run.state = RunState::Missed;
            run.message = message;
        }
        m_lastError.clear();
        return pending;
    }
    const QString reason = m_lastError;
    exec(QStringLiteral("ROLLBACK"));
    fail(what, reason);
    return std::nullopt;
}

// Newest first by due time; a limit of 0 or less asks for every run.
std::optional<QList<ScheduleRun>> ScheduleStore::runs(qint64 schedule, int limit) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT schedule, due, state, job, message FROM schedule_runs "
                                 "WHERE schedule = ? ORDER BY due DESC LIMIT ?"));
    query.addBindValue(schedule);
    // SQLite reads a negative LIMIT as no limit.
    query.addBindValue(limit > 0 ? limit : -1);
    return readRuns(query, QStringLiteral("无法读取运行记录"));
}

// nullopt also when the read fails, and then lastError() is set.
std::optional<ScheduleRun> ScheduleStore::lastRun(qint64 schedule) {
    const auto latest = runs(schedule, 1);
    if (!latest || latest->isEmpty())
        return std::nullopt;
    return latest->first();
}

// A row goes only when it is due before the cutoff and another run of its schedule is due later.
// Example: runs due at 100, 200 and 300 with a cutoff of 1000 lose 100 and 200 and keep 300; a
// cutoff of 150 removes only 100.
std::optional<int> ScheduleStore::purgeRunsBefore(qint64 dueBeforeMs) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM schedule_runs WHERE due < ? AND due < "
                                 "(SELECT MAX(latest.due) FROM schedule_runs AS latest "
                                 "WHERE latest.schedule = schedule_runs.schedule)"));
    query.addBindValue(dueBeforeMs);
    if (!query.exec()) {
        fail(QStringLiteral("无法删除旧的运行记录"), query.lastError().text());
        return std::nullopt;
    }
    // The count covers the rows removed across all schedules together.
    return query.numRowsAffected();
}

} // namespace cdesk::service
