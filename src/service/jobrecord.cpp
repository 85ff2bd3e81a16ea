#include "jobrecord.h"

namespace cdesk::service {

namespace {

constexpr JobState kAllStates[] = {JobState::Queued,     JobState::Running,   JobState::Done,
                                   JobState::Failed,     JobState::Cancelled, JobState::Expired,
                                   JobState::Interrupted};

} // namespace

QString jobStateName(JobState state) {
    switch (state) {
    case JobState::Queued:
        return QStringLiteral("queued");
    case JobState::Running:
        return QStringLiteral("running");
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Failed:
        return QStringLiteral("failed");
    case JobState::Cancelled:
        return QStringLiteral("cancelled");
    case JobState::Expired:
        return QStringLiteral("expired");
    case JobState::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

std::optional<JobState> parseJobState(const QString& name) {
    for (const JobState state : kAllStates) {
        if (name == jobStateName(state))
            return state;
    }
    return std::nullopt;
}

bool isFinalState(JobState state) {
    return state != JobState::Queued && state != JobState::Running;
}

} // namespace cdesk::service
