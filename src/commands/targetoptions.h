#pragma once

#include <QList>
#include <QString>

namespace cdesk {

class Addressing;

// --port: a port of the list (COM1..COM12), a device path, tcp://HOST:PORT or the virtual line.
// A path that names nothing is told when it is opened, as the window tells a missing port; a
// name in no form at all is a usage error (UsageError).
void checkPortOption(const QString& port);

// --to: all, queue, one address 0..255 (255 is the broadcast byte sent as one address) or an
// explicit queue of addresses 0..254.
struct TargetOption {
    enum class Kind { Broadcast, BookQueue, OneAddress, Queue };
    Kind kind = Kind::Broadcast;
    int address = 0;
    QList<int> queue;
};

TargetOption parseTarget(const QString& to);
// The target for this run only; the stored addressing option stays as it is.
void applyTarget(const TargetOption& target, Addressing& addressing);

} // namespace cdesk
