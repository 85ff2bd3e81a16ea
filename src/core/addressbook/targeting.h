#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace cdesk {

class Operator;
class SettingsStore;

// The three addressing options beside the address box; the index is what "Gb_Dl_Dz.TXT" stores.
enum class AddressingMode { Broadcast = 0, OneAddress = 1, Queue = 2 };

struct AddressRow {
    QString address; // as typed: "7", "254"
    QString description;
    bool checked = false;
};

// Where one operation's frames go: byte 2 of the frame, the count, and in queue mode the
// addresses that follow the frame on the wire.
struct TargetSelection {
    quint8 addressByte = 0xFF;
    quint8 queueCount = 0;
    QByteArray queue;

    bool operator==(const TargetSelection&) const = default;
};

inline constexpr int kMaxQueueLength = 255;

// The device address of a book row: its text as a whole number 0..254, else nullopt (the row
// can't be part of a queue).
std::optional<int> queueAddress(const QString& text);

// The checked rows' addresses, three digits each, in list order ("007012200"). Only rows whose
// address is a whole number 0..254 count, and at most 255 of them.
QString checkedAddressText(const QList<AddressRow>& rows);

// The target of one operation, or nullopt after a message (queue mode with nothing ticked, or
// an empty address box in one-address mode).
std::optional<TargetSelection> selectTarget(AddressingMode mode, const QString& addressBox,
                                            const QList<AddressRow>& rows, Operator& op);

// The address box checks every change; returns the text the box must show afterwards.
QString validateAddressBox(const QString& text, Operator& op);

// The stored mode; Broadcast when nothing is stored, nullopt when the file names no mode
// (the current choice then stays).
std::optional<AddressingMode> loadAddressingMode(const SettingsStore& store);
bool storeAddressingMode(SettingsStore& store, AddressingMode mode);

} // namespace cdesk
