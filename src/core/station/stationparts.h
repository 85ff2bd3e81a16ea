#pragma once

#include "expected/expecteddisplay.h"
#include "link/framedescriber.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace cdesk {

class Clock;
class SerialPort;

// What a layer above core brings to a station: the ports it serves itself (the virtual line's
// "sim:"), how the line's bytes are explained, and the model of what each device should show.
// Each station gets its own; nothing of it is shared through the process.
struct StationParts {
    struct Scheme {
        QString prefix;
        std::function<std::unique_ptr<SerialPort>(Clock& clock)> make;
    };
    QList<Scheme> schemes;
    FrameDescriber::Factory describer;
    ExpectedDisplay::Factory expected;
};

} // namespace cdesk
