#include "cli.h"

#include "addressbook/addressing.h"
#include "consoleoperator.h"
#include "edges/clock.h"
#include "interrupt.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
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
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>
#include <memory>

namespace cdesk {

namespace {

QList<CommandEntry> allCommands() {
    QList<CommandEntry> commands = linkCommands();
    commands += bookCommands();
    commands += textCommands();
    commands += graphicsCommands();
    commands += paramsCommands();
    commands += menuCommands();
    commands += statusCommands();
    commands += resetCommands();
    commands += fontCommands();
    commands += decodeCommands();
    commands += expectedCommands();
    commands += helpCommands();
    return commands;
}

void printUsage(QTextStream& out) {
    out << "usage: captionctl [--home DIR] [--port COMn|PATH|tcp://HOST:PORT|sim:] [--speed BAUD]\n"
           "                  [--to all|N|queue|A,B,C] [--hex] [--no-log] [--yes]\n"
           "                  COMMAND [options] [arguments]\n\n"
           "commands:\n";
    for (const CommandEntry& command : allCommands())
        out << "  " << command.name << ' ' << command.usage << "\n      " << command.summary << '\n';
    out << "\nEvery run that uses the line appends it to logs/line-YYYY-MM-DD.log in the settings folder\n"
           "(kept for 30 days); --no-log leaves the log alone for this run.\n"
           "\n\"captionctl COMMAND --help\" shows a command's options with their ranges and defaults.\n"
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
    err << text << "\ncaptionctl --help 列出全部命令" << Qt::endl;
    return kExitUsage;
}

// The clock of a run. The test harness sets CAPTIONDESK_VIRTUAL_CLOCK=1 so that a run on the
// in-process line "sim:" waits in virtual time from the moment that line opens; every other port
// keeps real time.
class RunClock final : public Clock {
public:
    qint64 nowMs() const override { return m_virtual ? m_virtualTime.nowMs() : m_steady.nowMs(); }
    void sleepMs(qint64 ms) override {
        if (m_virtual)
            m_virtualTime.sleepMs(ms);
        else
            m_steady.sleepMs(ms);
    }
    qint64 wallMs() const override { return m_steady.wallMs(); }
    void becomeVirtual() {
        if (m_virtual)
            return;
        m_virtualTime.advanceTo(m_steady.nowMs());
        m_virtual = true;
    }

private:
    SteadyClock m_steady;
    VirtualClock m_virtualTime;
    bool m_virtual = false;
};

// What the virtual line brings, when it is built in. Under the test harness "sim:" turns the run's
// clock virtual as it opens.
StationParts runParts(RunClock& clock) {
#ifdef CAPTIONDESK_HAVE_SIM
    StationParts parts = device::virtualLineParts(std::make_shared<device::SimLines>());
    if (qEnvironmentVariable("CAPTIONDESK_VIRTUAL_CLOCK") == QStringLiteral("1")) {
        for (StationParts::Scheme& scheme : parts.schemes) {
            scheme.make = [make = scheme.make, &clock](Clock& own) {
                clock.becomeVirtual();
                return make(own);
            };
        }
    }
    return parts;
#else
    Q_UNUSED(clock);
    return {};
#endif
}

void printCommandHelp(QTextStream& out, const CommandEntry& command) {
    out << "usage: captionctl [global options] " << command.name << ' ' << command.usage << "\n"
        << command.summary << "\n\n"
        << command.help;
    out.flush();
}

struct GlobalOptions {
    QString home;
    QString port;
    QString speed;
    QString to = QStringLiteral("all");
    bool hex = false;
    bool noLog = false;
    bool yes = false;
    bool help = false;
};

// --port: a port of the list (COM1..COM12), a device path, tcp://HOST:PORT or the virtual line.
// A path that names nothing is told when it is opened, as the window tells a missing port; a
// name in no form at all is a usage error here.
void checkPortOption(const QString& port) {
    static const QRegularExpression kCom(QStringLiteral("^COM(\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://(.*)$"));
    static const QRegularExpression kHostPort(
        QStringLiteral("^(\\[[^\\]]+\\]|[^:/\\[\\]]+)(?::([^/]*))?/?$"));
    const QString forms = QStringLiteral("（COM1..COM12、设备路径如 /dev/ttyUSB0、tcp://主机:端口 或 sim:）");
    if (const auto com = kCom.match(port); com.hasMatch()) {
        const int last = static_cast<int>(PortChoice::portEntries().size()) - 1;
        const int n = com.captured(1).toInt();
        if (n < 1 || n > last || com.captured(1) != QString::number(n))
            throw UsageError{QStringLiteral("--port %1：端口列表只有 COM1..COM%2").arg(port).arg(last)};
        return;
    }
    if (port.startsWith(QStringLiteral("sim:")))
        return;
    if (const auto scheme = kScheme.match(port); scheme.hasMatch()) {
        if (scheme.captured(1) != QStringLiteral("tcp"))
            throw UsageError{QStringLiteral("--port %1：未知的端口类型 %2://").arg(port, scheme.captured(1)) +
                             forms};
        const auto hostPort = kHostPort.match(scheme.captured(2));
        if (!hostPort.hasMatch())
            throw UsageError{QStringLiteral("--port %1：缺少主机名（tcp://主机:端口）").arg(port)};
        if (!hostPort.hasCaptured(2))
            throw UsageError{QStringLiteral("--port %1：缺少端口号（tcp://主机:端口）").arg(port)};
        bool ok = false;
        const int number = hostPort.captured(2).toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw UsageError{
                QStringLiteral("--port %1：端口号应为 1..65535 的整数：%2").arg(port, hostPort.captured(2))};
        return;
    }
    if (port.contains(u'/') || port.contains(u'\\'))
        return;
    throw UsageError{QStringLiteral("--port %1：不是端口名").arg(port) + forms};
}

// --to: all, queue, one address 0..255 (255 is the broadcast byte sent as one address) or an
// explicit queue of addresses 0..254.
struct TargetOption {
    enum class Kind { Broadcast, BookQueue, OneAddress, Queue };
    Kind kind = Kind::Broadcast;
    int address = 0;
    QList<int> queue;
};

TargetOption parseTarget(const QString& to) {
    TargetOption target;
    if (to == QStringLiteral("all"))
        return target;
    if (to == QStringLiteral("queue")) {
        target.kind = TargetOption::Kind::BookQueue;
        return target;
    }
    if (to.contains(u',')) {
        target.kind = TargetOption::Kind::Queue;
        for (const QString& part : to.split(u',')) {
            if (part.trimmed().isEmpty())
                throw UsageError{QStringLiteral("--to 的地址队列有空项：") + to};
            target.queue.append(parseIntArg(part.trimmed(), 0, 254, QStringLiteral("--to 的每个地址")));
        }
        return target;
    }
    target.kind = TargetOption::Kind::OneAddress;
    target.address = parseIntArg(to, 0, 255, QStringLiteral("--to"));
    return target;
}

// Global options stand before the command; the rest belongs to the command.
GlobalOptions takeGlobalOptions(QStringList& args) {
    GlobalOptions options;
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString name = args.takeFirst();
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
        else
            throw UsageError{QStringLiteral("未知的选项：") + name};
    }
    if (!options.port.isEmpty())
        checkPortOption(options.port);
    if (!options.speed.isEmpty() && !PortChoice::speedEntries().contains(options.speed))
        throw UsageError{
            QStringLiteral("--speed 应为 %1：%2").arg(PortChoice::speedEntries().join(u'|'), options.speed)};
    parseTarget(options.to);
    return options;
}

void applyTarget(const TargetOption& target, Addressing& addressing) {
    switch (target.kind) {
    case TargetOption::Kind::Broadcast:
        addressing.setMode(AddressingMode::Broadcast);
        break;
    case TargetOption::Kind::BookQueue:
        addressing.setMode(AddressingMode::Queue);
        break;
    case TargetOption::Kind::Queue:
        addressing.useQueueForThisRun(target.queue);
        break;
    case TargetOption::Kind::OneAddress:
        addressing.setMode(AddressingMode::OneAddress);
        addressing.setAddressBox(QString::number(target.address));
        break;
    }
}

} // namespace

int parseIntArg(const QString& text, int min, int max, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw UsageError{QStringLiteral("%1 应为 %2..%3 的整数：%4").arg(what).arg(min).arg(max).arg(text)};
    return value;
}

QString takeOption(QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return fallback;
    // An empty value is no value: it never stands for the default.
    if (at + 1 >= args.size() || args.at(at + 1).isEmpty())
        throw UsageError{name + QStringLiteral(" 需要一个值")};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

bool takeFlag(QStringList& args, const QString& name) {
    return args.removeAll(name) > 0;
}

void expectArgs(const QStringList& args, int min, int max) {
    for (const QString& arg : args) {
        if (arg.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("未知的选项：") + arg};
    }
    if (args.size() < min)
        throw UsageError{QStringLiteral("缺少参数")};
    if (max >= 0 && args.size() > max)
        throw UsageError{QStringLiteral("多余的参数：") + args.mid(max).join(u' ')};
}

namespace {

// Where the first byte lies that starts no valid UTF-8 sequence (overlong forms, surrogates and
// code points above U+10FFFF included); -1 when every byte is good.
qsizetype firstInvalidUtf8(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<quint8>(bytes.at(i));
        int length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, c = lead & 0x07;
        } else {
            return i;
        }
        if (i + length > size)
            return i;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<quint8>(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return i;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

} // namespace

QString takeText(QStringList& args) {
    expectArgs(args, 1, 1);
    QString text = args.takeFirst();
    if (text == QStringLiteral("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw UsageError{QStringLiteral("无法读取标准输入")};
        const QByteArray bytes = in.readAll();
        if (const qsizetype bad = firstInvalidUtf8(bytes); bad >= 0)
            throw UsageError{QStringLiteral("标准输入不是有效的 UTF-8：字节偏移 %1 处无法解码").arg(bad)};
        text = QString::fromUtf8(bytes);
        if (text.endsWith(u'\n'))
            text.chop(1);
        if (text.endsWith(u'\r'))
            text.chop(1);
    }
    // A lone CR would reach the encoder as one A1 byte and shift every two-byte code after it.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

int runCaptionCtl(int argc, char** argv) {
    // Text is drawn into images with the installed fonts, which needs a GUI application; the
    // command line never shows a window, so the offscreen platform serves everywhere.
    quietQtNotices();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);

    GlobalOptions options;
    try {
        options = takeGlobalOptions(args);
    } catch (const UsageError& e) {
        return globalUsageError(err, e.text);
    }
    if (options.help || args.isEmpty()) {
        QTextStream out(stdout);
        printUsage(out);
        return options.help ? kExitOk : kExitUsage;
    }

    const QString name = args.takeFirst();
    const QList<CommandEntry> commands = allCommands();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const CommandEntry& c) { return c.name == name; });
    if (command == commands.end())
        return globalUsageError(err, QStringLiteral("未知的命令：") + name);
    // Help touches neither the program folder nor the port.
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream out(stdout);
        printCommandHelp(out, *command);
        return kExitOk;
    }

    ConsoleOperator console(options.yes);
    RunClock clock;
    StationOptions stationOptions;
    stationOptions.log = !options.noLog;
    stationOptions.logFailure = [&console](const QString& message) {
        console.endProgress();
        console.err() << message << Qt::endl;
    };
    stationOptions.port = options.port;
    stationOptions.speedIndex =
        options.speed.isEmpty() ? -1 : static_cast<int>(PortChoice::speedEntries().indexOf(options.speed));
    stationOptions.monitor = options.hex ? &console.err() : nullptr;
    stationOptions.holdDefaults = true;
    Station station(nullptr, clock, console, resolveProgramFolder(options.home), runParts(clock),
                    std::move(stationOptions));
    SettingsStore& store = station.store();

    try {
        // Port and speed as the window restores them, opening nothing. The defaults a fresh folder
        // gets are written once the command has taken its arguments.
        station.restore();
        applyTarget(parseTarget(options.to), station.addressing());

        CommandCall call{station, station.context(), console, args};
        const InterruptHandler interrupt(station.link().stopRequest());
        const int exitCode = command->run(call);
        station.save();
        return station.link().stopRequested() ? kExitInterrupted : exitCode;
    } catch (const UsageError& e) {
        store.dropHeldFiles();
        err << e.text << Qt::endl
            << "usage: captionctl " << command->name << ' ' << command->usage << Qt::endl
            << "       captionctl " << command->name << " --help" << Qt::endl;
        return kExitUsage;
    }
}

} // namespace cdesk
