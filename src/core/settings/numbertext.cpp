#include "settings/numbertext.h"

#include <QRegularExpression>
#include <cmath>

namespace cdesk {

std::optional<double> parseNumber(const QString& text) {
    static const QRegularExpression kNumber(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!kNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A very long run of digits overflows to infinity and is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return static_cast<qint64>(floor) + 1;
    if (diff < 0.5)
        return static_cast<qint64>(floor);
    const auto low = static_cast<qint64>(floor);
    // Halves go to the even neighbour, negatives too: -2.5 has floor -3 and diff 0.5; -3 % 2 is
    // -1, which counts as odd, giving -2.
    return (low % 2 == 0) ? low : low + 1;
}

std::optional<qint64> parseRounded(const QString& text) {
    const auto value = parseNumber(text);
    // The 1e15 limit keeps the value where doubles hold whole numbers exactly and the cast to
    // qint64 cannot overflow.
    if (!value || std::fabs(*value) > 1e15)
        return std::nullopt;
    return roundHalfEven(*value);
}

bool isPlainWholeNumber(const QString& text) {
    static const QRegularExpression kPlain(QStringLiteral(R"(^(0|[1-9]\d*)$)"));
    return kPlain.match(text).hasMatch();
}

} // namespace cdesk
