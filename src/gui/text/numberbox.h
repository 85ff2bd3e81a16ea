#pragma once

#include "fields/numberfield.h"

class QLineEdit;

namespace cdesk {

class Operator;

// Checks every change of box with the field's rule: a refused text shows its message and gives
// way to the field's reset text.
void checkEveryChange(QLineEdit* box, FieldId id, Operator& op);

} // namespace cdesk
