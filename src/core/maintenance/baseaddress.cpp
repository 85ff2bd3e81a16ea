/*
 * Writes a base address to the one device on the line by broadcast. The operation scope comes
 * first, and when it is refused its refusal is the outcome. Next the address text is checked and
 * the operator confirms that only one device is connected. Then the frame is sent and drained, and
 * the port is closed. The main window's address box changes only after all of these succeed; a
 * failed step gives Refused, and a declined question gives Cancelled.
 */
#include "maintenance/baseaddress.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "link/seriallink.h"
#include "maintenance/maintenanceprotocol.h"

namespace cdesk {

namespace {

constexpr quint8 kWriteAddressSubCode = 0x00;

const QString kOneDeviceQuestion =
    QStringLiteral("向设备写入地址码时不能有多台设备连接\r\n\r\n确认只有单台设备连接吗？");
const QString kQuestionTitle = QStringLiteral("向设备写入地址码");

} // namespace

QString writeAddressQuestion() {
    return kOneDeviceQuestion;
}

QByteArray writeDeviceAddressFrame(int baseAddress) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                            protocol::kWriteDeviceAddress, kWriteAddressSubCode, baseAddress});
}

SendOutcome writeBaseAddress(DeviceContext& ctx, QString& addressText) {
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    // A bad number ends the write before the question is asked; readForSend gets the operator so
    // it can report the problem.
    const auto address = readForSend(FieldId::BaseAddress, addressText, ctx.op);
    if (!address)
        return SendOutcome::Refused;
    if (!ctx.op.ask(writeAddressQuestion(), kQuestionTitle, Operator::Icon::Question, true))
        return SendOutcome::Cancelled;
    // Broadcast, without addressing mode or queue: only one box is on the line.
    if (!ctx.link.openPort() || !ctx.link.sendBytes(writeDeviceAddressFrame(static_cast<int>(*address))) ||
        !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    if (!ctx.link.closePort())
        return SendOutcome::Refused;
    // Reached only after the port has closed, so the box never shows an address whose frame did
    // not leave.
    ctx.addressing.setAddressBox(QString::number(*address));
    return SendOutcome::Sent;
}

} // namespace cdesk
