/*
 * Turns the addressing mode, the address box and the ticked address-book rows into the target
 * bytes of one operation, and checks the box text and stores the chosen mode. A queue passes
 * through a text of three-digit groups: checkedAddressText builds it and selectTarget splits it
 * back into bytes, with its length divided by three as the count.
 */
#include "addressbook/targeting.h"

#include "edges/operator.h"
#include "settings/numbertext.h"
#include "settings/settingsstore.h"

#include <cmath>

namespace cdesk {

namespace {

const QString kModeFile = QStringLiteral("Gb_Dl_Dz");
const QString kErrorTitle = QStringLiteral("错误");
const QString kAddressRangeMessage = QStringLiteral("地址码必须为0-255的十进制数");

} // namespace

std::optional<int> queueAddress(const QString& text) {
    const auto value = parseNumber(text);
    // A value with a fraction gives nothing, and so does 255, although the one-address box accepts
    // 255.
    if (!value || *value != std::floor(*value) || *value < 0 || *value > 254)
        return std::nullopt;
    return static_cast<int>(*value);
}

QString checkedAddressText(const QList<AddressRow>& rows) {
    QString text;
    int count = 0;
    for (const AddressRow& row : rows) {
        if (!row.checked)
            continue;
        const auto address = queueAddress(row.address);
        if (!address)
            continue;
        // Zero-padded to three digits, so 7 becomes "007" and every address takes exactly three
        // characters.
        text += QStringLiteral("%1").arg(*address, 3, 10, QLatin1Char('0'));
        // Only rows that produced an address count, so the text stops after 255 of them.
        if (++count == kMaxQueueLength)
            break;
    }
    return text;
}

std::optional<TargetSelection> selectTarget(AddressingMode mode, const QString& addressBox,
                                            const QList<AddressRow>& rows, Operator& op) {
    TargetSelection target;
    switch (mode) {
    case AddressingMode::Broadcast:
        return target;
    case AddressingMode::OneAddress: {
        const auto value = parseRounded(addressBox);
        // Unreadable text or a value outside 0..255 gets the range message.
        if (!value || *value < 0 || *value > 255) {
            op.message(kAddressRangeMessage, kErrorTitle, Operator::Icon::Error);
            return std::nullopt;
        }
        target.addressByte = static_cast<quint8>(*value);
        return target;
    }
    case AddressingMode::Queue: {
        const QString text = checkedAddressText(rows);
        if (text.isEmpty()) {
            op.message(
                QStringLiteral("你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"),
                QString(), Operator::Icon::Error);
            return std::nullopt;
        }
        // "007012200" gives count 3 and queue bytes 7, 12 and 200; the 255 limit keeps the count
        // within a byte.
        target.queueCount = static_cast<quint8>(text.size() / 3);
        for (qsizetype i = 0; i < text.size(); i += 3)
            target.queue.append(static_cast<char>(text.mid(i, 3).toInt()));
        return target;
    }
    }
    return std::nullopt;
}

QString validateAddressBox(const QString& text, Operator& op) {
    // An empty box passes without a message.
    if (text.isEmpty())
        return text;
    const auto value = parseRounded(text);
    if (!value || *value < 0) {
        op.message(kAddressRangeMessage, kErrorTitle, Operator::Icon::Error);
        return QStringLiteral("0");
    }
    if (*value >= 256) {
        op.message(QStringLiteral("地址码不能大于255"), kErrorTitle, Operator::Icon::Error);
        return QStringLiteral("0");
    }
    // An accepted text comes back unchanged, so "12.4" stays as typed; a refused text is replaced
    // by "0".
    return text;
}

std::optional<AddressingMode> loadAddressingMode(const SettingsStore& store) {
    const QString file = kModeFile + QStringLiteral(".txt");
    if (!store.exists(file))
        return AddressingMode::Broadcast;
    const auto stored = store.readNumber(file);
    // Only 0, 1 and 2 name a mode; any other stored value leaves the current choice.
    if (stored && *stored >= 0 && *stored < 3)
        return static_cast<AddressingMode>(*stored);
    return std::nullopt;
}

bool storeAddressingMode(SettingsStore& store, AddressingMode mode) {
    return store.writeWhole(kModeFile + QStringLiteral(".TXT"), QString::number(static_cast<int>(mode)));
}

} // namespace cdesk
