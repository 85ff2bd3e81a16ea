/*
 * Defines captionctl's scroll, static-text and boot-scroll commands. Each handler takes its flags
 * and options out of call.args, then the text last, and builds a request. It hands that request to
 * the shared send or save routine on call.ctx, and turns the outcome into kExitOk or kExitRefused.
 * textCommands lists the three commands with usage and help. Their ranges come from the same field
 * checks the handlers apply, so the help text and the validation agree.
 */
#include "cli.h"
#include "fieldhelp.h"

#include "edges/devicecontext.h"
#include "fields/numberfield.h"
#include "text/bootscroll.h"
#include "text/messagesend.h"
#include "text/scrolltext.h"
#include "text/sendmode.h"
#include "text/statictext.h"
#include "text/statictextparams.h"

#include <QFile>
#include <QStringDecoder>

namespace cdesk {

namespace {

// Shared by the handler and both places in the static-text help, so the default shown always
// matches the one used.
const QString kStaticPositionDefault = QStringLiteral("150"); // scan line

// The auto-close seconds pass the check of the window's seconds box; a value that box would
// reset is refused with its message.
bool takeAutoClose(CommandCall& call, QString& seconds) {
    // seconds is written even when the check fails, and "0" (no --auto-close) leaves the message
    // up, which exitOf later reads as no auto-close asked for.
    seconds = takeOption(call.args, QStringLiteral("--auto-close"), QStringLiteral("0"));
    return passesWhileTyping(FieldId::AutoCloseSeconds, seconds, call.ctx.op);
}

// The window asks about characters the devices can't show; a script is warned, or with --strict
// refused.
UnshowablePolicy takeUnshowablePolicy(CommandCall& call) {
    return takeFlag(call.args, QStringLiteral("--strict")) ? UnshowablePolicy::Refuse
                                                           : UnshowablePolicy::Warn;
}

int exitOf(const MessageSendResult& result, const QString& seconds) {
    // Example: seconds "10" with outcome Sent but autoClose not Sent gives kExitRefused; with
    // seconds "0", autoClose is not looked at.
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    // An auto-close that was asked for and did not go out is a failure too.
    if (autoCloseSecondsValue(seconds) > 0 && result.autoClose != SendOutcome::Sent)
        return kExitRefused;
    return kExitOk;
}

int scrollCommand(CommandCall& call) {
    MessageSendRequest request;
    request.sendMode =
        takeFlag(call.args, QStringLiteral("--small")) ? sendmode::kScrollSmall : sendmode::kScrollLarge;
    // 1 selects appending to the shown message, 0 replacing it.
    request.buttonIndex = takeFlag(call.args, QStringLiteral("--append")) ? 1 : 0;
    request.bootBox = takeFlag(call.args, QStringLiteral("--boot"));
    request.unshowable = takeUnshowablePolicy(call);
    const bool secondsOk = takeAutoClose(call, request.autoCloseSeconds);
    // The text is taken before a failed seconds check returns, so args loses it either way.
    request.text = takeText(call.args);
    if (!secondsOk)
        return kExitRefused;
    return exitOf(sendMessageText(call.ctx, request), request.autoCloseSeconds);
}

int staticTextCommand(CommandCall& call) {
    MessageSendRequest request;
    request.sendMode =
        takeFlag(call.args, QStringLiteral("--small")) ? sendmode::kStaticSmall : sendmode::kStaticLarge;
    request.bootBox = takeFlag(call.args, QStringLiteral("--boot"));
    request.unshowable = takeUnshowablePolicy(call);
    StaticTextParams& params = request.staticParams;
    // Each numeric option is parsed with its own bounds and option name, here 0..kMaxLineSpacing
    // with default 5.
    params.lineSpacing = parseIntArg(takeOption(call.args, QStringLiteral("--spacing"), QStringLiteral("5")),
                                     0, kMaxLineSpacing, QStringLiteral("--spacing"));
    params.horizontalOffset =
        parseIntArg(takeOption(call.args, QStringLiteral("--offset"), QStringLiteral("3")), 0,
                    kMaxHorizontalOffset, QStringLiteral("--offset"));
    params.verticalPosition = takeOption(call.args, QStringLiteral("--position"), kStaticPositionDefault);
    // The numbers printed on the list entries: ⒈ is 1.
    params.brightness =
        parseIntArg(takeOption(call.args, QStringLiteral("--brightness"), QStringLiteral("1")), 1,
                    kBrightnessChoices, QStringLiteral("--brightness")) -
        1;
    params.background =
        parseIntArg(takeOption(call.args, QStringLiteral("--background"), QStringLiteral("17")), 1,
                    kBackgroundChoices, QStringLiteral("--background")) -
        1;
    const bool secondsOk = takeAutoClose(call, request.autoCloseSeconds);
    request.text = takeText(call.args);
    if (!secondsOk)
        return kExitRefused;
    // The position box resets a value it cannot take, with its message.
    if (!passesWhileTyping(FieldId::StaticTextPosition, params.verticalPosition, call.ctx.op))
        return kExitRefused;
    return exitOf(sendMessageText(call.ctx, request), request.autoCloseSeconds);
}

int bootScrollCommand(CommandCall& call) {
    BootScrollRequest request;
    // 1 is the small font, 0 the large one.
    request.fontIndex = takeFlag(call.args, QStringLiteral("--small")) ? 1 : 0;
    // Slot 1..kBootSlots becomes a 0-based index: --slot 1 gives 0, --slot 16 gives 15.
    request.slotIndex = parseIntArg(takeOption(call.args, QStringLiteral("--slot"), QStringLiteral("1")), 1,
                                    kBootSlots, QStringLiteral("--slot")) -
                        1;
    request.unshowable = takeUnshowablePolicy(call);
    request.text = takeText(call.args);
    // Boot-scroll has no auto-close, so the save outcome alone decides the exit code.
    return saveBootScroll(call.ctx, request) == SendOutcome::Sent ? kExitOk : kExitRefused;
}

} // namespace

QList<CommandEntry> textCommands() {
    // The auto-close range text is computed once and used in two help strings.
    const QString autoClose = fieldRange(FieldId::AutoCloseSeconds);
    // Each entry gives the command name, its argument synopsis, a one-line summary, the option
    // help and the handler.
    return {
        {QStringLiteral("scroll"),
         QStringLiteral("[--small] [--append] [--boot] [--auto-close S] [--strict] TEXT|-"),
         QStringLiteral(
             "send a scrolling message (refresh, or append); --boot stores it as the boot message"),
         QStringLiteral("  --small         the small font (default: large)\n"
                        "  --append        add to the message shown (default: replace it)\n"
                        "  --boot          send it as the boot message instead (ignored with --append)\n"
                        "  --auto-close S  close the message after S seconds, %1 (default 0: stays)\n"
                        "  --strict        refuse a text with characters the devices show as \"？\"\n"
                        "                  (default: warn on stderr and send)\n"
                        "  TEXT|-          up to 2000 characters; - reads UTF-8 from stdin\n")
             .arg(autoClose),
         scrollCommand},
        {QStringLiteral("static-text"),
         QStringLiteral("[--small] [--boot] [--spacing 0..16] [--offset 0..72] [--position N] "
                        "[--brightness 1..10] [--background 1..17] [--auto-close S] [--strict] TEXT|-"),
         QStringLiteral("show a static caption in the device fonts (defaults 5, 3, %1, 1, 17, 0)")
             .arg(kStaticPositionDefault),
         QStringLiteral("  --small         the small font (default: large)\n"
                        "  --boot          mark it as the boot caption too\n"
                        "  --spacing N     line spacing in scan lines, 0..16 (default 5)\n"
                        "  --offset N      horizontal offset, 0..72 (default 3)\n"
                        "  --position N    vertical position in scan lines, %1 (default %2)\n"
                        "  --brightness N  the brightness list's entry, 1..10 (default 1)\n"
                        "  --background N  the background list's entry, 1..17 (default 17)\n"
                        "  --auto-close S  close the caption after S seconds, %3 (default 0: stays)\n"
                        "  --strict        refuse a text with characters the devices show as \"？\"\n"
                        "                  (default: warn on stderr and send)\n"
                        "  TEXT|-          the caption; - reads UTF-8 from stdin\n")
             .arg(fieldRange(FieldId::StaticTextPosition), kStaticPositionDefault, autoClose),
         staticTextCommand},
        {QStringLiteral("boot-scroll"), QStringLiteral("[--small] [--slot 1..16] [--strict] TEXT|-"),
         QStringLiteral("store the boot scrolling message (drained, no status)"),
         QStringLiteral("  --small     the small font (default: large)\n"
                        "  --slot N    the boot message slot, 1..16 (default 1)\n"
                        "  --strict    refuse a text with characters the devices show as \"？\"\n"
                        "              (default: warn on stderr and send)\n"
                        "  TEXT|-      up to 2000 characters; - reads UTF-8 from stdin\n"),
         bootScrollCommand},
    };
}

} // namespace cdesk
