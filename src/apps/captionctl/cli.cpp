/*
 * Runs one captionctl invocation. It starts an offscreen GUI application and takes the global
 * options off the front of the argument list. "fleet" and "schedule" go to their own handlers; any
 * other name is looked up in the command table and its options are parsed. A command is then
 * either handed to a line service as a job, or run locally against a Station that restores the
 * settings, applies the --to target, runs the command under an interrupt handler and saves. Every
 * stage turns a UsageError into exit status kExitUsage, and a local run also maps interruption and
 * failed saves onto the exit code.
 */
#include "cli.h"

#include "commands/commandcall.h"
#include "commands/commandtable.h"
#include "commands/runclock.h"
#include "commands/targetoptions.h"

#include "addressbook/addressing.h"
#include "consoleoperator.h"
#include "edges/clock.h"
#include "fleetcommand.h"
#include "interrupt.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "schedulecommand.h"
#include "serverclient.h"
#include "settings/programfolder.h"
#include "settings/quietqtnotices.h"
#include "settings/settingsstore.h"
#include "station/station.h"

#ifdef CAPTIONDESK_HAVE_SIM
#include "device/simport.h"
#include "device/virtualline.h"
#endif

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <QUrl>
#include <memory>

namespace cdesk {

namespace {

// Writes the whole help text to stdout. The per-command part is built from commandTable(), so a
// command added to the table shows up here with no other change.
void printUsage(QTextStream& out) {
    out << "usage: captionctl [--home DIR] [--port COMn|PATH|tcp://HOST:PORT|rfc2217://HOST:PORT|sim:]\n"
           "                  [--speed BAUD] [--to all|N|queue|A,B,C|group:NAME] [--hex] [--no-log] [--yes]\n"
           "                  COMMAND [options] [arguments]\n"
           "       captionctl --server URL [--token T] [--line NAME] [--no-wait] [--to …] [--yes]\n"
           "                  COMMAND [options] [arguments]\n"
           "       captionctl --broker URL [--broker-user U] [--to …] [--yes] fleet …\n"
           "       captionctl --help | --version\n\n"
           "commands:\n";
    // Each table entry gets two lines: its usage line from commandUsage, then its summary indented
    // beneath it.
    for (const CommandEntry& command : commandTable())
        out << "  " << commandUsage(command) << "\n      " << command.summary << '\n';
    out << "\nwith --server only, the service's scheduled sends:\n" << scheduleUsage();
    out << "\nwith --broker mqtt://HOST:PORT only (the password in CAPTIONDESK_BROKER_PASSWORD), the fleet:\n"
        << fleetUsage();
    out << "\nEvery run that uses the line appends it to logs/line-YYYY-MM-DD.log in the settings folder\n"
           "(kept for 30 days); --no-log leaves the log alone for this run.\n"
           "\n\"captionctl COMMAND --help\" shows a command's options with their ranges and defaults.\n"
           "\nWith --server (or CAPTIONDESK_SERVER) the command runs as a job of a captiond line service\n"
           "(--token or CAPTIONDESK_TOKEN; --line: the service's first line unless given) and prints\n"
           "what a local run prints, with its exit code; --no-wait prints the job's id instead.\n"
           "\nexit status:\n"
           "  0  done\n"
           "  1  refused or failed, after the window's own message: a value that the window's number box\n"
           "     refuses as it is typed or sent (--position 600, set-address 63, picture --offset 256), a\n"
           "     port that does not open, a device that does not answer, a question answered \"No\"\n"
           "  2  usage error: a value the window cannot even enter, such as an entry its list does not\n"
           "     have (display 7, params --brightness 7, static-text --offset 99), an unknown command or\n"
           "     option, a missing or extra argument, --port, --speed or --to in no form they take\n"
           "  3  scan, status --all, expected-status: a device did not answer or differs from what it\n"
           "     should show\n"
           "  130  stopped by Ctrl-C or SIGTERM (at the next point that leaves the devices in a known\n"
           "       state; a second Ctrl-C stops at once)\n";
    out.flush();
}

// A usage error before the command is known: its line, and where the list of commands is.
int globalUsageError(QTextStream& err, const QString& text) {
    // Callers write "return globalUsageError(...)", so every global usage error exits with
    // kExitUsage after the hint line.
    err << text << "\ncaptionctl --help 列出全部命令" << Qt::endl;
    return kExitUsage;
}

// What the virtual line brings, when it is built in. Under the test harness "sim:" turns the run's
// clock virtual as it opens.
StationParts runParts(RunClock& clock) {
#ifdef CAPTIONDESK_HAVE_SIM
    StationParts parts = device::virtualLineParts(std::make_shared<device::SimLines>());
    clock.followSchemes(parts);
    return parts;
#else
    // Without the simulator built in, the station gets an empty StationParts and the clock is left
    // as it is.
    Q_UNUSED(clock);
    return {};
#endif
}

// Per-command help: the usage line with the global options folded into "[global options]", the
// summary, then the option details from commandHelp.
void printCommandHelp(QTextStream& out, const CommandEntry& command) {
    out << "usage: captionctl [global options] " << commandUsage(command) << "\n"
        << command.summary << "\n\n"
        << commandHelp(command);
    out.flush();
}

// The global options as typed. Only takeGlobalOptions fills them, and it checks them as it goes.
struct GlobalOptions {
    QString home;
    QString port;
    // Kept as text; it is checked against PortChoice::speedEntries here and turned into an index
    // only when the station options are built.
    QString speed;
    // The default "all" goes through parseTarget just like a value given with --to.
    QString to = QStringLiteral("all");
    bool hex = false;
    bool noLog = false;
    bool yes = false;
    bool help = false;
    bool version = false;
    // Through a line service instead of a port.
    QString server;
    QString token;
    QString line;
    bool noWait = false;
    // A fleet of sites behind an MQTT broker instead of a port.
    QString broker;
    QString brokerUser;
};

// Global options stand before the command; the rest belongs to the command.
GlobalOptions takeGlobalOptions(QStringList& args) {
    GlobalOptions options;
    // The first argument that does not start with "--" is the command name and ends the global
    // options. For "--port COM3 send hello", --port takes COM3 and the loop stops at "send".
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString name = args.takeFirst();
        // Takes the next argument as the option's value. A missing or empty value throws
        // UsageError naming the option; a value that itself starts with "--" is taken as it is.
        auto value = [&]() {
            if (args.isEmpty() || args.first().isEmpty())
                throw UsageError{name + QStringLiteral(" 需要一个值")};
            return args.takeFirst();
        };
        if (name == QStringLiteral("--home"))
            options.home = value();
        else if (name == QStringLiteral("--port"))
            options.port = value();
        else if (name == QStringLiteral("--speed"))
            options.speed = value();
        else if (name == QStringLiteral("--to"))
            options.to = value();
        else if (name == QStringLiteral("--hex"))
            options.hex = true;
        else if (name == QStringLiteral("--no-log"))
            options.noLog = true;
        else if (name == QStringLiteral("--yes"))
            options.yes = true;
        else if (name == QStringLiteral("--help"))
            options.help = true;
        else if (name == QStringLiteral("--version"))
            options.version = true;
        else if (name == QStringLiteral("--server"))
            options.server = value();
        else if (name == QStringLiteral("--token"))
            options.token = value();
        else if (name == QStringLiteral("--line"))
            options.line = value();
        else if (name == QStringLiteral("--no-wait"))
            options.noWait = true;
        else if (name == QStringLiteral("--broker"))
            options.broker = value();
        else if (name == QStringLiteral("--broker-user"))
            options.brokerUser = value();
        else
            throw UsageError{QStringLiteral("未知的选项：") + name};
    }
    // The environment is read only when the option is absent, so a value on the command line wins
    // over CAPTIONDESK_SERVER and CAPTIONDESK_TOKEN.
    if (options.server.isEmpty())
        options.server = qEnvironmentVariable("CAPTIONDESK_SERVER");
    if (options.token.isEmpty())
        options.token = qEnvironmentVariable("CAPTIONDESK_TOKEN");
    if (!options.server.isEmpty()) {
        const QUrl url(options.server);
        if (!url.isValid() ||
            (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")) ||
            url.host().isEmpty())
            throw UsageError{QStringLiteral("--server 应为 http://主机:端口：") + options.server};
        // The service owns its lines' ports and speeds, and logs every job itself.
        if (!options.port.isEmpty() || !options.speed.isEmpty() || options.hex)
            throw UsageError{QStringLiteral("--port、--speed 和 --hex 不能与 --server 一起使用")};
    } else if (!options.line.isEmpty() || options.noWait) {
        // This check runs after the environment fallback, so a server set through
        // CAPTIONDESK_SERVER also allows --line and --no-wait.
        throw UsageError{QStringLiteral("--line 和 --no-wait 只能与 --server 一起使用")};
    }
    if (!options.port.isEmpty())
        checkPortOption(options.port);
    // The speed must match one of the speed entries exactly as text; the message lists them joined
    // by "|".
    if (!options.speed.isEmpty() && !PortChoice::speedEntries().contains(options.speed))
        throw UsageError{
            QStringLiteral("--speed 应为 %1：%2").arg(PortChoice::speedEntries().join(u'|'), options.speed)};
    // Called only so that a malformed --to fails here as a usage error; the result is discarded
    // and parsed again when it is applied to the station.
    parseTarget(options.to);
    return options;
}

// Text from stdin for "-", read whole.
QByteArray readStdin() {
    // Wraps the process's stdin handle and reads it to end of file. It is handed around as the
    // function inside a TextSource rather than as its result.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("无法读取标准输入")};
    return in.readAll();
}

} // namespace

int runCaptionCtl(int argc, char** argv) {
    // Text is drawn into images with the installed fonts, which needs a GUI application; the
    // command line never shows a window, so the offscreen platform serves everywhere.
    quietQtNotices();
    // Set only when the user chose no platform, so a QT_QPA_PLATFORM from the environment still
    // wins. It must come before QGuiApplication, which picks the platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Drops the program name, leaving the global options followed by the command.
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);

    GlobalOptions options;
    try {
        options = takeGlobalOptions(args);
    } catch (const UsageError& e) {
        // A global usage error exits before the program folder, the port or a server is touched.
        return globalUsageError(err, e.text);
    }
    // Checked before --help, so "--version --help" prints only the version.
    if (options.version) {
        QTextStream(stdout) << "captionctl " CAPTIONDESK_VERSION "\n" << Qt::flush;
        return kExitOk;
    }
    if (options.help || args.isEmpty()) {
        QTextStream out(stdout);
        printUsage(out);
        // An explicit --help exits 0. No command at all prints the same text but exits kExitUsage.
        return options.help ? kExitOk : kExitUsage;
    }

    const QString name = args.takeFirst();
    // fleet and schedule are handled before the command table is searched. Their --help is
    // honoured anywhere in their arguments, before --broker or --server is demanded.
    if (name == QStringLiteral("fleet")) {
        if (args.contains(QStringLiteral("--help"))) {
            QTextStream(stdout) << "usage: captionctl --broker URL [--broker-user U] [--to …] [--yes]\n"
                                << fleetUsage() << Qt::flush;
            return kExitOk;
        }
        if (options.broker.isEmpty())
            return globalUsageError(err, QStringLiteral("fleet 需要 --broker mqtt://主机:端口"));
        // The CA file for the broker connection comes only from CAPTIONDESK_BROKER_CA; it has no
        // command line option.
        const BrokerOptions broker{options.broker, options.brokerUser,
                                   qEnvironmentVariable("CAPTIONDESK_BROKER_CA"), options.to, options.yes};
        return runFleetCommand(broker, args, TextSource{readStdin}, err);
    }
    if (name == QStringLiteral("schedule")) {
        if (args.contains(QStringLiteral("--help"))) {
            QTextStream(stdout) << "usage: captionctl --server URL [--line NAME] [--to …] [--yes]\n"
                                << scheduleUsage() << Qt::flush;
            return kExitOk;
        }
        if (options.server.isEmpty())
            return globalUsageError(err,
                                    QStringLiteral("schedule 需要 --server：日程由 captiond 保存并按时发送"));
        const ServerOptions server{options.server, options.token, options.line,
                                   options.to,     options.yes,   options.noWait};
        return runScheduleCommand(server, args, TextSource{readStdin}, err);
    }
    // findCommand returns null for a name the table does not have.
    const CommandEntry* command = findCommand(name);
    if (!command)
        return globalUsageError(err, QStringLiteral("未知的命令：") + name);
    // Help touches neither the program folder nor the port.
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream out(stdout);
        printCommandHelp(out, *command);
        return kExitOk;
    }

    // Unlike globalUsageError, the message is wrapped by usageErrorText with this command's usage.
    const auto commandUsageError = [&](const QString& text) {
        err << usageErrorText(*command, text) << Qt::flush;
        return kExitUsage;
    };
    // A usage error leaves the program folder as it is.
    const TextSource input{readStdin};
    CommandArgs commandArgs;
    try {
        // The arguments are parsed before any Station exists, so a bad option exits with nothing
        // opened or written.
        commandArgs = CommandArgs::parse(*command, args, input);
    } catch (const UsageError& e) {
        return commandUsageError(e.text);
    }

    if (!options.server.isEmpty()) {
        const ServerOptions server{options.server, options.token, options.line,
                                   options.to,     options.yes,   options.noWait};
        // With a server, the command's arguments are still checked locally, but no Station, port
        // or local log is created; the service's exit code is returned.
        return runThroughServer(server, *command, commandArgs, err);
    }

    ConsoleOperator console(options.yes);
    RunClock clock;
    StationOptions stationOptions;
    stationOptions.log = !options.noLog;
    // The progress line is closed first, so the failure lands on a line of its own rather than on
    // the line that rewrites itself.
    stationOptions.logFailure = [&console](const QString& message) {
        console.endProgress();
        console.err() << message << Qt::endl;
    };
    stationOptions.port = options.port;
    // -1 means no --speed. A non-empty speed was already found in speedEntries, so indexOf yields
    // a real index here.
    stationOptions.speedIndex =
        options.speed.isEmpty() ? -1 : static_cast<int>(PortChoice::speedEntries().indexOf(options.speed));
    // With --hex the station gets stderr as its monitor stream, leaving stdout to the command's
    // output; without it the station gets none.
    stationOptions.monitor = options.hex ? &console.err() : nullptr;
    stationOptions.holdDefaults = true;
    // The Station has no parent object and is built over the folder that resolveProgramFolder
    // picks for --home.
    Station station(nullptr, clock, console, resolveProgramFolder(options.home), runParts(clock),
                    std::move(stationOptions));
    SettingsStore& store = station.store();

    try {
        // Port and speed as the window restores them, opening nothing. The defaults a fresh folder
        // gets are written once the command has run.
        station.restore();
        // Parsed again and applied against the addressing and the folder. It can throw a
        // UsageError that only the settings reveal, such as a group the folder does not have,
        // which the catch below handles.
        applyTarget(parseTarget(options.to), station.addressing(), store.programFolder());

        QTextStream out(stdout);
        CommandCall call{station, station.context(), commandArgs, out, console.err(), input};
        // Lives until the try block ends, so Ctrl-C and SIGTERM during command->run and
        // station.save() reach the link's stop request.
        const InterruptHandler interrupt(station.link().stopRequest());
        const int exitCode = command->run(call);
        // Settings that were not saved make a run that did its work a failure all the same.
        const bool saved = station.save();
        // Checked after saving, so an interrupted run still saves its settings and then exits 130
        // whatever the command returned.
        if (station.link().stopRequested())
            return kExitInterrupted;
        // A command returning kExitOk with a failed save exits kExitRefused (1). A command that
        // already returned 3 keeps 3 even if the save fails.
        return !saved && exitCode == kExitOk ? kExitRefused : exitCode;
    } catch (const UsageError& e) {
        // A usage error found against the settings (a row the book doesn't have).
        store.dropHeldFiles();
        return commandUsageError(e.text);
    }
}

} // namespace cdesk
