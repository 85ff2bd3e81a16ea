#pragma once

#include <QByteArray>

namespace cdesk {

class SerialLink;

// SetLinkSpeed to every device: 5A 5B FF 17 77 and the speed list index.
QByteArray setLinkSpeedFrame(int speedIndex);

// Tells every device on the line to switch to the speed at index, at the speed in use, then
// stores the choice ("BTL.TXT") and uses it for the next open. While the secondary window is up
// only the list and the label change. On any failure the list and the label go back to the speed
// in use. False when the devices were not told or the choice could not be stored.
bool changeLinkSpeed(SerialLink& link, int index);

} // namespace cdesk
