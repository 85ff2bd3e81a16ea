/*
 * Finds the line speed and address of each channel of a single device by trying every speed.
 * probeChannel walks the speed list from its last entry to its first. At each speed it opens the
 * port, sends the channel-address query and, after a one-byte answer, the version query.
 * SpeedRestore records the port choice before the search and puts it back whenever the search ends
 * without an answer. readChannelParameters takes the operation scope, asks the one-device question
 * and probes channels 0 to kProbeChannels-1 in order, one text line each. A channel whose probe is
 * not Sent ends the whole readout with nothing to show.
 */
#include "maintenance/channelprobe.h"

#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/portchoice.h"
#include "link/replyreader.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "maintenance/maintenanceprotocol.h"

namespace cdesk {

namespace {

namespace mt = maintenance;

const QString kCrLf = QStringLiteral("\r\n");

void refuseNoPort(Operator& op) {
    op.message(QStringLiteral("还没选择串口！"), QString(), Operator::Icon::Error);
}

QString speedText(int speedIndex) {
    return PortChoice::speedEntries().value(speedIndex);
}

// The settings string, the speed list entry and the label as they were before a search.
class SpeedRestore {
public:
    explicit SpeedRestore(PortChoice& choice)
        : m_choice(choice)
        , m_settings(choice.settings())
        , m_speedIndex(choice.speedIndex())
        , m_speedChosenLast(choice.speedChosenLast()) {}

    void restore() {
        // The speed in use is the settings text before its first comma. It is restored only if the
        // speed list still holds it. The shown list index and label flag are put back separately,
        // since they may differ from the speed in use.
        const qsizetype inUse = PortChoice::speedEntries().indexOf(m_settings.section(u',', 0, 0));
        if (inUse >= 0)
            m_choice.useSpeed(static_cast<int>(inUse));
        m_choice.showSpeed(m_speedIndex, m_speedChosenLast);
    }

private:
    PortChoice& m_choice;
    QString m_settings;
    int m_speedIndex;
    bool m_speedChosenLast;
};

// No reply or an empty reply means no answer; otherwise the first byte is read unsigned, 0..255.
std::optional<int> oneByte(const std::optional<QByteArray>& reply) {
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return static_cast<quint8>(reply->at(0));
}

} // namespace

QByteArray queryChannelAddressFrame(int channel) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                            protocol::kQueryChannelAddress, channel, mt::kProbeSubChannelAddress});
}

QByteArray queryVersionFrame(int channel) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                            protocol::kQueryVersion, channel, mt::kProbeSubVersion});
}

QString versionText(int value) {
    const QString digits = QString::number(value);
    // Every value up to 99 gets the "0" prefix, whatever its length, so 5 becomes "05".
    return value <= 99 ? QStringLiteral("0") + digits : digits;
}

QString probeSuccessText(int version, int speedIndex, const QString& address) {
    return QStringLiteral("成功读出!") + QStringLiteral(" 版本号V") + versionText(version) +
           QStringLiteral("、波特率") + speedText(speedIndex) + QStringLiteral("BPS") +
           QStringLiteral("、地址码") + address + QStringLiteral(" (十进制)");
}

QString probeFailureText() {
    return QStringLiteral("通信错误，请检查通信端口及连接线等是否正确，或设备有故障");
}

ChannelProbe probeChannel(DeviceContext& ctx, int channel) {
    ChannelProbe result;
    SerialLink& link = ctx.link;
    PortChoice& choice = link.choice();
    // With no port chosen the result stays Refused, after the message.
    if (choice.isClosed()) {
        refuseNoPort(ctx.op);
        return result;
    }
    SpeedRestore saved(choice);
    const int speeds = static_cast<int>(PortChoice::speedEntries().size());
    for (int speed = speeds - 1; speed >= 0; --speed) {
        // The port is closed before each try so that the next open uses the new speed. This also
        // closes the port left open by a try that ended in continue.
        if (link.isOpen())
            link.closePort();
        // Between two speeds the device has nothing half-sent: a stop ends the search here.
        if (link.stopRequested()) {
            saved.restore();
            result.outcome = SendOutcome::Cancelled;
            return result;
        }
        choice.useSpeed(speed);
        link.showStatus(
            QStringLiteral("正在读出第%1路：波特率%2BPS …").arg(channel + 1).arg(speedText(speed)));
        ctx.clock.sleepMs(mt::kProbeSettleMs);
        // A port that does not open (or refuses a write) has shown its message: the search ends.
        if (!link.openPort()) {
            saved.restore();
            return result;
        }
        ctx.clock.sleepMs(mt::kProbeSettleMs);
        if (!link.sendBytes(queryChannelAddressFrame(channel))) {
            link.closePort();
            saved.restore();
            return result;
        }
        ReplyReader addressReply(link);
        const auto address = oneByte(addressReply.takeLast(1, mt::kProbeReplyMs));
        // No address at this speed: the loop moves on to the next entry, and the port is closed at
        // the top of the loop.
        if (!address)
            continue;
        addressReply.pauseAfterReply(mt::kProbeAddressPauseMs);
        // The address is kept even if the version query then goes unanswered;
        // readChannelParameters still shows it in the address box.
        result.address = QString::number(*address);
        if (!link.sendBytes(queryVersionFrame(channel))) {
            link.closePort();
            saved.restore();
            return result;
        }
        const auto version = oneByte(ReplyReader(link).takeLast(1, mt::kProbeReplyMs));
        if (!version)
            continue;
        // The line stays at the speed found.
        choice.showSpeed(speed, true);
        choice.storeSpeed(speed);
        link.closePort();
        result.outcome = SendOutcome::Sent;
        result.answered = true;
        result.speedIndex = speed;
        result.version = *version;
        result.text = probeSuccessText(*version, speed, result.address);
        return result;
    }
    // Every speed failed. The outcome is still Sent, so the readout goes on, but answered stays
    // false and the text is the communication error.
    link.closePort();
    saved.restore();
    result.outcome = SendOutcome::Sent;
    result.text = probeFailureText();
    return result;
}

QString channelProbeQuestion() {
    return QStringLiteral("这个操作将读出设备的波特率、地址码，不能有多台设备连接") + kCrLf + kCrLf +
           QString(25, u' ') + QStringLiteral("确认只有单台设备连接吗？");
}

ChannelReadout readChannelParameters(DeviceContext& ctx) {
    ChannelReadout readout;
    const auto scope = ctx.link.beginOperation(false);
    if (!scope) {
        readout.outcome = scope.refusal();
        return readout;
    }
    // The port is checked before the question, so no question is asked when there is no port.
    if (ctx.link.choice().isClosed()) {
        refuseNoPort(ctx.op);
        return readout;
    }
    if (!ctx.op.ask(channelProbeQuestion(), QString(), Operator::Icon::Question, true)) {
        readout.outcome = SendOutcome::Cancelled;
        return readout;
    }
    ctx.link.showStatus(QStringLiteral("正在读出…"));
    for (int channel = 0; channel < mt::kProbeChannels; ++channel) {
        const ChannelProbe probe = probeChannel(ctx, channel);
        // The address box follows the last channel that returned an address, even one whose
        // version never came back or whose probe was not Sent.
        if (!probe.address.isEmpty())
            readout.addressBox = probe.address;
        // A stop or a port failure on any channel drops the lines gathered so far; only addressBox
        // survives.
        if (probe.outcome != SendOutcome::Sent) {
            ctx.link.hideStatus();
            readout.lines.clear();
            readout.text.clear();
            return readout;
        }
        if (probe.answered)
            ++readout.answeredChannels;
        const QString line = QStringLiteral("第%1路：").arg(channel + 1) + probe.text;
        readout.lines.append(line);
        readout.text += line + kCrLf;
    }
    ctx.link.hideStatus();
    readout.outcome = SendOutcome::Sent;
    return readout;
}

} // namespace cdesk
