/*
 * Turns stored schedules and their runs into the API's JSON, with every time given by localIsoTime
 * in the supplied zone and every absent optional value as JSON null.
 */
#include "schedulejson.h"

#include "schedulewhen.h"

namespace cdesk::service {

QJsonObject scheduleRunJson(const ScheduleRun& run, const QTimeZone& zone) {
    return {{QStringLiteral("due"), localIsoTime(run.dueMs, zone)},
            {QStringLiteral("state"), runStateName(run.state)},
            {QStringLiteral("job"), run.job ? QJsonValue(*run.job) : QJsonValue()},
            {QStringLiteral("message"), run.message}};
}

QJsonObject scheduleJson(const ScheduleRecord& schedule, std::optional<qint64> nextRunMs,
                         const std::optional<ScheduleRun>& lastRun, const QTimeZone& zone) {
    QJsonObject job = schedule.job;
    // The stored file is replaced by true so its contents never reach a reply; a job without a
    // file shows no such key.
    if (job.contains(QStringLiteral("file")))
        job.insert(QStringLiteral("file"), true);
    return {
        {QStringLiteral("id"), schedule.id},
        {QStringLiteral("name"), schedule.name},
        {QStringLiteral("line"), schedule.line},
        {QStringLiteral("when"), schedule.when},
        {QStringLiteral("until"),
         schedule.until ? QJsonValue(schedule.until->toString(Qt::ISODate)) : QJsonValue()},
        {QStringLiteral("grace_minutes"), schedule.graceMinutes},
        {QStringLiteral("job"), job},
        {QStringLiteral("by"), schedule.by},
        {QStringLiteral("created"), localIsoTime(schedule.createdMs, zone)},
        {QStringLiteral("next_run"), nextRunMs ? QJsonValue(localIsoTime(*nextRunMs, zone)) : QJsonValue()},
        {QStringLiteral("last_run"), lastRun ? QJsonValue(scheduleRunJson(*lastRun, zone)) : QJsonValue()}};
}

} // namespace cdesk::service
