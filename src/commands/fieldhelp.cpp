/*
 * Works out the limits and range text that options show from a number field's rule, turning a
 * square's pixel limits into side lengths.
 */
#include "fieldhelp.h"

#include "fields/numberfield.h"

#include <cmath>

namespace cdesk {

std::pair<qint64, qint64> fieldLimits(FieldId id) {
    const NumberFieldRule& rule = fieldRule(id);
    if (rule.measure == NumberFieldRule::Measure::Square) {
        // The limits bound the square's pixels; the option takes the side.
        const auto side = [](qint64 pixels) { return std::sqrt(static_cast<double>(pixels)); };
        // Rounding inward keeps every side's square inside the rule. For example, pixels 10..100
        // give sides 4..10.
        return {static_cast<qint64>(std::ceil(side(rule.minimum))),
                static_cast<qint64>(std::floor(side(rule.maximum)))};
    }
    return {rule.minimum, rule.maximum};
}

QString fieldRange(FieldId id) {
    const auto [low, high] = fieldLimits(id);
    return QStringLiteral("%1..%2").arg(low).arg(high);
}

} // namespace cdesk
