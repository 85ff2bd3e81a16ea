#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace cdesk {

struct AddressRow;
struct DeviceContext;
class ConsoleOperator;
class SerialLink;
class Station;

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
// scan, status --all, expected-status: a device did not answer, or differs from what it should show.
inline constexpr int kExitDevicesDiffer = 3;

// What a command gets: the run's station, its device context and the command's own arguments.
struct CommandCall {
    Station& station;
    DeviceContext& ctx;
    ConsoleOperator& console;
    QStringList args;
};

// Thrown by a command for a usage error (exit 2).
struct UsageError {
    QString text;
};

struct CommandEntry {
    QString name;
    QString usage;   // one line: arguments and options
    QString summary; // what it does
    QString help;    // its arguments and options in full: ranges and defaults ("COMMAND --help")
    std::function<int(CommandCall&)> run;
};

// Every command of captionctl; each subsystem adds its own.
QList<CommandEntry> linkCommands();
QList<CommandEntry> bookCommands();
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

// Shared argument helpers for commands.
int parseIntArg(const QString& text, int min, int max, const QString& what);
// Takes "--name VALUE" out of args; returns the value or fallback.
QString takeOption(QStringList& args, const QString& name, const QString& fallback = {});
// Takes "--name" out of args.
bool takeFlag(QStringList& args, const QString& name);
void expectArgs(const QStringList& args, int min, int max);
// The one TEXT argument, or "-" for UTF-8 on stdin (its final line end is the shell's, not the
// operator's). Line ends (LF, CR LF or a lone CR) become CR LF, as in the window's text fields.
QString takeText(QStringList& args);

// The addresses of the ticked rows of the address book, in list order; after "地址簿中没有打勾的设备"
// when there are none.
QList<int> tickedAddresses(CommandCall& call);
// The same, without a word when there are none.
QList<int> checkedAddresses(const QList<AddressRow>& rows);
// Addresses as a JSON array of numbers, and as text for a summary line ("3、7、9").
QJsonArray addressArray(const QList<int>& addresses);
QString addressText(const QList<int>& addresses);

int runCaptionCtl(int argc, char** argv);

} // namespace cdesk
