#pragma once

#include "link/linkprotocol.h"

#include <QtGlobal>

// The codes (byte 3 of a frame) of the service commands: display, video, reboot, addresses, the
// scroll parameters, the read-backs and the font library.
namespace cdesk::protocol {

inline constexpr quint8 kQueryVersion = 0x10;
inline constexpr quint8 kWriteDeviceAddress = 0x11;
inline constexpr quint8 kQueryChannelAddress = 0x12;
inline constexpr quint8 kDisplayControl = 0x13;
inline constexpr quint8 kSelectVideoSource = 0x14;
inline constexpr quint8 kReboot = 0x15; // also DeleteBootCaptions with 0x06 0x00
inline constexpr quint8 kSwitchCaptions = 0x19;
inline constexpr quint8 kSetScrollParameters = 0x20;
inline constexpr quint8 kReadScrollStatus = 0x84;
inline constexpr quint8 kServiceRead = 0x89;
inline constexpr quint8 kFontLibrary = 0x90; // FontLibraryStart (0x00) and ReadStaticCaption (0x55 0x09)
inline constexpr quint8 kFontLibraryBlock = 0x91;

} // namespace cdesk::protocol
