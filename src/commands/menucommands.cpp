#include "cli.h"

#include "edges/devicecontext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/channelprobe.h"
#include "maintenance/displaycontrol.h"

#include <QTextStream>
#include <algorithm>

namespace cdesk {

namespace {

namespace mt = maintenance;

int exitOf(SendOutcome outcome) {
    return outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

// A list entry that sends nothing ("取消退出", "退出") ends the run without a failure. The window's
// lists ignore the "关闭" port in silence; a command says why it sent nothing.
int exitOfListChoice(CommandCall& call, SendOutcome outcome) {
    if (outcome == SendOutcome::PortClosed)
        call.ctx.link.refuseClosedPort();
    return outcome == SendOutcome::Refused || outcome == SendOutcome::PortClosed ? kExitRefused : kExitOk;
}

// The display operations of the maintenance menu; the devices know 11 too, but no entry sends it.
struct DisplayOp {
    int code;
    QString name;
};

const QList<DisplayOp>& displayOps() {
    static const QList<DisplayOp> kOps{
        {8, QStringLiteral("取消间歇滚动")},   {9, QStringLiteral("关滚动及其间歇功能")},
        {10, QStringLiteral("恢复间歇滚动")},  {12, QStringLiteral("关闭静止字幕")},
        {13, QStringLiteral("打开静止字幕")},  {14, QStringLiteral("关闭台标/角标")},
        {15, QStringLiteral("打开台标/角标")}, {16, QStringLiteral("打开滚动")},
        {17, QStringLiteral("不停滚动")},
    };
    return kOps;
}

QString displayOpCodes(const QString& separator) {
    QStringList codes;
    for (const DisplayOp& op : displayOps())
        codes.append(QString::number(op.code));
    return codes.join(separator);
}

QString displayOpHelp() {
    QString text = QStringLiteral("  OP   ");
    int column = 0;
    for (const DisplayOp& op : displayOps()) {
        if (column == 5) {
            text += QStringLiteral("\n       ");
            column = 0;
        } else if (column > 0) {
            text += QStringLiteral(", ");
        }
        text += QStringLiteral("%1 %2").arg(op.code).arg(op.name);
        ++column;
    }
    return text + u'\n';
}

int displayCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    bool isNumber = false;
    const int op = call.args.first().toInt(&isNumber);
    const bool listed = std::any_of(displayOps().begin(), displayOps().end(),
                                    [op](const DisplayOp& entry) { return entry.code == op; });
    if (!isNumber || !listed)
        throw UsageError{QStringLiteral("操作应为 %1 之一：%2")
                             .arg(displayOpCodes(QStringLiteral("、")), call.args.first())};
    return exitOf(displayControl(call.ctx, op));
}

int displayItemsCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const int index =
        parseIntArg(call.args.first(), 0, mt::kDisplayItemCount - 1, QStringLiteral("显示项目"));
    return exitOfListChoice(call, chooseDisplayItems(call.ctx, index));
}

int captionsCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const QString choice = call.args.first();
    if (choice != QStringLiteral("off") && choice != QStringLiteral("on"))
        throw UsageError{QStringLiteral("应为 off 或 on：") + choice};
    return exitOf(switchCaptions(call.ctx, choice == QStringLiteral("on")));
}

int rebootCommand(CommandCall& call) {
    expectArgs(call.args, 0, 0);
    return exitOf(rebootDevice(call.ctx));
}

int videoCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const int index = parseIntArg(call.args.first(), 0, mt::kVideoSourceCount, QStringLiteral("视频"));
    return exitOfListChoice(call, chooseVideoSource(call.ctx, index));
}

int videoOutlineCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const int choice =
        parseIntArg(call.args.first(), 0, mt::kVideoOutlineCount - 1, QStringLiteral("视频描边"));
    return exitOf(sendVideoOutline(call.ctx, choice));
}

int probeCommand(CommandCall& call) {
    expectArgs(call.args, 0, 0);
    // The probe has its own words for "关闭" ("还没选择串口！").
    const ChannelReadout readout = readChannelParameters(call.ctx);
    if (readout.outcome != SendOutcome::Sent)
        return kExitRefused;
    QTextStream out(stdout);
    for (const QString& line : readout.lines)
        out << line << '\n';
    out.flush();
    return readout.answeredChannels > 0 ? kExitOk : kExitRefused;
}

QString numberedList(const QStringList& entries) {
    QString text;
    for (int i = 0; i < entries.size(); ++i)
        text += QStringLiteral("      %1  %2\n").arg(i, 2).arg(entries.at(i).trimmed());
    return text;
}

} // namespace

QList<CommandEntry> menuCommands() {
    return {
        {QStringLiteral("display"), QStringLiteral("OP"),
         QStringLiteral("switch a display layer or the scrolling pauses (\"操作完成\" once sent)"),
         displayOpHelp() +
             QStringLiteral("Exactly these: any other OP is a usage error. Sent to the target of --to;\n"
                            "a queue goes in the same write.\n"),
         displayCommand},
        {QStringLiteral("display-items"), QStringLiteral("0..17"),
         QStringLiteral("choose the display items a device shows (saved or until its restart)"),
         QStringLiteral("  INDEX  the entry of the display-items list:\n") +
             numberedList(displayItemEntries()) +
             QStringLiteral("8 and 17 send nothing (exit 0). Sent to the target of --to.\n"),
         displayItemsCommand},
        {QStringLiteral("captions"), QStringLiteral("off|on"),
         QStringLiteral("switch the captions off or on again"),
         QStringLiteral(
             "  off|on   off hides every caption, on brings them back\nSent to the target of --to.\n"),
         captionsCommand},
        {QStringLiteral("reboot"), QString(), QStringLiteral("restart the devices"),
         QStringLiteral("No arguments. Sent to the target of --to; \"操作完成\" once sent.\n"),
         rebootCommand},
        {QStringLiteral("video"), QStringLiteral("0..8"), QStringLiteral("choose the video source"),
         QStringLiteral("  INDEX  the entry of the video list (the source byte):\n") +
             numberedList(videoSourceEntries()) +
             QStringLiteral("8 sends nothing (exit 0). Sent to the target of --to.\n"),
         videoCommand},
        {QStringLiteral("video-outline"), QStringLiteral("0..10"),
         QStringLiteral("the service video and outline choice, to every device"),
         QStringLiteral("  CHOICE  the entry of the outline list:\n") + numberedList(videoOutlineEntries()) +
             QStringLiteral(
                 "Always broadcast (5A 5B FF 14 CHOICE, no count); --to is not used; no status text.\n"),
         videoOutlineCommand},
        {QStringLiteral("probe"), QString(),
         QStringLiteral("find the one connected device's speed, channel addresses and version (needs --yes)"),
         QStringLiteral(
             "No arguments. Only one device may be on the line: every channel is asked at the eight\n"
             "speeds, fastest first. Prints one line \"第k路：…\" per channel; the speed found is\n"
             "stored as the program's own. Exit 0 when at least one channel answered, else 1.\n"),
         probeCommand},
    };
}

} // namespace cdesk
