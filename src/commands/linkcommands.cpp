#include "cli.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "addressbook/targeting.h"
#include "edges/devicecontext.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portselection.h"
#include "link/seriallink.h"
#include "records/trafficlog.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

namespace cdesk {

namespace {

int portCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const QString choice = call.args.first();
    int index = 0;
    if (choice.compare(QStringLiteral("off"), Qt::CaseInsensitive) != 0) {
        static const QRegularExpression kCom(QStringLiteral("^COM(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto match = kCom.match(choice);
        if (!match.hasMatch())
            throw UsageError{QStringLiteral("端口应为 COM1..COM12 或 off：") + choice};
        index = parseIntArg(match.captured(1), 1, 12, QStringLiteral("端口"));
    }
    return selectPort(call.ctx.link, index) ? kExitOk : kExitRefused;
}

int speedCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const qsizetype index = PortChoice::speedEntries().indexOf(call.args.first());
    if (index < 0)
        throw UsageError{QStringLiteral("波特率应为 ") + PortChoice::speedEntries().join(u'|')};
    return changeLinkSpeed(call.ctx.link, static_cast<int>(index)) ? kExitOk : kExitRefused;
}

int modeCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    static const QStringList kModes{QStringLiteral("broadcast"), QStringLiteral("address"),
                                    QStringLiteral("queue")};
    const qsizetype index = kModes.indexOf(call.args.first());
    if (index < 0)
        throw UsageError{QStringLiteral("模式应为 broadcast|address|queue")};
    return call.ctx.addressing.chooseMode(static_cast<AddressingMode>(index)) ? kExitOk : kExitRefused;
}

int targetCommand(CommandCall& call) {
    expectArgs(call.args, 0, 0);
    const auto target = call.ctx.addressing.selectTarget(call.ctx.op);
    if (!target)
        return kExitRefused;
    QByteArray bytes;
    bytes.append(static_cast<char>(target->addressByte));
    bytes.append(static_cast<char>(target->queueCount));
    bytes += target->queue;
    QTextStream(stdout) << bytes.toHex(' ').toUpper() << Qt::endl;
    return kExitOk;
}

QString modeName(std::optional<AddressingMode> mode) {
    if (!mode)
        return QStringLiteral("unreadable");
    switch (*mode) {
    case AddressingMode::Broadcast:
        return QStringLiteral("broadcast");
    case AddressingMode::OneAddress:
        return QStringLiteral("address");
    case AddressingMode::Queue:
        return QStringLiteral("queue");
    }
    return {};
}

// The target of this run as --to gave it: "all", an address, or the addresses of a queue.
QString runTarget(const Addressing& addressing) {
    switch (addressing.mode()) {
    case AddressingMode::Broadcast:
        return QStringLiteral("all");
    case AddressingMode::OneAddress:
        return addressing.addressBox();
    case AddressingMode::Queue:
        break;
    }
    QStringList addresses;
    for (const AddressRow& row : addressing.rows()) {
        if (row.checked)
            addresses.append(row.address);
    }
    return addresses.join(u',');
}

int showCommand(CommandCall& call) {
    // Reading the settings leaves the folder as it was and opens nothing.
    call.ctx.store.dropHeldFiles();
    const bool json = takeFlag(call.args, QStringLiteral("--json"));
    expectArgs(call.args, 0, 0);
    const PortChoice& choice = call.ctx.link.choice();
    const SettingsStore& store = call.ctx.store;
    const AddressBook* book = call.ctx.addressing.book();
    const QList<AddressRow> rows = book ? book->rows() : QList<AddressRow>();
    const QList<int> queue = checkedAddresses(rows);
    // The program folder: it holds the address book and savefiles/.
    const QString settingsFolder = QDir::toNativeSeparators(store.programFolder());
    const QString logFolder = QDir::toNativeSeparators(lineLogFolder(store.programFolder()));
    const QString stored = modeName(loadAddressingMode(store));
    const QString to = runTarget(call.ctx.addressing);
    const QString speed = PortChoice::speedEntries().value(choice.speedIndex());

    QTextStream out(stdout);
    if (json) {
        const QJsonObject object{
            {QStringLiteral("port"), choice.portName()},
            {QStringLiteral("portTarget"), choice.portTarget()},
            {QStringLiteral("speed"), speed.toInt()},
            {QStringLiteral("addressing"), stored},
            {QStringLiteral("to"), to},
            {QStringLiteral("queue"), addressArray(queue)},
            {QStringLiteral("bookRows"), static_cast<int>(rows.size())},
            {QStringLiteral("settingsFolder"), settingsFolder},
            {QStringLiteral("logFolder"), logFolder},
        };
        out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        return kExitOk;
    }
    const QString target = choice.portTarget();
    out << QStringLiteral("端口：") << choice.portName();
    if (!target.isEmpty() && target != choice.portName())
        out << QStringLiteral(" → ") << target;
    out << '\n'
        << QStringLiteral("波特率：") << speed << '\n'
        << QStringLiteral("发送方式：") << stored << QStringLiteral("（本次 --to：") << to
        << QStringLiteral("）\n") << QStringLiteral("地址队列：")
        << (queue.isEmpty() ? QStringLiteral("（没有打勾的设备）") : addressText(queue)) << '\n'
        << QStringLiteral("地址簿：%1行").arg(rows.size()) << '\n'
        << QStringLiteral("设置文件夹：") << settingsFolder << '\n'
        << QStringLiteral("日志文件夹：") << logFolder << '\n';
    return kExitOk;
}

} // namespace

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
        {QStringLiteral("show"), QStringLiteral("[--json]"),
         QStringLiteral("print the settings a run uses; opens no port and writes nothing"),
         QStringLiteral(
             "  --json  the same as one JSON object (port, portTarget, speed, addressing, to, queue,\n"
             "          bookRows, settingsFolder, logFolder)\n"
             "Prints the port and where it leads, the speed, the stored addressing option\n"
             "(broadcast, address or queue) with this run's --to, the ticked queue of the address\n"
             "book, the number of its rows, the settings folder and the line log's folder. --port,\n"
             "--speed and --to of this run are shown as this run uses them.\n"),
         showCommand},
    };
}

} // namespace cdesk
