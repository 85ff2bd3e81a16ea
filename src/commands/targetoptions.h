#pragma once

#include <QList>
#include <QString>

namespace cdesk {

class Addressing;

// --port: a port of the list (COM1..COM12), a device path, tcp://HOST:PORT,
// rfc2217://HOST:PORT or the virtual line.
// A path that names nothing is told when it is opened, as the window tells a missing port; a
// name in no form at all is a usage error (UsageError).
void checkPortOption(const QString& port);

// --to: all, queue, one address 0..255 (255 is the broadcast byte sent as one address), an
// explicit queue of addresses 0..254, or group:NAME, a named group's addresses as a queue.
struct TargetOption {
    enum class Kind { Broadcast, BookQueue, OneAddress, Queue, Group };
    Kind kind = Kind::Broadcast;
    int address = 0;
    QList<int> queue;
    QString group;
};

TargetOption parseTarget(const QString& to);
// The addresses of the named group in folder's groups; a group that is not there, or a damaged
// groups file, is a usage error.
QList<int> groupAddresses(const QString& name, const QString& folder);
// The target for this run only; the stored addressing option stays as it is. A group is read
// from the groups of folder; one that is not there is a usage error.
void applyTarget(const TargetOption& target, Addressing& addressing, const QString& folder);

} // namespace cdesk
