/*
 * Runs the two commands built on the expected-display model. "expected" renders the picture a
 * device should show from what was sent and writes it as a PNG. "expected-status" reads a device's
 * status report back and pairs each line with the model's line for that address. Both get the
 * model through loadedModel, which shows an error and returns null when the station has none; the
 * command then ends with kExitRefused. checkChannel and checkOneOrAll run as the entries' checks
 * before run. With --all, the ticked rows of the address book go through checkExpectedStatus one
 * at a time and each device is sorted as agreeing, differing or silent for the summary and the
 * exit code.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "expected/expecteddisplay.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/expectedcheck.h"
#include "settings/settingsstore.h"
#include "station/station.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cdesk {

namespace {

// The top of the ADDR and --address ranges, and the bound checkChannel tests the computed sibling
// against.
constexpr int kLastAddress = 254;

// The station's model with the settings folder's state, or null after a message.
ExpectedDisplay* loadedModel(CommandCall& call) {
    ExpectedDisplay* model = call.station.expectedDisplay();
    if (!model)
        call.ctx.op.message(QStringLiteral("本程序不含设备模型，无法推算预计显示"), QStringLiteral("错误"),
                            Operator::Icon::Error);
    return model;
}

// The address whose picture is written: --address itself, or its sibling channel --channel of
// the same box, as the window's "第1路".."第4路".
int shownAddress(const CommandArgs& args) {
    const int address = args.number(QStringLiteral("address"));
    if (!args.has(QStringLiteral("channel")))
        return address;
    // Integer division rounds down to the box's first address. For example, address 13 with
    // --channel 2 gives 12 + 2 = 14. The highest result is 252 + 3 = 255, so only the last box can
    // pass kLastAddress.
    return address / 4 * 4 + args.number(QStringLiteral("channel"));
}

void checkChannel(const CommandArgs& args) {
    // The message shows the channel 1-based. For example, address 253 with --channel 3 gives 255,
    // reported as channel 4.
    const int shown = shownAddress(args);
    if (shown > kLastAddress)
        throw UsageError{QStringLiteral("地址 %1 的第%2路是 %3，超出 0..%4")
                             .arg(args.number(QStringLiteral("address")))
                             .arg(shown % 4 + 1)
                             .arg(shown)
                             .arg(kLastAddress)};
}

int expectedCommand(CommandCall& call) {
    // A picture of what was sent: no port is opened and no settings are written.
    call.ctx.store.dropHeldFiles();
    const int shown = shownAddress(call.args);
    const QString out = call.args.value(QStringLiteral("out"));

    Operator& op = call.ctx.op;
    ExpectedDisplay* const model = loadedModel(call);
    if (!model)
        return kExitRefused;
    // The link's port target is passed even though no port is opened, so a "sim:" target can give
    // its virtual line's picture, as the notes say.
    const QImage picture = model->picture(shown, call.ctx.link.choice().portTarget());
    // A null image means the address lies beyond kLastDeviceAddress, which can be lower than the
    // 0..254 the option accepts.
    if (picture.isNull()) {
        op.message(QStringLiteral("地址 %1 不属于任何设备（设备的地址为 0..%2）")
                       .arg(shown)
                       .arg(ExpectedDisplay::kLastDeviceAddress),
                   QStringLiteral("错误"), Operator::Icon::Error);
        return kExitRefused;
    }
    // The format is forced to PNG whatever the file's extension; a false return from save means
    // the file could not be written.
    if (!picture.save(out, "PNG")) {
        op.message(QStringLiteral("无法写入图片文件：") + out, QStringLiteral("错误"), Operator::Icon::Error);
        return kExitRefused;
    }
    return kExitOk;
}

// The same three keys per line that the --json help names; differences is the check's own count,
// not worked out here.
QJsonObject checkJson(const ExpectedCheck& check) {
    QJsonArray lines;
    for (const ComparedLine& line : check.lines)
        lines.append(QJsonObject{{QStringLiteral("readBack"), line.readBack},
                                 {QStringLiteral("expected"), line.expected},
                                 {QStringLiteral("differs"), line.differs}});
    return QJsonObject{{QStringLiteral("address"), check.address},
                       {QStringLiteral("differences"), check.differences()},
                       {QStringLiteral("lines"), lines}};
}

// The paired lines: agreeing lines once; a differing line as the device read it, with the
// expected one under it.
void printCheck(QTextStream& out, const ExpectedCheck& check) {
    // An empty side is shown as a placeholder, so a line that exists on only one side still shows
    // which side lacks it.
    for (const ComparedLine& line : check.lines) {
        if (!line.differs) {
            out << "  " << line.readBack << '\n';
            continue;
        }
        out << kDiffersMark << ' ' << (line.readBack.isEmpty() ? QStringLiteral("（无此项）") : line.readBack)
            << '\n'
            << QStringLiteral("  └ 预计：")
            << (line.expected.isEmpty() ? QStringLiteral("（无此项）") : line.expected) << '\n';
    }
    // The check's summary always comes last, after the paired lines.
    out << check.summary() << '\n';
}

bool answered(const ExpectedCheck& check) {
    // A sent request that produced no lines counts the same as no answer.
    return check.outcome == SendOutcome::Sent && !check.lines.isEmpty();
}

// expected-status --all: every ticked device in turn, then one summary line.
int checkEveryTicked(CommandCall& call, ExpectedDisplay& model, bool json) {
    // An empty list returns refused before anything is written to out.
    const QList<int> addresses = tickedAddresses(call);
    if (addresses.isEmpty())
        return kExitRefused;
    QTextStream& out = call.out;
    QJsonArray devices;
    QList<int> differ;
    QList<int> silent;
    for (int address : addresses) {
        const ExpectedCheck check = checkExpectedStatus(call.ctx, model, static_cast<quint8>(address));
        // Silent comes first: a device counts as differing only when it answered, so no address
        // lands in both lists.
        if (!answered(check))
            silent.append(address);
        else if (check.differences() > 0)
            differ.append(address);
        // In JSON mode nothing is printed until every device is checked. A silent device gets only
        // its address and "answered": false.
        if (json) {
            QJsonObject object =
                answered(check) ? checkJson(check) : QJsonObject{{QStringLiteral("address"), address}};
            object.insert(QStringLiteral("answered"), answered(check));
            devices.append(object);
            continue;
        }
        out << QStringLiteral("== 地址 %1 ==").arg(address) << '\n';
        if (answered(check))
            printCheck(out, check);
        // Flushing after each device makes the text output appear as each device is read, not at
        // the end.
        out.flush();
    }
    // Agree is what is left. For example, 5 ticked with 1 differing and 1 silent gives 3.
    const qsizetype agree = addresses.size() - differ.size() - silent.size();
    if (json) {
        out << QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices},
                                         {QStringLiteral("agree"), agree},
                                         {QStringLiteral("differ"), addressArray(differ)},
                                         {QStringLiteral("silent"), addressArray(silent)}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        out << QStringLiteral("共检查%1个设备：%2个一致").arg(addresses.size()).arg(agree);
        if (!differ.isEmpty())
            out << QStringLiteral("，%1个不一致（地址 %2）").arg(differ.size()).arg(addressText(differ));
        if (!silent.isEmpty())
            out << QStringLiteral("，%1个没有应答（地址 %2）").arg(silent.size()).arg(addressText(silent));
        out << '\n';
    }
    // Any differing or any silent device gives kExitDevicesDiffer for the whole run.
    return differ.isEmpty() && silent.isEmpty() ? kExitOk : kExitDevicesDiffer;
}

// ADDR or --all: one of the two.
void checkOneOrAll(const CommandArgs& args) {
    // ADDR is declared optional in the table, so this check requires exactly one of ADDR and
    // --all.
    const bool all = args.flag(QStringLiteral("all"));
    if (all && args.has(QStringLiteral("address")))
        throw UsageError{QStringLiteral("多余的参数：") + args.value(QStringLiteral("address"))};
    if (!all && !args.has(QStringLiteral("address")))
        throw UsageError{QStringLiteral("缺少参数：ADDR")};
}

int expectedStatusCommand(CommandCall& call) {
    const bool json = call.args.flag(QStringLiteral("json"));
    const bool all = call.args.flag(QStringLiteral("all"));
    // With --all this value is read but not used.
    const int address = call.args.number(QStringLiteral("address"));
    ExpectedDisplay* const model = loadedModel(call);
    if (!model)
        return kExitRefused;
    if (all)
        return checkEveryTicked(call, *model, json);
    const ExpectedCheck check = checkExpectedStatus(call.ctx, *model, static_cast<quint8>(address));
    // A device that gave no report prints nothing on stdout and exits refused.
    if (!answered(check))
        return kExitRefused;
    QTextStream& out = call.out;
    if (json)
        out << QJsonDocument(checkJson(check)).toJson(QJsonDocument::Compact) << '\n';
    else
        printCheck(out, check);
    // An answered device exits OK only when no line differs.
    return check.differences() == 0 ? kExitOk : kExitDevicesDiffer;
}

} // namespace

// expected is the only entry marked localOnly; expected-status has no role or localOnly set.
QList<CommandEntry> expectedCommands() {
    return {
        {.name = QStringLiteral("expected"),
         .summary = QStringLiteral("write the picture a device should show now, from what was sent to it"),
         .params = {Param::option(QStringLiteral("address"), ValueKind::Address)
                        .range(0, kLastAddress)
                        .mandatory()
                        .describe(
                            QStringLiteral("the device's address, {range} (as the window's address box)")),
                    Param::option(QStringLiteral("channel"), ValueKind::Integer)
                        .placeholder(QStringLiteral("C"))
                        .range(0, 3)
                        .describe(QStringLiteral(
                            "{range}: the sibling channel C of the same box, address N div 4 × 4\n"
                            "+ C; without it, address N itself")),
                    Param::argument(QStringLiteral("out"), QStringLiteral("OUT.png"), ValueKind::OutputFile)
                        .describe(QStringLiteral("the 720 × 576 picture to write"))},
         .notes = QStringLiteral(
             "The picture is worked out from everything this program has sent (kept in\n"
             "ExpectedDisplay.dat in the settings folder); it is expected, not observed. On a \"sim:\"\n"
             "port that has heard something in this run it is the virtual line's own. Opens no\n"
             "port and writes no settings.\n"),
         // The line service serves the expected picture itself.
         .localOnly = true,
         .check = checkChannel,
         .run = expectedCommand},
        {.name = QStringLiteral("expected-status"),
         .summary = QStringLiteral("read a device back and mark where it differs from what it should show"),
         .params =
             {Param::option(QStringLiteral("json"))
                  .describe(QStringLiteral(
                      "the paired lines as one JSON object (address, differences, lines with\n"
                      "readBack, expected, differs); with --all one object with \"devices\" (each\n"
                      "with \"answered\"), \"agree\" and the \"differ\" and \"silent\" addresses")),
              Param::option(QStringLiteral("all"))
                  .describe(QStringLiteral(
                      "every ticked row of the address book in turn, each under a line \"== 地址 A ==\",\n"
                      "then one summary line; exit 0 when every device answered and agreed, else 3")),
              Param::argument(QStringLiteral("address"), QStringLiteral("ADDR"), ValueKind::Address)
                  .range(0, kLastAddress)
                  .optional()
                  .describe(QStringLiteral("the device, {range}; --to is not used"))},
         .notes = QStringLiteral(
             "Reads the status report (ReadScrollStatus) and sets it beside the report the expected\n"
             "display gives for that address. Lines that agree are printed once; a line that\n"
             "differs is marked \"≠\", with the expected line under it.\n"
             "Exit 0 when they agree, 3 when they differ, 1 when the device gave no report.\n"),
         .check = checkOneOrAll,
         .run = expectedStatusCommand},
    };
}

} // namespace cdesk
