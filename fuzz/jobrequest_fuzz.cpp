// A job body as the API, a schedule or the fleet hands it over, checked for every role.
#include "commands/role.h"
#include "service/jobrequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const cdesk::Role role : {cdesk::Role::Viewer, cdesk::Role::Operator, cdesk::Role::Engineer})
        cdesk::service::checkJobRequest(body, role);
    return 0;
}
