/*
 * Implements the maintenance-menu commands: display, display-items, captions, reboot, video,
 * video-outline and probe. Each run function hands its parsed number or word to a maintenance call
 * on call.ctx and turns the SendOutcome into an exit code. Direct sends go through exitOf; list
 * entries that may send nothing go through exitOfListChoice. displayOps is the single source of
 * the display command's choices and help text, while numberedList and listIndex build the index
 * params of the other lists. probe alone prints results, one line per channel of its readout.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/channelprobe.h"
#include "maintenance/displaycontrol.h"

namespace cdesk {

namespace {

namespace mt = maintenance;

int exitOf(SendOutcome outcome) {
    // Only Sent counts as success; every other outcome ends with kExitRefused.
    return outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

// A list entry that sends nothing ("取消退出", "退出") ends the run without a failure. The window's
// lists ignore the "关闭" port in silence; a command says why it sent nothing.
int exitOfListChoice(CommandCall& call, SendOutcome outcome) {
    // Only a closed port is explained here, through refuseClosedPort; a Refused outcome gets no
    // extra words.
    if (outcome == SendOutcome::PortClosed)
        call.ctx.link.refuseClosedPort();
    // Refused and PortClosed fail. Sent, and any outcome of an entry that sends nothing, end with
    // kExitOk.
    return outcome == SendOutcome::Refused || outcome == SendOutcome::PortClosed ? kExitRefused : kExitOk;
}

// The display operations of the maintenance menu; the devices know 11 too, but no entry sends it.
struct DisplayOp {
    // The value sent for the operation; as text it is also one of the OP choices.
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

QStringList displayOpCodes() {
    QStringList codes;
    // The codes as strings, in table order, are the exact choices of OP. A code outside the table,
    // such as 11, is therefore a usage error.
    for (const DisplayOp& op : displayOps())
        codes.append(QString::number(op.code));
    return codes;
}

// "8 取消间歇滚动, 9 …", five to a line.
QString displayOpHelp() {
    QString text;
    int column = 0;
    for (const DisplayOp& op : displayOps()) {
        // A newline, not a comma, comes before every sixth entry. With the nine ops this gives 8
        // to 13 on the first line and 14 to 17 on the second.
        if (column == 5) {
            text += u'\n';
            column = 0;
        } else if (column > 0) {
            text += QStringLiteral(", ");
        }
        text += QStringLiteral("%1 %2").arg(op.code).arg(op.name);
        ++column;
    }
    return text;
}

int displayCommand(CommandCall& call) {
    return exitOf(displayControl(call.ctx, call.args.number(QStringLiteral("op"))));
}

int displayItemsCommand(CommandCall& call) {
    return exitOfListChoice(call, chooseDisplayItems(call.ctx, call.args.number(QStringLiteral("item"))));
}

int captionsCommand(CommandCall& call) {
    // Anything but "on" means off; the state's only choices are off and on.
    return exitOf(switchCaptions(call.ctx, call.args.value(QStringLiteral("state")) == QStringLiteral("on")));
}

int rebootCommand(CommandCall& call) {
    return exitOf(rebootDevice(call.ctx));
}

int videoCommand(CommandCall& call) {
    return exitOfListChoice(call, chooseVideoSource(call.ctx, call.args.number(QStringLiteral("source"))));
}

int videoOutlineCommand(CommandCall& call) {
    return exitOf(sendVideoOutline(call.ctx, call.args.number(QStringLiteral("level"))));
}

int probeCommand(CommandCall& call) {
    // The probe has its own words for "关闭" ("还没选择串口！").
    const ChannelReadout readout = readChannelParameters(call.ctx);
    // Any outcome other than Sent is refused without printing any lines.
    if (readout.outcome != SendOutcome::Sent)
        return kExitRefused;
    for (const QString& line : readout.lines)
        call.out << line << '\n';
    // The lines are flushed at once, before the exit code is returned.
    call.out.flush();
    // A successful send alone is not enough: at least one channel must have answered.
    return readout.answeredChannels > 0 ? kExitOk : kExitRefused;
}

QString numberedList(const QStringList& entries) {
    QString text;
    for (int i = 0; i < entries.size(); ++i)
        text += QStringLiteral("\n%1  %2").arg(i, 2).arg(entries.at(i).trimmed());
    return text;
}

// An entry of a list by its index.
Param listIndex(const QString& name, const QString& metavar, int last, const QString& help) {
    // An Integer argument limited to 0..last, with help as its description.
    return Param::argument(name, metavar, ValueKind::Integer).range(0, last).describe(help);
}

} // namespace

QList<CommandEntry> menuCommands() {
    // The closing note shared by display-items, captions and video.
    const QString toTarget = QStringLiteral("Sent to the target of --to.\n");
    // Entries that set no role leave it unset. The probe entry's question ignores the arguments
    // and rows it is given and returns channelProbeQuestion().
    return {
        {.name = QStringLiteral("display"),
         .summary = QStringLiteral("switch a display layer or the scrolling pauses (\"操作完成\" once sent)"),
         .params = {Param::argument(QStringLiteral("op"), QStringLiteral("OP"), ValueKind::Choice)
                        .oneOf(displayOpCodes())
                        .describe(displayOpHelp())},
         .notes = QStringLiteral("Exactly these: any other OP is a usage error. Sent to the target of --to;\n"
                                 "a queue goes in the same write.\n"),
         .run = displayCommand},
        {.name = QStringLiteral("display-items"),
         .summary = QStringLiteral("choose the display items a device shows (saved or until its restart)"),
         .params = {listIndex(QStringLiteral("item"), QStringLiteral("INDEX"), mt::kDisplayItemCount - 1,
                              QStringLiteral("the entry of the display-items list, {range}:") +
                                  numberedList(displayItemEntries()))},
         .notes = QStringLiteral("8 and 17 send nothing (exit 0). ") + toTarget,
         .run = displayItemsCommand},
        {.name = QStringLiteral("captions"),
         .summary = QStringLiteral("switch the captions off or on again"),
         .params = {Param::argument(QStringLiteral("state"), QStringLiteral("off|on"), ValueKind::Choice)
                        .oneOf({QStringLiteral("off"), QStringLiteral("on")})
                        .describe(QStringLiteral("off hides every caption, on brings them back"))},
         .notes = toTarget,
         .run = captionsCommand},
        {.name = QStringLiteral("reboot"),
         .summary = QStringLiteral("restart the devices"),
         .notes = QStringLiteral("Sent to the target of --to; \"操作完成\" once sent.\n"),
         .role = Role::Engineer,
         .run = rebootCommand},
        {.name = QStringLiteral("video"),
         .summary = QStringLiteral("choose the video source"),
         .params = {listIndex(QStringLiteral("source"), QStringLiteral("INDEX"), mt::kVideoSourceCount,
                              QStringLiteral("the entry of the video list (the source byte), {range}:") +
                                  numberedList(videoSourceEntries()))},
         .notes = QStringLiteral("8 sends nothing (exit 0). ") + toTarget,
         .run = videoCommand},
        {.name = QStringLiteral("video-outline"),
         .summary = QStringLiteral("the service video and outline choice, to every device"),
         .params = {listIndex(QStringLiteral("level"), QStringLiteral("CHOICE"), mt::kVideoOutlineCount - 1,
                              QStringLiteral("the entry of the outline list, {range}:") +
                                  numberedList(videoOutlineEntries()))},
         .notes = QStringLiteral(
             "Always broadcast (5A 5B FF 14 CHOICE, no count); --to is not used; no status text.\n"),
         .role = Role::Engineer,
         .run = videoOutlineCommand},
        {.name = QStringLiteral("probe"),
         .summary = QStringLiteral(
             "find the one connected device's speed, channel addresses and version (needs --yes)"),
         .notes = QStringLiteral(
             "Only one device may be on the line: every channel is asked at the eight speeds,\n"
             "fastest first. Prints one line \"第k路：…\" per channel; the speed found is stored as\n"
             "the program's own. Exit 0 when at least one channel answered, else 1.\n"),
         .role = Role::Engineer,
         .question = [](const CommandArgs&, const QList<AddressRow>&) { return channelProbeQuestion(); },
         .run = probeCommand},
    };
}

} // namespace cdesk
