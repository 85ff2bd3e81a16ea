/*
 * Runs the factory-reset dialog's steps over the serial link. applyFactoryReset claims the link,
 * rejects empty or out-of-range choices, and asks the question from factoryResetQuestion. It then
 * broadcasts the speed change at every speed, stores and applies the new speed, and finally sends
 * the delete-boot-captions frame. stays and closes build results that keep or close the dialog.
 * doneText words what a completed run did.
 */
#include "maintenance/factoryreset.h"

#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "maintenance/maintenanceprotocol.h"

namespace cdesk {

namespace {

// Sent under the reboot command byte, with this sub-code in place of the reboot's 0x05.
constexpr quint8 kDeleteBootSubCode = 0x06;
constexpr quint8 kDeleteBootParameter = 0x00;

constexpr qint64 kAfterSpeedFrameMs = 100; // after each of the eight SetLinkSpeed frames
constexpr qint64 kDevicesSwitchMs = 2000;  // the devices take up their new speed
constexpr qint64 kBeforeDeleteMs = 1000;   // after "正在删除…", whichever option is ticked
constexpr qint64 kAfterDeleteFrameMs = 50;

const QString kNothingChosen = QStringLiteral("还没有选择项，至少得选择一项！");
const QString kNoSuchSpeed = QStringLiteral("请从列表中选择波特率");
const QString kWarning =
    QStringLiteral("警告：在这里修改波特率是针对字幕机的，如果通信使用无线数传模块或者  \r\n\r\n"
                   "以太网串口服务器，就不能在这里选择修改字幕机波特率。否则可能导致通  \r\n\r\n"
                   "信失效，并无法再使用这个功能修复。如果不慎出错，只能对字幕机\r\n\r\n"
                   "逐一修改了！\r\n\r\n"
                   "           确定吗？");
const QString kDeleteOnlyQuestion = QStringLiteral("将删除所有连接设备的开机字幕，确定吗？");

// The dialog stays open: nothing was sent, or the operator is still to choose.
FactoryResetResult stays(SendOutcome outcome) {
    FactoryResetResult result;
    result.outcome = outcome;
    return result;
}

FactoryResetResult closes(SendOutcome outcome) {
    FactoryResetResult result;
    result.outcome = outcome;
    result.closeDialog = true;
    return result;
}

// Speed index 3 with the delete option gives the two sentences joined by a full-width comma. An
// empty result occurs only when nothing was chosen, and that case is refused earlier.
QString doneText(const FactoryResetRequest& request) {
    QStringList done;
    if (request.newSpeedIndex)
        done.append(QStringLiteral("已把所有连接设备的通信波特率改为%1")
                        .arg(PortChoice::speedEntries().at(*request.newSpeedIndex)));
    if (request.deleteBootCaptions)
        done.append(QStringLiteral("已删除所有连接设备的开机字幕"));
    return done.join(QStringLiteral("，"));
}

// Repaints after each sleep, so the status text stays visible through the long waits.
void waitAndRepaint(DeviceContext& ctx, qint64 ms) {
    ctx.clock.sleepMs(ms);
    ctx.op.processEvents();
}

} // namespace

QByteArray deleteBootCaptionsFrame() {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast, protocol::kReboot,
                            kDeleteBootSubCode, kDeleteBootParameter});
}

std::optional<int> factoryResetSpeedIndex(const QString& speedText) {
    // Trimmed first, so " 9600 " still finds its entry.
    const qsizetype index = PortChoice::speedEntries().indexOf(speedText.trimmed());
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

QString factoryResetQuestion(const FactoryResetRequest& request) {
    // Nothing chosen is refused before anything is asked.
    if (!request.deleteBootCaptions && !request.newSpeedIndex)
        return {};
    // The dialog always gets the warning. A captionctl run gets it only with a speed change, and
    // otherwise the delete-only question.
    return !request.onlyStepsThatRun || request.newSpeedIndex ? kWarning : kDeleteOnlyQuestion;
}

FactoryResetResult applyFactoryReset(DeviceContext& ctx, const FactoryResetRequest& request) {
    // Claiming the link comes first, so a busy link is answered before any message or question.
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return stays(scope.refusal());
    if (!request.deleteBootCaptions && !request.newSpeedIndex) {
        ctx.op.message(kNothingChosen, QString(), Operator::Icon::Error);
        return stays(SendOutcome::Refused);
    }
    PortChoice& choice = ctx.link.choice();
    const int speeds = static_cast<int>(PortChoice::speedEntries().size());
    // Only a typed speed that named no entry reaches this check, as an index outside 0..speeds-1.
    if (request.newSpeedIndex && (*request.newSpeedIndex < 0 || *request.newSpeedIndex >= speeds)) {
        ctx.op.message(kNoSuchSpeed, QString(), Operator::Icon::Error);
        return stays(SendOutcome::Refused);
    }
    const bool dialog = !request.onlyStepsThatRun;
    const bool speedStep = request.newSpeedIndex.has_value();
    if (!ctx.op.ask(factoryResetQuestion(request), QString(), Operator::Icon::Question))
        return stays(SendOutcome::Cancelled);

    // Returns before choice.useSpeed runs, so the link keeps its old speed and nothing is stored.
    const auto stop = [&ctx] {
        // The port has shown its one message; what the devices already heard cannot be undone.
        ctx.link.hideStatus();
        ctx.link.closePort();
        return closes(SendOutcome::Refused);
    };

    if (dialog || speedStep)
        ctx.link.showStatus(QStringLiteral("正在修改…"));
    bool stored = true;
    if (speedStep) {
        const int newSpeed = *request.newSpeedIndex;
        // Every device hears the command at the speed it uses now, whichever that is.
        const QByteArray frame = setLinkSpeedFrame(newSpeed);
        // The same frame goes out once at each list speed. With eight speeds, that is eight
        // reopen-and-send rounds, each followed by 100 ms, and then 2000 ms for the devices to
        // switch.
        for (int speed = 0; speed < speeds; ++speed) {
            if (ctx.link.isOpen())
                ctx.link.closePort();
            if (!ctx.link.openPortAt(PortChoice::settingsAt(speed)) || !ctx.link.sendBytes(frame))
                return stop();
            waitAndRepaint(ctx, kAfterSpeedFrameMs);
        }
        waitAndRepaint(ctx, kDevicesSwitchMs);
        choice.showSpeed(newSpeed);
        ctx.op.processEvents();
        // A failed store or a failed close only marks the result. The link still moves to the new
        // speed, because the devices already use it.
        stored = choice.storeSpeed(newSpeed);
        if (!ctx.link.closePort())
            stored = false;
        choice.useSpeed(newSpeed);
        ctx.link.applyChosenSettings();
    }

    // In the dialog, this status and its 1000 ms pause show even when only the speed was ticked.
    if (dialog || request.deleteBootCaptions) {
        ctx.link.showStatus(QStringLiteral("正在删除…"));
        waitAndRepaint(ctx, kBeforeDeleteMs);
    }
    if (request.deleteBootCaptions) {
        // At the new speed when the speed was changed.
        if (!ctx.link.openPort() || !ctx.link.sendBytes(deleteBootCaptionsFrame()))
            return stop();
        ctx.clock.sleepMs(kAfterDeleteFrameMs);
    }
    ctx.link.hideStatus();
    const bool closed = ctx.link.closePort();
    // The dialog closes either way, but done is filled only when the store and the final close
    // both succeeded.
    if (!stored || !closed)
        return closes(SendOutcome::Refused);
    FactoryResetResult result = closes(SendOutcome::Sent);
    result.done = doneText(request);
    return result;
}

} // namespace cdesk
