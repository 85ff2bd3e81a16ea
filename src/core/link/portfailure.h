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

} // namespace cdesk
