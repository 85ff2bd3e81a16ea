#pragma once

#include "jobrecord.h"
#include "jobrequest.h"
#include "serviceline.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

namespace cdesk {
class Clock;
} // namespace cdesk

namespace cdesk::service {

class JobStore;

// The service's lines and the jobs on them, on the main thread: a job is committed to the store,
// then queued on its line; every change of a job reaches jobEvent().
class LineService final : public QObject {
    Q_OBJECT
public:
    // Finished jobs older than this are removed (ms).
    static constexpr qint64 kHistoryMs = 30LL * 24 * 3600 * 1000;

    LineService(JobStore& store, Clock& clock, QObject* parent = nullptr);
    ~LineService() override;

    // Before start(): the lines, in the order the API lists them.
    void addLine(LineSetup setup);
    // Recovers from the last run (running jobs become interrupted), queues what waited, and
    // starts every line's worker. False when the store could not be read.
    bool start(QString* error);

    QList<ServiceLine*> lines() const;
    ServiceLine* line(const QString& name) const;

    struct Submitted {
        std::optional<JobRecord> job;
        int position = 0;
        RequestRefusal refusal;
    };
    Submitted submit(const QString& line, JobRequest request, const QString& by);

    enum class CancelResult { Cancelled, Stopping, Running, Finished, NotFound, Failed };
    CancelResult cancel(qint64 id);

    JobStore& store() { return m_store; }

    // Lets each line finish its running job, keeps the queued ones, and stops; stopped() follows.
    void shutdown();
    // Removes finished jobs older than the history keeps.
    void purgeHistory();

signals:
    void jobEvent(const cdesk::service::JobRecord& job);
    void recordAdded(const QString& line, const cdesk::service::NumberedRecord& record);
    void notice(const QString& text);
    void stopped();

private:
    void jobChanged(qint64 id);

    JobStore& m_store;
    Clock& m_clock;
    std::map<QString, std::unique_ptr<ServiceLine>> m_lines;
    QList<ServiceLine*> m_order;
    QTimer m_purge;
    int m_running = 0;
};

} // namespace cdesk::service
