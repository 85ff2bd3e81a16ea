/*
 * Holds the addressing mode, the address box text and an optional one-run queue, and emits a
 * signal only when a value really changes. selectTarget combines these with the current rows to
 * pick the target.
 */
#include "addressbook/addressing.h"

#include "addressbook/addressbook.h"
#include "settings/settingsstore.h"

namespace cdesk {

Addressing::Addressing(SettingsStore& store, AddressBook* book, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_book(book) {}

bool Addressing::chooseMode(AddressingMode mode) {
    // The mode is set in memory before it is stored, so a false return means only that the file
    // was not written.
    setMode(mode);
    return storeAddressingMode(m_store, mode);
}

void Addressing::setAddressBox(const QString& text) {
    if (text == m_addressBox)
        return;
    m_addressBox = text;
    emit addressBoxChanged(text);
}

void Addressing::setMode(AddressingMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}

void Addressing::restoreMode() {
    if (const auto stored = loadAddressingMode(m_store))
        setMode(*stored);
}

// Each given address becomes a ticked row with an empty description, so selectTarget treats it as
// a queue entry. The mode switches to Queue without being stored.
void Addressing::useQueueForThisRun(const QList<int>& addresses) {
    QList<AddressRow> rows;
    for (int address : addresses)
        rows.append({QString::number(address), QString(), true});
    m_runQueue = rows;
    setMode(AddressingMode::Queue);
}

// The one-run queue takes precedence over the book's rows; with neither, the list is empty.
QList<AddressRow> Addressing::rows() const {
    if (m_runQueue)
        return *m_runQueue;
    return m_book ? m_book->rows() : QList<AddressRow>();
}

std::optional<TargetSelection> Addressing::selectTarget(Operator& op) const {
    return cdesk::selectTarget(m_mode, m_addressBox, rows(), op);
}

} // namespace cdesk
