/*
 * Sets up the three text commands of the command line, scroll, static-text and boot-scroll, as
 * command table entries, each with its parameters and a run function. Each run function turns the
 * parsed options into a request and checks typed field values the way the window's boxes would. It
 * then hands the request to the sending or storing routine and maps the outcome to an exit code.
 * The parameter builders in the anonymous namespace are shared, so the common options read the
 * same in every command's help.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "fields/numberfield.h"
#include "text/bootscroll.h"
#include "text/messagesend.h"
#include "text/scrolltext.h"
#include "text/sendmode.h"
#include "text/statictext.h"
#include "text/statictextparams.h"

namespace cdesk {

namespace {

// The window asks about characters the devices can't show; a script is warned, or with --strict
// refused.
UnshowablePolicy unshowablePolicy(const CommandCall& call) {
    return call.args.flag(QStringLiteral("strict")) ? UnshowablePolicy::Refuse : UnshowablePolicy::Warn;
}

// Gives kExitOk only when the message went out and, if seconds asks for an auto-close (a value
// above 0), that close went out too; with the default "0" only the message counts.
int exitOf(const MessageSendResult& result, const QString& seconds) {
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    // An auto-close that was asked for and did not go out is a failure too.
    if (autoCloseSecondsValue(seconds) > 0 && result.autoClose != SendOutcome::Sent)
        return kExitRefused;
    return kExitOk;
}

int scrollCommand(CommandCall& call) {
    const CommandArgs& args = call.args;
    MessageSendRequest request;
    request.sendMode = args.flag(QStringLiteral("small")) ? sendmode::kScrollSmall : sendmode::kScrollLarge;
    // The append button is index 1 and replace is 0. --boot is passed along as given even with
    // --append; this function does not drop it.
    request.buttonIndex = args.flag(QStringLiteral("append")) ? 1 : 0;
    request.bootBox = args.flag(QStringLiteral("boot"));
    request.unshowable = unshowablePolicy(call);
    // Taken as raw text (a Field value) rather than a number, so passesWhileTyping can judge it
    // exactly as the seconds box would.
    request.autoCloseSeconds = args.value(QStringLiteral("auto-close"));
    request.text = args.text();
    // The seconds box refuses a value it would reset, with its message.
    if (!passesWhileTyping(FieldId::AutoCloseSeconds, request.autoCloseSeconds, call.ctx.op))
        return kExitRefused;
    // The same seconds text goes to exitOf, so an auto-close that was asked for but not sent also
    // fails the run.
    return exitOf(sendMessageText(call.ctx, request), request.autoCloseSeconds);
}

int staticTextCommand(CommandCall& call) {
    const CommandArgs& args = call.args;
    MessageSendRequest request;
    request.sendMode = args.flag(QStringLiteral("small")) ? sendmode::kStaticSmall : sendmode::kStaticLarge;
    request.bootBox = args.flag(QStringLiteral("boot"));
    request.unshowable = unshowablePolicy(call);
    StaticTextParams& params = request.staticParams;
    params.lineSpacing = args.number(QStringLiteral("spacing"));
    params.horizontalOffset = args.number(QStringLiteral("offset"));
    // Raw text like the seconds, checked below against the StaticTextPosition field.
    params.verticalPosition = args.value(QStringLiteral("position"));
    // The numbers printed on the list entries: ⒈ is 1.
    params.brightness = args.number(QStringLiteral("brightness")) - 1;
    // The same one-based to zero-based shift: the default entry 17 becomes index 16.
    params.background = args.number(QStringLiteral("background")) - 1;
    request.autoCloseSeconds = args.value(QStringLiteral("auto-close"));
    request.text = args.text();
    // The || stops at the first refusal, so a bad auto-close is reported without the position
    // being checked as well.
    if (!passesWhileTyping(FieldId::AutoCloseSeconds, request.autoCloseSeconds, call.ctx.op) ||
        !passesWhileTyping(FieldId::StaticTextPosition, params.verticalPosition, call.ctx.op))
        return kExitRefused;
    return exitOf(sendMessageText(call.ctx, request), request.autoCloseSeconds);
}

// There is no auto-close and no status here: the exit code depends only on whether saveBootScroll
// reports Sent.
int bootScrollCommand(CommandCall& call) {
    BootScrollRequest request;
    request.fontIndex = call.args.flag(QStringLiteral("small")) ? 1 : 0;
    // The slot is one-based on the command line: the default --slot 1 becomes slotIndex 0.
    request.slotIndex = call.args.number(QStringLiteral("slot")) - 1;
    request.unshowable = unshowablePolicy(call);
    request.text = call.args.text();
    return saveBootScroll(call.ctx, request) == SendOutcome::Sent ? kExitOk : kExitRefused;
}

Param smallFont() {
    return Param::option(QStringLiteral("small")).describe(QStringLiteral("the small font (default: large)"));
}

Param strict() {
    return Param::option(QStringLiteral("strict"))
        .describe(QStringLiteral("refuse a text with characters the devices show as \"？\"\n"
                                 "(default: warn on stderr and send)"));
}

// .arg fills only %1 with what; the {range} and {default} markers stay in the description text as
// they are.
Param autoClose(const QString& what) {
    return Param::option(QStringLiteral("auto-close"), ValueKind::Field)
        .placeholder(QStringLiteral("S"))
        .numberField(FieldId::AutoCloseSeconds)
        .defaultValue(QStringLiteral("0"))
        .describe(
            QStringLiteral("close the %1 after S seconds, {range} (default {default}: stays)").arg(what));
}

Param text(const QString& help) {
    return Param::argument(QStringLiteral("text"), QStringLiteral("TEXT|-"), ValueKind::Text).describe(help);
}

} // namespace

// longText is shared by the scroll and boot-scroll help, which take the same long text argument.
QList<CommandEntry> textCommands() {
    const QString longText = QStringLiteral("up to 2000 characters; - reads UTF-8 from stdin");
    return {
        {.name = QStringLiteral("scroll"),
         .summary = QStringLiteral(
             "send a scrolling message (refresh, or append); --boot stores it as the boot message"),
         .params = {smallFont(),
                    Param::option(QStringLiteral("append"))
                        .describe(QStringLiteral("add to the message shown (default: replace it)")),
                    Param::option(QStringLiteral("boot"))
                        .describe(
                            QStringLiteral("send it as the boot message instead (ignored with --append)")),
                    autoClose(QStringLiteral("message")), strict(), text(longText)},
         .run = scrollCommand},
        {.name = QStringLiteral("static-text"),
         .summary = QStringLiteral("show a static caption in the device fonts"),
         .params = {smallFont(),
                    Param::option(QStringLiteral("boot"))
                        .describe(QStringLiteral("mark it as the boot caption too")),
                    Param::option(QStringLiteral("spacing"), ValueKind::Integer)
                        .range(0, kMaxLineSpacing)
                        .defaultValue(QStringLiteral("5"))
                        .describe(QStringLiteral("line spacing in scan lines, {range}")),
                    Param::option(QStringLiteral("offset"), ValueKind::Integer)
                        .range(0, kMaxHorizontalOffset)
                        .defaultValue(QStringLiteral("3"))
                        .describe(QStringLiteral("horizontal offset, {range}")),
                    Param::option(QStringLiteral("position"), ValueKind::Field)
                        .numberField(FieldId::StaticTextPosition)
                        .defaultValue(QStringLiteral("150"))
                        .describe(QStringLiteral("vertical position in scan lines, {range}")),
                    Param::option(QStringLiteral("brightness"), ValueKind::Integer)
                        .range(1, kBrightnessChoices)
                        .defaultValue(QStringLiteral("1"))
                        .describe(QStringLiteral("the brightness list's entry, {range}")),
                    Param::option(QStringLiteral("background"), ValueKind::Integer)
                        .range(1, kBackgroundChoices)
                        .defaultValue(QStringLiteral("17"))
                        .describe(QStringLiteral("the background list's entry, {range}")),
                    autoClose(QStringLiteral("caption")), strict(),
                    text(QStringLiteral("the caption; - reads UTF-8 from stdin"))},
         .run = staticTextCommand},
        {.name = QStringLiteral("boot-scroll"),
         .summary = QStringLiteral("store the boot scrolling message (drained, no status)"),
         .params = {smallFont(),
                    Param::option(QStringLiteral("slot"), ValueKind::Integer)
                        .range(1, kBootSlots)
                        .defaultValue(QStringLiteral("1"))
                        .describe(QStringLiteral("the boot message slot, {range}")),
                    strict(), text(longText)},
         .run = bootScrollCommand},
    };
}

} // namespace cdesk
