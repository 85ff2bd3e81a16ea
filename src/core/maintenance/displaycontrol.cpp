/*
 * Builds and sends the maintenance menu's display commands. An addressed command takes the
 * operation scope, lets the addressing choose a target (an address byte and an optional queue),
 * opens the port and sends the frame. It ends with finish, which waits for the done flash and
 * closes the port. The menu table maps each entry to an action and an argument, and
 * sendMenuCommand dispatches them. The list choices for display items and video source check
 * listChoiceIgnored first. The video outline frame is broadcast with no target and no queue.
 */
#include "maintenance/displaycontrol.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/maintenanceprotocol.h"

namespace cdesk {

namespace {

using maintenance::kDoneFlashMs;

// The two header bytes, the target's address byte and the command; callers append the command's
// own bytes.
QByteArray head(const TargetSelection& target, quint8 command) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte, command});
}

// "操作完成" once every byte has left, then the port closes.
SendOutcome finish(DeviceContext& ctx) {
    // When the flash fails the outcome is Refused and finish does not close the port.
    if (!ctx.link.flashDone(kDoneFlashMs))
        return SendOutcome::Refused;
    ctx.link.closePort();
    return SendOutcome::Sent;
}

// The frame, drained, then the queue as a second transmission, drained, then the flash.
SendOutcome sendWithQueueAfter(DeviceContext& ctx, const TargetSelection& target, const QByteArray& frame) {
    if (!ctx.link.openPort() || !ctx.link.sendBytes(frame) || !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    // The queue goes out only when queueCount is nonzero, as a second transmission after the first
    // frame has drained.
    if (target.queueCount != 0 && (!ctx.link.sendBytes(target.queue) || !ctx.link.waitOutputDrained()))
        return SendOutcome::Refused;
    return finish(ctx);
}

// An addressed command: the operation's guards, the target, then its frame as frameFor builds it
// for the target, with the queue after it.
template <typename FrameFor> SendOutcome sendToTarget(DeviceContext& ctx, FrameFor frameFor) {
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target)
        return SendOutcome::Refused;
    // The frame is built only after a target exists, because it carries the target's address byte
    // and queueCount.
    return sendWithQueueAfter(ctx, *target, frameFor(*target));
}

// The list choices do nothing at all, and say nothing, while opens are held or
// the port is "关闭".
std::optional<SendOutcome> listChoiceIgnored(DeviceContext& ctx) {
    // The closed port is checked first, so it gives PortClosed even while opens are held.
    if (ctx.link.choice().isClosed())
        return SendOutcome::PortClosed;
    if (ctx.link.choice().opensHeld())
        return SendOutcome::Cancelled;
    return std::nullopt;
}

} // namespace

const QStringList& displayItemEntries() {
    // The list has 18 entries: the eight saving items at 0..7, a cancel at 8, the same eight not
    // saving at 9..16, and a cancel at 17. displayItemsAt relies on this layout.
    static const QStringList kEntries = [] {
        const QStringList items{QStringLiteral("全部关闭"),       QStringLiteral("仅开滚动显示"),
                                QStringLiteral("仅开静止图文"),   QStringLiteral("关闭台标其他全开"),
                                QStringLiteral("仅开台标"),       QStringLiteral("关静止图文其他全开"),
                                QStringLiteral("关滚动其他全开"), QStringLiteral("全部打开")};
        const QString cancel = QString(21, u' ') + QStringLiteral("取消退出");
        QStringList entries;
        for (const QString& item : items)
            entries.append(item + QStringLiteral("（保存）"));
        entries.append(cancel);
        for (const QString& item : items)
            entries.append(item + QStringLiteral("（不保存）"));
        entries.append(cancel);
        return entries;
    }();
    return kEntries;
}

std::optional<DisplayItems> displayItemsAt(int index) {
    // The index picks the mask and the half picks save. Index 12 gives save 0 and mask 3; the
    // cancel entries 8 and 17, like any index out of range, give nothing.
    if (index >= 0 && index <= 7)
        return DisplayItems{1, static_cast<quint8>(index)};
    if (index >= 9 && index <= 16)
        return DisplayItems{0, static_cast<quint8>(index - 9)};
    return std::nullopt;
}

const QStringList& videoSourceEntries() {
    static const QStringList kEntries{
        QStringLiteral("外部视频输入"), QStringLiteral("内部视频黑屏"), QStringLiteral("内部视频蓝屏"),
        QStringLiteral("内部视频红屏"), QStringLiteral("内部视频紫屏"), QStringLiteral("内部视频绿屏"),
        QStringLiteral("内部视频青屏"), QStringLiteral("内部视频黄屏"), QStringLiteral("退出")};
    return kEntries;
}

const QStringList& videoOutlineEntries() {
    static const QStringList kEntries{
        QStringLiteral("外屏"),   QStringLiteral("内黑"),   QStringLiteral("内蓝"), QStringLiteral("内红"),
        QStringLiteral("内品红"), QStringLiteral("内绿"),   QStringLiteral("内青"), QStringLiteral("内黄"),
        QStringLiteral("内白"),   QStringLiteral("不描边"), QStringLiteral("描边")};
    return kEntries;
}

QByteArray displayControlFrame(const TargetSelection& target, int op) {
    // Here the queue travels inside the one frame, after its count. displayControl therefore sends
    // a single transmission and has no separate drain before finish.
    return head(target, protocol::kDisplayControl) +
           protocol::frame({maintenance::kDisplayOpSubCode, op, target.queueCount}) + target.queue;
}

QByteArray displayItemsFrame(const TargetSelection& target, const DisplayItems& items) {
    return head(target, protocol::kDisplayControl) +
           protocol::frame({items.save, items.mask, target.queueCount});
}

QByteArray switchCaptionsFrame(const TargetSelection& target, bool on) {
    // The on/off flag is sent as byte 1 or 0, followed by the queue count only; this frame carries
    // no queue bytes.
    return head(target, protocol::kSwitchCaptions) + protocol::frame({on ? 1 : 0, target.queueCount});
}

QByteArray rebootFrame(const TargetSelection& target) {
    return head(target, protocol::kReboot) +
           protocol::frame({maintenance::kRebootSubCode, target.queueCount});
}

QByteArray videoSourceFrame(const TargetSelection& target, int source) {
    return head(target, protocol::kSelectVideoSource) + protocol::frame({source, target.queueCount});
}

QByteArray videoOutlineFrame(int choice) {
    // The outline choice index is the last byte, sent to the broadcast address under the
    // video-source command.
    return protocol::frame(
        {protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast, protocol::kSelectVideoSource, choice});
}

const QList<MaintenanceEntry>& maintenanceEntries() {
    using A = MaintenanceAction;
    // Each entry's first field equals its position in the list. The last field is the display op
    // for DisplayControl, the on flag for SwitchCaptions, and 0 otherwise.
    static const QList<MaintenanceEntry> kEntries{
        {0, QStringLiteral("⒒ 取消间歇滚动"), A::DisplayControl, 8},
        {1, QStringLiteral("⒓ 恢复间歇滚动"), A::DisplayControl, 10},
        {2, QStringLiteral("⒏ 关闭字幕"), A::SwitchCaptions, 0},
        {3, QStringLiteral("⒐ 恢复字幕"), A::SwitchCaptions, 1},
        {4, QStringLiteral("⒑ 设备重启"), A::Reboot, 0},
        {5, QStringLiteral("⒉ 修改波特率"), A::ChangeSpeed, 0},
        {6, QStringLiteral("⒊ 指定地址静止字幕"), A::StaticCaption, 0},
        {7, QStringLiteral("⒋ 读出设备4路参数"), A::ReadChannels, 0},
        {8, QStringLiteral("⒎ 指定地址当前字幕信息"), A::StatusReport, 0},
        {9, QStringLiteral("⒌ 恢复出厂"), A::FactoryReset, 0},
        {10, QStringLiteral("⒈ 修改设备地址"), A::WriteAddress, 0},
        {11, QStringLiteral("⒍ 设置开机字幕显示项目"), A::DisplayItems, 0},
        {12, QStringLiteral("⒔ 关闭静止字幕"), A::DisplayControl, 12},
        {13, QStringLiteral("⒕ 打开静止字幕"), A::DisplayControl, 13},
        {14, QStringLiteral("⒖ 打开滚动"), A::DisplayControl, 16},
        {15, QStringLiteral("⒗ 关闭台标/角标"), A::DisplayControl, 14},
        {16, QStringLiteral("⒘ 打开台标/角标"), A::DisplayControl, 15},
        {17, QStringLiteral("⒙ 关滚动及其间歇功能"), A::DisplayControl, 9},
        {18, QStringLiteral("⒚ 开滚动及其间歇功能"), A::DisplayControl, 10},
        {19, QStringLiteral("⒛ 不停滚动"), A::DisplayControl, 17},
        {20, QStringLiteral("使用帮助"), A::Help, 0},
    };
    return kEntries;
}

std::optional<MaintenanceEntry> maintenanceEntry(int index) {
    // Out-of-range indexes give nothing instead of reaching at().
    if (index < 0 || index >= kMaintenanceEntryCount)
        return std::nullopt;
    return maintenanceEntries().at(index);
}

std::optional<QString> lastOperationLabel(int index) {
    // The help entry leaves no last-operation label.
    if (index == kHelpEntryIndex)
        return std::nullopt;
    const auto entry = maintenanceEntry(index);
    if (!entry)
        return std::nullopt;
    // mid(1) drops only the entry's first character, its number mark, and keeps the space after
    // it.
    return QStringLiteral(" 最后一次操作 → ") + entry->caption.mid(1);
}

SendOutcome displayControl(DeviceContext& ctx, int op) {
    // An op outside the range is refused before the scope is taken, so nothing is opened or asked.
    if (op < maintenance::kFirstDisplayOp || op > maintenance::kLastDisplayOp)
        return SendOutcome::Refused;
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target || !ctx.link.openPort() || !ctx.link.sendBytes(displayControlFrame(*target, op)))
        return SendOutcome::Refused;
    return finish(ctx);
}

SendOutcome switchCaptions(DeviceContext& ctx, bool on) {
    return sendToTarget(ctx, [on](const TargetSelection& target) { return switchCaptionsFrame(target, on); });
}

SendOutcome rebootDevice(DeviceContext& ctx) {
    return sendToTarget(ctx, [](const TargetSelection& target) { return rebootFrame(target); });
}

SendOutcome sendMenuCommand(DeviceContext& ctx, const MaintenanceEntry& entry) {
    switch (entry.action) {
    case MaintenanceAction::DisplayControl:
        return displayControl(ctx, entry.argument);
    case MaintenanceAction::SwitchCaptions:
        return switchCaptions(ctx, entry.argument != 0);
    case MaintenanceAction::Reboot:
        return rebootDevice(ctx);
    // Entries with other actions, such as the dialogs and help, are not sent from here and give
    // Refused.
    default:
        return SendOutcome::Refused;
    }
}

SendOutcome chooseDisplayItems(DeviceContext& ctx, int index) {
    if (const auto ignored = listChoiceIgnored(ctx))
        return *ignored;
    const auto items = displayItemsAt(index);
    // A cancel entry gives Cancelled before the scope is taken or a target is asked for.
    if (!items)
        return SendOutcome::Cancelled;
    return sendToTarget(ctx,
                        [&](const TargetSelection& target) { return displayItemsFrame(target, *items); });
}

SendOutcome chooseVideoSource(DeviceContext& ctx, int index) {
    if (const auto ignored = listChoiceIgnored(ctx))
        return *ignored;
    if (index < 0 || index >= maintenance::kVideoSourceCount)
        return SendOutcome::Cancelled;
    // The list index itself is the source byte of the frame.
    return sendToTarget(ctx,
                        [index](const TargetSelection& target) { return videoSourceFrame(target, index); });
}

SendOutcome sendVideoOutline(DeviceContext& ctx, int choice) {
    // An out-of-range choice is refused before the scope; no target is chosen, since the frame is
    // broadcast.
    if (choice < 0 || choice >= maintenance::kVideoOutlineCount)
        return SendOutcome::Refused;
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    if (!ctx.link.openPort() || !ctx.link.sendBytes(videoOutlineFrame(choice)) ||
        !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    // The outcome is Sent only if the port also closes.
    return ctx.link.closePort() ? SendOutcome::Sent : SendOutcome::Refused;
}

} // namespace cdesk
