#pragma once

#include "commandspec.h"

#include <QJsonArray>
#include <QList>

namespace cdesk {

// Every command of captionctl, in the order --help lists them. The same table checks the line
// service's jobs and is published to the browser console.
const QList<CommandSpec>& commandTable();
const CommandSpec* findCommand(const QString& name);

// "[--small] [--auto-close 0..3600] TEXT|-": the options and arguments of the usage line.
QString usageLine(const CommandSpec& spec);
// The command with its usage line: "scroll [--small] … TEXT|-", "reboot".
QString commandUsage(const CommandSpec& spec);
// A usage error as captionctl prints it: the error, the command's usage and where its help is.
QString usageErrorText(const CommandSpec& spec, const QString& error);
// The options and arguments in full, one line each with its range and default, then the notes.
QString commandHelp(const CommandSpec& spec);
// The table as the line service publishes it.
QJsonArray commandTableJson();

// Each subsystem's commands.
QList<CommandSpec> linkCommands();
QList<CommandSpec> bookCommands();
QList<CommandSpec> textCommands();
QList<CommandSpec> graphicsCommands();
QList<CommandSpec> paramsCommands();
QList<CommandSpec> menuCommands();
QList<CommandSpec> statusCommands();
QList<CommandSpec> resetCommands();
QList<CommandSpec> fontCommands();
QList<CommandSpec> decodeCommands();
QList<CommandSpec> expectedCommands();
QList<CommandSpec> helpCommands();

} // namespace cdesk
