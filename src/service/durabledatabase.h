#pragma once

#include <QSqlDatabase>
#include <QString>

namespace cdesk::service {

// The connections to captiond.db, one per store and thread: SQLite through Qt SQL in write-ahead
// log mode with every commit synced to disk, and a busy timeout, so that several connections may
// share the file and a committed row survives a crash of the process or of the machine.
namespace durable {

inline constexpr int kBusyTimeoutMs = 5000;

// Opens path on a new connection named after purpose; false with the reason when the file cannot
// be opened or will not keep a write-ahead log. The connection is left for close() either way.
bool open(QSqlDatabase& db, QString& connectionName, const QString& purpose, const QString& path,
          QString* reason);
// Closes the connection and forgets its name.
void close(QSqlDatabase& db, QString& connectionName);
// Runs one statement; false with the reason.
bool exec(QSqlDatabase& db, const QString& statement, QString* reason);
// "captiond.db：what：reason", naming the file the connection has, else the usual one.
QString errorText(const QSqlDatabase& db, const QString& what, const QString& reason);

} // namespace durable

} // namespace cdesk::service
