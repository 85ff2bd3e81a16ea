#pragma once

#include <QString>

namespace cdesk {

// Failure codes of the serial port service, as the operator's messages know them.
namespace PortFailure {
inline constexpr int kNone = 0;
inline constexpr int kOpenWhileOpen = 8000; // port number changed while the port was open
inline constexpr int kNoSuchPort = 8002;
inline constexpr int kPortInUse = 8005;
inline constexpr int kAlreadyOpen = 8013;
inline constexpr int kNotOpen = 8018;
// Codes of this program's own: the bytes handed to the port did not leave it in time, and a
// network serial server that could not be reached (its text comes from the driver).
inline constexpr int kOutputStalled = 9001;
inline constexpr int kConnectFailed = 9002;
// A failure without a code of its own; its text comes from the driver.
inline constexpr int kOther = 9999;
} // namespace PortFailure

// The text the operator sees for a code; portName fills the "in use" text, fallback any other code.
QString portErrorText(int code, const QString& portName, const QString& fallback);

// Why an operating-system port refused to open with kPortInUse, where the driver can tell: the
// driver's errorText() then says more (Held: after the code's text; NoPermission: instead of it).
enum class PortRefusal {
    Unknown,
    Held,         // another program holds the device
    NoPermission, // this user may not read and write the device file
};

// "串口已被占用：/dev/ttyUSB0（minicom，进程 4321）"; the holder as portHolder() names it, or empty.
QString portHeldText(const QString& target, const QString& holder);

// What a user who may not open target can do about it: join group (the device file's group) and
// log in again.
QString portPermissionText(const QString& target, const QString& group, const QString& user);

// The whole message for a failure code: the code's text, with what the driver knew about a port
// in use (see PortRefusal).
QString portFailureMessage(int code, const QString& portName, const QString& driverText, PortRefusal refusal);

} // namespace cdesk
