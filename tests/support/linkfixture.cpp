/*
 * Helpers shared by link and station tests: environment reset, checks on the shown port, and
 * access to the fixture station's save folder and address book.
 */
#include "support/linkfixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace cdesk::test {

void clearPortEnvironment() {
    // n runs from 1 to 12 inclusive, covering CAPTIONDESK_COM1 through CAPTIONDESK_COM12.
    for (int n = 1; n <= 12; ++n)
        qunsetenv(QStringLiteral("CAPTIONDESK_COM%1").arg(n).toLatin1().constData());
}

void expectPortShown(const PortChoice& ports, const QString& port, const QString& speed,
                     bool speedChosenLast) {
    EXPECT_EQ(ports.portName(), port);
    // value() gives an empty string for an index outside the list, so a bad index fails the
    // comparison instead of crashing.
    EXPECT_EQ(PortChoice::speedEntries().value(ports.speedIndex()), speed);
    EXPECT_EQ(ports.speedChosenLast(), speedChosenLast);
}

LinkFixture::LinkFixture() {
    // The save folder is made up front so saveFile and the tests can read and write in it straight
    // away.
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
    // The row just added is the last one, at index size − 1.
    if (checked)
        book.setChecked(static_cast<int>(book.rows().size()) - 1, true);
}

} // namespace cdesk::test
