/*
 * Runs one line's jobs. ServiceLine stays on its owner's thread and holds the queue, while a
 * LineWorker on its own QThread does the line's work; the two talk through queued invocations and
 * the worker's signals. dispatch is the central step, called on enqueue, worker ready, unhold, the
 * retry timer and each job's end. It saves a pending outcome, expires overdue jobs, marks the head
 * job running in the JobStore and queues it to the worker. m_dispatched holds the job until
 * jobStarted or jobDeferred answers, and m_running holds its id until jobFinished. shutdown sets
 * m_stopping so that dispatch finishes the worker once no job is in flight.
 */
#include "serviceline.h"

#include "jobstore.h"
#include "threadhandover.h"

#include "edges/clock.h"
#include "link/portchoice.h"

namespace cdesk::service {

// Starting is reported as "unavailable". The return after the switch is reached only by a value
// outside the enum.
QString lineStateName(LineState state) {
    switch (state) {
    case LineState::Starting:
    case LineState::Unavailable:
        return QStringLiteral("unavailable");
    case LineState::Idle:
        return QStringLiteral("idle");
    case LineState::Busy:
        return QStringLiteral("busy");
    }
    return {};
}

ServiceLine::ServiceLine(LineSetup setup, JobStore& store, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_store(store)
    , m_clock(clock) {
    // Single shot: each failing step starts it again, and dispatch refuses to act while it is
    // pending, so retries come at most once per kRetryMs.
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    // The reason stands until a job gets the port, so the log tells a held port once.
    connect(&m_retry, &QTimer::timeout, this, &ServiceLine::dispatch);
}

// When finish was already queued by finishWorker, it is not asked again. The blocking call waits
// until finish has returned on the worker's thread before the thread is ended.
ServiceLine::~ServiceLine() {
    if (m_worker && !m_ended) {
        if (!m_finishing)
            QMetaObject::invokeMethod(m_worker, &LineWorker::finish, Qt::BlockingQueuedConnection);
        endWorker();
    }
}

// The worker has no parent, so it can move to m_thread; it is deleted there when the thread
// finishes. start is queued, so it runs on the worker's thread once that thread's event loop is
// going.
void ServiceLine::start() {
    m_thread.setObjectName(QStringLiteral("line-") + m_setup.name);
    m_worker = new LineWorker(m_setup);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &LineWorker::ready, this, &ServiceLine::workerReady);
    connect(m_worker, &LineWorker::record, this, &ServiceLine::workerRecord);
    connect(m_worker, &LineWorker::jobStarted, this, &ServiceLine::jobStarted);
    connect(m_worker, &LineWorker::jobDeferred, this, &ServiceLine::jobDeferred);
    connect(m_worker, &LineWorker::jobFinished, this, &ServiceLine::jobFinished);
    connect(m_worker, &LineWorker::pictureReady, this, &ServiceLine::pictureReady);
    connect(m_worker, &LineWorker::notice, this, &ServiceLine::notice);
    connect(m_worker, &LineWorker::bookRows, this,
            [this](const QList<AddressRow>& rows) { m_bookRows = rows; });
    connect(m_worker, &LineWorker::finished, this, [this] {
        endWorker();
        emit stopped();
    });
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &LineWorker::start, Qt::QueuedConnection);
}

// m_ended makes this run once, whether it is reached from the destructor or from the worker's
// finished signal.
void ServiceLine::endWorker() {
    if (m_ended)
        return;
    m_ended = true;
    // The worker and the slots connected to it are deleted on its own thread once it ends.
    handOver(m_worker);
    // wait blocks until the thread has stopped, so m_worker is not used after this point.
    m_thread.quit();
    m_thread.wait();
    m_worker = nullptr;
}

// value() gives an empty text for -1 or any index outside the list.
QString ServiceLine::speed() const {
    return PortChoice::speedEntries().value(m_speedIndex);
}

// The order matters: before ready the state is Starting, and a stored reason reads as Unavailable
// even while jobs are queued.
LineState ServiceLine::state() const {
    if (!m_ready)
        return LineState::Starting;
    if (!m_unavailableReason.isEmpty())
        return LineState::Unavailable;
    return m_running || m_dispatched ? LineState::Busy : LineState::Idle;
}

// With [alert, normal, normal], a new alert goes to index 1 and gets position 2, while a new
// normal job gets position 4. dispatch is queued, so the caller gets the position before the job
// can leave the queue.
int ServiceLine::enqueue(QueuedJob job) {
    // Alert jobs keep their own order ahead of every normal one.
    qsizetype at = m_queue.size();
    if (job.alert) {
        at = 0;
        while (at < m_queue.size() && m_queue.at(at).alert)
            ++at;
    }
    m_queue.insert(at, std::move(job));
    const int position = static_cast<int>(at) + 1;
    QMetaObject::invokeMethod(this, &ServiceLine::dispatch, Qt::QueuedConnection);
    emit stateChanged();
    return position;
}

// Only waiting jobs can be removed: a dispatched or running one is not in m_queue, so this returns
// false for it.
bool ServiceLine::removeQueued(qint64 id) {
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).ticket.id == id) {
            takeQueued(i);
            emit stateChanged();
            return true;
        }
    }
    return false;
}

// Does nothing when no job is running. An outcome that comes back with stopped set is stored as
// Cancelled by jobFinished.
void ServiceLine::stopRunning() {
    if (m_worker && m_running)
        m_worker->requestStop(*m_running);
}

QueuedJob ServiceLine::takeQueued(qsizetype at) {
    QueuedJob job = m_queue.takeAt(at);
    // A list keeps the room of its longest queue; a burst of jobs must not hold it for good.
    if (m_queue.isEmpty())
        m_queue.squeeze();
    return job;
}

// While held, jobs stay queued, but dispatch still expires overdue ones.
void ServiceLine::setHeld(bool held) {
    m_held = held;
    if (!held)
        dispatch();
}

// While stopping, nothing new starts: a pending outcome gets one more save attempt, and then the
// worker is asked to finish.
void ServiceLine::dispatch() {
    if (m_stopping) {
        if (m_unsaved)
            saveOutcome();
        finishWorker();
        return;
    }
    if (!m_ready || !m_worker || m_running || m_dispatched || m_retry.isActive())
        return;
    // The last job's end goes into the store before the next job starts: none is left running there.
    if (m_unsaved && !saveOutcome()) {
        m_retry.start();
        return;
    }
    const qint64 now = m_clock.wallMs();
    // A caption for an event that is over is never shown, whether or not the line is free.
    for (qsizetype i = 0; i < m_queue.size();) {
        const QueuedJob& job = m_queue.at(i);
        if (job.notAfterMs && *job.notAfterMs < now) {
            const qint64 id = job.ticket.id;
            takeQueued(i);
            if (m_store.expire(id, now))
                emit jobChanged(id);
            else
                emit notice(QStringLiteral("作业 %1 无法记为过期：%2").arg(id).arg(m_store.lastError()));
            continue;
        }
        ++i;
    }
    if (m_held || m_queue.isEmpty()) {
        emit stateChanged();
        return;
    }
    // Running in the store before a byte can leave: a job the service dies in is never run again.
    const qint64 id = m_queue.first().ticket.id;
    // On failure the job stays at the head and the line reads Unavailable until a job starts and
    // jobStarted clears the reason.
    if (!m_store.markRunning(id, now)) {
        m_unavailableReason = QStringLiteral("作业数据库无法写入：") + m_store.lastError();
        emit notice(QStringLiteral("线路 %1 的作业等待：%2").arg(m_setup.name, m_unavailableReason));
        emit stateChanged();
        m_retry.start();
        return;
    }
    m_dispatched = takeQueued(0);
    m_running = id;
    m_runningCommand = m_dispatched->ticket.command;
    m_runningSinceMs = now;
    emit jobChanged(id);
    // Invoked by name and queued, so run executes on the worker's thread with its own copy of the
    // ticket.
    QMetaObject::invokeMethod(m_worker, "run", Qt::QueuedConnection,
                              Q_ARG(cdesk::service::JobTicket, m_dispatched->ticket));
    emit stateChanged();
}

// With no worker the line stops at once. Otherwise finishWorker waits while a job is in flight;
// jobFinished and jobDeferred then call dispatch, which finishes the worker under m_stopping.
void ServiceLine::shutdown() {
    m_stopping = true;
    m_retry.stop();
    if (!m_worker) {
        emit stopped();
        return;
    }
    finishWorker();
}

// m_finishing makes sure finish is queued only once.
void ServiceLine::finishWorker() {
    if (m_finishing || !m_worker || m_running || m_dispatched)
        return;
    m_finishing = true;
    QMetaObject::invokeMethod(m_worker, &LineWorker::finish, Qt::QueuedConnection);
}

// Jobs queued before the worker was ready are dispatched from here.
void ServiceLine::workerReady(const QString& portName, const QString&, int speedIndex) {
    m_ready = true;
    m_portName = portName;
    m_speedIndex = speedIndex;
    emit stateChanged();
    dispatch();
}

// Only the last kKeptRecords records are kept. seq keeps rising even as old records are dropped,
// so recordsAfter can resume from the last seq a reader saw.
void ServiceLine::workerRecord(const LineRecord& record) {
    if (record.kind == LineRecord::Kind::Sent)
        m_bytesSent += record.bytes.size();
    else if (record.kind == LineRecord::Kind::Event && record.text.startsWith(QStringLiteral("Err ")))
        ++m_replyTimeouts;
    NumberedRecord numbered{m_nextSeq++, record};
    m_records.append(numbered);
    if (m_records.size() > kKeptRecords)
        m_records.removeFirst();
    emit recordAdded(m_setup.name, numbered);
}

// An id other than the running one is ignored. Once started, the job is no longer dispatched and
// can no longer be deferred; only jobFinished ends it.
void ServiceLine::jobStarted(qint64 id, qint64) {
    if (m_running != id)
        return;
    m_dispatched.reset();
    m_unavailableReason.clear();
    emit stateChanged();
}

// Only a job that is dispatched but not yet started can be deferred. A notice is sent only when
// the reason changes, so a port that stays held is logged once.
void ServiceLine::jobDeferred(qint64 id, const QString& reason) {
    if (!m_dispatched || m_dispatched->ticket.id != id)
        return;
    m_running.reset();
    m_runningCommand.clear();
    // Back to the head of the queue, to try again once the other program lets go.
    if (!m_store.putBack(id))
        emit notice(QStringLiteral("作业 %1 无法放回队列：%2").arg(id).arg(m_store.lastError()));
    emit jobChanged(id);
    m_queue.prepend(*m_dispatched);
    m_dispatched.reset();
    if (m_unavailableReason != reason)
        emit notice(QStringLiteral("线路 %1 不可用：%2").arg(m_setup.name, reason));
    m_unavailableReason = reason;
    emit stateChanged();
    if (m_stopping)
        dispatch();
    else
        m_retry.start();
}

// The time counts from dispatch, so it includes the wait until the worker started: dispatched at
// 10000 ms and finished at 12500 ms adds 2.5 s. The outcome stays in m_unsaved until it is stored,
// so dispatch retries the save before the next job starts.
void ServiceLine::jobFinished(const JobOutcome& outcome) {
    if (m_running != outcome.id)
        return;
    m_running.reset();
    m_runningCommand.clear();
    const qint64 now = m_clock.wallMs();
    ++m_jobsFinished;
    m_jobSeconds += static_cast<double>(now - m_runningSinceMs) / 1000.0;
    const JobState state = outcome.stopped                    ? JobState::Cancelled
                           : outcome.exitCode == 0 /* done */ ? JobState::Done
                                                              : JobState::Failed;
    m_unsaved = FinishedJob{outcome, state, now};
    if (!saveOutcome()) {
        emit notice(
            QStringLiteral("作业 %1 的结果无法保存，稍后再试：%2").arg(outcome.id).arg(m_store.lastError()));
        emit stateChanged();
        m_retry.start();
        return;
    }
    emit stateChanged();
    dispatch();
}

// On success m_unsaved is cleared, so dispatch does not store the same outcome twice.
bool ServiceLine::saveOutcome() {
    const JobOutcome& outcome = m_unsaved->outcome;
    // False without an error: the job had already left the queue and running (cancelled by hand).
    if (!m_store.finish(outcome.id, m_unsaved->state, outcome.messages, outcome.result, outcome.output,
                        outcome.exitCode, m_unsaved->finishedMs) &&
        !m_store.lastError().isEmpty())
        return false;
    const qint64 id = outcome.id;
    m_unsaved.reset();
    emit jobChanged(id);
    return true;
}

// A copy of the kept records whose seq is greater than seq; passing the last seq seen returns only
// newer ones.
QList<NumberedRecord> ServiceLine::recordsAfter(qint64 seq) const {
    QList<NumberedRecord> after;
    for (const NumberedRecord& record : m_records) {
        if (record.seq > seq)
            after.append(record);
    }
    return after;
}

// The callback is called at once with an error when the line is not ready. Otherwise it waits
// under a fresh request number until pictureReady.
void ServiceLine::requestPicture(int address, PictureCallback callback) {
    if (!m_worker || !m_ready) {
        callback({}, QStringLiteral("线路尚未就绪"));
        return;
    }
    const quint64 request = m_nextPicture++;
    m_pictures.insert(request, std::move(callback));
    QMetaObject::invokeMethod(m_worker, "renderPicture", Qt::QueuedConnection, Q_ARG(quint64, request),
                              Q_ARG(int, address));
}

// take removes the callback, so each one is called at most once; a request number with no stored
// callback is ignored.
void ServiceLine::pictureReady(quint64 request, const QByteArray& png, const QString& error) {
    if (const PictureCallback callback = m_pictures.take(request))
        callback(png, error);
}

} // namespace cdesk::service
