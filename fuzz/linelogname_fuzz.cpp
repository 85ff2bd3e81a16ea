// A name in the traffic log's folder, as the daily clean-up meets it: only the log's own names
// ("line-YYYY-MM-DD.log", a real day) may be taken for logs, and each stands for its day alone.
#include "records/trafficlog.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QDate> day = cdesk::lineLogDay(name);
    if (day && (!day->isValid() || cdesk::lineLogFileName(*day) != name))
        __builtin_trap();
    return 0;
}
