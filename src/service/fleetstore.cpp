/*
 * Records which fleet job ids this site has taken, in the fleet_jobs table of the database that
 * durable::open opens. open makes the table and its job index when they are missing. take inserts
 * an id with its sender and time, attachJob later fills in the line service job it became, idOfJob
 * maps a job back to its id, and purgeBefore drops old rows. Every failing call leaves its reason
 * in m_lastError through fail.
 */
#include "fleetstore.h"

#include "durabledatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace cdesk::service {

FleetStore::FleetStore() = default;

FleetStore::~FleetStore() {
    close();
}

// Always returns false, so a caller can end with return fail(...); the message joins what and
// reason through durable::errorText.
bool FleetStore::fail(const QString& what, const QString& reason) {
    m_lastError = durable::errorText(m_db, what, reason);
    return false;
}

bool FleetStore::exec(const QString& statement) {
    return durable::exec(m_db, statement, &m_lastError);
}

// An earlier connection is closed first. On failure the reason from durable::open is preferred,
// else the schema statement's error is used, and the connection is closed again so no half-opened
// store stays in use.
bool FleetStore::open(const QString& path) {
    close();
    m_lastError.clear();
    QString reason;
    if (!durable::open(m_db, m_connectionName, QStringLiteral("fleet"), path, &reason) || !createSchema()) {
        fail(QStringLiteral("无法打开"), reason.isEmpty() ? m_lastError : reason);
        close();
        return false;
    }
    m_lastError.clear();
    return true;
}

void FleetStore::close() {
    durable::close(m_db, m_connectionName);
}

bool FleetStore::createSchema() {
    // The jobs' user_version is JobStore's: this table is made when missing instead.
    return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS fleet_jobs ("
                               "id TEXT PRIMARY KEY, "
                               "sender TEXT NOT NULL, "
                               "taken INTEGER NOT NULL, "
                               "job INTEGER)")) &&
           exec(QStringLiteral("CREATE INDEX IF NOT EXISTS fleet_jobs_job ON fleet_jobs (job)"));
}

// The id is the primary key, so a second take of the same id adds no row.
FleetStore::Taken FleetStore::take(const QString& id, const QString& sender, qint64 nowMs) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    // OR IGNORE: an id taken before is told by no row added, not by an error.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO fleet_jobs (id, sender, taken) VALUES (?, ?, ?)"));
    query.addBindValue(id);
    // A null sender is bound as an empty string to keep the NOT NULL column filled.
    query.addBindValue(sender.isNull() ? QStringLiteral("") : sender);
    query.addBindValue(nowMs);
    if (!query.exec()) {
        fail(QStringLiteral("无法记下集群作业"), query.lastError().text());
        return Taken::Failed;
    }
    // One row added means New; zero rows under OR IGNORE means the id was already there, so
    // Before.
    return query.numRowsAffected() == 1 ? Taken::New : Taken::Before;
}

// An id with no row updates nothing and still returns true; lastError is not cleared here.
bool FleetStore::attachJob(const QString& id, qint64 job) {
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE fleet_jobs SET job = ? WHERE id = ?"));
    query.addBindValue(job);
    query.addBindValue(id);
    if (!query.exec())
        return fail(QStringLiteral("无法记下集群作业"), query.lastError().text());
    return true;
}

std::optional<QString> FleetStore::idOfJob(qint64 job) {
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id FROM fleet_jobs WHERE job = ?"));
    query.addBindValue(job);
    if (!query.exec()) {
        fail(QStringLiteral("无法读取集群作业"), query.lastError().text());
        return std::nullopt;
    }
    // No row gives nullopt with lastError still empty, which tells a local job from a failed read;
    // if several ids carry the job, the first row read wins.
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// Strictly earlier times go, e.g. nowMs − kKeepMs as the bound; the result is the number of rows
// deleted.
std::optional<int> FleetStore::purgeBefore(qint64 takenBeforeMs) {
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM fleet_jobs WHERE taken < ?"));
    query.addBindValue(takenBeforeMs);
    if (!query.exec()) {
        fail(QStringLiteral("无法清理集群作业"), query.lastError().text());
        return std::nullopt;
    }
    return query.numRowsAffected();
}

} // namespace cdesk::service
