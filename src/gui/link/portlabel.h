#pragma once

#include <QString>

namespace cdesk {

class PortChoice;

// The port frame's label: the port, then the speed; after a speed choice the speed stands one
// line further down.
QString portLabelText(const PortChoice& choice);

} // namespace cdesk
