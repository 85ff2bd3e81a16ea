#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace cdesk::service {

// The fleet jobs this site has taken, by the id their sender chose, in captiond.db beside the
// jobs: QoS 1 may deliver a message twice, and a restart must not forget what was taken, so an id
// is committed here before its job is submitted and is never taken again.
//
// Used from the thread that opened it. A call that fails returns false or nullopt and leaves the
// reason in lastError().
class FleetStore {
public:
    // Ids are kept this long after they came (ms), well past the 24 hours a fleet job lives.
    static constexpr qint64 kKeepMs = 30LL * 24 * 3600 * 1000;

    FleetStore();
    ~FleetStore();
    FleetStore(const FleetStore&) = delete;
    FleetStore& operator=(const FleetStore&) = delete;

    bool open(const QString& path);
    void close();
    QString lastError() const { return m_lastError; }

    enum class Taken { New, Before, Failed };
    // Takes the id, committed before it returns; Before when it was taken already.
    Taken take(const QString& id, const QString& sender, qint64 nowMs);
    // The line service's job that a fleet id became.
    bool attachJob(const QString& id, qint64 job);
    // The fleet id of a line service job; nullopt with an empty lastError() for a local job.
    std::optional<QString> idOfJob(qint64 job);
    // Forgets ids taken before the time; how many.
    std::optional<int> purgeBefore(qint64 takenBeforeMs);

private:
    bool fail(const QString& what, const QString& reason);
    bool exec(const QString& statement);
    bool createSchema();

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_lastError;
};

} // namespace cdesk::service
