#pragma once

#include "commandentry.h"

#include <QJsonArray>
#include <QList>

namespace cdesk {

// Every command of captionctl, in the order --help lists them. The same table checks the line
// service's jobs and is published to the browser console.
const QList<CommandEntry>& commandTable();
const CommandEntry* findCommand(const QString& name);

// "[--small] [--auto-close 0..3600] TEXT|-": the options and arguments of the usage line.
QString usageLine(const CommandEntry& entry);
// The command with its usage line: "scroll [--small] … TEXT|-", "reboot".
QString commandUsage(const CommandEntry& entry);
// A usage error as captionctl prints it: the error, the command's usage and where its help is.
QString usageErrorText(const CommandEntry& entry, const QString& error);
// The options and arguments in full, one line each with its range and default, then the notes.
QString commandHelp(const CommandEntry& entry);
// The table as the line service publishes it.
QJsonArray commandTableJson();

// Each subsystem's commands.
QList<CommandEntry> linkCommands();
QList<CommandEntry> bookCommands();
QList<CommandEntry> groupCommands();
QList<CommandEntry> textCommands();
QList<CommandEntry> graphicsCommands();
QList<CommandEntry> paramsCommands();
QList<CommandEntry> menuCommands();
QList<CommandEntry> statusCommands();
QList<CommandEntry> resetCommands();
QList<CommandEntry> fontCommands();
QList<CommandEntry> decodeCommands();
QList<CommandEntry> expectedCommands();
QList<CommandEntry> helpCommands();

} // namespace cdesk
