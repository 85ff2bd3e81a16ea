/*
 * Sends the message editor's text as a scroll or a static text. sendMessageText takes the
 * operation scope and refuses an empty text or unshowable characters the operator declines. It
 * then normalizes the seconds box and picks the path by send mode. Both paths fill the shared
 * result, and finishWithAutoClose sets remember.
 */
#include "text/messagesend.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "link/seriallink.h"
#include "text/sendmode.h"
#include "text/statictext.h"
#include "text/textprotocol.h"

namespace cdesk {

namespace {

namespace tp = protocol::text;

const QString kErrorTitle = QStringLiteral("错误");
const QString kSending = QStringLiteral("正在发送 …");

void finishWithAutoClose(DeviceContext& ctx, const MessageSendRequest& request, MessageSendResult& result) {
    // Uses the seconds text as sendMessageText normalized it, so an empty box counts as its shown
    // 0.
    result.remember = true;
    result.autoClose =
        applyAutoClose(ctx, result.autoCloseSecondsText, request.sendMode, request.startCountdown);
}

void startScrollSend(DeviceContext& ctx, const MessageSendRequest& request, MessageSendResult& result) {
    // A text over the scroll limit ends here, with the outcome left as it was and nothing
    // remembered.
    if (!checkScrollLength(request.text)) {
        ctx.link.hideStatus();
        ctx.op.message(QStringLiteral("超出范围，最多能发送") + QString::number(tp::kMaxScrollChars) +
                           QStringLiteral("个字符"),
                       kErrorTitle, Operator::Icon::Error);
        return;
    }
    ctx.link.showStatus(kSending);
    const quint8 font = sendmode::fontOf(request.sendMode);
    // Only the refresh button (index 0) with the boot box checked takes the boot path. Any other
    // button index selects the append write mode.
    if (request.buttonIndex == 0 && request.bootBox) {
        result.outcome = sendBootScrollText(ctx, request.text, font);
    } else {
        // The append button always appends, boot box or not.
        if (const auto target = ctx.addressing.selectTarget(ctx.op)) {
            const quint8 writeMode = request.buttonIndex == 0 ? tp::kWriteRefresh : tp::kWriteAppend;
            result.outcome = writeScrollText(ctx, *target, request.text, writeMode, font);
            ctx.op.processEvents();
            ctx.op.moment(Operator::Moment::SendEnded);
        } else {
            ctx.link.hideStatus();
        }
    }
    ctx.op.processEvents();
    // Even after a failed target the text is remembered and the auto-close step runs.
    finishWithAutoClose(ctx, request, result);
}

void sendStatic(DeviceContext& ctx, const MessageSendRequest& request, MessageSendResult& result) {
    QString positionText = request.staticParams.verticalPosition;
    // The position text is copied so the check can change it. On refusal the copy goes back in the
    // result for the box to show.
    const auto position = verticalPositionForSend(positionText, ctx.op);
    if (!position) {
        result.verticalPositionText = positionText;
        return;
    }
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target) {
        ctx.link.hideStatus();
        return;
    }
    // The first failed open ends the send: one port message, not three.
    if (!ctx.link.openPort()) {
        ctx.link.hideStatus();
        return;
    }
    const QString wrapped =
        layoutStaticText(request.text, request.sendMode, request.staticParams.lineSpacing, ctx.op);
    // An empty layout sends nothing, so the port opened just above is closed here. The earlier
    // returns happen before the open and leave nothing open.
    if (wrapped.isEmpty()) {
        ctx.link.hideStatus();
        ctx.link.closePort();
        return;
    }
    ctx.link.showStatus(kSending);
    result.outcome = sendStaticText(ctx, *target, wrapped, request.sendMode, request.staticParams, *position,
                                    request.bootBox, autoCloseSecondsValue(result.autoCloseSecondsText));
    // Unlike the scroll path, a static send that is not Sent is neither remembered nor
    // auto-closed.
    if (result.outcome != SendOutcome::Sent)
        return;
    finishWithAutoClose(ctx, request, result);
}

} // namespace

bool isEmptyMessage(const QString& text) {
    // Exactly four texts count as empty: nothing, one blank, one full-width blank, or a lone CR
    // LF. Two blanks are not empty.
    return text.isEmpty() || text == QStringLiteral(" ") || text == QStringLiteral("　") ||
           text == QStringLiteral("\r\n");
}

MessageSendResult sendMessageText(DeviceContext& ctx, const MessageSendRequest& request) {
    MessageSendResult result;
    result.autoCloseSecondsText = request.autoCloseSeconds;
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    if (isEmptyMessage(request.text)) {
        ctx.op.message(QStringLiteral("输入信息不能为空"), kErrorTitle, Operator::Icon::Error);
        return result;
    }
    if (!acceptUnshowable(ctx.op, request.text, request.unshowable))
        return result;
    // An empty seconds box shows its 0.
    if (const FieldCheck seconds = checkForSend(FieldId::AutoCloseSeconds, result.autoCloseSecondsText);
        seconds.passed)
        result.autoCloseSecondsText = seconds.shown;
    // A send mode that is neither scroll nor static text sends nothing and returns the result with
    // only the seconds text possibly normalized.
    if (sendmode::isScroll(request.sendMode))
        startScrollSend(ctx, request, result);
    else if (sendmode::isStaticText(request.sendMode))
        sendStatic(ctx, request, result);
    return result;
}

} // namespace cdesk
