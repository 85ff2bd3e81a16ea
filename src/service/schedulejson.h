#pragma once

#include "schedulerecord.h"

#include <QJsonObject>
#include <QTimeZone>
#include <optional>

namespace cdesk::service {

// A schedule as the API shows it: {id, name, line, when, until, grace_minutes, job, by, created,
// next_run, last_run}, times in the zone's local time with their offset. The job's file is shown
// as true, as a job's request shows it.
QJsonObject scheduleJson(const ScheduleRecord& schedule, std::optional<qint64> nextRunMs,
                         const std::optional<ScheduleRun>& lastRun, const QTimeZone& zone);
// {due, state, job, message}.
QJsonObject scheduleRunJson(const ScheduleRun& run, const QTimeZone& zone);

} // namespace cdesk::service
