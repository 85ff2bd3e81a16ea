/*
 * Keeps the service's lines and passes every job through the store before a line sees it. addLine
 * builds one ServiceLine per setup and forwards its signals. start marks jobs left running as
 * interrupted, purges old history, rebuilds and re-queues each line's stored queued jobs, and only
 * then starts the lines and the hourly purge timer. submit and cancel work on the store and the
 * owning line together. Each job change is re-read from the store and emitted as jobEvent with its
 * file bytes cleared, and m_running counts started lines so that stopped() comes once, after the
 * last one.
 */
#include "lineservice.h"

#include "jobstore.h"

#include "commands/commandentry.h"
#include "commands/targetoptions.h"

#include "edges/clock.h"

namespace cdesk::service {

namespace {

// The id comes from the stored record and the rest from the checked request, so the worker's
// ticket carries the id the store knows the job by.
JobTicket ticketOf(const JobRecord& record, const JobRequest& request) {
    return {record.id,    request.entry->name, request.to,     request.argv,
            request.file, request.fileIndex,   request.confirm};
}

} // namespace

LineService::LineService(JobStore& store, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock) {
    qRegisterMetaType<JobTicket>();
    qRegisterMetaType<JobOutcome>();
    qRegisterMetaType<LineRecord>();
    qRegisterMetaType<NumberedRecord>();
    qRegisterMetaType<JobRecord>();
    qRegisterMetaType<QList<AddressRow>>();
    // One hour, 3 600 000 ms; the timer only starts at the end of a successful start().
    m_purge.setInterval(3600 * 1000);
    connect(&m_purge, &QTimer::timeout, this, &LineService::purgeHistory);
}

LineService::~LineService() = default;

void LineService::addLine(LineSetup setup) {
    // Copied first because setup is moved into the ServiceLine on the next line.
    const QString name = setup.name;
    auto line = std::make_unique<ServiceLine>(std::move(setup), m_store, m_clock);
    connect(line.get(), &ServiceLine::jobChanged, this, &LineService::jobChanged);
    connect(line.get(), &ServiceLine::recordAdded, this, &LineService::recordAdded);
    connect(line.get(), &ServiceLine::notice, this, &LineService::notice);
    // The service's stopped() needs start() to have counted each line once; it fires when the last
    // running line stops.
    connect(line.get(), &ServiceLine::stopped, this, [this] {
        if (--m_running == 0)
            emit stopped();
    });
    m_order.append(line.get());
    // The map owns the line, and m_order keeps the order the lines were added in.
    m_lines[name] = std::move(line);
}

bool LineService::start(QString* error) {
    const qint64 now = m_clock.wallMs();
    // An empty result means the store failed; an empty list means nothing was interrupted.
    const auto interrupted = m_store.recoverAfterRestart(now);
    if (!interrupted) {
        *error = m_store.lastError();
        return false;
    }
    for (qint64 id : *interrupted)
        emit notice(QStringLiteral("作业 %1 在服务停止时正在运行，记为中断，不会重新运行").arg(id));
    // Runs once here; after start returns true the timer repeats it hourly.
    purgeHistory();
    for (ServiceLine* line : m_order) {
        const auto queued = m_store.queued(line->name());
        if (!queued) {
            *error = m_store.lastError();
            return false;
        }
        for (const JobRecord& listed : *queued) {
            // The listed record is read again by id to get its request body and file; a job gone
            // in between is skipped.
            const auto record = m_store.get(listed.id);
            if (!record)
                continue;
            const JobRequestCheck check = rebuildJobRequest(record->request, record->file);
            if (!check.job) {
                // The command table changed under a stored job: it can never run as it was meant.
                m_store.finish(record->id, JobState::Failed,
                               {QJsonObject{{QStringLiteral("kind"), QStringLiteral("message")},
                                            {QStringLiteral("text"), check.refusal.text},
                                            {QStringLiteral("title"), QString()},
                                            {QStringLiteral("icon"), QStringLiteral("error")}}},
                               QJsonValue(), QString(), kExitUsage, now);
                continue;
            }
            line->enqueue({ticketOf(*record, *check.job), record->alert, record->notAfterMs});
        }
    }
    // Lines start only after every queue is filled, and an early return above leaves none started
    // and m_running at zero.
    for (ServiceLine* line : m_order) {
        ++m_running;
        line->start();
    }
    m_purge.start();
    return true;
}

QList<ServiceLine*> LineService::lines() const {
    return m_order;
}

ServiceLine* LineService::line(const QString& name) const {
    const auto found = m_lines.find(name);
    return found == m_lines.end() ? nullptr : found->second.get();
}

// Refuses with 404 for an unknown line, 400 for a bad target or missing group, and 503 when the
// store cannot save; the job is written to the store before the line queues it.
LineService::Submitted LineService::submit(const QString& lineName, JobRequest request, const QString& by) {
    Submitted submitted;
    ServiceLine* target = line(lineName);
    if (!target) {
        submitted.refusal = {404, QStringLiteral("没有这条线路：") + lineName};
        return submitted;
    }
    // A group named in the job is looked for now, so a missing one is refused before it queues;
    // the job reads it again when it runs.
    try {
        const TargetOption to = parseTarget(request.to);
        if (to.kind == TargetOption::Kind::Group)
            groupAddresses(to.group, target->folder());
    } catch (const UsageError& error) {
        submitted.refusal = {400, error.text};
        return submitted;
    }
    JobRecord record;
    record.line = lineName;
    record.command = request.entry->name;
    record.request = request.body;
    record.file = request.file;
    record.alert = request.alert;
    record.notAfterMs = request.notAfterMs;
    record.submittedMs = m_clock.wallMs();
    record.by = by;
    if (!m_store.insert(record)) {
        submitted.refusal = {503, QStringLiteral("作业未能保存：") + m_store.lastError()};
        return submitted;
    }
    submitted.position = target->enqueue({ticketOf(record, request), record.alert, record.notAfterMs});
    // The ticket already holds the bytes, so the reply and the event go out without the file's
    // contents.
    record.file.clear();
    submitted.job = record;
    emit jobEvent(record);
    return submitted;
}

LineService::CancelResult LineService::cancel(qint64 id) {
    const auto record = m_store.get(id);
    // No record and no store error means the id is unknown; a store error gives Failed.
    if (!record)
        return m_store.lastError().isEmpty() ? CancelResult::NotFound : CancelResult::Failed;
    ServiceLine* owner = line(record->line);
    // The line's queue is tried first; if the worker has just taken the job, removeQueued fails
    // and the running case below decides.
    if (record->state == JobState::Queued && owner && owner->removeQueued(id)) {
        if (!m_store.cancelQueued(id, m_clock.wallMs()))
            return CancelResult::Failed;
        // Re-reads the cancelled record from the store and emits it.
        jobChanged(id);
        return CancelResult::Cancelled;
    }
    if (owner && owner->runningJob() == id) {
        // Only the steps of a scan or a font library download have a point to stop between.
        const QString command = owner->runningCommand();
        if (command != QStringLiteral("scan") && command != QStringLiteral("font-library"))
            return CancelResult::Running;
        owner->stopRunning();
        return CancelResult::Stopping;
    }
    // Otherwise a finished job gives Finished and anything else, such as a job the line no longer
    // lists, gives Running.
    return isFinalState(record->state) ? CancelResult::Finished : CancelResult::Running;
}

void LineService::shutdown() {
    m_purge.stop();
    // With no line running, stopped() is emitted at once; otherwise each line's own stopped signal
    // counts down to it.
    if (m_running == 0) {
        emit stopped();
        return;
    }
    for (ServiceLine* line : m_order)
        line->shutdown();
}

void LineService::purgeHistory() {
    // The cutoff is now minus 30 days (2 592 000 000 ms); a failure only becomes a notice.
    if (!m_store.purgeOlderThan(m_clock.wallMs() - kHistoryMs))
        emit notice(QStringLiteral("无法删除旧作业：") + m_store.lastError());
}

void LineService::jobChanged(qint64 id) {
    // A record that can no longer be read emits no event.
    if (const auto record = m_store.get(id)) {
        JobRecord event = *record;
        event.file.clear();
        emit jobEvent(event);
    }
}

} // namespace cdesk::service
