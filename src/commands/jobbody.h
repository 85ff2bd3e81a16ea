#pragma once

#include <QJsonObject>
#include <QString>

namespace cdesk {

class CommandArgs;
struct CommandEntry;

// A command line as the body of a job of the line service: the options by name (a flag true,
// a positional by its name), the text in "text", and the path of its file argument, whose bytes
// the caller puts in "file". Read-backs say "json" either way, so the job prints what the
// command line would.
struct JobBody {
    QJsonObject body;
    QString filePath;
    QString localOnlyOption; // an option that only works on this machine (--preview), if given
};

JobBody jobBodyOf(const CommandEntry& entry, const CommandArgs& args);

} // namespace cdesk
