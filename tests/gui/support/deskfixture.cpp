/*
 * A fresh program folder, fake port, virtual clock and recording operator for each test, with
 * helpers that reach the real window. Files go in and out through the store's save-folder paths.
 * start() replaces any earlier window with a new StationWindow on these same members, runs its
 * startup, then empties the port's record and the operator's log, so writes() and op hold only
 * what the test does afterwards. expectBoxFollowsRule types probe texts into a box and compares
 * the box's text and any message with checkWhileTyping for the same field.
 */
#include "deskfixture.h"

#include "stationwindow.h"
#include "support/linkfixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace cdesk::test {

DeskFixture::DeskFixture() {
    // All members are already built when this body runs; the save folder is made here so that
    // saveFile works before start().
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
    // An unreadable or absent file gives nullopt, which tests can tell apart from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void DeskFixture::start() {
    // The old window goes first; otherwise the new one would be built while the old still sits on
    // the same port and clock.
    window.reset();
    window = std::make_unique<StationWindow>(&port, clock, op, dir.path());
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
    return port.writtenBlocks();
}

namespace {

// Texts that take each branch of a field's check: signs, no number, fractions, and both ends of
// its range.
QStringList fieldProbes(FieldId id) {
    const NumberFieldRule& rule = fieldRule(id);
    QStringList texts{"-", "+", "x", "5x", "0.4", "-0.6", " 7 "};
    // Say the rule is 1 to 254: this adds "0", "0.4", "1", "1.4", "254", "254.4", "255" and
    // "255.4".
    for (const qint64 value : {rule.minimum - 1, rule.minimum, rule.maximum, rule.maximum + 1})
        texts << QString::number(value) << QString::number(value) + ".4";
    return texts;
}

} // namespace

void DeskFixture::expectBoxFollowsRule(QLineEdit* box, FieldId field) {
    for (const QString& typed : fieldProbes(field)) {
        // Emptying the box first makes setText(typed) a real change even when the last probe left
        // the same text, and clearing op keeps only this probe's message.
        box->setText(QString());
        op.clear();
        box->setText(typed);
        const FieldCheck expected = checkWhileTyping(field, typed);
        QCOMPARE(box->text(), expected.shown);
        QCOMPARE(op.messageTexts(), expected.passed ? QStringList() : QStringList{expected.message});
        if (!expected.passed) {
            QCOMPARE(op.messages.at(0).title, QStringLiteral("错误"));
            QCOMPARE(op.messages.at(0).icon, Operator::Icon::Error);
        }
    }
}

} // namespace cdesk::test
