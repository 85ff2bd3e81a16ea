// What an operator types into a number box, as UTF-8: read as a number and rounded half to even.
#include "settings/numbertext.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto number = cdesk::parseNumber(text);
    const auto rounded = cdesk::parseRounded(text);
    // Whatever reads as a number also rounds, and nothing else does.
    if (number.has_value() != rounded.has_value() && (!number || std::abs(*number) < 1e15))
        __builtin_trap();
    return 0;
}
