#pragma once

#include "device/devicereply.h"
#include "device/linefaults.h"

#include <QList>
#include <QString>

namespace cdesk::device {

// How a virtual line is made up: the boxes' base addresses, their speed and version, and how it
// behaves. Written as "devices=0,1;speed=115200;version=54;wiretime=1;fault=late;fault=nak:7".
struct LineOptions {
    QList<int> bases{0};
    int speedCode = 7;
    int version = 0x36;
    bool wireTime = false; // bytes take speed/10 bytes a second on the wire
    ReplyTiming timing;
    LineFaults faults;

    // Parses the text after "sim:"; false with a reason in error for a bad item.
    static bool parse(const QString& setup, LineOptions& out, QString* error = nullptr);
};

// The speed code (0..7) of a baud rate, or -1.
int speedCodeOfBaud(int baud);

} // namespace cdesk::device
