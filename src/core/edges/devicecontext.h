#pragma once

namespace cdesk {

class Addressing;
class Clock;
class Operator;
class SerialLink;
class SettingsStore;

// What a device operation works with. The window, captionctl and the tests each build one
// over their own port, clock, operator and settings folder.
struct DeviceContext {
    SerialLink& link;
    Addressing& addressing;
    SettingsStore& store;
    Operator& op;
    Clock& clock;
};

} // namespace cdesk
