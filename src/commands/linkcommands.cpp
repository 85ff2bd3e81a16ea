/*
 * Implements the port, speed, mode, target, show and ports commands, which set or report the
 * serial link and the addressing. Each run function reads its parsed arguments from the
 * CommandCall and acts through call.ctx: its link, addressing, settings store and operator.
 * Success maps to kExitOk and refusal to kExitRefused. portIndex serves both as the check on the
 * port argument and as its conversion in portCommand, while modeWords supplies the words, order
 * and choices of the mode command. show and ports only read: show first drops the store's held
 * files, and ports asks a fresh PortInventory.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "addressbook/targeting.h"
#include "edges/devicecontext.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portinventory.h"
#include "link/portresolver.h"
#include "link/portselection.h"
#include "link/seriallink.h"
#include "records/trafficlog.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

namespace cdesk {

namespace {

// The index of the port list a COMn or "off" names: 0 is "关闭".
int portIndex(const QString& choice) {
    if (choice.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
        return 0;
    // Static, so the pattern is built only once. It accepts COM plus any digits in any case, such
    // as "com3", so "COM0" and "COM13" pass the pattern and are handed to parseIntArg with the
    // range 1..12.
    static const QRegularExpression kCom(QStringLiteral("^COM(\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = kCom.match(choice);
    if (!match.hasMatch())
        throw UsageError{QStringLiteral("端口应为 COM1..COM12 或 off：") + choice};
    // COMn maps to index n because index 0 is off; for example, "com3" gives 3.
    return parseIntArg(match.captured(1), 1, 12, QStringLiteral("端口"));
}

int portCommand(CommandCall& call) {
    // The entry's check calls portIndex on this same value, so the conversion here repeats the
    // check's work.
    return selectPort(call.ctx.link, portIndex(call.args.value(QStringLiteral("port")))) ? kExitOk
                                                                                         : kExitRefused;
}

int speedCommand(CommandCall& call) {
    // speed is declared oneOf speedEntries, so its position in that list is the index
    // changeLinkSpeed receives. The cast narrows qsizetype to int.
    const qsizetype index = PortChoice::speedEntries().indexOf(call.args.value(QStringLiteral("speed")));
    return changeLinkSpeed(call.ctx.link, static_cast<int>(index)) ? kExitOk : kExitRefused;
}

// The words of the addressing options, in the order of AddressingMode.
const QStringList& modeWords() {
    static const QStringList kModes{QStringLiteral("broadcast"), QStringLiteral("address"),
                                    QStringLiteral("queue")};
    return kModes;
}

int modeCommand(CommandCall& call) {
    // The cast to AddressingMode relies on the order of modeWords: broadcast, address and queue
    // stand for Broadcast, OneAddress and Queue, the same pairing modeName uses.
    const qsizetype index = modeWords().indexOf(call.args.value(QStringLiteral("mode")));
    return call.ctx.addressing.chooseMode(static_cast<AddressingMode>(index)) ? kExitOk : kExitRefused;
}

int targetCommand(CommandCall& call) {
    // selectTarget resolves this run's --to and is given the operator; no target means the run is
    // refused.
    const auto target = call.ctx.addressing.selectTarget(call.ctx.op);
    if (!target)
        return kExitRefused;
    QByteArray bytes;
    // One byte for the address, one for the queue's count, then the queue bytes. They are printed
    // as spaced upper-case hex, so a broadcast with an empty queue prints "FF 00".
    bytes.append(static_cast<char>(target->addressByte));
    bytes.append(static_cast<char>(target->queueCount));
    bytes += target->queue;
    call.out << bytes.toHex(' ').toUpper() << Qt::endl;
    return kExitOk;
}

QString modeName(std::optional<AddressingMode> mode) {
    // An unreadable stored mode is shown as the word "unreadable" instead of stopping show.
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
    // Reached only for a value outside the three enumerators, and yields an empty name.
    return {};
}

// The target of this run as --to gave it: "all", an address, or the addresses of a queue.
QString runTarget(const Addressing& addressing) {
    // Broadcast and OneAddress return at once; only Queue falls through to collect the ticked
    // rows.
    switch (addressing.mode()) {
    case AddressingMode::Broadcast:
        return QStringLiteral("all");
    case AddressingMode::OneAddress:
        // The address box text is returned as it stands, without parsing.
        return addressing.addressBox();
    case AddressingMode::Queue:
        break;
    }
    QStringList addresses;
    // Only checked rows count, in row order. For example, rows 3 (ticked), 5 and 7 (ticked) give
    // "3,7".
    for (const AddressRow& row : addressing.rows()) {
        if (row.checked)
            addresses.append(row.address);
    }
    return addresses.join(u',');
}

int showCommand(CommandCall& call) {
    // Reading the settings leaves the folder as it was and opens nothing.
    call.ctx.store.dropHeldFiles();
    const bool json = call.args.flag(QStringLiteral("json"));
    const PortChoice& choice = call.ctx.link.choice();
    const SettingsStore& store = call.ctx.store;
    // book may be null. rows then stays empty, so the queue is empty and bookRows is 0.
    const AddressBook* book = call.ctx.addressing.book();
    const QList<AddressRow> rows = book ? book->rows() : QList<AddressRow>();
    // The queue shown comes from the book's ticked rows, whatever this run's --to is.
    const QList<int> queue = checkedAddresses(rows);
    // The program folder: it holds the address book and savefiles/.
    const QString settingsFolder = QDir::toNativeSeparators(store.programFolder());
    const QString logFolder = QDir::toNativeSeparators(lineLogFolder(store.programFolder()));
    // stored is the mode saved in the settings, while to is this run's --to; the two can differ,
    // so both are printed.
    const QString stored = modeName(loadAddressingMode(store));
    const QString to = runTarget(call.ctx.addressing);
    // value() gives an empty string when speedIndex lies outside the list, and the JSON's
    // speed.toInt() then gives 0.
    const QString speed = PortChoice::speedEntries().value(choice.speedIndex());

    QTextStream& out = call.out;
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
        // Compact JSON keeps the whole object on one line, ended by a newline.
        out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        return kExitOk;
    }
    const QString target = choice.portTarget();
    out << QStringLiteral("端口：") << choice.portName();
    // The target follows an arrow only when it is known and differs from the port's name.
    if (!target.isEmpty() && target != choice.portName())
        out << QStringLiteral(" → ") << target;
    // An empty queue prints a note in place of an empty address list.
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

int portsCommand(CommandCall& call) {
    // Which device each port choice leads to, as a run without --port would resolve it.
    QMap<QString, QString> choices;
    // Starts at 1 to skip entry 0, the off choice; each remaining entry n becomes the key "COMn".
    for (int number = 1; number < PortChoice::portEntries().size(); ++number)
        choices.insert(QStringLiteral("COM%1").arg(number), resolvePortTarget(number, call.ctx.store));
    // The resolved choices are passed along so the listing can show, per port, which COMn lead to
    // it.
    const QList<PortDetails> ports = PortInventory().ports(choices);
    // With --json the whole list is one compact array on a single line; otherwise each port gets
    // one portRow line.
    if (call.args.flag(QStringLiteral("json"))) {
        QJsonArray array;
        for (const PortDetails& port : ports)
            array.append(portJson(port));
        call.out << QJsonDocument(array).toJson(QJsonDocument::Compact) << '\n';
        return kExitOk;
    }
    for (const PortDetails& port : ports)
        call.out << portRow(port) << '\n';
    return kExitOk;
}

} // namespace

// In this table, port and ports are localOnly, while target and show set no role.
QList<CommandEntry> linkCommands() {
    return {
        {.name = QStringLiteral("port"),
         .summary = QStringLiteral("choose and store the serial port"),
         .params = {Param::argument(QStringLiteral("port"), QStringLiteral("COMn|off"), ValueKind::Word)
                        .describe(
                            QStringLiteral("COM1..COM12, in any case: checked to exist and be free, then\n"
                                           "stored; off: no port (\"关闭\"), stored"))},
         .role = Role::Engineer,
         // The line service's lines take their ports from its config.
         .localOnly = true,
         .check = [](const CommandArgs& args) { portIndex(args.value(QStringLiteral("port"))); },
         .run = portCommand},
        {.name = QStringLiteral("speed"),
         .summary = QStringLiteral("switch every device and the program to a new line speed (1200..115200)"),
         .params = {Param::argument(QStringLiteral("speed"), QStringLiteral("BAUD"), ValueKind::Choice)
                        .oneOf(PortChoice::speedEntries())
                        .describe(QStringLiteral("{choices}"))},
         .notes = QStringLiteral(
             "The new speed goes to the target of --to at the speed in use, then is stored as\n"
             "the program's own.\n"),
         .role = Role::Engineer,
         .run = speedCommand},
        {.name = QStringLiteral("mode"),
         .summary = QStringLiteral("store the addressing option of the window"),
         .params = {Param::argument(QStringLiteral("mode"), modeWords().join(u'|'), ValueKind::Choice)
                        .oneOf(modeWords())
                        .describe(QStringLiteral("broadcast  every device (address 255)\n"
                                                 "address    the one address of the window's address box\n"
                                                 "queue      the devices ticked in the address book"))},
         .notes = QStringLiteral("Stored only; this run's own target is --to.\n"),
         .role = Role::Engineer,
         .run = modeCommand},
        {.name = QStringLiteral("target"),
         .summary = QStringLiteral("print the target of --to as hex: address byte, count, queue"),
         .notes = QStringLiteral(
             "--to all (default) prints FF 00; --to N (0..255) the address; --to queue the ticked\n"
             "rows of the address book; --to A,B,C (each 0..254) that queue.\n"),
         .run = targetCommand},
        {.name = QStringLiteral("show"),
         .summary = QStringLiteral("print the settings a run uses; opens no port and writes nothing"),
         .params = {Param::option(QStringLiteral("json"))
                        .describe(QStringLiteral(
                            "the same as one JSON object (port, portTarget, speed, addressing, to,\n"
                            "queue, bookRows, settingsFolder, logFolder)"))},
         .notes = QStringLiteral(
             "Prints the port and where it leads, the speed, the stored addressing option\n"
             "(broadcast, address or queue) with this run's --to, the ticked queue of the address\n"
             "book, the number of its rows, the settings folder and the line log's folder. --port,\n"
             "--speed and --to of this run are shown as this run uses them.\n"),
         .run = showCommand},
        {.name = QStringLiteral("ports"),
         .summary = QStringLiteral("list the machine's serial ports; opens none of them"),
         .params = {Param::option(QStringLiteral("json"))
                        .describe(QStringLiteral(
                            "the same as a JSON array of objects (path, byId, vendorId, productId,\n"
                            "serialNumber, manufacturer, description, mayOpen, choices); null for\n"
                            "what a port does not have"))},
         .notes = QStringLiteral(
             "One row per port, tab separated: the device path; its stable link below\n"
             "/dev/serial/by-id; USB vendor:product; serial number; rw when this user may open it,\n"
             "else - (join the dialout group); the port choices COM1..COM12 that lead to it; the\n"
             "description. \"-\" stands for what a port does not have. The ports are what the system\n"
             "lists with hardware behind them, where by-id links lead, and the device files the\n"
             "port choices lead to (CAPTIONDESK_COMn, ports.txt). Pin a choice to a by-id path in\n"
             "ports.txt (COM1=/dev/serial/by-id/usb-…) and a re-plugged adapter keeps its place.\n"),
         // The ports of this machine, not of a line service's.
         .localOnly = true,
         .run = portsCommand},
    };
}

} // namespace cdesk
