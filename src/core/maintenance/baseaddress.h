#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>

namespace cdesk {

struct DeviceContext;

// WriteDeviceAddress to every device: 5A 5B FF 11 00 and the base address 0..62. The box takes
// it as its base and gives its four channels base × 4 + channel.
QByteArray writeDeviceAddressFrame(int baseAddress);

// What the write asks before it goes out: only one device may be on the line.
QString writeAddressQuestion();

// "写入地址" of the write-address dialog. addressText is the dialog's box as it stands (the
// number field BaseAddress); it is checked first and becomes what the box shows afterwards.
// Then asks whether only one device is connected (system-modal); on "Yes" broadcasts the frame,
// waits for it to leave and sets the main window's address box to the number. Refused after a
// message (bad number, port), Cancelled for "No" or while another operation runs. The dialog
// closes whatever the outcome.
SendOutcome writeBaseAddress(DeviceContext& ctx, QString& addressText);

} // namespace cdesk
