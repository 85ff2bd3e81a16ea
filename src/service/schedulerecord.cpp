/*
 * Converts run states to and from the lowercase names kept in the database and shown by the API;
 * parseRunState tries each state's name in turn, so the two functions stay in step.
 */
#include "schedulerecord.h"

namespace cdesk::service {

QString runStateName(RunState state) {
    switch (state) {
    case RunState::Pending:
        return QStringLiteral("pending");
    case RunState::Submitted:
        return QStringLiteral("submitted");
    case RunState::Missed:
        return QStringLiteral("missed");
    case RunState::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

std::optional<RunState> parseRunState(const QString& name) {
    for (RunState state : {RunState::Pending, RunState::Submitted, RunState::Missed, RunState::Refused}) {
        if (runStateName(state) == name)
            return state;
    }
    // A name that matches no state exactly, including one differing only in case, gives nullopt.
    return std::nullopt;
}

} // namespace cdesk::service
