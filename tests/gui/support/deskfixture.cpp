#include "deskfixture.h"

#include "support/linkfixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>

namespace cdesk::test {

DeskFixture::DeskFixture() {
    clearPortEnvironment();
    store.ensureSaveFolder();
}

void DeskFixture::saveFile(const QString& name, const QByteArray& bytes) {
    QFile file(store.pathOf(name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(name));
    file.write(bytes);
}

std::optional<QByteArray> DeskFixture::readFile(const QString& name) const {
    QFile file(store.pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void DeskFixture::start() {
    window.reset();
    window = std::make_unique<MainWindow>(port, clock, op, store);
    window->startUp();
    port.clearRecord();
    op.clear();
}

void DeskFixture::pickMode(int mode) const {
    window->sendModeMenu()->actions().at(mode)->trigger();
}

void DeskFixture::click(const QString& name) const {
    find<QPushButton>(name)->click();
}

QList<QByteArray> DeskFixture::writes() const {
    QList<QByteArray> list;
    for (const auto& write : port.writes())
        list.append(write.bytes);
    return list;
}

} // namespace cdesk::test
