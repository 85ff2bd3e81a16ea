// A "GDCS.txt" as an operator's disk may hold it (its lines joined), read into the scroll
// parameter panel's fields. What it fills must write back to a text that reads to the same fields.
#include "maintenance/scrollparameters.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    cdesk::ScrollParameterFields fields;
    cdesk::applyScrollParameterText(fields, text);
    bool ok = false;
    const int position = fields.position.toInt(&ok);
    if (!ok || position < 0 || position > 0xFFFF)
        return 0;
    cdesk::ScrollParameterFields again;
    cdesk::applyScrollParameterText(again, cdesk::scrollParameterText(fields, position));
    if (!(again == fields))
        __builtin_trap();
    cdesk::scrollParameterBlock(fields, position, 30);
    return 0;
}
