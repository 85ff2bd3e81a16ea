#pragma once

#include "addressbook/targeting.h"

#include <QObject>
#include <QString>
#include <optional>

namespace cdesk {

class AddressBook;
class Operator;
class SettingsStore;

// The addressing choice of the window (or of a command line run): the option, the address box,
// and the address book whose ticked rows form the queue. selectTarget reads it.
class Addressing : public QObject {
    Q_OBJECT
public:
    Addressing(SettingsStore& store, AddressBook* book = nullptr, QObject* parent = nullptr);

    AddressingMode mode() const { return m_mode; }
    // A click on an option: stored in "Gb_Dl_Dz.TXT"; false when the file could not be written.
    bool chooseMode(AddressingMode mode);
    // Without storing: restoring the stored mode, or a mode for one command line run.
    void setMode(AddressingMode mode);
    // Puts back the stored mode (every show and resize of the main window).
    void restoreMode();

    QString addressBox() const { return m_addressBox; }
    // The address box's text; the window's box follows a change that comes from an operation.
    void setAddressBox(const QString& text);

    AddressBook* book() const { return m_book; }
    // A queue given for this run only (captionctl --to A,B,C) instead of the ticked rows.
    void useQueueForThisRun(const QList<int>& addresses);
    // Back to the address book's ticked rows for the queue.
    void dropQueueForThisRun() { m_runQueue.reset(); }

    QList<AddressRow> rows() const;
    std::optional<TargetSelection> selectTarget(Operator& op) const;

signals:
    void modeChanged(AddressingMode mode);
    void addressBoxChanged(const QString& text);

private:
    SettingsStore& m_store;
    AddressBook* m_book = nullptr;
    AddressingMode m_mode = AddressingMode::Broadcast;
    QString m_addressBox = QStringLiteral("0");
    std::optional<QList<AddressRow>> m_runQueue;
};

} // namespace cdesk
