#pragma once

#include <QString>
#include <QStringList>

namespace cdesk::device {

// Faults of the line, each a clean switch. While one is on it touches every reply (or only the
// replies to onlyCommand when that is set); the NAK touches font block nakBlock alone.
struct LineFaults {
    bool noAnswer = false;     // the box stays silent
    bool lateAnswer = false;   // the answer comes just after the host has stopped waiting
    bool wrongAddress = false; // a poll is answered with the next address
    bool corruptByte = false;  // the first byte of the answer arrives inverted
    bool shortReply = false;   // the last byte of the answer is lost
    int nakBlock = -1;         // this font block is answered 0x00 instead of 0x55
    int onlyCommand = -1;      // limit the faults above (except the NAK) to this command code

    // Switches by name: "no-answer", "late", "wrong-address", "corrupt", "short", "nak:K",
    // "only:0xCC", "off" (everything off). False for a name it does not know.
    bool apply(const QString& name);
    // The names of the faults that are on.
    QStringList names() const;
    bool any() const;
};

} // namespace cdesk::device
