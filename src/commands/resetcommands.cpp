#include "cli.h"
#include "fieldhelp.h"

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
#include <QTextStream>

namespace cdesk {

namespace {

const QString kModeFile = QStringLiteral("Gb_Dl_Dz.TXT");

int exitOf(SendOutcome outcome) {
    return outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

int setAddressCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    QString text = call.args.at(0);
    // The dialog's box refuses a bad entry as it is typed; here it is refused rather than sent as "0".
    if (!passesWhileTyping(FieldId::BaseAddress, text, call.ctx.op))
        return kExitRefused;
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

int factoryResetCommand(CommandCall& call) {
    FactoryResetRequest request;
    request.onlyStepsThatRun = true;
    request.deleteBootCaptions = takeFlag(call.args, QStringLiteral("--delete-boot"));
    const QString speed = takeOption(call.args, QStringLiteral("--speed"));
    expectArgs(call.args, 0, 0);
    // The dialog's speed list takes typing: a speed it does not list is refused with its message.
    if (!speed.isEmpty())
        request.newSpeedIndex = factoryResetSpeedIndex(speed).value_or(-1);
    const FactoryResetResult result = applyFactoryReset(call.ctx, request);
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int scanCommand(CommandCall& call) {
    const bool json = takeFlag(call.args, QStringLiteral("--json"));
    expectArgs(call.args, 0, 0);
    DeviceContext& ctx = call.ctx;
    if (tickedAddresses(call).isEmpty())
        return kExitRefused;
    // The ticked rows of the book, whatever --to says, starting from the stored option as the
    // window does; the option file ends exactly as it was.
    Addressing addressing(ctx.store, ctx.addressing.book());
    addressing.restoreMode();
    const auto modeBefore = ctx.store.readBytes(kModeFile);
    DeviceContext scanContext{ctx.link, addressing, ctx.store, ctx.op, ctx.clock};

    ScanHooks hooks;
    hooks.showReport = [json](const ScanResult& result) {
        QTextStream out(stdout);
        if (json)
            out << scanJson(result) << '\n';
        else
            out << QString(result.report).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.flush();
    };
    const ScanResult result = scanDevices(scanContext, hooks);

    if (!modeBefore)
        QFile::remove(ctx.store.pathOf(kModeFile));
    else
        ctx.store.writeBytes(kModeFile, *modeBefore);
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    return result.notConnected.isEmpty() ? kExitOk : kExitDevicesDiffer;
}

} // namespace

QList<CommandEntry> resetCommands() {
    return {
        {QStringLiteral("set-address"), QStringLiteral("N"),
         QStringLiteral("give the one device on the line the base address N (its channels N×4+0..3); asks"),
         QStringLiteral("  N   the base address, a whole number %1; broadcast, only one device may be\n"
                        "      connected (the question needs --yes)\n")
             .arg(fieldRange(FieldId::BaseAddress)),
         setAddressCommand},
        {QStringLiteral("factory-reset"), QStringLiteral("[--delete-boot] [--speed BAUD]"),
         QStringLiteral("delete the boot captions and/or move every device to a new speed; asks"),
         QStringLiteral(
             "  --delete-boot  delete the boot captions of every connected device\n"
             "  --speed BAUD   switch every device, and this program's stored speed, to BAUD:\n"
             "                 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (told at\n"
             "                 each of the eight speeds in turn; not over radio or Ethernet\n"
             "                 bridges). This --speed follows the command name; the global\n"
             "                 --speed before it is the line speed of the run.\n"
             "                 A speed not in that list is refused with \"请从列表中选择波特率\".\n"
             "  At least one of the two; the question needs --yes. Only the steps that run are\n"
             "  shown, and the last line says what was done.\n"),
         factoryResetCommand},
        {QStringLiteral("scan"), QStringLiteral("[--json]"),
         QStringLiteral("poll the ticked rows of the address book and print which devices answer"),
         QStringLiteral(
             "  polls the ticked rows in list order (--to is not used), 301 ms for each answer;\n"
             "  the stored addressing option ends as it was\n"
             "  --json  print the counts and lists as one JSON object instead of the report\n"
             "  On a terminal, stderr shows the progress k/n. Exit 0 when every ticked device\n"
             "  answered, 3 when one did not, 1 when nothing is ticked or the port did not open.\n"),
         scanCommand},
    };
}

} // namespace cdesk
