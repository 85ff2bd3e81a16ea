#include "fieldhelp.h"

#include "fields/numberfield.h"

#include <cmath>

namespace cdesk {

QString fieldRange(FieldId id) {
    const NumberFieldRule& rule = fieldRule(id);
    if (rule.measure == NumberFieldRule::Measure::Square) {
        // The limits bound the square's pixels; the option takes the side.
        const auto side = [](qint64 pixels) { return std::sqrt(static_cast<double>(pixels)); };
        return QStringLiteral("%1..%2")
            .arg(static_cast<qint64>(std::ceil(side(rule.minimum))))
            .arg(static_cast<qint64>(std::floor(side(rule.maximum))));
    }
    return QStringLiteral("%1..%2").arg(rule.minimum).arg(rule.maximum);
}

} // namespace cdesk
