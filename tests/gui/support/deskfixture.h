#pragma once

#include "edges/clock.h"
#include "fields/numberfield.h"
#include "gui/mainwindow.h"
#include "settings/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QByteArray>
#include <QLineEdit>
#include <QList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace cdesk::test {

// One program folder, the fake port and the virtual clock, and the real window on them.
struct DeskFixture {
    DeskFixture();

    // Files to find at start-up go into the save folder before start().
    void saveFile(const QString& name, const QByteArray& bytes);
    std::optional<QByteArray> readFile(const QString& name) const;

    // A new window that runs its startup; what startup did is forgotten.
    void start();

    template <typename T> T* find(const QString& name) const {
        T* widget = window->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    void pickMode(int mode) const;
    // Types texts that take each branch of the field's rule into the box and compares what the
    // box then shows, and the message, with the rule's own answer (QtTest comparisons).
    void expectBoxFollowsRule(QLineEdit* box, FieldId field);
    void click(const QString& name) const;
    // The bytes of every write since start(), in order.
    QList<QByteArray> writes() const;

    QTemporaryDir dir;
    VirtualClock clock;
    FakeSerialPort port{clock};
    RecordingOperator op;
    SettingsStore store{dir.path(), &op};
    std::unique_ptr<MainWindow> window;
};

} // namespace cdesk::test
