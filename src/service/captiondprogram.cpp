/*
 * Either runs a token subcommand against the settings folder's token store, or starts captiond and
 * runs its event loop until a stop signal. Startup checks everything in a fixed order (options,
 * listen address, config, each line's port, tokens, then the three stores on the one database
 * file) and any failure logs and returns kExitRefused before the loop starts. The lines are added
 * to the LineService, then the ApiServer listens, and then the lines, the scheduler and the fleet
 * site start in that order. SIGTERM and SIGINT become a byte on a socket pair; the loop's notifier
 * closes the listeners, stops the scheduler and the fleet and shuts the service down, and
 * LineService::stopped quits the application.
 */
#include "captiondprogram.h"

#include "apiserver.h"
#include "fleetsite.h"
#include "fleetstore.h"
#include "jobstore.h"
#include "lineservice.h"
#include "scheduler.h"
#include "schedulestore.h"
#include "serviceconfig.h"
#include "servicelog.h"
#include "tokenstore.h"

#include "commands/commandentry.h"
#include "commands/runclock.h"
#include "commands/targetoptions.h"
#include "settings/programfolder.h"
#include "settings/quietqtnotices.h"
#include "station/stationparts.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTextStream>
#include <QTimeZone>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace cdesk::service {

namespace {

// Printed alone for --help, and after the error text for every usage error in the options or the
// command.
const char kUsage[] = "usage: captiond [--home DIR] [--listen HOST:PORT] [--config FILE]\n"
                      "       captiond [--home DIR] token add NAME viewer|operator|engineer\n"
                      "       captiond [--home DIR] token list\n"
                      "       captiond [--home DIR] token remove NAME\n"
                      "       captiond --help | --version\n"
                      "\n"
                      "Owns the lines of captiond.ini (without one: the folder's own port as the line\n"
                      "\"default\") and runs captionctl's commands on them as jobs from the HTTP API\n"
                      "under /api/v1. --listen defaults to 127.0.0.1:8750; --config to captiond.ini in\n"
                      "the settings folder. Without tokens.txt only this machine may call, as engineer.\n"
                      "SIGTERM lets the running jobs finish, keeps the queued ones and exits 0.\n";

// The raw values of the leading options; rest holds every argument from the first one that does
// not start with "--", such as the token command.
struct Options {
    QString home;
    QString listen;
    QString config;
    bool help = false;
    bool version = false;
    QStringList rest;
};

// Only leading arguments that start with "--" are options: ["--home", "/x", "token", "list"] gives
// home "/x" and rest ["token", "list"], while an option placed after the command stays in rest. An
// option's value is the next argument whatever it looks like, so "--home --help" sets home to
// "--help"; a missing or empty value throws UsageError.
Options takeOptions(QStringList args) {
    Options options;
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString name = args.takeFirst();
        // Captures name so that the error names the option that lacked its value.
        const auto value = [&] {
            if (args.isEmpty() || args.first().isEmpty())
                throw UsageError{name + QStringLiteral(" 需要一个值")};
            return args.takeFirst();
        };
        if (name == QStringLiteral("--home"))
            options.home = value();
        else if (name == QStringLiteral("--listen"))
            options.listen = value();
        else if (name == QStringLiteral("--config"))
            options.config = value();
        else if (name == QStringLiteral("--help"))
            options.help = true;
        else if (name == QStringLiteral("--version"))
            options.version = true;
        else
            throw UsageError{QStringLiteral("未知的选项：") + name};
    }
    // Whatever follows the options, passed on unparsed.
    options.rest = args;
    return options;
}

// Each action needs its exact argument count: add NAME ROLE, list, or remove NAME. Any other shape
// prints the short usage and returns kExitUsage. A failure of the store returns kExitRefused.
int tokenCommand(const QString& folder, QStringList args) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    TokenStore tokens(folder);
    QString error;
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    if (action == QStringLiteral("add") && args.size() == 2) {
        // The role is checked before the store is touched, so an unknown role is a usage error and
        // nothing is written.
        const auto role = parseRole(args.at(1));
        if (!role) {
            err << "角色应为 viewer|operator|engineer：" << args.at(1) << Qt::endl;
            return kExitUsage;
        }
        const auto token = tokens.add(args.at(0), *role, &error);
        if (!token) {
            err << error << Qt::endl;
            return kExitRefused;
        }
        // The one time the token is shown: only its hash is kept.
        out << *token << Qt::endl;
        return kExitOk;
    }
    if (action == QStringLiteral("list") && args.isEmpty()) {
        // The file is loaded before listing; each entry prints as name, role and ISO creation
        // time, separated by tabs.
        if (!tokens.load(&error)) {
            err << error << Qt::endl;
            return kExitRefused;
        }
        for (const TokenStore::Entry& entry : tokens.list())
            out << entry.name << '\t' << roleName(entry.role) << '\t' << entry.created.toString(Qt::ISODate)
                << '\n';
        return kExitOk;
    }
    if (action == QStringLiteral("remove") && args.size() == 1) {
        if (!tokens.remove(args.at(0), &error)) {
            err << error << Qt::endl;
            return kExitRefused;
        }
        return kExitOk;
    }
    err << "用法：captiond token add NAME ROLE | token list | token remove NAME" << Qt::endl;
    return kExitUsage;
}

// SIGTERM and SIGINT reach the event loop through a socket pair: a handler may only write.
int g_signalPipe[2] = {-1, -1};

// Only write() runs inside the handler. The loop reads the byte and does the Qt work itself.
extern "C" void onStopSignal(int) {
    const char byte = 1;
    if (::write(g_signalPipe[1], &byte, 1) < 0) {
        // The loop has a byte waiting already.
    }
}

// QHostAddress takes only literal addresses, so the name "localhost" is mapped to the loopback
// address here; every other host must already be an address.
QHostAddress hostAddress(const QString& host) {
    if (host == QStringLiteral("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    return QHostAddress(host);
}

} // namespace

int runCaptiond(int argc, char** argv, LinePartsFactory parts) {
    // Commands draw text into pictures with the installed fonts, which needs a GUI application;
    // the service never shows a window.
    quietQtNotices();
    // A platform the caller set in the environment is kept; only an unset one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    Options options;
    try {
        // mid(1) drops the program's own name.
        options = takeOptions(app.arguments().mid(1));
    } catch (const UsageError& e) {
        err << e.text << '\n' << kUsage << Qt::flush;
        return kExitUsage;
    }
    if (options.help) {
        QTextStream(stdout) << kUsage << Qt::flush;
        return kExitOk;
    }
    if (options.version) {
        QTextStream(stdout) << "captiond " << QCoreApplication::applicationVersion() << Qt::endl;
        return kExitOk;
    }
    const QString folder = resolveProgramFolder(options.home);
    // Token commands run before any config is read, so they still work when captiond.ini is
    // missing or broken.
    if (!options.rest.isEmpty() && options.rest.first() == QStringLiteral("token"))
        return tokenCommand(folder, options.rest.mid(1));
    if (!options.rest.isEmpty()) {
        err << "未知的命令：" << options.rest.first() << '\n' << kUsage << Qt::flush;
        return kExitUsage;
    }

    // A usage error before anything is read.
    std::optional<ListenAddress> listen;
    if (!options.listen.isEmpty()) {
        // A bad --listen is refused here, before the config, tokens or database are opened.
        listen = ServiceConfig::parseListen(options.listen, true);
        if (!listen) {
            err << "--listen 应为 主机:端口：" << options.listen << Qt::endl;
            return kExitUsage;
        }
    }

    ServiceLog log;
    const QString configPath = options.config.isEmpty()
                                   ? QDir(folder).filePath(QString::fromLatin1(ServiceConfig::kFileName))
                                   : options.config;
    const LoadedConfig loaded = ServiceConfig::read(configPath, folder);
    if (!loaded.config) {
        log.error(loaded.error);
        return kExitRefused;
    }
    ServiceConfig config = *loaded.config;
    // --listen replaces both the host and the port from the config file.
    if (listen) {
        config.listenHost = listen->host;
        config.listenPort = listen->port;
    }
    for (const LineConfig& line : config.lines) {
        // checkPortOption reports a bad port with UsageError; here that becomes a refusal to start
        // naming the config file and the line.
        try {
            if (!line.port.isEmpty())
                checkPortOption(line.port);
        } catch (const UsageError& e) {
            log.error(QStringLiteral("%1：线路 %2 的端口：%3").arg(configPath, line.name, e.text));
            return kExitRefused;
        }
    }

    TokenStore tokens(folder);
    QString error;
    if (!tokens.load(&error)) {
        log.error(error);
        return kExitRefused;
    }
    // With no tokens file, the service may only start on loopback addresses.
    if (!tokens.exists() && !config.listensOnLoopbackOnly()) {
        log.error(
            QStringLiteral("没有令牌时只能在本机地址上监听（%1）：先用 captiond token add NAME ROLE 添加令牌")
                .arg(config.listenHost));
        return kExitRefused;
    }

    // The job, schedule and fleet stores all open the same file in the settings folder, each
    // through its own connection.
    JobStore store;
    if (!store.open(QDir(folder).filePath(QString::fromLatin1(JobStore::kFileName)))) {
        log.error(store.lastError());
        return kExitRefused;
    }
    ScheduleStore schedules;
    if (!schedules.open(QDir(folder).filePath(QString::fromLatin1(JobStore::kFileName)))) {
        log.error(schedules.lastError());
        return kExitRefused;
    }
    FleetStore fleetStore;
    // The fleet store is opened only when the config has a fleet section.
    if (config.fleet && !fleetStore.open(QDir(folder).filePath(QString::fromLatin1(JobStore::kFileName)))) {
        log.error(fleetStore.lastError());
        return kExitRefused;
    }
    // The one clock shared by the service, the scheduler and the fleet site.
    SteadyClock clock;
    LineService service(store, clock);
    // The service's notices go to the log as warnings.
    QObject::connect(&service, &LineService::notice, &app,
                     [&log](const QString& text) { log.warning(text); });
    for (const LineConfig& line : config.lines) {
        const QString lineFolder = line.lineFolder(folder);
        // Each line's settings folder is created before the line is added; a failure stops
        // startup.
        if (!QDir().mkpath(lineFolder)) {
            log.error(QStringLiteral("无法建立线路 %1 的设置文件夹：%2").arg(line.name, lineFolder));
            return kExitRefused;
        }
        service.addLine({line.name, lineFolder, line.port, line.speedIndex(), parts});
    }

    // Schedules run in the machine's local time.
    Scheduler scheduler(schedules, service, clock, log, QTimeZone::systemTimeZone());
    ApiServer server(service, tokens, log);
    server.setScheduler(&scheduler);
    // listen() returns 0 when it cannot bind, so a port in use stops startup before any line
    // starts.
    const quint16 port = server.listen(hostAddress(config.listenHost), config.listenPort);
    if (port == 0) {
        log.error(QStringLiteral("无法在 %1:%2 上监听").arg(config.listenHost).arg(config.listenPort));
        return kExitRefused;
    }
    if (!service.start(&error)) {
        log.error(error);
        return kExitRefused;
    }
    // After the lines: a run missed while the service was down is submitted to a started queue.
    if (!scheduler.start(&error)) {
        log.error(error);
        return kExitRefused;
    }
    // After the lines, so that a job the broker kept for this site finds its line's queue.
    std::unique_ptr<FleetSite> fleet;
    if (config.fleet) {
        fleet = std::make_unique<FleetSite>(*config.fleet, service, fleetStore, clock, log);
        if (!fleet->start(&error)) {
            log.error(error);
            return kExitRefused;
        }
    }
    log.info(QStringLiteral("captiond listening on http://%1:%2 with %3 line(s)")
                 .arg(config.listenHost.contains(u':') ? u'[' + config.listenHost + u']' : config.listenHost)
                 .arg(port)
                 .arg(config.lines.size()));

    // The socket pair is created before the handlers are installed, so a handler never writes to
    // -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        log.error(QStringLiteral("无法设置信号处理"));
        return kExitRefused;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    bool stopping = false;
    // One byte is read per wakeup; stopping makes a second signal during shutdown do nothing.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) < 0 || stopping)
            return;
        stopping = true;
        log.info(QStringLiteral("stopping: the running jobs finish, the queued ones stay queued"));
        // No new requests; the lines finish what runs.
        for (QTcpServer* listener : server.servers())
            listener->close();
        // The scheduler and the fleet are stopped so that neither submits new jobs while the lines
        // finish.
        scheduler.stop();
        if (fleet)
            fleet->stop();
        service.shutdown();
    });
    // Quitting returns 0 from exec(), which becomes the exit code after a stop signal.
    QObject::connect(&service, &LineService::stopped, &app, [&] {
        log.info(QStringLiteral("stopped"));
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // SA_RESTART lets system calls that a signal interrupts resume rather than fail.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return app.exec();
}

} // namespace cdesk::service
