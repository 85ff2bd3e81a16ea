#pragma once

#include <QStringList>

class QTextStream;

namespace cdesk {

struct ServerOptions;
struct TextSource;

// captionctl --server URL schedule list | add NAME WHEN [--until DATE] [--grace MIN] COMMAND … |
// remove ID | runs ID: the line service's scheduled sends. A schedule's job is written as the
// command line it sends, with the global --to, --line and --yes.
int runScheduleCommand(const ServerOptions& options, QStringList args, const TextSource& input,
                       QTextStream& err);

// The lines of captionctl's usage that tell the schedule command.
QString scheduleUsage();

} // namespace cdesk
