#include "support/linkfixture.h"

#include <QFile>

namespace cdesk::test {

void clearPortEnvironment() {
    for (int n = 1; n <= 12; ++n)
        qunsetenv(QStringLiteral("CAPTIONDESK_COM%1").arg(n).toLatin1().constData());
}

LinkFixture::LinkFixture() {
    store.ensureSaveFolder();
}

std::optional<QByteArray> LinkFixture::saveFile(const QString& name) const {
    QFile file(store.pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void LinkFixture::addRow(const QString& address, bool checked, const QString& description) {
    QString a = address;
    QString d = description;
    book.add(a, d);
    if (checked)
        book.setChecked(static_cast<int>(book.rows().size()) - 1, true);
}

} // namespace cdesk::test
