#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {

struct DeviceContext;

namespace maintenance {
inline constexpr int kProbeSubChannelAddress = 0x00; // byte 5 of QueryChannelAddress
inline constexpr int kProbeSubVersion = 0x02;        // byte 5 of QueryVersion
inline constexpr qint64 kProbeReplyMs = 300;
inline constexpr qint64 kProbeSettleMs = 100; // after the settings change and after the open
inline constexpr qint64 kProbeAddressPauseMs = 10;
inline constexpr int kProbeChannels = 4;
} // namespace maintenance

// The two queries the probe sends to whoever hears it (one device only on the line).
QByteArray queryChannelAddressFrame(int channel);
QByteArray queryVersionFrame(int channel);

// The version byte as shown: decimal, with a "0" in front up to 99 (0x36 → "054", 0x64 → "100").
QString versionText(int value);
QString probeSuccessText(int version, int speedIndex, const QString& address);
QString probeFailureText();

// One channel's search through the eight speeds, fastest first.
struct ChannelProbe {
    // Refused: the port could not be opened (its one message has been shown) or is "关闭";
    // the search stopped there and the settings are as before.
    SendOutcome outcome = SendOutcome::Refused;
    bool answered = false;
    int speedIndex = -1; // the speed list index that answered
    // The address box as the search leaves it: the last address answer in decimal, also when the
    // version query after it went unanswered; empty when no address came back.
    QString address;
    int version = -1;
    QString text; // "成功读出! …" or the communication error text
};

// Runs inside an operation the caller has begun. The status box names the channel and each
// speed tried; the settings string (and with it the port label) follows the speed tried. A
// channel that answers leaves the line at its speed, the label with the speed on a line of its
// own, and "BTL.TXT" stores it. No answer at any speed, or a port that does not open, puts the
// settings string and the label back.
ChannelProbe probeChannel(DeviceContext& ctx, int channel);

// What the probe asks before it starts: only one device may be on the line.
QString channelProbeQuestion();

// The four channels of the one device on the line (menu entry "⒋ 读出设备4路参数").
struct ChannelReadout {
    // Sent: all four channels were tried and the lines are to be shown in a message box (OK
    // only, empty title). Refused or Cancelled: nothing to show (the port, the question, busy).
    SendOutcome outcome = SendOutcome::Refused;
    QStringList lines; // "第k路：…", k = 1..4
    QString text;      // the box text: every line followed by CR LF
    int answeredChannels = 0;
    // The address box after the search: the address of the last channel that answered.
    std::optional<QString> addressBox;
};

ChannelReadout readChannelParameters(DeviceContext& ctx);

} // namespace cdesk
