#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"

#include <QString>
#include <optional>

namespace cdesk {

class Operator;
struct DeviceContext;

// True when the message has at most 2000 characters once encoded (trailing blanks cut first).
bool checkScrollLength(const QString& text);

// The steps below run inside an operation the caller has begun (SerialLink::beginOperation).

// The scroll write of the send panel (the window design names it GDFS_ZK): WriteScrollText to
// the target (frame with the queue inside, 20 ms, header, 20 ms, codes), "操作完成" for 2000 ms
// with the window disabled, then the port closes without a drain. Refused when the port did not open or a
// write failed (the status box is hidden then).
SendOutcome writeScrollText(DeviceContext& ctx, const TargetSelection& target, const QString& text,
                            quint8 writeMode, quint8 font);

// The boot box path of the send panel: checks the text, selects the target, sends
// SaveBootScrollText (frame, queue, block, no pauses) and flashes "操作完成" for 2000 ms.
SendOutcome sendBootScrollText(DeviceContext& ctx, const QString& text, quint8 font);

// After a send from the send panel: with seconds above 0, waits 100 ms, selects the target,
// sends SetAutoClose (kind 1 for a scroll mode, 0 otherwise) and drains; a text mode (0..3)
// then starts its countdown. secondsText is the seconds box as it stands. nullopt when no
// auto-close was asked for.
std::optional<SendOutcome> applyAutoClose(DeviceContext& ctx, const QString& secondsText, int sendMode,
                                          const CountdownStarter& startCountdown);

// The seconds box read for sending (FieldId::AutoCloseSeconds): rounded, halves to even;
// 0 when empty, not a number, or outside 1..60000.
int autoCloseSecondsValue(const QString& text);

} // namespace cdesk
