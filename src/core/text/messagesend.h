#pragma once

#include "text/scrolltext.h"
#include "text/statictextparams.h"
#include "text/unshowablecheck.h"

#include <QString>
#include <optional>

namespace cdesk {

struct DeviceContext;

// What the send panel holds when a send button is pressed.
struct MessageSendRequest {
    int sendMode = 0;     // Combo8 index; 0..1 scroll, 2..3 static text
    int buttonIndex = 0;  // 0 refresh ("刷新发送" / "保存为开机"), 1 append ("追加发送")
    QString text;         // the message box, lines joined by CR LF
    bool bootBox = false; // "并保存为开机信息"
    QString autoCloseSeconds = QStringLiteral("0"); // Text18 as it stands
    StaticTextParams staticParams;                  // the row Frame7, for the static modes
    CountdownStarter startCountdown;                // the countdown of the auto-close seconds
    UnshowablePolicy unshowable = UnshowablePolicy::Ask;
};

struct MessageSendResult {
    // The text went out (scroll, boot or static command).
    SendOutcome outcome = SendOutcome::Refused;
    // The guards passed: the window's SendModeModel remembers the text for the mode and marks the
    // mode as sent (SendModeModel::markSent). A scroll send whose target failed still counts, a
    // static one does not.
    bool remember = false;
    // How the auto-close step ended; nullopt when it did not run or had no seconds.
    std::optional<SendOutcome> autoClose;
    // What Text18 must show afterwards ("0" when it was empty).
    QString autoCloseSecondsText;
    // Set when the vertical position was refused: what Text21 must show.
    std::optional<QString> verticalPositionText;
};

// A click on either send button (and captionctl scroll / static-text). Begins the operation
// (busy and "关闭" guards), refuses an empty message, settles characters the devices can't show
// (request.unshowable), then the scroll path for modes 0..1 or the
// static path for modes 2..3, each followed by the auto-close step, which starts the countdown
// through request.startCountdown. The window must end a running countdown before it reads Text18
// into the request.
MessageSendResult sendMessageText(DeviceContext& ctx, const MessageSendRequest& request);

// True for the texts that count as no message: "", " ", "　" and a single CR LF.
bool isEmptyMessage(const QString& text);

} // namespace cdesk
