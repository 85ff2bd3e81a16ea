/*
 * Polls each address of the queue with a poll frame and sorts the addresses into connected and not
 * connected, depending on whether a one-byte echo of the address comes back. scanDevices holds the
 * link's operation scope for the whole scan and switches addressing to Queue through ModeRestorer
 * for that time. It reports progress through the hooks and the operator, and ends with the report,
 * three beeps and closing the port.
 */
#include "addressbook/devicescan.h"

#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/linkprotocol.h"
#include "link/replyreader.h"
#include "link/seriallink.h"

#include <QStringList>
#include <utility>

namespace cdesk {

namespace {

constexpr quint8 kPollParameter0 = 0x01;
constexpr quint8 kPollParameter1 = 0x02;
constexpr qint64 kPollReplyTimeoutMs = 301;
constexpr qint64 kAfterPollMs = 51;
constexpr qint64 kBeepPauseMs = 50;
constexpr int kReportBeeps = 3;

const QString kCrLf = QStringLiteral("\r\n");

// Writes each address as "[N]、" with the trailing separator kept; an empty list gives an empty
// string.
QString entries(const QList<int>& addresses) {
    QString text;
    for (int address : addresses)
        text += QStringLiteral("[%1]、").arg(address);
    return text;
}

// Puts back the option chosen before the scan; choosing it stores it again.
class ModeRestorer {
public:
    explicit ModeRestorer(Addressing& addressing)
        : m_addressing(addressing)
        , m_before(addressing.mode()) {}
    // The destructor also restores the mode when scanDevices returns early, after a refused
    // target, port or send.
    ~ModeRestorer() { restore(); }
    ModeRestorer(const ModeRestorer&) = delete;
    ModeRestorer& operator=(const ModeRestorer&) = delete;

    // If Queue was already chosen, nothing is changed or stored, and restore has nothing to undo.
    void chooseQueue() {
        if (m_before == AddressingMode::Queue)
            return;
        m_addressing.chooseMode(AddressingMode::Queue);
        m_changed = true;
    }
    void restore() {
        // std::exchange clears the flag, so the explicit restore after the loop and the destructor
        // that follows choose the old mode only once.
        if (std::exchange(m_changed, false))
            m_addressing.chooseMode(m_before);
    }

private:
    Addressing& m_addressing;
    AddressingMode m_before;
    bool m_changed = false;
};

} // namespace

namespace protocol {
inline constexpr quint8 kPollDevice = 0x16;
} // namespace protocol

QByteArray pollDeviceFrame(int address) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, address, protocol::kPollDevice,
                            kPollParameter0, kPollParameter1});
}

QString scanReport(const ScanResult& result) {
    QStringList lines;
    if (result.cancelled)
        lines << QStringLiteral("扫描已取消：只扫描了%1个设备中的前%2个")
                     .arg(result.selected)
                     .arg(result.polled());
    lines << QStringLiteral("您共选择了%1个设备").arg(result.selected)
          << QStringLiteral("已连接设备：%1个").arg(result.connected.size())
          << QStringLiteral("未连接设备：%1个").arg(result.notConnected.size()) << QString()
          << QStringLiteral("已连接设备地址码包括：") + entries(result.connected) << QString()
          << QStringLiteral("未连接设备地址码包括：") + entries(result.notConnected) << QString()
          << QStringLiteral("如果错误请检查：") << QStringLiteral("① RS485(RS232)通信连线是否连接好？")
          << QStringLiteral("② 通信端口及波特率是否设置正确？")
          << QStringLiteral("③ 各无线数传模块是否连接好？")
          << QStringLiteral("④ 各无线数传模块参数是否设置正确？")
          << QStringLiteral("⑤ 以太网转RS485(RS232)模块是否连接好？")
          << QStringLiteral("⑥ 以太网转RS485(RS232)模块参数是否设置正确？")
          << QStringLiteral("⑦ 或者重新扫描试试")
          << QStringLiteral("⑧ 其它没料到的问题 …，自己无法解决可联系供应商");
    return lines.join(kCrLf) + kCrLf;
}

ScanResult scanDevices(DeviceContext& ctx, const ScanHooks& hooks) {
    ScanResult result;
    // If the link refuses a new operation, that refusal becomes the outcome and neither the mode
    // nor the port is touched.
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    // The scan polls the queue; the option ends as it was, whatever stops the scan.
    ModeRestorer restorer(ctx.addressing);
    restorer.chooseQueue();
    const auto target = ctx.addressing.selectTarget(ctx.op);
    // A failed target or port returns the default result without a report; the restorer puts the
    // mode back.
    if (!target || !ctx.link.openPort())
        return result;
    const QByteArray queue = target->queue;

    result.selected = static_cast<int>(queue.size());
    for (int i = 0; i < result.selected; ++i) {
        // Queue bytes are read as unsigned, so an address such as 200 stays 200 instead of turning
        // negative.
        const int address = static_cast<quint8>(queue.at(i));
        if (hooks.progress)
            hooks.progress(i + 1, result.selected, address);
        ctx.op.showProgress(
            kCrLf + QStringLiteral("正在扫描 %1/%2：地址 %3").arg(i + 1).arg(result.selected).arg(address));
        ctx.op.processEvents();
        // A failed send ends the progress display and returns with no report, no beeps and no
        // closePort.
        if (!ctx.link.sendBytes(pollDeviceFrame(address))) {
            ctx.op.endProgress();
            return result;
        }
        // More than the one byte (two devices on one address) is no answer either.
        ReplyReader reader(ctx.link);
        const auto reply = reader.takeLast(1, kPollReplyTimeoutMs);
        // Only a reply whose byte equals the polled address counts as connected; a timeout or any
        // other byte counts as not connected.
        if (reply && static_cast<quint8>(reply->at(0)) == address)
            result.connected.append(address);
        else
            result.notConnected.append(address);
        // The settle time of the reply is part of this pause, so it costs the scan nothing.
        reader.pauseAfterReply(kAfterPollMs);
        // Cancellation is checked only between polls, never after the last one, so a scan that
        // reached every address is never marked cancelled.
        if (i + 1 < result.selected &&
            ((hooks.cancelRequested && hooks.cancelRequested()) || ctx.link.stopRequested())) {
            result.cancelled = true;
            break;
        }
    }
    ctx.op.endProgress();
    // The mode is put back before the report is shown; the destructor then finds nothing left to
    // do.
    restorer.restore();

    result.outcome = SendOutcome::Sent;
    result.report = scanReport(result);
    if (hooks.showReport)
        hooks.showReport(result);
    // Three beeps, with a 50 ms pause before each one after the first.
    for (int beep = 0; beep < kReportBeeps; ++beep) {
        if (beep > 0)
            ctx.clock.sleepMs(kBeepPauseMs);
        ctx.op.processEvents();
        ctx.op.beep();
    }
    ctx.link.closePort();
    return result;
}

} // namespace cdesk
