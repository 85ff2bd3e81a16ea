#pragma once

#include <QStringList>

class QTextStream;

namespace cdesk {

struct TextSource;

// captionctl --broker URL: the fleet of sites behind an MQTT broker.
struct BrokerOptions {
    QString url;      // mqtt://HOST:PORT or mqtts://HOST:PORT
    QString user;     // empty: no login; the password comes from CAPTIONDESK_BROKER_PASSWORD
    QString caFile;   // mqtts: CAPTIONDESK_BROKER_CA, else the system's CAs
    QString to;       // the global --to, for the job
    bool yes = false; // the global --yes, for a command that asks
};

// fleet send (--all | --site S… | --group G…) [--line NAME] [--wait S] COMMAND … |
// fleet status
int runFleetCommand(const BrokerOptions& options, QStringList args, const TextSource& input,
                    QTextStream& err);

// The lines of captionctl's usage that tell the fleet command.
QString fleetUsage();

} // namespace cdesk
