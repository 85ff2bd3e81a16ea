#pragma once

#include "commands/role.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace cdesk::service {

// A run is recorded pending before its job is submitted, then becomes submitted or refused; a
// run that came too late is missed. A run left pending by a crash is never sent again.
enum class RunState { Pending, Submitted, Missed, Refused };

// "pending", "submitted", …: the names the API and the database use.
QString runStateName(RunState state);
std::optional<RunState> parseRunState(const QString& name);

// One schedule as the database keeps it. Times are wall-clock ms since the epoch.
struct ScheduleRecord {
    qint64 id = 0; // given by ScheduleStore::insert, never reused
    QString name;
    QString line;
    QString when; // ScheduleWhen's text
    std::optional<QDate> until;
    int graceMinutes = 5;
    QJsonObject job;            // the job's body as given, its file's base64 included
    Role role = Role::Operator; // the creator's role: the job is checked with it at its time
    QString by;                 // the token's name that made it
    qint64 createdMs = 0;
};

struct ScheduleRun {
    qint64 schedule = 0;
    qint64 dueMs = 0;
    RunState state = RunState::Pending;
    std::optional<qint64> job;
    QString message;
};

} // namespace cdesk::service
