/*
 * Opens SQLite connections through Qt SQL, each under a unique name, and checks that the file
 * keeps a write-ahead log before setting full syncing and a busy timeout. open() fills the
 * caller's database handle and connection name; close() takes both and releases the connection.
 * exec() and errorText() turn a failing statement into the reason text the stores log.
 */
#include "durabledatabase.h"

#include "jobstore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace cdesk::service::durable {

bool open(QSqlDatabase& db, QString& connectionName, const QString& purpose, const QString& path,
          QString* reason) {
    // Atomic so that stores opened on different threads never get the same name; the second "jobs"
    // connection becomes "captionservice-jobs-2".
    static std::atomic<quint64> s_connections{0};
    connectionName = QStringLiteral("captionservice-%1-%2").arg(purpose).arg(++s_connections);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // An invalid handle here means Qt has no QSQLITE driver.
    if (!db.isValid()) {
        *reason = QStringLiteral("没有 Qt 的 SQLite 驱动（QSQLITE）");
        return false;
    }
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }
    QString mode;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()) {
            *reason = query.lastError().text();
            return false;
        }
        mode = query.value(0).toString();
    }
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        *reason = QStringLiteral("无法使用预写日志（journal_mode 为 %1）").arg(mode);
        return false;
    }
    // FULL: a commit is on the disk, write-ahead log included, before it returns.
    return exec(db, QStringLiteral("PRAGMA synchronous=FULL"), reason) &&
           exec(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(kBusyTimeoutMs), reason);
}

void close(QSqlDatabase& db, QString& connectionName) {
    // An empty name means nothing is open, so a second call does nothing.
    if (connectionName.isEmpty())
        return;
    db.close();
    // The handle is reset before removeDatabase, since Qt warns about removing a connection that a
    // QSqlDatabase still refers to.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
}

bool exec(QSqlDatabase& db, const QString& statement, QString* reason) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    *reason = query.lastError().text();
    return false;
}

QString errorText(const QSqlDatabase& db, const QString& what, const QString& reason) {
    // A connection without a file name is reported under the job store's usual file name.
    const QString name = db.databaseName().isEmpty() ? QString::fromLatin1(JobStore::kFileName)
                                                     : QFileInfo(db.databaseName()).fileName();
    return QStringLiteral("%1：%2：%3").arg(name, what, reason);
}

} // namespace cdesk::service::durable
