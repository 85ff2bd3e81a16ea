#include "gui/link/portlabel.h"

#include "link/portchoice.h"

namespace cdesk {

QString portLabelText(const PortChoice& choice) {
    QString label = QStringLiteral("  串 口：") + choice.portName();
    // After a speed choice the speed stands on a line of its own.
    label += choice.speedChosenLast() ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n");
    return label + QStringLiteral("  波特率：") + PortChoice::speedEntries().value(choice.speedIndex()) +
           QStringLiteral("BPS");
}

} // namespace cdesk
