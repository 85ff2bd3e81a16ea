/*
 * Sends a boot scroll text and records which slot was saved. saveBootScroll checks the text,
 * encodes it, selects the target and sends the frame, the queue when there is one, and the block,
 * draining each before the next. It then rewrites the slot's line. bootSlotRecordLines builds the
 * 16 lines that updateBootSlotRecord writes back whole.
 */
#include "text/bootscroll.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "text/codetext.h"
#include "text/textframes.h"
#include "text/textprotocol.h"

namespace cdesk {

namespace {

namespace tp = protocol::text;

const QString kRecordFile = QStringLiteral("ZhKj16.TXT");
const QString kNoRecord = QStringLiteral("计算机无信息记录(设备端未知)");
const QString kErrorTitle = QStringLiteral("错误");

QString slotPrefix(int slot) {
    // Two digits, zero padded: slot 3 gives "[03]:" and slot 16 gives "[16]:".
    return QStringLiteral("[%1]:").arg(slot, 2, 10, QLatin1Char('0'));
}

} // namespace

SendOutcome saveBootScroll(DeviceContext& ctx, const BootScrollRequest& request) {
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    if (request.text.isEmpty()) {
        ctx.op.message(QStringLiteral("还没有添加滚动信息"), kErrorTitle, Operator::Icon::Error);
        return SendOutcome::Refused;
    }
    // A font index outside 0..1 is clamped, so 5 sends font 1 and −1 sends font 0.
    const auto font = static_cast<quint8>(qBound(0, request.fontIndex, 1));
    const QString code = encodeCodeText(request.text);
    // The limit counts code digits at four a character, so 2001 characters give 8004 digits and
    // are refused.
    if (code.size() > tp::kMaxBootDigits) {
        ctx.op.message(QStringLiteral("输入的信息太长了"), kErrorTitle, Operator::Icon::Error);
        return SendOutcome::Refused;
    }
    if (!acceptUnshowable(ctx.op, request.text, request.unshowable))
        return SendOutcome::Refused;
    const QByteArray block = bootTextBlock(codeTextToBytes(code));
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target || !ctx.link.openPort())
        return SendOutcome::Refused;
    // The slow variant: every transmission drains before the next one.
    if (!ctx.link.sendBytes(saveBootScrollFrame(*target, font, static_cast<int>(block.size()))) ||
        !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    if (target->queueCount != 0 && (!ctx.link.sendBytes(target->queue) || !ctx.link.waitOutputDrained()))
        return SendOutcome::Refused;
    if (!ctx.link.sendBytes(block) || !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    ctx.link.closePort();
    // The slot index is clamped to 0..15, then made 1-based; slotIndex 20 records slot 16. The
    // record text is empty, so the line becomes its prefix alone.
    updateBootSlotRecord(ctx.store, qBound(0, request.slotIndex, kBootSlots - 1) + 1);
    return SendOutcome::Sent;
}

QStringList bootSlotRecordLines(const std::optional<QStringList>& existing, int slot,
                                const QString& recordText) {
    QStringList lines;
    for (int k = 1; k <= kBootSlots; ++k) {
        if (k == slot)
            lines.append(slotPrefix(k) + recordText);
        else if (existing && k <= existing->size())
            lines.append(existing->at(k - 1));
        else
            lines.append(slotPrefix(k) + kNoRecord);
    }
    return lines;
}

void updateBootSlotRecord(SettingsStore& store, int slot, const QString& recordText) {
    const QStringList lines = bootSlotRecordLines(store.readLines(kRecordFile), slot, recordText);
    store.writeWhole(kRecordFile, lines.join(QStringLiteral("\r\n")));
}

} // namespace cdesk
