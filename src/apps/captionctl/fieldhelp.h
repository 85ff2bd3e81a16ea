#pragma once

#include <QString>

namespace cdesk {

enum class FieldId;

// A number field's limits as the help prints them, "0..590", taken from the field's rule so the
// help never promises what the check refuses.
QString fieldRange(FieldId id);

} // namespace cdesk
