#pragma once

#include "addressbook/targeting.h"

#include <QByteArray>

namespace cdesk::test {

// Targets as selectTarget gives them, for frame builders in tests.
inline TargetSelection broadcast() {
    return {};
}
inline TargetSelection oneAddress(int address) {
    return {static_cast<quint8>(address), 0, {}};
}
// Queue mode: 255, then the ticked addresses.
inline TargetSelection queueOf(const QByteArray& addresses) {
    return {0xFF, static_cast<quint8>(addresses.size()), addresses};
}

} // namespace cdesk::test
