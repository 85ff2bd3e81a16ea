/*
 * Sends each stored schedule's job through LineService when it falls due. start abandons runs a
 * stopped service left pending, loads every schedule into m_entries with afterMs set to the later
 * of its creation and its last recorded due time, checks once and then on every tick. runDue walks
 * the due times from afterMs up to now: those still within the grace window are submitted, older
 * ones are recorded as missed. Each run is recorded in the store before anything is sent, so a due
 * time is never submitted twice. create checks a schedule like a job submitted now; remove needs
 * the command's role.
 */
#include "scheduler.h"

#include "lineservice.h"
#include "schedulestore.h"
#include "servicelog.h"

#include "commands/commandentry.h"
#include "commands/commandtable.h"

#include "edges/clock.h"

#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <deque>

namespace cdesk::service {

namespace {

// 60 000 ms in a minute, used to turn grace minutes into milliseconds.
constexpr qint64 kMinuteMs = 60 * 1000;

Scheduler::Outcome refuse(int status, const QString& text) {
    return {std::nullopt, {status, text}};
}

// Example: "daily report" passes, " daily" fails for its leading space, and so does a name with a
// tab or other control character or one longer than kMaxNameLength.
bool isName(const QString& name) {
    if (name.trimmed() != name || name.isEmpty() || name.size() > Scheduler::kMaxNameLength)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

Scheduler::Scheduler(ScheduleStore& store, LineService& service, Clock& clock, ServiceLog& log,
                     QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_service(service)
    , m_clock(clock)
    , m_log(log)
    , m_zone(std::move(zone)) {
    // The tick interval is given to start(), not set here.
    connect(&m_tick, &QTimer::timeout, this, &Scheduler::check);
    m_purge.setInterval(3600 * 1000);
    connect(&m_purge, &QTimer::timeout, this, &Scheduler::purgeHistory);
}

bool Scheduler::start(QString* error, int tickMs) {
    // At most once: a run recorded but never submitted stays unsent.
    const auto abandoned = m_store.abandonPending(
        QStringLiteral("服务在提交这次运行的作业之前停止，这次运行没有发送，也不会重发"));
    if (!abandoned) {
        *error = m_store.lastError();
        return false;
    }
    // Each abandoned run goes to the log as a missed run with its due time.
    for (const ScheduleRun& run : *abandoned)
        m_log.warning(QStringLiteral("schedule %1 due=%2 state=missed: stopped before its job was submitted")
                          .arg(QString::number(run.schedule), localIsoTime(run.dueMs, m_zone)));
    if (!load(error))
        return false;
    m_started = true;
    check();
    purgeHistory();
    m_tick.stop();
    // A tickMs of zero or less checks only once: neither the tick nor the purge timer starts.
    if (tickMs > 0) {
        m_tick.start(tickMs);
        m_purge.start();
    }
    return true;
}

void Scheduler::purgeHistory() {
    // Removes recorded runs due before now minus kHistoryMs; a failure is only logged.
    if (!m_store.purgeRunsBefore(m_clock.wallMs() - kHistoryMs))
        m_log.warning(m_store.lastError());
}

bool Scheduler::load(QString* error) {
    const auto schedules = m_store.list();
    if (!schedules) {
        *error = m_store.lastError();
        return false;
    }
    // Rebuilt from the store each time, so the loaded entries mirror the stored schedules.
    m_entries.clear();
    for (const ScheduleRecord& record : *schedules) {
        QString reason;
        auto entry = entryFor(record, &reason);
        if (!entry) {
            // An empty lastError means the schedule's when text failed to parse: that schedule is
            // logged and skipped, while a store error aborts the whole load.
            if (!m_store.lastError().isEmpty()) {
                *error = m_store.lastError();
                return false;
            }
            m_log.error(QStringLiteral("schedule %1 name=%2 cannot run: %3")
                            .arg(QString::number(record.id), record.name, reason));
            continue;
        }
        m_entries.emplace(record.id, std::move(*entry));
    }
    return true;
}

// Example: created at 09:00 with its last run due at 10:00, afterMs becomes 10:00, so the walk
// starts after the run already recorded.
std::optional<Scheduler::Entry> Scheduler::entryFor(const ScheduleRecord& record, QString* error) const {
    const auto when = ScheduleWhen::parse(record.when, error);
    if (!when)
        return std::nullopt;
    Entry entry{record, *when, record.createdMs};
    if (const auto last = m_store.lastRun(record.id))
        entry.afterMs = std::max(entry.afterMs, last->dueMs);
    else if (!m_store.lastError().isEmpty())
        return std::nullopt;
    return entry;
}

void Scheduler::stop() {
    m_tick.stop();
    m_purge.stop();
    // Entries are kept; with m_started false check does nothing and create stores new schedules
    // without adding them.
    m_started = false;
}

void Scheduler::check() {
    if (!m_started)
        return;
    const qint64 now = m_clock.wallMs();
    for (auto& [id, entry] : m_entries)
        runDue(entry, now);
}

void Scheduler::runDue(Entry& entry, qint64 nowMs) {
    const qint64 graceMs = entry.record.graceMinutes * kMinuteMs;
    // Example, daily 08:00 with a 10-minute grace: after three days down and a restart at 08:05 on
    // the fourth, three runs are missed and the fourth is on time.
    std::deque<qint64> missed; // the newest kMissedCap of them
    qint64 missedCount = 0;
    QList<qint64> onTime;
    qint64 cursor = entry.afterMs;
    // Ends at the first due time after now, or when nextAfter finds none, for example past until.
    while (const auto due = entry.when.nextAfter(cursor, m_zone, entry.record.until)) {
        if (*due > nowMs)
            break;
        // Strictly less: a run exactly graceMs late counts as missed.
        if (nowMs - *due < graceMs) {
            onTime.append(*due);
        } else {
            ++missedCount;
            missed.push_back(*due);
            // Oldest dropped first, so the deque keeps the newest kMissedCap.
            if (missed.size() > static_cast<size_t>(kMissedCap))
                missed.pop_front();
        }
        cursor = *due;
    }
    if (missedCount > kMissedCap)
        m_log.warning(QStringLiteral("schedule %1 name=%2 missed %3 runs; only the latest %4 are recorded")
                          .arg(QString::number(entry.record.id), entry.record.name,
                               QString::number(missedCount), QString::number(kMissedCap)));
    // Missed runs are recorded before on-time ones are sent; afterMs moves after each success, so
    // a failure returns and the next check resumes from the last recorded due time.
    for (const qint64 due : missed) {
        if (!recordMissed(entry, due, nowMs))
            return;
        entry.afterMs = due;
    }
    for (const qint64 due : std::as_const(onTime)) {
        if (!submitRun(entry, due))
            return;
        entry.afterMs = due;
    }
}

// Minutes late are rounded down: 7 500 000 ms late reads as 125.
bool Scheduler::recordMissed(const Entry& entry, qint64 dueMs, qint64 nowMs) {
    const QString message =
        QStringLiteral("错过了这次运行：到时服务没有运行，晚了 %1 分钟，超过了 %2 分钟的宽限时间")
            .arg(QString::number((nowMs - dueMs) / kMinuteMs), QString::number(entry.record.graceMinutes));
    switch (m_store.recordRun({entry.record.id, dueMs, RunState::Missed, std::nullopt, message})) {
    case ScheduleStore::Recorded::New:
        m_log.warning(
            QStringLiteral("schedule %1 name=%2 due=%3 state=missed")
                .arg(QString::number(entry.record.id), entry.record.name, localIsoTime(dueMs, m_zone)));
        return true;
    case ScheduleStore::Recorded::Exists:
        // Recorded before, for example by an earlier check: nothing is logged again.
        return true;
    case ScheduleStore::Recorded::Failed:
        break;
    }
    m_log.error(m_store.lastError());
    return false;
}

bool Scheduler::submitRun(const Entry& entry, qint64 dueMs) {
    const ScheduleRecord& schedule = entry.record;
    // Recorded as pending before the job is sent; with start's abandonPending this keeps each due
    // time to at most one submission.
    switch (m_store.recordRun({schedule.id, dueMs, RunState::Pending, std::nullopt, QString()})) {
    case ScheduleStore::Recorded::New:
        break;
    case ScheduleStore::Recorded::Exists:
        return true; // recorded before: never sent twice
    case ScheduleStore::Recorded::Failed:
        m_log.error(m_store.lastError());
        return false;
    }
    RequestRefusal refusal;
    std::optional<qint64> job;
    if (const ServiceLine* line = m_service.line(schedule.line); !line) {
        refusal = {404, QStringLiteral("没有这条线路：") + schedule.line};
    } else {
        // Checked again now: the address book, the groups or the command table may have changed.
        JobRequestCheck check = checkJobRequest(QJsonDocument(schedule.job).toJson(QJsonDocument::Compact),
                                                schedule.role, line->bookRows());
        if (check.job) {
            const LineService::Submitted submitted =
                m_service.submit(schedule.line, std::move(*check.job), schedule.name);
            if (submitted.job)
                job = submitted.job->id;
            else
                refusal = submitted.refusal;
        } else {
            refusal = check.refusal;
        }
    }
    // No job id means the run was refused, with the refusal text as its message.
    const RunState state = job ? RunState::Submitted : RunState::Refused;
    m_log.info(
        QStringLiteral("schedule %1 name=%2 due=%3 state=%4%5")
            .arg(QString::number(schedule.id), schedule.name, localIsoTime(dueMs, m_zone),
                 runStateName(state),
                 job ? QStringLiteral(" job=") + QString::number(*job) : QStringLiteral(" ") + refusal.text));
    // A failure here is only logged and the run still counts as done, so afterMs moves past it and
    // it is not sent again.
    if (!m_store.finishRun(schedule.id, dueMs, state, job, refusal.text))
        m_log.error(QStringLiteral("schedule %1 due=%2: %3")
                        .arg(QString::number(schedule.id), localIsoTime(dueMs, m_zone), m_store.lastError()));
    return true;
}

// Refuses with 400 for bad JSON or fields, 404 for an unknown line, 409 for a name already taken
// and 503 when the store cannot save.
Scheduler::Outcome Scheduler::create(const QByteArray& body, Role role, const QString& by) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(400, QStringLiteral("JSON 格式错误（偏移 %1）：%2")
                               .arg(QString::number(parseError.offset), parseError.errorString()));
    if (!document.isObject())
        return refuse(400, QStringLiteral("时间表应为 JSON 对象"));
    const QJsonObject object = document.object();
    // Any other key is refused, so a misspelt field is reported rather than ignored.
    static const QSet<QString> kFields{QStringLiteral("name"),          QStringLiteral("line"),
                                       QStringLiteral("when"),          QStringLiteral("until"),
                                       QStringLiteral("grace_minutes"), QStringLiteral("job")};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!kFields.contains(it.key()))
            return refuse(400, QStringLiteral("未知的字段：") + it.key());
    }
    ScheduleRecord schedule;
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString() || !isName(name.toString()))
        return refuse(400,
                      QStringLiteral("\"name\" 应为 1 到 %1 个字符的名称，首尾不带空白").arg(kMaxNameLength));
    schedule.name = name.toString();
    const QJsonValue line = object.value(QStringLiteral("line"));
    if (!line.isString())
        return refuse(400, QStringLiteral("缺少 \"line\"（线路的名称）"));
    schedule.line = line.toString();
    const QJsonValue whenValue = object.value(QStringLiteral("when"));
    if (!whenValue.isString())
        return refuse(400, QStringLiteral("缺少 \"when\"（运行时间，如 daily 08:00）"));
    QString error;
    const auto when = ScheduleWhen::parse(whenValue.toString(), &error);
    if (!when)
        return refuse(400, error);
    schedule.when = when->text();
    if (const QJsonValue until = object.value(QStringLiteral("until"));
        !until.isUndefined() && !until.isNull()) {
        const QDate date = QDate::fromString(until.toString(), Qt::ISODate);
        if (!until.isString() || !date.isValid() || until.toString().size() != 10)
            return refuse(400, QStringLiteral("\"until\" 应为结束日期 YYYY-MM-DD：") + until.toString());
        schedule.until = date;
    }
    if (const QJsonValue grace = object.value(QStringLiteral("grace_minutes")); !grace.isUndefined()) {
        // Must be a JSON number that is whole and within 1..kMaxGraceMinutes: 2.5 or 0 is refused;
        // absent gives kDefaultGraceMinutes.
        const double minutes = grace.toDouble(-1);
        if (!grace.isDouble() || minutes != static_cast<int>(minutes) || minutes < 1 ||
            minutes > kMaxGraceMinutes)
            return refuse(400, QStringLiteral("\"grace_minutes\" 应为 1 到 %1 的整数").arg(kMaxGraceMinutes));
        schedule.graceMinutes = static_cast<int>(minutes);
    } else {
        schedule.graceMinutes = kDefaultGraceMinutes;
    }
    const QJsonValue job = object.value(QStringLiteral("job"));
    if (!job.isObject())
        return refuse(400,
                      QStringLiteral("缺少 \"job\"（作业，与 POST /api/v1/lines/NAME/jobs 的内容相同）"));
    const ServiceLine* target = m_service.line(schedule.line);
    if (!target)
        return refuse(404, QStringLiteral("没有这条线路：") + schedule.line);
    // The same checks, texts and role rules as a job submitted now.
    const JobRequestCheck check = checkJobRequest(
        QJsonDocument(job.toObject()).toJson(QJsonDocument::Compact), role, target->bookRows());
    if (!check.job)
        return {std::nullopt, check.refusal};
    schedule.job = job.toObject();
    schedule.role = role;
    schedule.by = by;
    schedule.createdMs = m_clock.wallMs();
    // A schedule with no due time after its creation, such as one whose until has passed, would
    // never run and is refused.
    if (!when->nextAfter(schedule.createdMs, m_zone, schedule.until))
        return refuse(400, QStringLiteral("这个时间表以后不会再运行：%1%2")
                               .arg(schedule.when, schedule.until ? QStringLiteral("，结束日期 ") +
                                                                        schedule.until->toString(Qt::ISODate)
                                                                  : QString()));
    if (!m_store.insert(schedule)) {
        // A failed insert with no store error is taken as a name already in use.
        if (m_store.lastError().isEmpty())
            return refuse(409, QStringLiteral("已有同名的时间表：") + schedule.name);
        return refuse(503, QStringLiteral("时间表未能保存：") + m_store.lastError());
    }
    m_log.info(QStringLiteral("schedule %1 name=%2 line=%3 when=%4 by=%5 created")
                   .arg(QString::number(schedule.id), schedule.name, schedule.line, schedule.when, by));
    // Before start the entry is left to load(), which reads it from the store.
    if (m_started)
        m_entries.emplace(schedule.id, Entry{schedule, *when, schedule.createdMs});
    return {schedule, {}};
}

Scheduler::Outcome Scheduler::remove(qint64 id, Role role) {
    const auto schedule = m_store.get(id);
    if (!schedule) {
        if (!m_store.lastError().isEmpty())
            return refuse(500, m_store.lastError());
        return refuse(404, QStringLiteral("没有这个时间表：%1").arg(id));
    }
    // As for cancelling its job: the command's own role, at least operator.
    const CommandEntry* entry = findCommand(schedule->job.value(QStringLiteral("command")).toString());
    // Example: a command needing Viewer still needs Operator to remove, and an unknown command
    // needs Engineer; roles compare in their enum order.
    const Role needed = std::max(Role::Operator, entry ? entry->role : Role::Engineer);
    if (role < needed)
        return refuse(403, QStringLiteral("删除这个时间表需要 %1 角色").arg(roleName(needed)));
    if (!m_store.remove(id)) {
        if (!m_store.lastError().isEmpty())
            return refuse(500, m_store.lastError());
        return refuse(404, QStringLiteral("没有这个时间表：%1").arg(id));
    }
    // Dropped only after the store removal succeeds, so no further run is sent.
    m_entries.erase(id);
    m_log.info(QStringLiteral("schedule %1 name=%2 removed").arg(QString::number(id), schedule->name));
    return {schedule, {}};
}

std::optional<qint64> Scheduler::nextRun(const ScheduleRecord& schedule) const {
    // A loaded schedule uses its in-memory afterMs, which moves as runs are recorded.
    if (const auto found = m_entries.find(schedule.id); found != m_entries.end())
        return found->second.when.nextAfter(found->second.afterMs, m_zone, schedule.until);
    QString error;
    // Otherwise the entry is built as load would build it; an error gives no next run.
    const auto entry = entryFor(schedule, &error);
    if (!entry)
        return std::nullopt;
    return entry->when.nextAfter(entry->afterMs, m_zone, schedule.until);
}

} // namespace cdesk::service
