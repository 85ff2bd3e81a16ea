#include "gui/text/numberbox.h"

#include <QLineEdit>

namespace cdesk {

void checkEveryChange(QLineEdit* box, FieldId id, Operator& op) {
    QObject::connect(box, &QLineEdit::textChanged, box, [box, id, &op] {
        const QString corrected = correctTyped(id, box->text(), op);
        if (corrected != box->text())
            box->setText(corrected);
    });
}

} // namespace cdesk
