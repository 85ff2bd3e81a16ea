// A job message as any client of the broker may publish it to a site's, a group's or everybody's
// job topic. What is taken must give an id that stands whole as a topic level of the answers, and
// a body the job checks read for every role.
#include "commands/role.h"
#include "service/fleetsite.h"
#include "service/jobrequest.h"

#include <QJsonDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto message = cdesk::service::FleetSite::readJobMessage(payload);
    if (!message)
        return 0;
    // The answers go to .../results/ID: the id goes out as UTF-8 and must come back the same, with
    // no level separator or wildcard in it.
    if (message->id.isEmpty() || QString::fromUtf8(message->id.toUtf8()) != message->id ||
        message->id.contains(u'/') || message->id.contains(u'+') || message->id.contains(u'#'))
        __builtin_trap();
    if (message->body.contains(QStringLiteral("id")) || message->body.contains(QStringLiteral("sender")))
        __builtin_trap();
    const QByteArray body = QJsonDocument(message->body).toJson(QJsonDocument::Compact);
    for (const cdesk::Role role : {cdesk::Role::Viewer, cdesk::Role::Operator, cdesk::Role::Engineer})
        cdesk::service::checkJobRequest(body, role);
    return 0;
}
