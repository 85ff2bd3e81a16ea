/*
 * Carries text to the devices over the serial link for the send panel: the scroll write, the boot
 * scroll save, and the auto-close step that follows a send. Each text path encodes the text into
 * code bytes, opens the port, writes its frames and codes, then waits in flashDone for the bytes
 * to leave before it closes the port. A failed write hides the status box and reports Refused. A
 * backed-up line also reports Refused, but returns without closing the port. Every step assumes
 * the caller has already begun an operation on the link.
 */
#include "text/scrolltext.h"

#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "link/seriallink.h"
#include "text/codetext.h"
#include "text/sendmode.h"
#include "text/textframes.h"
#include "text/textprotocol.h"

namespace cdesk {

namespace {

namespace tp = protocol::text;

const QString kErrorTitle = QStringLiteral("错误");

// "操作完成" after a text download, once its bytes have left the port: the window stays disabled
// until the box is gone. False (and no flash) when the bytes did not leave in time.
bool flashDone(DeviceContext& ctx) {
    // The hold is scoped to this function, so input is released as soon as flashDone returns,
    // whether it succeeded or not.
    const InputHold hold(ctx.op);
    return ctx.link.flashDone(tp::kTextFlashMs);
}

// Hides the sending status first so the error box is the only one up, then shows the text under
// the 错误 title with the error icon.
void refuse(DeviceContext& ctx, const QString& text) {
    ctx.link.hideStatus();
    ctx.op.message(text, kErrorTitle, Operator::Icon::Error);
}

} // namespace

// Counts the characters of the encoded code text, not of the raw QString, so the limit applies to
// what the device receives; a text exactly at kMaxScrollChars still passes.
bool checkScrollLength(const QString& text) {
    return codeTextCharCount(encodeCodeText(text)) <= tp::kMaxScrollChars;
}

SendOutcome writeScrollText(DeviceContext& ctx, const TargetSelection& target, const QString& text,
                            quint8 writeMode, quint8 font) {
    // Encoded once, before the port opens, so the header's count and the bytes sent come from the
    // same array.
    const QByteArray codes = codeTextToBytes(encodeCodeText(text));
    // Each step runs only when the one before succeeded; the first failure ends the lambda with
    // false, and no later bytes are written.
    const auto transmit = [&] {
        if (!ctx.link.openPort() || !ctx.link.sendBytes(writeScrollTextFrame(target, writeMode)))
            return false;
        // Pauses sit only between successful writes; none follows the codes.
        ctx.clock.sleepMs(tp::kScrollWritePauseMs);
        // The header carries the byte count of codes, so any change to the encoding must keep the
        // codes and this count in step.
        if (!ctx.link.sendBytes(scrollTextHeader(font, static_cast<int>(codes.size()))))
            return false;
        ctx.clock.sleepMs(tp::kScrollWritePauseMs);
        return ctx.link.sendBytes(codes);
    };
    if (!transmit()) {
        // The port has shown its message; the "正在发送 …" box must not stay up.
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    // A backed-up line is a failure: the operation's end closes the port.
    if (!flashDone(ctx))
        return SendOutcome::Refused;
    // The port is closed here only after a successful flash.
    ctx.link.closePort();
    return SendOutcome::Sent;
}

SendOutcome sendBootScrollText(DeviceContext& ctx, const QString& text, quint8 font) {
    // Checked before anything is encoded or a target is selected, so an empty box never opens the
    // port.
    if (text.isEmpty()) {
        refuse(ctx, QStringLiteral("还没有添加滚动信息"));
        return SendOutcome::Refused;
    }
    const QString code = encodeCodeText(text);
    // The limit is on the length of the encoded code string, unlike checkScrollLength, which
    // counts code-text characters.
    if (code.size() > tp::kMaxBootDigits) {
        refuse(ctx, QStringLiteral("输入的信息太长了"));
        return SendOutcome::Refused;
    }
    // The block is built before target selection, so a text that is too long is refused without
    // any target being selected.
    const QByteArray block = bootTextBlock(codeTextToBytes(code));
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    const auto transmit = [&] {
        if (!ctx.link.openPort() ||
            !ctx.link.sendBytes(saveBootScrollFrame(*target, font, static_cast<int>(block.size()))))
            return false;
        // The queue goes out as its own write, and only when the target holds one; with a
        // queueCount of 0 the frame is followed directly by the block.
        if (target->queueCount != 0 && !ctx.link.sendBytes(target->queue))
            return false;
        return ctx.link.sendBytes(block);
    };
    if (!transmit()) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    if (!flashDone(ctx))
        return SendOutcome::Refused;
    // Unlike writeScrollText, this path signals SendEnded and processes pending events before it
    // closes the port.
    ctx.op.moment(Operator::Moment::SendEnded);
    ctx.op.processEvents();
    ctx.link.closePort();
    return SendOutcome::Sent;
}

// Returns nullopt only when the seconds box gives no positive value; every later stop returns
// Refused, so the caller can tell "not asked" from "failed".
std::optional<SendOutcome> applyAutoClose(DeviceContext& ctx, const QString& secondsText, int sendMode,
                                          const CountdownStarter& startCountdown) {
    // autoCloseSecondsValue already yields 0 for text that fails its check, so "", "abc" and "0"
    // all end here with nullopt.
    const int seconds = autoCloseSecondsValue(secondsText);
    if (seconds <= 0)
        return std::nullopt;
    ctx.clock.sleepMs(tp::kAutoCloseLeadMs);
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    ctx.clock.sleepMs(tp::kAutoClosePauseMs);
    // A port that fails here has shown its message; the devices got no time, so no countdown.
    if (!ctx.link.openPort())
        return SendOutcome::Refused;
    // Mode 0 or 1 gives kAutoCloseScroll; any other mode gives kAutoCloseStatic.
    const quint8 kind = sendmode::isScroll(sendMode) ? tp::kAutoCloseScroll : tp::kAutoCloseStatic;
    // Unlike the text writes, this step waits for the output to drain instead of flashing; a
    // failed drain returns Refused with the port still open.
    if (!ctx.link.sendBytes(setAutoCloseFrame(*target, seconds, kind)) || !ctx.link.waitOutputDrained())
        return SendOutcome::Refused;
    ctx.link.closePort();
    // The countdown starts only after the frame has drained, only for modes 0..3, and only when a
    // starter was given. Example: "30" in mode 2 sends kAutoCloseStatic and calls
    // startCountdown(30).
    if (sendmode::isText(sendMode) && startCountdown)
        startCountdown(seconds);
    return SendOutcome::Sent;
}

int autoCloseSecondsValue(const QString& text) {
    const FieldCheck check = checkForSend(FieldId::AutoCloseSeconds, text);
    // A failed check maps to 0, which applyAutoClose treats as no auto-close.
    return check.passed ? static_cast<int>(check.value) : 0;
}

} // namespace cdesk
