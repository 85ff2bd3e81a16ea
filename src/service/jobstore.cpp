/*
 * Keeps jobs in an SQLite table through Qt SQL. open connects and creates or checks the schema,
 * and insert writes a JobRecord and sets its id. Each state change is one UPDATE whose WHERE
 * clause names the state it requires, so a job in another state changes nothing and the call
 * returns false with an empty lastError. Reads build records in rowToJob, which depends on the
 * column order of kColumns. createSchema and recoverAfterRestart run inside BEGIN IMMEDIATE
 * transactions, roll back on any failure and keep the first error's text. Each public call clears
 * m_lastError before it starts, and fail fills it.
 */
#include "jobstore.h"

#include "durabledatabase.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace cdesk::service {

namespace {

// Every column but the file, in the order rowToJob() reads them.
const QString kColumns =
    QStringLiteral("id, line, command, request, state, alert, not_after, submitted, started, "
                   "finished, submitted_by, messages, result, output, exit_code");

// An absent value binds as an SQL NULL, and optionalNumber turns a NULL back into nullopt.
QVariant optionalValue(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant();
}

std::optional<qint64> optionalNumber(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// Compact JSON text, as stored in the request and messages columns.
QString jsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Any JSON value, a bare string or number included, goes in wrapped in an array of one.
QVariant resultValue(const QJsonValue& result) {
    // A null or absent result is stored as SQL NULL. Any other value is wrapped because a
    // QJsonDocument holds only an object or an array: 42 is stored as "[42]".
    if (result.isNull() || result.isUndefined())
        return QVariant();
    return jsonText(QJsonArray{result});
}

// Unwraps the one-element array written by resultValue. A NULL column reads back as JSON null.
QJsonValue resultFrom(const QVariant& value) {
    if (value.isNull())
        return QJsonValue::Null;
    return QJsonDocument::fromJson(value.toString().toUtf8()).array().at(0);
}

// Reads columns by position in kColumns order. Column 15, the file, exists only when the SELECT
// appended it, which is what withFile says. A state text parseJobState does not know yields
// nullopt for the whole row.
std::optional<JobRecord> rowToJob(const QSqlQuery& query, bool withFile) {
    const std::optional<JobState> state = parseJobState(query.value(4).toString());
    if (!state)
        return std::nullopt;
    JobRecord job;
    job.id = query.value(0).toLongLong();
    job.line = query.value(1).toString();
    job.command = query.value(2).toString();
    job.request = QJsonDocument::fromJson(query.value(3).toString().toUtf8()).object();
    job.state = *state;
    job.alert = query.value(5).toBool();
    job.notAfterMs = optionalNumber(query.value(6));
    job.submittedMs = query.value(7).toLongLong();
    job.startedMs = optionalNumber(query.value(8));
    job.finishedMs = optionalNumber(query.value(9));
    job.by = query.value(10).toString();
    job.messages = QJsonDocument::fromJson(query.value(11).toString().toUtf8()).array();
    job.result = resultFrom(query.value(12));
    job.output = query.value(13).toString();
    // A NULL exit code leaves exitCode unset.
    if (!query.value(14).isNull())
        job.exitCode = query.value(14).toInt();
    if (withFile)
        job.file = query.value(15).toByteArray();
    return job;
}

} // namespace

const QString& JobStore::interruptedText() {
    static const QString text =
        QStringLiteral("服务在作业运行时停止，作业可能只执行了一部分，不会自动重新运行");
    return text;
}

JobStore::JobStore() = default;

JobStore::~JobStore() {
    close();
}

// Returns false so callers can write "return fail(...)".
bool JobStore::fail(const QString& what, const QString& reason) {
    m_lastError = durable::errorText(m_db, what, reason);
    return false;
}

bool JobStore::exec(const QString& statement) {
    return durable::exec(m_db, statement, &m_lastError);
}

bool JobStore::isOpen() const {
    return m_db.isOpen();
}

// Any previous connection is closed first. On failure, the reason from durable::open is used, or
// createSchema's error when durable::open gave none, and the half-opened connection is closed
// again.
bool JobStore::open(const QString& path) {
    close();
    m_lastError.clear();
    QString reason;
    if (!durable::open(m_db, m_connectionName, QStringLiteral("jobs"), path, &reason) || !createSchema()) {
        fail(QStringLiteral("无法打开"), reason.isEmpty() ? m_lastError : reason);
        close();
        return false;
    }
    m_lastError.clear();
    return true;
}

void JobStore::close() {
    durable::close(m_db, m_connectionName);
}

bool JobStore::createSchema() {
    // IMMEDIATE: two stores opening a new file at once do not both create the tables.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // -1 marks a failed read of user_version and fails the transaction below.
    int version = -1;
    {
        QSqlQuery query(m_db);
        if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
            version = query.value(0).toInt();
        else
            m_lastError = query.lastError().text();
    }
    bool ok = version >= 0;
    if (ok && version > kSchemaVersion) {
        m_lastError = QStringLiteral("由较新的 captiond 建立（结构版本 %1，本程序只认识 %2）")
                          .arg(version)
                          .arg(kSchemaVersion);
        ok = false;
    }
    // user_version 0 means no schema has been written yet. The table, both indexes and the version
    // are created in the same transaction, so a failure leaves none of them. A file already at
    // version 1 is left as it is.
    if (ok && version == 0) {
        ok = exec(QStringLiteral("CREATE TABLE jobs ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "line TEXT NOT NULL, "
                                 "command TEXT NOT NULL, "
                                 "request TEXT NOT NULL, "
                                 "state TEXT NOT NULL, "
                                 "alert INTEGER NOT NULL, "
                                 "not_after INTEGER, "
                                 "submitted INTEGER NOT NULL, "
                                 "started INTEGER, "
                                 "finished INTEGER, "
                                 "submitted_by TEXT, "
                                 "messages TEXT NOT NULL, "
                                 "result TEXT, "
                                 "output TEXT, "
                                 "exit_code INTEGER, "
                                 "file BLOB)")) &&
             exec(QStringLiteral("CREATE INDEX jobs_by_line ON jobs (line, state)")) &&
             exec(QStringLiteral("CREATE INDEX jobs_by_finish ON jobs (finished)")) &&
             exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    }
    if (ok && exec(QStringLiteral("COMMIT")))
        return true;
    // The reason is saved because the ROLLBACK's exec may overwrite m_lastError.
    const QString reason = m_lastError;
    exec(QStringLiteral("ROLLBACK"));
    m_lastError = reason;
    return false;
}

bool JobStore::insert(JobRecord& job) {
    m_lastError.clear();
    if (!isOpen())
        return fail(QStringLiteral("无法保存作业"), QStringLiteral("数据库没有打开"));
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO jobs (line, command, request, state, alert, not_after, submitted, "
                       "started, finished, submitted_by, messages, result, output, exit_code, file) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(job.line);
    query.addBindValue(job.command);
    query.addBindValue(jsonText(job.request));
    query.addBindValue(jobStateName(job.state));
    query.addBindValue(job.alert ? 1 : 0);
    query.addBindValue(optionalValue(job.notAfterMs));
    query.addBindValue(job.submittedMs);
    query.addBindValue(optionalValue(job.startedMs));
    query.addBindValue(optionalValue(job.finishedMs));
    query.addBindValue(job.by);
    query.addBindValue(jsonText(job.messages));
    query.addBindValue(resultValue(job.result));
    query.addBindValue(job.output);
    query.addBindValue(job.exitCode ? QVariant(*job.exitCode) : QVariant());
    query.addBindValue(job.file);
    // One statement outside a transaction is its own transaction: committed (and, with
    // synchronous=FULL, on the disk) when exec returns true.
    if (!query.exec())
        return fail(QStringLiteral("无法保存作业"), query.lastError().text());
    // The id comes from AUTOINCREMENT. A missing or non-positive id counts as a failure even
    // though the row was written.
    const qint64 id = query.lastInsertId().toLongLong();
    if (id <= 0)
        return fail(QStringLiteral("无法保存作业"), QStringLiteral("数据库没有给出作业编号"));
    job.id = id;
    return true;
}

// The file is appended as column 15 for rowToJob. No matching row gives nullopt with m_lastError
// still empty, which tells a missing job apart from a failure.
std::optional<JobRecord> JobStore::get(qint64 id) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, file FROM jobs WHERE id = ?").arg(kColumns));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(QStringLiteral("无法读取作业"), query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    std::optional<JobRecord> job = rowToJob(query, true);
    if (!job)
        fail(QStringLiteral("无法读取作业"), QStringLiteral("作业 %1 的状态无法识别").arg(id));
    return job;
}

bool JobStore::markRunning(qint64 id, qint64 startedMs) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE jobs SET state = 'running', started = ? WHERE id = ? AND state = 'queued'"));
    query.addBindValue(startedMs);
    query.addBindValue(id);
    if (!query.exec())
        return fail(QStringLiteral("无法更新作业"), query.lastError().text());
    // Zero affected rows means the job was not queued, for example when it was already started by
    // an earlier call.
    return query.numRowsAffected() == 1;
}

// started is cleared, so the job looks as it did before markRunning.
bool JobStore::putBack(qint64 id) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "UPDATE jobs SET state = 'queued', started = NULL WHERE id = ? AND state = 'running'"));
    query.addBindValue(id);
    if (!query.exec())
        return fail(QStringLiteral("无法更新作业"), query.lastError().text());
    return query.numRowsAffected() == 1;
}

bool JobStore::finish(qint64 id, JobState state, const QJsonArray& messages, const QJsonValue& result,
                      const QString& output, std::optional<int> exitCode, qint64 finishedMs) {
    m_lastError.clear();
    // A state that is not final is refused before the database is touched. The started time is
    // left as it was.
    if (!isFinalState(state))
        return fail(QStringLiteral("无法结束作业"),
                    QStringLiteral("%1 不是结束的状态").arg(jobStateName(state)));
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE jobs SET state = ?, messages = ?, result = ?, output = ?, exit_code = ?, "
                       "finished = ? WHERE id = ? AND state IN ('queued', 'running')"));
    query.addBindValue(jobStateName(state));
    query.addBindValue(jsonText(messages));
    query.addBindValue(resultValue(result));
    query.addBindValue(output);
    query.addBindValue(exitCode ? QVariant(*exitCode) : QVariant());
    query.addBindValue(finishedMs);
    query.addBindValue(id);
    if (!query.exec())
        return fail(QStringLiteral("无法结束作业"), query.lastError().text());
    return query.numRowsAffected() == 1;
}

// Shared by cancelQueued and expire. A running job is never moved to these states.
bool JobStore::leaveQueued(qint64 id, JobState state, qint64 finishedMs) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE jobs SET state = ?, finished = ? WHERE id = ? AND state = 'queued'"));
    query.addBindValue(jobStateName(state));
    query.addBindValue(finishedMs);
    query.addBindValue(id);
    if (!query.exec())
        return fail(QStringLiteral("无法更新作业"), query.lastError().text());
    return query.numRowsAffected() == 1;
}

bool JobStore::cancelQueued(qint64 id, qint64 finishedMs) {
    return leaveQueued(id, JobState::Cancelled, finishedMs);
}

bool JobStore::expire(qint64 id, qint64 finishedMs) {
    return leaveQueued(id, JobState::Expired, finishedMs);
}

std::optional<QList<JobRecord>> JobStore::queued(const QString& line) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // alert DESC puts alert jobs (1) before the others (0), and each group runs in id order. Ids 5
    // (normal), 6 (alert) and 7 (normal) run as 6, 5, 7.
    query.prepare(
        QStringLiteral("SELECT %1 FROM jobs WHERE line = ? AND state = 'queued' ORDER BY alert DESC, id")
            .arg(kColumns));
    query.addBindValue(line);
    return readJobs(query, QStringLiteral("无法读取队列"));
}

std::optional<QList<JobRecord>> JobStore::list(const QString& line, std::optional<JobState> state,
                                               int limit) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The optional state condition adds one placeholder between line and limit, so the values are
    // bound in that same order.
    query.prepare(QStringLiteral("SELECT %1 FROM jobs WHERE line = ?%2 ORDER BY id DESC LIMIT ?")
                      .arg(kColumns, state ? QStringLiteral(" AND state = ?") : QString()));
    query.addBindValue(line);
    if (state)
        query.addBindValue(jobStateName(*state));
    // A limit of zero or less also binds -1.
    query.addBindValue(limit > 0 ? limit : -1); // -1: no limit
    return readJobs(query, QStringLiteral("无法读取作业"));
}

std::optional<QList<JobRecord>> JobStore::readJobs(QSqlQuery& query, const QString& what) {
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    QList<JobRecord> jobs;
    // Rows whose state cannot be read are skipped and are not counted as a failure.
    while (query.next()) {
        if (std::optional<JobRecord> job = rowToJob(query, false))
            jobs.append(*job);
    }
    return jobs;
}

std::optional<QList<qint64>> JobStore::recoverAfterRestart(qint64 nowMs) {
    m_lastError.clear();
    const QString what = QStringLiteral("无法标记中断的作业");
    // The running rows are read and rewritten under one write lock, so all of them become
    // interrupted or none do.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        fail(what, m_lastError);
        return std::nullopt;
    }
    QList<qint64> ids;
    bool ok = true;
    {
        QList<QPair<qint64, QJsonArray>> running;
        QSqlQuery select(m_db);
        select.setForwardOnly(true);
        ok = select.exec(QStringLiteral("SELECT id, messages FROM jobs WHERE state = 'running' ORDER BY id"));
        while (ok && select.next()) {
            running.append({select.value(0).toLongLong(),
                            QJsonDocument::fromJson(select.value(1).toString().toUtf8()).array()});
        }
        if (!ok)
            m_lastError = select.lastError().text();
        // All running ids and messages are read first, and the SELECT is finished before the
        // UPDATEs on the same table begin.
        select.finish();
        const QJsonObject note{{QStringLiteral("title"), QStringLiteral("captiond")},
                               {QStringLiteral("text"), interruptedText()},
                               {QStringLiteral("icon"), QStringLiteral("warning")}};
        QSqlQuery update(m_db);
        update.prepare(
            QStringLiteral("UPDATE jobs SET state = 'interrupted', finished = ?, messages = ? WHERE id = ?"));
        // Each job keeps its earlier messages with the note added at the end. The first failed
        // UPDATE stops the loop, and the rollback below undoes every change.
        for (auto [id, messages] : running) {
            if (!ok)
                break;
            messages.append(note);
            update.addBindValue(nowMs);
            update.addBindValue(jsonText(messages));
            update.addBindValue(id);
            ok = update.exec();
            if (!ok)
                m_lastError = update.lastError().text();
            ids.append(id);
        }
    }
    if (ok && exec(QStringLiteral("COMMIT")))
        return ids;
    // On failure, no ids are returned and no row has changed.
    const QString reason = m_lastError;
    exec(QStringLiteral("ROLLBACK"));
    fail(what, reason);
    return std::nullopt;
}

std::optional<int> JobStore::purgeOlderThan(qint64 finishedBeforeMs) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    // Queued and running jobs are never removed, and neither is a row with no finish time.
    query.prepare(QStringLiteral("DELETE FROM jobs WHERE state NOT IN ('queued', 'running') "
                                 "AND finished IS NOT NULL AND finished < ?"));
    query.addBindValue(finishedBeforeMs);
    if (!query.exec()) {
        fail(QStringLiteral("无法删除旧作业"), query.lastError().text());
        return std::nullopt;
    }
    return query.numRowsAffected();
}

std::optional<QMap<JobState, int>> JobStore::countsByState(const QString& line) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT state, COUNT(*) FROM jobs WHERE line = ? GROUP BY state"));
    query.addBindValue(line);
    if (!query.exec()) {
        fail(QStringLiteral("无法统计作业"), query.lastError().text());
        return std::nullopt;
    }
    QMap<JobState, int> counts;
    // A state text parseJobState does not know is left out of the counts.
    while (query.next()) {
        if (const std::optional<JobState> state = parseJobState(query.value(0).toString()))
            counts.insert(*state, query.value(1).toInt());
    }
    return counts;
}

} // namespace cdesk::service
