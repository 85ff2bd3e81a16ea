#pragma once

#include <QString>
#include <utility>

namespace cdesk {

enum class FieldId;

// A number field's limits as an option takes them, from the field's rule, so the help never
// promises what the check refuses.
std::pair<qint64, qint64> fieldLimits(FieldId id);
// The same as the help prints them: "0..590".
QString fieldRange(FieldId id);

} // namespace cdesk
