#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

namespace cdesk {

class CommandArgs;
struct TextSource;
struct CommandEntry;

// captionctl --server: the command goes to a line service as a job instead of to a port.
struct ServerOptions {
    QString url;   // http://HOST:PORT
    QString token; // empty: none (a service without tokens, on this machine)
    QString line;  // empty: the service's first line
    QString to;
    bool yes = false;
    bool noWait = false;
};

// The command as the body of a job for the service, its file read in; an exit code after
// telling err, when it cannot go to a service.
std::optional<int> serverJobBody(const ServerOptions& options, const CommandEntry& entry,
                                 const CommandArgs& args, QTextStream& err, QJsonObject& body);

// COMMAND [options] [arguments] as the body of a job, with "confirm" from --yes; an exit code
// after telling err, an unknown command through usageError.
std::optional<int> commandLineJobBody(const ServerOptions& options, QStringList args, const TextSource& input,
                                      QTextStream& err, QJsonObject& body,
                                      const std::function<int(const QString&)>& usageError);

// Submits the command and, unless noWait, waits for its job: its messages go to stderr and its
// output to stdout as a local run prints them, and its exit code is the run's. With noWait the
// job's id is printed.
int runThroughServer(const ServerOptions& options, const CommandEntry& entry, const CommandArgs& args,
                     QTextStream& err);

} // namespace cdesk
