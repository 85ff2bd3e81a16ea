#pragma once

#include "jobrecord.h"
#include "lineworker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

namespace cdesk {
class Clock;
} // namespace cdesk

namespace cdesk::service {

class JobStore;

enum class LineState { Starting, Idle, Busy, Unavailable };
QString lineStateName(LineState state);

// One record of the line as the API gives it, numbered from 1 in the order it happened.
struct NumberedRecord {
    qint64 seq = 0;
    LineRecord record;
};

// A job waiting for its line: what the worker needs to run it, and when it expires.
struct QueuedJob {
    JobTicket ticket;
    bool alert = false;
    std::optional<qint64> notAfterMs;
};

// One line of the service, on the main thread: its queue, its worker thread and what the line
// said lately. Jobs run one at a time in queue order; an alert job goes ahead of every normal
// one that waits, never ahead of the one running. The job store is told of every change first.
class ServiceLine final : public QObject {
    Q_OBJECT
public:
    // How many of the line's records are kept for GET …/records.
    static constexpr int kKeptRecords = 2000;
    // How long a job waits before it tries a port another program holds again (ms).
    static constexpr int kRetryMs = 2000;

    ServiceLine(LineSetup setup, JobStore& store, Clock& clock, QObject* parent = nullptr);
    ~ServiceLine() override;

    QString name() const { return m_setup.name; }
    // The line's settings folder: its address book, groups, savefiles and logs.
    QString folder() const { return m_setup.folder; }
    QString portName() const { return m_portName; }
    QString speed() const;
    LineState state() const;
    QString unavailableReason() const { return m_unavailableReason; }
    int queuedCount() const { return static_cast<int>(m_queue.size()); }
    std::optional<qint64> runningJob() const { return m_running; }
    // The line's address book as the worker last told it.
    const QList<AddressRow>& bookRows() const { return m_bookRows; }
    QString runningCommand() const { return m_runningCommand; }

    void start();
    // Queues a job already committed to the store; its place in the queue, 1 for the next to run.
    int enqueue(QueuedJob job);
    // Takes a queued job out of the queue; false when it is not waiting here.
    bool removeQueued(qint64 id);
    // Asks the running job to stop at its next safe point.
    void stopRunning();
    // Jobs wait instead of starting (the service stops; a test lines them up).
    void setHeld(bool held);
    // Expires what has waited past its time and starts the next job when the worker is free.
    void dispatch();
    // Lets the running job finish, keeps the queued ones, and ends the worker; stopped() follows.
    void shutdown();

    // The records after seq, oldest first.
    QList<NumberedRecord> recordsAfter(qint64 seq) const;
    qint64 bytesSent() const { return m_bytesSent; }
    qint64 replyTimeouts() const { return m_replyTimeouts; }
    // The finished jobs and the seconds they ran, for the job duration metric.
    qint64 jobsFinished() const { return m_jobsFinished; }
    double jobSeconds() const { return m_jobSeconds; }

    // The expected picture of a device, as PNG, once the worker is free to draw it.
    using PictureCallback = std::function<void(const QByteArray& png, const QString& error)>;
    void requestPicture(int address, PictureCallback callback);

signals:
    void jobChanged(qint64 id);
    void recordAdded(const QString& line, const cdesk::service::NumberedRecord& record);
    void stateChanged();
    void notice(const QString& text);
    void stopped();

private:
    void workerReady(const QString& portName, const QString& portTarget, int speedIndex);
    void workerRecord(const LineRecord& record);
    void jobStarted(qint64 id, qint64 wallMs);
    void jobDeferred(qint64 id, const QString& reason);
    void jobFinished(const JobOutcome& outcome);
    bool saveOutcome();
    void pictureReady(quint64 request, const QByteArray& png, const QString& error);
    void endWorker();
    // Takes a job out of the queue, and gives back the queue's room once it is empty.
    QueuedJob takeQueued(qsizetype at);
    void finishWorker();

    LineSetup m_setup;
    JobStore& m_store;
    Clock& m_clock;
    QThread m_thread;
    LineWorker* m_worker = nullptr;
    bool m_ready = false;
    bool m_held = false;
    bool m_stopping = false;
    bool m_finishing = false;
    bool m_ended = false;
    QString m_portName;
    int m_speedIndex = -1;
    QString m_unavailableReason;
    QTimer m_retry;
    QList<QueuedJob> m_queue;
    std::optional<QueuedJob> m_dispatched; // handed to the worker, not yet started or deferred
    std::optional<qint64> m_running;
    // A finished job whose end the store could not take yet (busy or full); kept until it does.
    struct FinishedJob {
        JobOutcome outcome;
        JobState state = JobState::Done;
        qint64 finishedMs = 0;
    };
    std::optional<FinishedJob> m_unsaved;
    QString m_runningCommand;
    QList<AddressRow> m_bookRows;
    QList<NumberedRecord> m_records;
    qint64 m_nextSeq = 1;
    qint64 m_bytesSent = 0;
    qint64 m_replyTimeouts = 0;
    qint64 m_runningSinceMs = 0;
    qint64 m_jobsFinished = 0;
    double m_jobSeconds = 0;
    quint64 m_nextPicture = 1;
    QHash<quint64, PictureCallback> m_pictures;
};

} // namespace cdesk::service
