#pragma once

#include <QString>
#include <optional>

namespace cdesk {

// A number as an operator types it: optional spaces and sign, digits, an optional fraction
// ("12", "-3", "1.5", ".5"). Anything else is not a number.
std::optional<double> parseNumber(const QString& text);

// Nearest whole number, halves to the even neighbour (2.5 → 2, 3.5 → 4).
qint64 roundHalfEven(double value);

// parseNumber, then roundHalfEven.
std::optional<qint64> parseRounded(const QString& text);

// Plain decimal digits with no sign, fraction or leading zero ("0", "7", "254").
bool isPlainWholeNumber(const QString& text);

} // namespace cdesk
