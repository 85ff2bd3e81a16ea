/*
 * Defines three engineer commands: set-address, factory-reset and scan. set-address checks its
 * base address as the dialog box would, writes it and reports the four channel addresses derived
 * from it. factory-reset turns its flags into one FactoryResetRequest, used both for the
 * confirmation question and for the run. scan polls the ticked address-book rows through a
 * separate Addressing and puts the mode file back as it found it. Each run maps its SendOutcome to
 * an exit code, and scan adds kExitDevicesDiffer when a polled device stayed silent.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "addressbook/addressing.h"
#include "addressbook/devicescan.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "maintenance/baseaddress.h"
#include "maintenance/factoryreset.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cdesk {

namespace {

// scanCommand snapshots this file before the scan and restores or removes it afterwards.
const QString kModeFile = QStringLiteral("Gb_Dl_Dz.TXT");

int exitOf(SendOutcome outcome) {
    // Only Sent counts as success; every other outcome becomes kExitRefused.
    return outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

int setAddressCommand(CommandCall& call) {
    QString text = call.args.value(QStringLiteral("base"));
    // The dialog's box refuses a bad entry as it is typed; here it is refused rather than sent as "0".
    if (!passesWhileTyping(FieldId::BaseAddress, text, call.ctx.op))
        return kExitRefused;
    // The written base is reported only on Sent, read back from the address box rather than from
    // text.
    const SendOutcome outcome = writeBaseAddress(call.ctx, text);
    if (outcome == SendOutcome::Sent) {
        // The write leaves the number it sent in the address box.
        const int base = call.ctx.addressing.addressBox().toInt();
        call.ctx.op.message(QStringLiteral("设备的基地址现为%1，四路通道地址为%2、%3、%4、%5")
                                .arg(base)
                                .arg(base * 4)
                                .arg(base * 4 + 1)
                                .arg(base * 4 + 2)
                                .arg(base * 4 + 3),
                            QString(), Operator::Icon::Information);
    }
    return exitOf(outcome);
}

// The question lambda and factoryResetCommand both call this, so the confirmation describes
// exactly the request that runs.
FactoryResetRequest resetRequest(const CommandArgs& args) {
    FactoryResetRequest request;
    // This makes only the steps that will run be shown, as the factory-reset notes describe.
    request.onlyStepsThatRun = true;
    request.deleteBootCaptions = args.flag(QStringLiteral("delete-boot"));
    // The dialog's speed list takes typing: a speed it does not list is refused with its message.
    if (args.has(QStringLiteral("speed")))
        request.newSpeedIndex = factoryResetSpeedIndex(args.value(QStringLiteral("speed"))).value_or(-1);
    return request;
}

int factoryResetCommand(CommandCall& call) {
    const FactoryResetResult result = applyFactoryReset(call.ctx, resetRequest(call.args));
    // The done line is shown only when the reset reports something done.
    if (!result.done.isEmpty())
        call.ctx.op.message(result.done, QString(), Operator::Icon::Information);
    return exitOf(result.outcome);
}

QByteArray scanJson(const ScanResult& result) {
    const QJsonObject object{
        {QStringLiteral("selected"), result.selected},
        {QStringLiteral("polled"), result.polled()},
        {QStringLiteral("connected"), addressArray(result.connected)},
        {QStringLiteral("notConnected"), addressArray(result.notConnected)},
        {QStringLiteral("cancelled"), result.cancelled},
    };
    // Compact form puts the whole result on one output line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int scanCommand(CommandCall& call) {
    const bool json = call.args.flag(QStringLiteral("json"));
    DeviceContext& ctx = call.ctx;
    // tickedAddresses has already shown its error message when it returns empty.
    if (tickedAddresses(call).isEmpty())
        return kExitRefused;
    // The ticked rows of the book, whatever --to says, starting from the stored option as the
    // window does; the option file ends exactly as it was.
    Addressing addressing(ctx.store, ctx.addressing.book());
    addressing.restoreMode();
    // readBytes gives an optional: empty means the file did not exist before the scan.
    const auto modeBefore = ctx.store.readBytes(kModeFile);
    // This context shares the link, store, operator and clock with the caller but uses the local
    // addressing.
    DeviceContext scanContext{ctx.link, addressing, ctx.store, ctx.op, ctx.clock};

    ScanHooks hooks;
    // The hook captures the output stream by reference and the json flag by value. CRLF in the
    // report becomes LF, and each flush makes the report appear as soon as the scan shows it.
    hooks.showReport = [json, &out = call.out](const ScanResult& result) {
        if (json)
            out << scanJson(result) << '\n';
        else
            out << QString(result.report).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.flush();
    };
    const ScanResult result = scanDevices(scanContext, hooks);

    // If the file was absent before, it is deleted, so a file created during the scan does not
    // remain. Otherwise the saved bytes are written back.
    if (!modeBefore)
        QFile::remove(ctx.store.pathOf(kModeFile));
    else
        ctx.store.writeBytes(kModeFile, *modeBefore);
    // An outcome other than Sent, such as a port that did not open, is refused even if some result
    // was printed.
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    // Some device failed to answer, so a Sent scan can still exit with kExitDevicesDiffer.
    return result.notConnected.isEmpty() ? kExitOk : kExitDevicesDiffer;
}

} // namespace

// Each question lambda builds the confirmation text from the same inputs the run uses. The address
// rows it receives are ignored.
QList<CommandEntry> resetCommands() {
    return {
        {.name = QStringLiteral("set-address"),
         .summary = QStringLiteral(
             "give the one device on the line the base address N (its channels N×4+0..3); asks"),
         .params = {Param::argument(QStringLiteral("base"), QStringLiteral("N"), ValueKind::Field)
                        .numberField(FieldId::BaseAddress)
                        .describe(QStringLiteral(
                            "the base address, a whole number {range}; broadcast, only one device may be\n"
                            "connected (the question needs --yes)"))},
         .role = Role::Engineer,
         .question = [](const CommandArgs&, const QList<AddressRow>&) { return writeAddressQuestion(); },
         .run = setAddressCommand},
        {.name = QStringLiteral("factory-reset"),
         .summary = QStringLiteral("delete the boot captions and/or move every device to a new speed; asks"),
         .params = {Param::option(QStringLiteral("delete-boot"))
                        .describe(QStringLiteral("delete the boot captions of every connected device")),
                    Param::option(QStringLiteral("speed"), ValueKind::Word)
                        .placeholder(QStringLiteral("BAUD"))
                        .describe(QStringLiteral(
                            "switch every device, and this program's stored speed, to BAUD:\n"
                            "1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (told at\n"
                            "each of the eight speeds in turn; not over radio or Ethernet\n"
                            "bridges). This --speed follows the command name; the global\n"
                            "--speed before it is the line speed of the run.\n"
                            "A speed not in that list is refused with \"请从列表中选择波特率\"."))},
         .notes =
             QStringLiteral("At least one of the two; the question needs --yes. Only the steps that run are\n"
                            "shown, and the last line says what was done.\n"),
         .role = Role::Engineer,
         .question = [](const CommandArgs& args,
                        const QList<AddressRow>&) { return factoryResetQuestion(resetRequest(args)); },
         .run = factoryResetCommand},
        {.name = QStringLiteral("scan"),
         .summary = QStringLiteral("poll the ticked rows of the address book and print which devices answer"),
         .params = {Param::option(QStringLiteral("json"))
                        .describe(QStringLiteral(
                            "print the counts and lists as one JSON object instead of the report"))},
         .notes = QStringLiteral(
             "Polls the ticked rows in list order (--to is not used), 301 ms for each answer; the\n"
             "stored addressing option ends as it was. On a terminal, stderr shows the progress k/n.\n"
             "Exit 0 when every ticked device answered, 3 when one did not, 1 when nothing is ticked\n"
             "or the port did not open.\n"),
         .role = Role::Engineer,
         .run = scanCommand},
    };
}

} // namespace cdesk
