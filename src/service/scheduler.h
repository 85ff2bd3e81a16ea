#pragma once

#include "commands/role.h"
#include "jobrequest.h"
#include "schedulerecord.h"
#include "schedulewhen.h"

#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <map>
#include <optional>

namespace cdesk {
class Clock;
} // namespace cdesk

namespace cdesk::service {

class LineService;
class ScheduleStore;
class ServiceLog;

// Runs the schedules on the main thread: at each run's time its job is checked again (the address
// book or the groups may have changed since) and submitted on its line with the schedule's name
// as `by`. Every run is recorded before its job is submitted, so none is sent twice; a run found
// later than the schedule's grace time (the service was down) is recorded missed instead.
class Scheduler final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kDefaultGraceMinutes = 5;
    static constexpr int kMaxGraceMinutes = 1440;
    static constexpr int kMaxNameLength = 64;
    // Missed runs recorded per schedule at one check; older ones are only counted in the log.
    static constexpr int kMissedCap = 100;
    // Runs due longer ago than this are removed, as finished jobs are (ms).
    static constexpr qint64 kHistoryMs = 30LL * 24 * 3600 * 1000;

    Scheduler(ScheduleStore& store, LineService& service, Clock& clock, ServiceLog& log, QTimeZone zone,
              QObject* parent = nullptr);

    // After LineService::start(): runs left pending by a crash become missed, the runs due are
    // submitted or missed, and a timer checks every tickMs (0: only when check() is called).
    bool start(QString* error, int tickMs = kTickMs);
    // Submits (or records as missed) every run due by the clock's wall time.
    void check();
    // No more runs: the service is stopping.
    void stop();
    // Removes runs older than the history keeps (each schedule keeps its latest).
    void purgeHistory();

    const QTimeZone& timeZone() const { return m_zone; }
    ScheduleStore& store() { return m_store; }

    struct Outcome {
        std::optional<ScheduleRecord> schedule;
        RequestRefusal refusal;
    };
    // A POST /api/v1/schedules body from a caller of the given role.
    Outcome create(const QByteArray& body, Role role, const QString& by);
    Outcome remove(qint64 id, Role role);
    // The schedule's next run after those recorded; nullopt when it will not run again.
    std::optional<qint64> nextRun(const ScheduleRecord& schedule) const;

private:
    struct Entry {
        ScheduleRecord record;
        ScheduleWhen when;
        qint64 afterMs = 0; // its runs up to here are recorded
    };
    bool load(QString* error);
    std::optional<Entry> entryFor(const ScheduleRecord& record, QString* error) const;
    void runDue(Entry& entry, qint64 nowMs);
    // Records the run pending, then submits its job; false when the database failed.
    bool submitRun(const Entry& entry, qint64 dueMs);
    bool recordMissed(const Entry& entry, qint64 dueMs, qint64 nowMs);

    ScheduleStore& m_store;
    LineService& m_service;
    Clock& m_clock;
    ServiceLog& m_log;
    QTimeZone m_zone;
    std::map<qint64, Entry> m_entries;
    QTimer m_tick;
    QTimer m_purge;
    bool m_started = false;
};

} // namespace cdesk::service
