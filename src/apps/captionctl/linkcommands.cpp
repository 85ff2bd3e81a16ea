/*
 * Defines the port, speed, mode and target commands as table entries. Each entry holds a name, an
 * argument synopsis, a summary, a help text and a handler that takes a CommandCall. Each handler
 * checks its argument count with expectArgs and turns the text into an index or number. It then
 * passes that to the device context's link or addressing. A malformed argument throws UsageError,
 * and a change the link or addressing refuses returns kExitRefused. target changes nothing and
 * prints the target that addressing resolves.
 */
#include "cli.h"

#include "edges/devicecontext.h"
#include "link/addressing.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portselection.h"

#include <QRegularExpression>
#include <QTextStream>

namespace cdesk {

namespace {

int portCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const QString choice = call.args.first();
    int index = 0;
    // "off", in any case, leaves index 0; COMn passes n instead, so "com3" gives 3.
    if (choice.compare(QStringLiteral("off"), Qt::CaseInsensitive) != 0) {
        static const QRegularExpression kCom(QStringLiteral("^COM(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto match = kCom.match(choice);
        if (!match.hasMatch())
            throw UsageError{QStringLiteral("端口应为 COM1..COM12 或 off：") + choice};
        // The pattern accepts any digits, so parseIntArg holds them to 1..12: "COM0" and "COM13"
        // both match the pattern yet end as usage errors.
        index = parseIntArg(match.captured(1), 1, 12, QStringLiteral("端口"));
    }
    return selectPort(call.ctx.link, index) ? kExitOk : kExitRefused;
}

int speedCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    // Matching is exact text against PortChoice's speed list, and the position found, not the baud
    // number, goes to changeLinkSpeed; "9600" matches, "9600bps" does not.
    const qsizetype index = PortChoice::speedEntries().indexOf(call.args.first());
    if (index < 0)
        throw UsageError{QStringLiteral("波特率应为 ") + PortChoice::speedEntries().join(u'|')};
    return changeLinkSpeed(call.ctx.link, static_cast<int>(index)) ? kExitOk : kExitRefused;
}

int modeCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    static const QStringList kModes{QStringLiteral("broadcast"), QStringLiteral("address"),
                                    QStringLiteral("queue")};
    // The position in kModes is cast straight to AddressingMode, so this list's order must follow
    // the enum's: broadcast 0, address 1, queue 2.
    const qsizetype index = kModes.indexOf(call.args.first());
    if (index < 0)
        throw UsageError{QStringLiteral("模式应为 broadcast|address|queue")};
    return call.ctx.addressing.chooseMode(static_cast<AddressingMode>(index)) ? kExitOk : kExitRefused;
}

int targetCommand(CommandCall& call) {
    expectArgs(call.args, 0, 0);
    // An empty result means no target could be resolved from --to and ends the run with
    // kExitRefused, printing nothing.
    const auto target = call.ctx.addressing.selectTarget(call.ctx.op);
    if (!target)
        return kExitRefused;
    // The output is the address byte, then the queue count, then the queue bytes, as uppercase hex
    // separated by spaces; an address of 5 with an empty queue prints "05 00".
    QByteArray bytes;
    bytes.append(static_cast<char>(target->addressByte));
    bytes.append(static_cast<char>(target->queueCount));
    bytes += target->queue;
    QTextStream(stdout) << bytes.toHex(' ').toUpper() << Qt::endl;
    return kExitOk;
}

} // namespace

// Each entry gives the name, the synopsis, the summary, the help text and the handler, in that
// order.
QList<CommandEntry> linkCommands() {
    return {
        {QStringLiteral("port"), QStringLiteral("COMn|off"),
         QStringLiteral("choose and store the serial port"),
         QStringLiteral("  COMn   COM1..COM12, in any case: checked to exist and be free, then stored\n"
                        "  off    no port (\"关闭\"), stored\n"),
         portCommand},
        {QStringLiteral("speed"), QStringLiteral("BAUD"),
         QStringLiteral("switch every device and the program to a new line speed (1200..115200)"),
         QStringLiteral("  BAUD   1200|2400|4800|9600|19200|38400|57600|115200\n"
                        "The new speed goes to the target of --to at the speed in use, then is stored as\n"
                        "the program's own.\n"),
         speedCommand},
        {QStringLiteral("mode"), QStringLiteral("broadcast|address|queue"),
         QStringLiteral("store the addressing option of the window"),
         QStringLiteral("  broadcast   every device (address 255)\n"
                        "  address     the one address of the window's address box\n"
                        "  queue       the devices ticked in the address book\n"
                        "Stored only; this run's own target is --to.\n"),
         modeCommand},
        {QStringLiteral("target"), QString(),
         QStringLiteral("print the target of --to as hex: address byte, count, queue"),
         QStringLiteral(
             "No arguments. --to all (default) prints FF 00; --to N (0..255) the address; --to queue\n"
             "the ticked rows of the address book; --to A,B,C (each 0..254) that queue.\n"),
         targetCommand},
    };
}

} // namespace cdesk
